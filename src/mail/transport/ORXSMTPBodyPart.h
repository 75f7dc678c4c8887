#pragma once
// One MIME entity: a text, a file attachment or a pre-encoded inline body, possibly with child
// entities, and the bytes it renders to (header, body, footer).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Object.h"

class CORXSMTPBodySource;

class CORXSMTPBodyPart : public CObject {
    DECLARE_DYNAMIC(CORXSMTPBodyPart)
public:
    static constexpr std::uint32_t kDefaultMaxAttachmentSize = 52428800;  // 50 MiB

    CORXSMTPBodyPart();
    // Copies every field and the children (each new child pointing to the new parent); the
    // copy keeps the boundary of its source.
    CORXSMTPBodyPart(const CORXSMTPBodyPart& other);
    CORXSMTPBodyPart& operator=(const CORXSMTPBodyPart& other);
    ~CORXSMTPBodyPart() override;

    // Stores the text with every line end (CR LF, lone CR, lone LF) as CR LF; the part becomes
    // "text/plain".
    void SetText(const std::u16string& text);
    const std::u16string& GetText() const { return m_sText; }
    // Makes the part an attachment of that file (read only when the body is rendered); its title
    // becomes the file's name, its type "application/octet-stream".
    bool SetFilename(const std::u16string& path);
    // A pre-encoded (base64) body, sent as it is; makes the part an inline entity.
    void SetRawBody(const char* body);
    void SetContentID(const std::u16string& id);
    const std::u16string& GetContentID() const { return m_sContentID; }
    void SetContentLocation(const std::u16string& location);
    const std::u16string& GetContentLocation() const { return m_sContentLocation; }

    // Appends a copy of `part` as a child; returns its index.
    int AddChildBodyPart(const CORXSMTPBodyPart& part);
    // Index outside the children: CInvalidArgException.
    void RemoveChildBodyPart(int index);
    int GetNumberOfChildBodyParts() const { return static_cast<int>(m_ChildBodyParts.size()); }
    CORXSMTPBodyPart* GetChildBodyPart(int index) const;
    CORXSMTPBodyPart* GetParentBodyPart() const { return m_pParentBodyPart; }
    // The first direct child of that content type (compared exactly), or null.
    CORXSMTPBodyPart* FindChildByContentType(const std::u16string& type) const;

    // The rendered pieces, true on success. GetBody reads a whole attachment into memory; the
    // connection streams it through OpenBody instead (the bytes are the same).
    bool GetHeader(std::string& out) const;
    bool GetBody(bool stuffDots, std::string& out) const;
    bool GetFooter(std::string& out) const;
    // Prepares the body for sending piece by piece; false (errno set) when an attachment cannot
    // be opened or sized or is larger than m_nMaxAttachmentSize.
    bool OpenBody(bool stuffDots, CORXSMTPBodySource& source) const;

    bool IsAttachment() const { return !m_sFilename.empty(); }

    std::u16string m_sFilename;
    std::u16string m_sTitle;
    std::u16string m_sContentType = u"text/plain";
    std::u16string m_sCharset = u"utf-8";
    std::u16string m_sContentBase;
    std::u16string m_sContentID;
    std::u16string m_sContentLocation;
    std::u16string m_sText;
    std::u16string m_sBoundary;
    bool m_bQuotedPrintable = true;
    bool m_bBase64 = false;
    std::uint32_t m_nMaxAttachmentSize = kDefaultMaxAttachmentSize;

private:
    void Copy(const CORXSMTPBodyPart& other);
    bool RenderText(bool stuffDots, std::string& out) const;

    std::vector<std::unique_ptr<CORXSMTPBodyPart>> m_ChildBodyParts;
    CORXSMTPBodyPart* m_pParentBodyPart = nullptr;
    std::unique_ptr<std::string> m_pszRawBody;  // null while none is set
};

// A part's body on its way out: bytes in memory, or an open file whose base64 text is produced
// as it is sent, a piece at a time, so that a large attachment never sits whole in memory.
class CORXSMTPBodySource {
public:
    // Input bytes per piece: whole lines of base64, so the pieces join to the text of the whole.
    static constexpr std::size_t kPieceBytes = 57 * 8192;
    using Sink = std::function<void(std::string_view)>;

    CORXSMTPBodySource() = default;
    explicit CORXSMTPBodySource(std::string bytes);
    ~CORXSMTPBodySource();
    CORXSMTPBodySource(CORXSMTPBodySource&& other) noexcept;
    CORXSMTPBodySource& operator=(CORXSMTPBodySource&& other) noexcept;
    CORXSMTPBodySource(const CORXSMTPBodySource&) = delete;
    CORXSMTPBodySource& operator=(const CORXSMTPBodySource&) = delete;

    // The number of bytes Send produces.
    std::size_t Length() const { return m_length; }
    // Hands the body to `sink` in pieces; false (errno set) when the file cannot be read whole.
    bool Send(const Sink& sink);

private:
    friend class CORXSMTPBodyPart;
    void Reset() noexcept;

    std::string m_bytes;
    int m_file = -1;
    std::uint64_t m_fileSize = 0;
    std::size_t m_length = 0;
};
