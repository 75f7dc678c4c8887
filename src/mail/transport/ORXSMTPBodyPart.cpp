/*
 * Holds one MIME body part, which is text, a file attachment or a raw body, together with its
 * child parts, and renders the part's header, body and closing delimiter. Each part owns its
 * children through unique_ptr, and each child points back to its parent so that GetHeader can open
 * with the parent's boundary. OpenBody fills a CORXSMTPBodySource. A raw body or rendered text
 * goes into the source as bytes. An attachment stays an open descriptor that Send reads and
 * base64-encodes piece by piece, and its length is computed in advance from the file size. GetBody
 * collects such a source into one string.
 */
#include "mail/transport/ORXSMTPBodyPart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/Exception.h"
#include "base/Format.h"
#include "base/WideString.h"
#include "mail/transport/ORXSMTPBase64.h"
#include "mail/transport/ORXSMTPCoding.h"

using korva::base::Format;
using korva::base::ToAnsi;
using namespace korva::mail;

IMPLEMENT_DYNAMIC(CORXSMTPBodyPart, CObject)

namespace {

// A value inside a quoted header parameter: no line breaks, quotation marks and backslashes escaped.
std::u16string QuotedValue(const std::u16string& text) {
    std::u16string out;
    // E.g. a"b becomes a\"b, and a backslash gets a second backslash before it.
    for (const char16_t c : HeaderSafe(text)) {
        if (c == u'"' || c == u'\\') out += u'\\';
        out += c;
    }
    return out;
}

}  // namespace

// Each new part takes its boundary from NewUuid; copies take the source's boundary through Copy.
CORXSMTPBodyPart::CORXSMTPBodyPart() : m_sBoundary(NewUuid()) {}

// Starts from CObject's copy, then takes every field and deep copies of the children through Copy.
CORXSMTPBodyPart::CORXSMTPBodyPart(const CORXSMTPBodyPart& other) : CObject(other) { Copy(other); }

CORXSMTPBodyPart& CORXSMTPBodyPart::operator=(const CORXSMTPBodyPart& other) {
    if (this != &other) Copy(other);
    return *this;
}

CORXSMTPBodyPart::~CORXSMTPBodyPart() = default;

// Builds the new children and the raw body into locals before any member is assigned; the parent
// link is left as it is.
void CORXSMTPBodyPart::Copy(const CORXSMTPBodyPart& other) {
    // Children first: `other` may be one of our own descendants.
    std::vector<std::unique_ptr<CORXSMTPBodyPart>> children;
    children.reserve(other.m_ChildBodyParts.size());
    for (const auto& child : other.m_ChildBodyParts) {
        children.push_back(std::make_unique<CORXSMTPBodyPart>(*child));
        // Each copied child points to this part, not to the source part.
        children.back()->m_pParentBodyPart = this;
    }
    auto raw = other.m_pszRawBody ? std::make_unique<std::string>(*other.m_pszRawBody) : nullptr;
    m_sFilename = other.m_sFilename;
    m_sTitle = other.m_sTitle;
    m_sContentType = other.m_sContentType;
    m_sCharset = other.m_sCharset;
    m_sContentBase = other.m_sContentBase;
    m_sContentID = other.m_sContentID;
    m_sContentLocation = other.m_sContentLocation;
    m_sText = other.m_sText;
    m_sBoundary = other.m_sBoundary;
    m_bQuotedPrintable = other.m_bQuotedPrintable;
    m_bBase64 = other.m_bBase64;
    m_nMaxAttachmentSize = other.m_nMaxAttachmentSize;
    m_ChildBodyParts = std::move(children);
    m_pszRawBody = std::move(raw);
}

void CORXSMTPBodyPart::SetText(const std::u16string& text) {
    m_sText.clear();
    m_sText.reserve(text.size());
    // Turns every line ending into CR LF: a lone CR, a lone LF and CR LF each give one CR LF, e.g.
    // "a\nb\r\nc\r" becomes "a\r\nb\r\nc\r\n".
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            m_sText += u"\r\n";
        } else if (text[i] == u'\n') {
            m_sText += u"\r\n";
        } else {
            m_sText += text[i];
        }
    }
    // Setting text also resets the type to text/plain, replacing any type set before.
    m_sContentType = u"text/plain";
}

bool CORXSMTPBodyPart::SetFilename(const std::u16string& path) {
    m_sFilename = path;
    // The title is what follows the last '/', e.g. "/tmp/x.pdf" gives "x.pdf"; the file itself is
    // not checked here, which is why this returns true.
    const std::size_t slash = path.find_last_of(u'/');
    m_sTitle = slash == std::u16string::npos ? path : path.substr(slash + 1);
    m_sContentType = u"application/octet-stream";
    return true;
}

void CORXSMTPBodyPart::SetRawBody(const char* body) {
    // A null body removes the raw body, so the part renders again as text or as an attachment.
    m_pszRawBody = body ? std::make_unique<std::string>(body) : nullptr;
}

void CORXSMTPBodyPart::SetContentID(const std::u16string& id) {
    // Content-ID and Content-Location exclude each other: setting one clears the other.
    m_sContentLocation.clear();
    m_sContentID = id;
}

void CORXSMTPBodyPart::SetContentLocation(const std::u16string& location) {
    m_sContentID.clear();
    m_sContentLocation = location;
}

int CORXSMTPBodyPart::AddChildBodyPart(const CORXSMTPBodyPart& part) {
    // The part is copied, so the caller keeps its own object; the return value is the new child's
    // index.
    auto child = std::make_unique<CORXSMTPBodyPart>(part);
    child->m_pParentBodyPart = this;
    m_ChildBodyParts.push_back(std::move(child));
    return static_cast<int>(m_ChildBodyParts.size()) - 1;
}

void CORXSMTPBodyPart::RemoveChildBodyPart(int index) {
    // Valid indexes run from 0 to the count minus one; any other index throws
    // CInvalidArgException.
    if (index < 0 || index >= GetNumberOfChildBodyParts()) {
        throw CInvalidArgException(Format(u"no child body part %d", index));
    }
    // Erasing destroys the child together with all its descendants.
    m_ChildBodyParts.erase(m_ChildBodyParts.begin() + index);
}

CORXSMTPBodyPart* CORXSMTPBodyPart::GetChildBodyPart(int index) const {
    if (index < 0 || index >= GetNumberOfChildBodyParts()) {
        throw CInvalidArgException(Format(u"no child body part %d", index));
    }
    // The pointer stays owned by this part and stays valid until the child is removed or this part
    // is destroyed or copied over.
    return m_ChildBodyParts[static_cast<std::size_t>(index)].get();
}

CORXSMTPBodyPart* CORXSMTPBodyPart::FindChildByContentType(const std::u16string& type) const {
    for (const auto& child : m_ChildBodyParts) {
        // The first child whose type matches exactly as stored, or null when none does.
        if (child->m_sContentType == type) return child.get();
    }
    return nullptr;
}

bool CORXSMTPBodyPart::GetHeader(std::string& out) const {
    // A part with no parent gets an empty boundary after "--".
    const std::u16string parent = m_pParentBodyPart ? HeaderSafe(m_pParentBodyPart->m_sBoundary) : u"";
    const std::u16string type = HeaderSafe(m_sContentType);
    const std::u16string charset = HeaderSafe(m_sCharset);
    const std::u16string title = QuotedValue(m_sTitle);
    const std::u16string boundary = HeaderSafe(m_sBoundary);
    const bool children = !m_ChildBodyParts.empty();
    std::u16string header;
    // Raw bodies, plain attachments, attachments with children and text parts each get their own
    // header; all three non-text forms open with a blank line and declare base64.
    if (m_pszRawBody) {
        header = Format(u"\r\n\r\n--%s\r\nContent-Type: %s; name=\"%s\"; Boundary=\"%s\"\r\n"
                        u"Content-Transfer-Encoding: base64\r\nContent-Disposition: inline; filename=\"%s\"\r\n",
                        parent, type, title, boundary, title);
    } else if (IsAttachment() && !children) {
        header = Format(u"\r\n\r\n--%s\r\nContent-Type: %s; name=\"%s\"\r\n"
                        u"Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"%s\"\r\n",
                        parent, type, title, title);
    } else if (IsAttachment()) {
        header = Format(u"\r\n\r\n--%s\r\nContent-Type: %s; name=\"%s\"; Boundary=\"%s\"\r\n"
                        u"Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"%s\"\r\n",
                        parent, type, title, boundary, title);
    } else {
        // Text parts carry the charset, a Boundary only when they have children, and the transfer
        // encoding from the flags, where base64 wins over quoted-printable.
        header = Format(u"\r\n--%s\r\nContent-Type: %s; charset=%s", parent, type, charset);
        if (children) header += Format(u"; Boundary=\"%s\"", boundary);
        header += u"\r\n";
        if (m_bBase64) {
            header += u"Content-Transfer-Encoding: base64\r\n";
        } else if (m_bQuotedPrintable) {
            header += u"Content-Transfer-Encoding: quoted-printable\r\n";
        }
    }
    if (!m_sContentBase.empty()) header += Format(u"Content-Base: %s\r\n", HeaderSafe(m_sContentBase));
    if (!m_sContentID.empty()) header += Format(u"Content-ID: %s\r\n", HeaderSafe(m_sContentID));
    if (!m_sContentLocation.empty()) header += Format(u"Content-Location: %s\r\n", HeaderSafe(m_sContentLocation));
    // The blank line that ends the header.
    header += u"\r\n";
    out = ToAnsi(header);
    return true;
}

bool CORXSMTPBodyPart::GetFooter(std::string& out) const {
    // E.g. a boundary B gives "\r\n--B--".
    out = ToAnsi(Format(u"\r\n--%s--", HeaderSafe(m_sBoundary)));
    return true;
}

bool CORXSMTPBodyPart::RenderText(bool stuffDots, std::string& out) const {
    // The text is converted to the part's charset first, so every encoding below works on those
    // bytes.
    const std::string bytes = ToCharset(m_sText, m_sCharset);
    if (m_bBase64) {
        CORXSMTPBase64 encoded;
        // kDefault gives CR LF line breaks every 76 characters; stuffDots plays no part on this
        // path.
        encoded.Encode(bytes.data(), bytes.size(), CORXSMTPBase64::kDefault);
        out.assign(encoded.Buffer(), encoded.Size());
        return true;
    }
    out = m_bQuotedPrintable ? QuotedPrintableEncode(bytes) : bytes;
    // Dot stuffing runs after quoted-printable encoding, on the bytes as they will be sent.
    if (stuffDots) out = StuffDots(out);
    return true;
}

bool CORXSMTPBodyPart::OpenBody(bool stuffDots, CORXSMTPBodySource& source) const {
    // Closes any file the source held and empties it before refilling it.
    source.Reset();
    if (m_pszRawBody) {
        // Base64 never starts a line with a dot; stuffing only guards a body that is not base64.
        source.m_bytes = stuffDots ? StuffDots(*m_pszRawBody) : *m_pszRawBody;
    } else if (IsAttachment()) {
        const std::string path = ToAnsi(m_sFilename);
        const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0) return false;
        // From here on the descriptor belongs to the source, which closes it on Reset or
        // destruction even when a later check fails; errno gives the cause.
        source.m_file = file;
        struct stat info {};
        if (::fstat(file, &info) != 0) return false;
        if (!S_ISREG(info.st_mode)) {
            // Only regular files are sent; errno tells a directory apart from other kinds of file.
            errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
            return false;
        }
        // Files above m_nMaxAttachmentSize are refused with EFBIG before anything is read.
        if (static_cast<std::uint64_t>(info.st_size) > m_nMaxAttachmentSize) {
            errno = EFBIG;
            return false;
        }
        ::posix_fadvise(file, 0, 0, POSIX_FADV_SEQUENTIAL);
        source.m_fileSize = static_cast<std::uint64_t>(info.st_size);
        // The base64 length of the whole file is known before reading, because the encoded pieces
        // that Send produces join into the same text.
        source.m_length = CORXSMTPBase64::EncodedLength(source.m_fileSize, CORXSMTPBase64::kDefault);
        return true;
    } else if (!RenderText(stuffDots, source.m_bytes)) {
        return false;
    }
    // Raw and text bodies share this ending: the length is simply the byte count.
    source.m_length = source.m_bytes.size();
    return true;
}

bool CORXSMTPBodyPart::GetBody(bool stuffDots, std::string& out) const {
    CORXSMTPBodySource source;
    if (!OpenBody(stuffDots, source)) return false;
    out.clear();
    out.reserve(source.Length());
    return source.Send([&out](std::string_view piece) { out.append(piece); });
}

CORXSMTPBodySource::CORXSMTPBodySource(std::string bytes) : m_bytes(std::move(bytes)), m_length(m_bytes.size()) {}

CORXSMTPBodySource::~CORXSMTPBodySource() { Reset(); }

CORXSMTPBodySource::CORXSMTPBodySource(CORXSMTPBodySource&& other) noexcept
    : m_bytes(std::move(other.m_bytes)),
      m_file(std::exchange(other.m_file, -1)),
      m_fileSize(other.m_fileSize),
      m_length(other.m_length) {}

CORXSMTPBodySource& CORXSMTPBodySource::operator=(CORXSMTPBodySource&& other) noexcept {
    if (this != &other) {
        // Closes any file this source holds before it takes the other's.
        Reset();
        m_bytes = std::move(other.m_bytes);
        m_file = std::exchange(other.m_file, -1);
        m_fileSize = other.m_fileSize;
        m_length = other.m_length;
    }
    return *this;
}

void CORXSMTPBodySource::Reset() noexcept {
    if (m_file >= 0) ::close(m_file);
    m_file = -1;
    m_bytes.clear();
    m_fileSize = 0;
    m_length = 0;
}

bool CORXSMTPBodySource::Send(const Sink& sink) {
    if (m_file < 0) {
        // A byte source is handed over in one sink call; an empty one does not call the sink at
        // all.
        if (!m_bytes.empty()) sink(m_bytes);
        return true;
    }
    std::unique_ptr<char[]> input(new char[kPieceBytes]);
    std::unique_ptr<char[]> encoded(new char[CORXSMTPBase64::EncodedLength(kPieceBytes, CORXSMTPBase64::kDefault)]);
    std::uint64_t left = m_fileSize;
    while (left > 0) {
        // Every piece except the last is exactly kPieceBytes long; the joined output equals the
        // whole file's encoding only when kPieceBytes is a multiple of kLineBytes (57).
        const std::size_t want = left < kPieceBytes ? static_cast<std::size_t>(left) : kPieceBytes;
        std::size_t got = 0;
        // A read may return fewer bytes than asked for, so this loop reads until the piece is full
        // and retries on EINTR.
        while (got < want) {
            const ssize_t n = ::read(m_file, input.get() + got, want - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) {
                errno = EIO;  // the file shrank while it was being sent
                return false;
            }
            got += static_cast<std::size_t>(n);
        }
        const std::size_t length = CORXSMTPBase64::EncodeTo(input.get(), got, CORXSMTPBase64::kDefault, encoded.get());
        // The view points into the encoded buffer, which the next piece overwrites, so the sink
        // must copy what it keeps.
        sink(std::string_view(encoded.get(), length));
        left -= got;
    }
    return true;
}
