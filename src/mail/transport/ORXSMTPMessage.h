#pragma once
// An e-mail in memory: sender, recipients, subject, extra header lines and a root body part,
// rendered into the header bytes that go after DATA (the body parts render the rest).

#include <ctime>
#include <string>
#include <vector>

#include "base/Object.h"
#include "mail/transport/ORXSMTPAddress.h"
#include "mail/transport/ORXSMTPBodyPart.h"

class CORXSMTPMessage : public CObject {
    DECLARE_DYNAMIC(CORXSMTPMessage)
public:
    enum RecipientType { TO = 0, CC = 1, BCC = 2 };
    enum Priority { NO_PRIORITY = 0, LOW_PRIORITY = 1, NORMAL_PRIORITY = 2, HIGH_PRIORITY = 3 };

    static constexpr const char16_t* kMimePreamble = u"This is a multi-part message in MIME format";

    CORXSMTPMessage() = default;
    CORXSMTPMessage(const CORXSMTPMessage&) = default;
    CORXSMTPMessage& operator=(const CORXSMTPMessage&) = default;
    ~CORXSMTPMessage() override;

    // Appends a copy; the index in that list, or -1 for a type outside the enumeration.
    int AddRecipient(const CORXSMTPAddress& address, int type = TO);
    // ParseRecipientList, then AddRecipient for each; true when the text held an address.
    bool AddMultipleRecipients(const std::u16string& text, int type = TO);
    int GetNumberOfRecipients(int type = TO) const;
    // Index or type outside the lists: CInvalidArgException.
    const CORXSMTPAddress& GetRecipient(int index, int type = TO) const;

    // Cuts at "," and ";" (no quoting) and parses each trimmed piece as "Name <box>", "box
    // (Name)" or "box"; pieces without a mailbox are dropped.
    static std::vector<CORXSMTPAddress> ParseRecipientList(const std::u16string& text);
    // The trimmed pieces of a "," or ";" separated list (empty pieces included), as
    // AddMultipleAttachments reads its paths.
    static std::vector<std::u16string> SplitList(const std::u16string& text);

    void AddTextBody(const std::u16string& text);
    void AddHTMLBody(const std::u16string& html, const std::u16string& rootContentType = u"multipart/mixed");
    // Each path of a "," or ";" separated list becomes an attachment; returns how many.
    int AddMultipleAttachments(const std::u16string& paths);
    void AddBodyPart(const CORXSMTPBodyPart& part);
    void SetMime(bool mime);
    bool IsMime() const { return m_bMime; }
    const std::u16string& GetCharset() const { return m_RootPart.m_sCharset; }

    // The body of a message without MIME parts, dot-stuffed, as it goes after the header. The
    // text goes as it is unless SMTP cannot carry it (a line over 998 octets, a bare CR or LF,
    // a NUL); then it goes as UTF-8 in quoted-printable, and the header says so.
    std::string GetPlainBody() const;
    bool PlainBodyNeedsEncoding() const;

    // The header block, ending in CR LF. The Message-ID names the sender's domain, or
    // `fallbackDomain` when the sender has none.
    virtual std::string GetHeader(const std::u16string& fallbackDomain) const;
    // The same with the local host name as the fallback.
    std::string GetHeader() const;

    CORXSMTPAddress m_From;
    std::u16string m_sSubject;
    std::u16string m_sXMailer = u"CORXSMTPConnection v2.61";
    CORXSMTPAddress m_ReplyTo;
    CORXSMTPBodyPart m_RootPart;
    Priority m_Priority = NO_PRIORITY;
    std::vector<std::u16string> m_CustomHeaders;

protected:
    // The date and the Message-ID's unique part; tests replace them to compare exact bytes.
    virtual std::string DateText() const;
    virtual std::u16string UniqueID() const;

private:
    std::vector<CORXSMTPAddress>* List(int type);
    const std::vector<CORXSMTPAddress>* List(int type) const;

    std::vector<CORXSMTPAddress> m_ToRecipients;
    std::vector<CORXSMTPAddress> m_CCRecipients;
    std::vector<CORXSMTPAddress> m_BCCRecipients;
    bool m_bMime = false;
};

namespace korva::mail {
// The date as a Date header value: "Tue, 05 Mar 2024 14:03:09 +0100", English names, the zone
// from the offset of local time to UTC (daylight time included).
std::string DateHeaderValue(std::time_t when);
// The local host name (the HELO name by default).
std::u16string LocalHostName();
}  // namespace korva::mail
