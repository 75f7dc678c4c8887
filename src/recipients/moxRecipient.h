/*
 * Holds a notification recipient's last, first and middle names as plain fields and owns an
 * address map to which every address method forwards unchanged. Addresses come in DB and non-DB
 * kinds, each with its own add, modify and count calls, while lookup, removal and iteration take a
 * key without regard to kind.
 */
#pragma once
// A person who receives notifications: three name parts and the map of their addresses.

#include <string>

#include "base/Object.h"
#include "recipients/moxRecipientAddressMap.h"

class CmoxRecipient : public CObject {
    DECLARE_DYNAMIC(CmoxRecipient)
public:
    CmoxRecipient(const std::u16string& lastName = {}, const std::u16string& firstName = {},
                  const std::u16string& midName = {});
    // Copying is disabled, so a recipient and its address map are passed by reference or pointer.
    CmoxRecipient(const CmoxRecipient&) = delete;
    CmoxRecipient& operator=(const CmoxRecipient&) = delete;
    ~CmoxRecipient() override = default;

    // Return copies, so callers may keep them past later Set calls.
    std::u16string GetLastName() const { return m_lastName; }
    std::u16string GetFirstName() const { return m_firstName; }
    std::u16string GetMiddleName() const { return m_midName; }
    void SetLastName(const std::u16string& name) { m_lastName = name; }
    void SetFirstName(const std::u16string& name) { m_firstName = name; }
    void SetMiddleName(const std::u16string& name) { m_midName = name; }

    bool LookupAddress(int key, CmoxRecipientAddress& address) const { return m_addresses.Lookup(key, address); }
    void AddDBAddress(unsigned int key, const CmoxRecipientAddress& address) { m_addresses.AddDBAddress(key, address); }
    int ModifyDBAddress(unsigned int key, const CmoxRecipientAddress& address) {
        return m_addresses.ModifyDBAddress(key, address);
    }
    int AddNonDBAddress(const CmoxRecipientAddress& address) { return m_addresses.AddNonDBAddress(address); }
    int ModifyNonDBAddress(int key, const CmoxRecipientAddress& address) {
        return m_addresses.ModifyNonDBAddress(key, address);
    }
    bool RemoveAddress(int key) { return m_addresses.Remove(key); }
    void RemoveAllAddresses() { m_addresses.RemoveAll(); }

    // Iteration starts from this position and passes it to GetNextAddressAssoc, which fills key
    // and address on each call.
    POSITION GetStartAddressPosition() const { return m_addresses.GetStartPosition(); }
    void GetNextAddressAssoc(POSITION& position, int& key, CmoxRecipientAddress& address) const {
        m_addresses.GetNextAssoc(position, key, address);
    }
    int GetTotalAddressCount() const { return m_addresses.GetTotalCount(); }
    int GetDBAddressCount() const { return m_addresses.GetDBCount(); }
    int GetNonDBAddressCount() const { return m_addresses.GetNonDBCount(); }
    int GetNextNonDBAddressKey() const { return m_addresses.GetNextNonDBKey(); }
    // Nonzero when the recipient has at least one address.
    int HasAddresses() const { return m_addresses.IsEmpty() ? 0 : 1; }

private:
    std::u16string m_lastName;
    std::u16string m_firstName;
    std::u16string m_midName;
    CmoxRecipientAddressMap m_addresses{10};
};
