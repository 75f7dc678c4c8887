/*
 * Holds one recipient address as seven plain fields, and builds the display text of a selection
 * result. The address class copies its fields member by member. The result class makes its text
 * with the static GetDisplayableDescription, and its six-argument setter stores that same text, so
 * both always agree.
 */
#include "recipients/moxRecipientAddress.h"

IMPLEMENT_DYNAMIC(CmoxRecipientAddress, CObject)
IMPLEMENT_DYNAMIC(CmoxRecipientAddressData, CObject)

CmoxRecipientAddress::CmoxRecipientAddress(int isDevice, int recipientID, const std::u16string& address,
                                           moxAddressType addressType, int deviceID,
                                           const std::u16string& description, int isDefault)
    : m_isDevice(isDevice),
      m_recipientID(recipientID),
      m_address(address),
      m_addressType(addressType),
      m_deviceID(deviceID),
      m_description(description),
      m_isDefault(isDefault) {}

// The self-assignment guard skips the copy when the object is assigned to itself; otherwise all
// seven fields are taken from `other`.
CmoxRecipientAddress& CmoxRecipientAddress::operator=(const CmoxRecipientAddress& other) {
    if (this != &other) {
        m_isDevice = other.m_isDevice;
        m_recipientID = other.m_recipientID;
        m_address = other.m_address;
        m_addressType = other.m_addressType;
        m_deviceID = other.m_deviceID;
        m_description = other.m_description;
        m_isDefault = other.m_isDefault;
    }
    return *this;
}

CmoxRecipientAddressData::CmoxRecipientAddressData(int id, const std::u16string& serverName,
                                                   const std::u16string& displayableDescription)
    : m_id(id), m_serverName(serverName), m_displayableDescription(displayableDescription) {}

std::u16string CmoxRecipientAddressData::GetDisplayableDescription(const std::u16string& firstName,
                                                                   const std::u16string& midName,
                                                                   const std::u16string& lastName,
                                                                   const std::u16string& description,
                                                                   const std::u16string& address, int withAddress) {
    // Example: ("Ann", "", "Lee", "Home", "a@b", 1) gives "Ann" then "Ann Lee", then "Ann Lee,
    // Home", then "Ann Lee, Home <a@b>". An empty first name gives a leading blank, as in " Lee".
    std::u16string text = firstName;
    if (!midName.empty()) text += u" " + midName;
    // The blank is added even when the last name is empty, so ("Ann", "", "", "", "", 0) yields
    // "Ann " with a trailing blank.
    text += u" " + lastName;
    if (!description.empty()) text += u", " + description;
    if (withAddress) text += u" <" + address + u">";
    return text;
}

void CmoxRecipientAddressData::SetDisplayableDescription(const std::u16string& firstName,
                                                         const std::u16string& midName,
                                                         const std::u16string& lastName,
                                                         const std::u16string& description,
                                                         const std::u16string& address, int withAddress) {
    // Delegating to the static builder keeps the stored text identical to what a caller of the
    // static form would get.
    m_displayableDescription = GetDisplayableDescription(firstName, midName, lastName, description, address, withAddress);
}
