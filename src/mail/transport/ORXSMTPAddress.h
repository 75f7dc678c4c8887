#pragma once
// One mailbox with an optional display name.

#include <string>

class CORXSMTPAddress {
public:
    CORXSMTPAddress() = default;
    CORXSMTPAddress(std::u16string name, std::u16string address);
    // Parses one entry as ParseRecipientList does: "Name <box>", "box (Name)" or "box".
    explicit CORXSMTPAddress(const std::u16string& text);

    // The mailbox alone when there is no name, else "name <mailbox>" with the name encoded for
    // a header (when `encode` is set) in the given charset.
    std::u16string FormatAddress(bool encode, const std::u16string& charset) const;

    std::u16string m_sName;
    std::u16string m_sAddress;
};
