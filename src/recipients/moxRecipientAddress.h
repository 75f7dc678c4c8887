#pragma once
// One address of a recipient (an e-mail or a pager address bound to the device that delivers
// it), and the result object of a recipient selection.

#include <string>

#include "base/Object.h"

// The kind of an address. Its value equals the device type (moxDeviceType) of the devices that
// deliver it.
enum moxAddressType : int {
    moxAddressPaging = 2,
    moxAddressEmail = 3,
};

class CmoxRecipientAddress : public CObject {
    DECLARE_DYNAMIC(CmoxRecipientAddress)
public:
    CmoxRecipientAddress() = default;
    CmoxRecipientAddress(int isDevice, int recipientID, const std::u16string& address, moxAddressType addressType,
                         int deviceID, const std::u16string& description, int isDefault);
    CmoxRecipientAddress(const CmoxRecipientAddress& other) = default;
    CmoxRecipientAddress& operator=(const CmoxRecipientAddress& other);
    ~CmoxRecipientAddress() override = default;

    int GetIsDevice() const { return m_isDevice; }
    void SetIsDevice(int isDevice) { m_isDevice = isDevice; }
    int GetRecipientID() const { return m_recipientID; }
    void SetRecipientID(int recipientID) { m_recipientID = recipientID; }
    std::u16string GetAddress() const { return m_address; }
    void SetAddress(const std::u16string& address) { m_address = address; }
    moxAddressType GetAddressType() const { return m_addressType; }
    void SetAddressType(moxAddressType addressType) { m_addressType = addressType; }
    // 0 means no device (stored as a null MOX_DEVICEID).
    int GetDeviceID() const { return m_deviceID; }
    void SetDeviceID(int deviceID) { m_deviceID = deviceID; }
    std::u16string GetDescription() const { return m_description; }
    void SetDescription(const std::u16string& description) { m_description = description; }
    int GetIsDefault() const { return m_isDefault; }
    void SetIsDefault(int isDefault) { m_isDefault = isDefault; }

private:
    int m_isDevice = 0;
    int m_recipientID = 0;
    std::u16string m_address;
    moxAddressType m_addressType = moxAddressEmail;
    int m_deviceID = 0;
    std::u16string m_description;
    int m_isDefault = 0;
};

// What a recipient selection returns for one chosen address.
class CmoxRecipientAddressData : public CObject {
    DECLARE_DYNAMIC(CmoxRecipientAddressData)
public:
    CmoxRecipientAddressData() = default;
    CmoxRecipientAddressData(int id, const std::u16string& serverName, const std::u16string& displayableDescription);
    CmoxRecipientAddressData(const CmoxRecipientAddressData& other) = default;
    CmoxRecipientAddressData& operator=(const CmoxRecipientAddressData& other) = default;
    ~CmoxRecipientAddressData() override = default;

    operator int() const { return m_id; }
    int GetId() const { return m_id; }
    void SetId(int id) { m_id = id; }
    std::u16string GetServerName() const { return m_serverName; }
    void SetServerName(const std::u16string& serverName) { m_serverName = serverName; }

    std::u16string GetDisplayableDescription() const { return m_displayableDescription; }
    void SetDisplayableDescription(const std::u16string& text) { m_displayableDescription = text; }

    // "First Middle Last, Description <address>": the middle name only when not empty, the blank
    // before the last name always, ", description" only when not empty, " <address>" only with
    // the flag. Texts are taken as they are (not trimmed).
    static std::u16string GetDisplayableDescription(const std::u16string& firstName, const std::u16string& midName,
                                                    const std::u16string& lastName, const std::u16string& description,
                                                    const std::u16string& address, int withAddress);
    void SetDisplayableDescription(const std::u16string& firstName, const std::u16string& midName,
                                   const std::u16string& lastName, const std::u16string& description,
                                   const std::u16string& address, int withAddress);

private:
    int m_id = 0;
    std::u16string m_serverName;
    std::u16string m_displayableDescription;
};
