#pragma once
// The caller's description of a recipient selection (which address types may be offered, one or
// several, whether address texts are shown, the title) and, after OK, its result: the chosen
// addresses, each with the server (workstation) that delivers it.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Object.h"
#include "recipients/moxRecipientAddress.h"

class CmoxSelectRecipientsData : public CObject {
    DECLARE_DYNAMIC(CmoxSelectRecipientsData)
public:
    using AddressTypeArray = std::vector<moxAddressType>;
    using RecipientAddressArray = std::vector<CmoxRecipientAddressData>;

    // The title is string 27414.
    CmoxSelectRecipientsData();
    // Copies both arrays. An empty title becomes string 27415 with allowMultiple, else 27414.
    // Note the order: showAddresses before allowMultiple.
    CmoxSelectRecipientsData(const std::u16string& connectString, const AddressTypeArray& addressTypes,
                             const RecipientAddressArray& recipientAddresses, int showAddresses, int allowMultiple,
                             const std::u16string& title);
    ~CmoxSelectRecipientsData() override = default;

    // The ODBC connect string of the database to list from ("ODBC;DSN=Korva;").
    std::u16string GetConnectString() const { return m_connectString; }
    void SetConnectString(const std::u16string& connectString) { m_connectString = connectString; }
    // The arrays themselves, owned by this object; callers read and change them through these.
    AddressTypeArray* GetAddressTypes() { return &m_addressTypes; }
    const AddressTypeArray* GetAddressTypes() const { return &m_addressTypes; }
    void SetAddressTypes(const AddressTypeArray& addressTypes) { m_addressTypes = addressTypes; }
    RecipientAddressArray* GetRecipientAddresses() { return &m_recipientAddresses; }
    const RecipientAddressArray* GetRecipientAddresses() const { return &m_recipientAddresses; }
    void SetRecipientAddresses(const RecipientAddressArray& addresses) { m_recipientAddresses = addresses; }
    int GetAllowMultiple() const { return m_allowMultiple; }
    void SetAllowMultiple(int allowMultiple) { m_allowMultiple = allowMultiple; }
    int GetShowAddresses() const { return m_showAddresses; }
    void SetShowAddresses(int showAddresses) { m_showAddresses = showAddresses; }
    std::u16string GetTitle() const { return m_title; }
    void SetTitle(const std::u16string& title) { m_title = title; }

    // 1 when a chosen address has this identifier.
    int IsIDInAddressList(std::int32_t id) const;
    // The chosen addresses' displayable descriptions, in order, joined by "; ".
    std::u16string GetDisplayableAddressDescriptions() const;

private:
    std::u16string m_connectString;
    AddressTypeArray m_addressTypes;
    RecipientAddressArray m_recipientAddresses;
    int m_allowMultiple = 0;
    int m_showAddresses = 1;
    std::u16string m_title;
};
