/*
 * Builds an e-mail in memory and renders its header bytes. AddTextBody, AddHTMLBody, SetMime and
 * AddBodyPart shape m_RootPart: a message is either a single text part or a multipart container
 * whose children hold the text, the HTML and the attachments. GetHeader writes the header lines in
 * a fixed order. It folds address lines with AppendAddress and AppendAddressList. For a message
 * without MIME, it asks PlainBodyNeedsEncoding whether to declare quoted-printable UTF-8, so the
 * header matches what GetPlainBody produces.
 */
#include "mail/transport/ORXSMTPMessage.h"

#include <unistd.h>

#include <climits>
#include <utility>

#include "base/Exception.h"
#include "base/Format.h"
#include "base/WideString.h"
#include "mail/transport/ORXSMTPCoding.h"

using korva::base::Format;
using korva::base::FromAnsi;
using korva::base::ToAnsi;
using korva::base::Trim;
using namespace korva::mail;

IMPLEMENT_DYNAMIC(CORXSMTPMessage, CObject)

namespace korva::mail {

std::string DateHeaderValue(std::time_t when) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    localtime_r(&when, &local);
    // tm_gmtoff counts seconds, so dividing by 60 gives minutes. An offset of -330 minutes gives a
    // magnitude of 330 and prints as "-0530".
    const long offset = local.tm_gmtoff / 60;  // minutes east of UTC: the negated bias
    const long magnitude = offset < 0 ? -offset : offset;
    // The modulo keeps each index inside its seven- or twelve-name table, even for an out-of-range
    // field.
    return Format("%s, %02d %s %04d %02d:%02d:%02d %s%02d%02d", kDays[local.tm_wday % 7], local.tm_mday,
                  kMonths[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                  offset < 0 ? "-" : "+", magnitude / 60, magnitude % 60);
}

std::u16string LocalHostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // The buffer is zero-filled and one byte is kept back from gethostname, so a truncated name is
    // still terminated. A failing call falls back to "localhost".
    if (::gethostname(name, sizeof name - 1) != 0) return u"localhost";
    return FromAnsi(name);
}

}  // namespace korva::mail

namespace {

std::size_t LastLineLength(const std::string& text) {
    const std::size_t newline = text.rfind('\n');
    // Counts the characters after the last LF, or the whole text when there is none. For "To:
    // a,\r\n b" this gives 2, the width of the continuation line so far.
    return newline == std::string::npos ? text.size() : text.size() - newline - 1;
}

// "name <mailbox>" (or the mailbox alone) at the end of `out`, folded where a line would grow
// past the limit.
void AppendAddress(std::string& out, const CORXSMTPAddress& address, const std::u16string& charset) {
    const std::string mailbox = ToAnsi(HeaderSafe(address.m_sAddress));
    if (address.m_sName.empty()) {
        out += mailbox;
        return;
    }
    // Passes how far the current line already reaches, so the encoded name starts from the right
    // column.
    out += HeaderEncode(address.m_sName, charset, HeaderContext::Phrase, LastLineLength(out));
    const std::string angle = "<" + mailbox + ">";
    // The "<mailbox>" goes onto a new continuation line when the line, plus a blank and the angle
    // text, would pass kMaxHeaderLine.
    out += LastLineLength(out) + 1 + angle.size() > kMaxHeaderLine ? "\r\n " : " ";
    out += angle;
}

std::size_t FirstLineLength(const std::string& text) {
    const std::size_t end = text.find('\r');
    // Only the first line of a rendered address joins the current line, so only its width up to
    // the first CR matters for folding.
    return end == std::string::npos ? text.size() : end;
}

// The addresses joined by "," with no blank, folding after a comma where a line would grow past
// the limit.
void AppendAddressList(std::string& out, const std::vector<CORXSMTPAddress>& list, const std::u16string& charset) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::string one;
        // Each address is rendered on its own first, so its first-line width is known before
        // choosing between "," and a fold after the comma.
        AppendAddress(one, list[i], charset);
        if (i > 0) out += LastLineLength(out) + 1 + FirstLineLength(one) > kMaxHeaderLine ? ",\r\n " : ",";
        out += one;
    }
}

// The longest line of text SMTP carries, without its CR LF (RFC 5321).
constexpr std::size_t kMaxTextLine = 998;

// True when SMTP carries the bytes as they are: lines of at most kMaxTextLine octets ending in
// CR LF, no bare CR or LF, no NUL.
bool SmtpCanCarry(std::string_view bytes) {
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\0') return false;
        if (c == '\r') {
            if (i + 1 == bytes.size() || bytes[i + 1] != '\n') return false;
            // i - lineStart is the line's length without its CR LF. A line of exactly 998 octets
            // passes, and 999 fails.
            if (i - lineStart > kMaxTextLine) return false;
            lineStart = i + 2;
            ++i;
        } else if (c == '\n') {
            return false;
        }
    }
    // The final line without a CR LF is checked too. An empty input passes.
    return bytes.size() - lineStart <= kMaxTextLine;
}

}  // namespace

CORXSMTPMessage::~CORXSMTPMessage() = default;

bool CORXSMTPMessage::PlainBodyNeedsEncoding() const {
    // Runs the same test as GetPlainBody, so the header's Content-Transfer-Encoding agrees with
    // the body that is actually sent.
    return !SmtpCanCarry(StuffDots(ToCharset(m_RootPart.m_sText, m_RootPart.m_sCharset)));
}

std::string CORXSMTPMessage::GetPlainBody() const {
    std::string bytes = StuffDots(ToCharset(m_RootPart.m_sText, m_RootPart.m_sCharset));
    if (SmtpCanCarry(bytes)) return bytes;
    // Re-encodes from the original text as UTF-8, not in the part's charset, to match the
    // "charset=utf-8" the header then declares. Dot-stuffing comes after the quoted-printable
    // encoding.
    return StuffDots(QuotedPrintableEncode(korva::base::ToUtf8(m_RootPart.m_sText)));
}

std::vector<CORXSMTPAddress>* CORXSMTPMessage::List(int type) {
    // Delegates to the const overload so the switch exists only once. The pointer it returns
    // refers to a member of this non-const object.
    return const_cast<std::vector<CORXSMTPAddress>*>(std::as_const(*this).List(type));
}

const std::vector<CORXSMTPAddress>* CORXSMTPMessage::List(int type) const {
    switch (type) {
        case TO: return &m_ToRecipients;
        case CC: return &m_CCRecipients;
        case BCC: return &m_BCCRecipients;
        default: return nullptr;
    }
}

int CORXSMTPMessage::AddRecipient(const CORXSMTPAddress& address, int type) {
    auto* list = List(type);
    if (list == nullptr) return -1;
    list->push_back(address);
    // The new element is last, so its index is size - 1.
    return static_cast<int>(list->size()) - 1;
}

bool CORXSMTPMessage::AddMultipleRecipients(const std::u16string& text, int type) {
    const auto addresses = ParseRecipientList(text);
    for (const auto& address : addresses) AddRecipient(address, type);
    return !addresses.empty();
}

int CORXSMTPMessage::GetNumberOfRecipients(int type) const {
    const auto* list = List(type);
    return list ? static_cast<int>(list->size()) : 0;
}

const CORXSMTPAddress& CORXSMTPMessage::GetRecipient(int index, int type) const {
    const auto* list = List(type);
    if (list == nullptr || index < 0 || static_cast<std::size_t>(index) >= list->size()) {
        throw CInvalidArgException(Format(u"no recipient %d of type %d", index, type));
    }
    return (*list)[static_cast<std::size_t>(index)];
}

std::vector<std::u16string> CORXSMTPMessage::SplitList(const std::u16string& text) {
    std::vector<std::u16string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find_first_of(u",;", start);
        // A missing separator makes the substring run to the end. So "" gives one empty piece, and
        // "a,,b;" gives "a", "", "b", "".
        pieces.push_back(Trim(std::u16string_view(text).substr(start, end == std::u16string::npos ? end : end - start)));
        if (end == std::u16string::npos) return pieces;
        start = end + 1;
    }
}

std::vector<CORXSMTPAddress> CORXSMTPMessage::ParseRecipientList(const std::u16string& text) {
    std::vector<CORXSMTPAddress> addresses;
    for (const auto& piece : SplitList(text)) {
        CORXSMTPAddress address(piece);
        // Pieces whose parsed mailbox is empty, such as blank pieces, are dropped, so an empty
        // text gives no addresses.
        if (!address.m_sAddress.empty()) addresses.push_back(std::move(address));
    }
    return addresses;
}

void CORXSMTPMessage::AddTextBody(const std::u16string& text) {
    if (!m_bMime) {
        m_RootPart.SetText(text);
        return;
    }
    // An existing text/plain child is replaced, not joined by a second one.
    if (CORXSMTPBodyPart* child = m_RootPart.FindChildByContentType(u"text/plain")) {
        child->SetText(text);
        return;
    }
    // Otherwise the root becomes a multipart/mixed container holding the preamble. The new child
    // takes the root's charset.
    m_RootPart.m_sText = kMimePreamble;
    m_RootPart.m_sContentType = u"multipart/mixed";
    CORXSMTPBodyPart part;
    part.m_sCharset = m_RootPart.m_sCharset;
    part.SetText(text);
    m_RootPart.AddChildBodyPart(part);
}

void CORXSMTPMessage::AddHTMLBody(const std::u16string& html, const std::u16string& rootContentType) {
    if (!m_bMime) {
        m_RootPart.SetText(html);
        m_RootPart.m_sContentType = u"text/html";
        return;
    }
    // The child's type is set again after SetText, so the part stays text/html.
    if (CORXSMTPBodyPart* child = m_RootPart.FindChildByContentType(u"text/html")) {
        child->SetText(html);
        child->m_sContentType = u"text/html";
        return;
    }
    m_RootPart.m_sText = kMimePreamble;
    // Sets the root's type every time a new HTML child is added, replacing any type given before.
    m_RootPart.m_sContentType = rootContentType;
    CORXSMTPBodyPart part;
    part.m_sCharset = m_RootPart.m_sCharset;
    part.SetText(html);
    part.m_sContentType = u"text/html";
    m_RootPart.AddChildBodyPart(part);
}

void CORXSMTPMessage::SetMime(bool mime) {
    if (mime == m_bMime) return;
    m_bMime = mime;
    while (m_RootPart.GetNumberOfChildBodyParts() > 0) m_RootPart.RemoveChildBodyPart(0);
    if (!mime) return;
    // When MIME is turned on, the root's old text becomes a text/plain child. AddTextBody finds no
    // child at that point and adds one.
    const std::u16string text = m_RootPart.m_sText;
    m_RootPart.m_sText = kMimePreamble;
    m_RootPart.m_sContentType = u"multipart/mixed";
    if (!text.empty()) AddTextBody(text);
}

void CORXSMTPMessage::AddBodyPart(const CORXSMTPBodyPart& part) {
    // When the message is already MIME, SetMime returns at once and the existing children stay.
    // Only the first call converts a plain message.
    SetMime(true);
    m_RootPart.AddChildBodyPart(part);
}

int CORXSMTPMessage::AddMultipleAttachments(const std::u16string& paths) {
    int added = 0;
    for (const auto& path : SplitList(paths)) {
        // Empty pieces are skipped, so "a.pdf;;b.pdf" adds 2.
        if (path.empty()) continue;
        CORXSMTPBodyPart part;
        part.SetFilename(path);
        AddBodyPart(part);
        ++added;
    }
    return added;
}

std::string CORXSMTPMessage::DateText() const { return DateHeaderValue(std::time(nullptr)); }

std::u16string CORXSMTPMessage::UniqueID() const { return NewUuid(); }

std::string CORXSMTPMessage::GetHeader() const { return GetHeader(LocalHostName()); }

std::string CORXSMTPMessage::GetHeader(const std::u16string& fallbackDomain) const {
    const std::u16string& charset = m_RootPart.m_sCharset;
    std::string header = "From: ";
    AppendAddress(header, m_From, charset);
    header += "\r\nTo: ";
    // To is always written, even with no recipients. BCC recipients never appear in the header.
    AppendAddressList(header, m_ToRecipients, charset);
    header += "\r\n";
    if (!m_CCRecipients.empty()) {
        header += "Cc: ";
        AppendAddressList(header, m_CCRecipients, charset);
        header += "\r\n";
    }
    header += "Subject: ";
    header += HeaderEncode(m_sSubject, charset, HeaderContext::Text, LastLineLength(header));
    if (!m_sXMailer.empty()) header += "\r\nX-Mailer: " + ToAnsi(HeaderSafe(m_sXMailer));
    header += "\r\n";
    const std::u16string type = HeaderSafe(m_RootPart.m_sContentType);
    if (m_bMime) {
        // Only a root with children names a boundary, which the body parts then use to separate
        // themselves.
        header += m_RootPart.GetNumberOfChildBodyParts() > 0
                      ? ToAnsi(Format(u"MIME-Version: 1.0\r\nContent-Type: %s; boundary=\"%s\"\r\n", type,
                                      HeaderSafe(m_RootPart.m_sBoundary)))
                      : ToAnsi(Format(u"MIME-Version: 1.0\r\nContent-Type: %s\r\n", type));
    } else if (PlainBodyNeedsEncoding()) {
        header += ToAnsi(Format(u"MIME-Version: 1.0\r\nContent-Type: %s;\r\n\tcharset=utf-8\r\n"
                                u"Content-Transfer-Encoding: quoted-printable\r\n",
                                type));
    } else {
        header += ToAnsi(Format(u"Content-Type: %s;\r\n\tcharset=%s\r\n", type, HeaderSafe(charset)));
    }
    if (!m_ReplyTo.m_sAddress.empty()) {
        header += "Reply-To: ";
        AppendAddress(header, m_ReplyTo, charset);
        header += "\r\n";
    }
    header += "Date: " + DateText() + "\r\n";
    std::u16string senderDomain;
    // rfind takes the text after the last "@" as the domain.
    const std::size_t at = m_From.m_sAddress.rfind(u'@');
    if (at != std::u16string::npos) senderDomain = m_From.m_sAddress.substr(at + 1);
    std::u16string domain;
    // The sender's domain is tried first, then the fallback. The first one that is still non-empty
    // after blanks, angle brackets and tabs are removed wins, and "localhost" is used when neither
    // is.
    for (const std::u16string* candidate : std::initializer_list<const std::u16string*>{&senderDomain, &fallbackDomain}) {
        for (const char16_t c : HeaderSafe(*candidate)) {
            if (c != u' ' && c != u'<' && c != u'>' && c != u'\t') domain += c;
        }
        if (!domain.empty()) break;
    }
    header += ToAnsi(u"Message-ID: <" + UniqueID() + u"@" + (domain.empty() ? u"localhost" : domain) + u">\r\n");
    switch (m_Priority) {
        case LOW_PRIORITY: header += "X-Priority: 5\r\n"; break;
        case NORMAL_PRIORITY: header += "X-Priority: 3\r\n"; break;
        case HIGH_PRIORITY: header += "X-Priority: 1\r\n"; break;
        case NO_PRIORITY: break;
    }
    // Each custom line is passed through HeaderSafe and ends with its own CR LF, so the block
    // still ends in CR LF.
    for (const auto& line : m_CustomHeaders) header += ToAnsi(HeaderSafe(line)) + "\r\n";
    return header;
}
