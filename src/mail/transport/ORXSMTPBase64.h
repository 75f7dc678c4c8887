#pragma once
// Base64 (RFC 4648, standard alphabet) encoding and decoding into a buffer that the object owns.
//
// The encoded layout: the characters of the full 3-byte groups in lines of 76 (57 input bytes),
// with CR LF between lines and after the last one when it is full; then the 2 or 3 characters of
// a leftover 1 or 2 bytes, with "=" fill to 4. So encoding can also be done piecewise: pieces
// whose lengths are multiples of kLineBytes, encoded one after the other, give the same text as
// the whole (which is how attachments are streamed).

#include <cstddef>
#include <cstdint>
#include <memory>

class CORXSMTPBase64 {
public:
    enum Flags : int {
        kDefault = 0,
        kNoPadding = 1,    // no "=" fill at the end
        kNoLineBreaks = 2  // one line, however long
    };
    static constexpr std::size_t kLineBytes = 57;
    static constexpr std::size_t kLineChars = 76;

    CORXSMTPBase64() = default;
    CORXSMTPBase64(const CORXSMTPBase64&) = delete;
    CORXSMTPBase64& operator=(const CORXSMTPBase64&) = delete;

    // Each call replaces the previous result. A null input throws CORXSMTPException 540 (encode)
    // or 539 (decode); a buffer that cannot be had throws the out-of-memory code.
    void Encode(const void* data, std::size_t length, int flags = kDefault);
    void Encode(const char* text, int flags = kDefault);
    // Characters outside the alphabet (line breaks, blanks, "=") are skipped; a short group of
    // k characters at the end gives floor(6k / 8) bytes.
    void Decode(const void* data, std::size_t length);
    void Decode(const char* text);

    // The last result, followed by a NUL byte; null before the first call.
    const char* Buffer() const noexcept { return m_pBuf.get(); }
    std::size_t Size() const noexcept { return m_nSize; }

    // The building blocks, for callers that encode into their own buffers.
    static std::size_t EncodedLength(std::size_t length, int flags) noexcept;
    // Writes EncodedLength(length, flags) characters (no NUL) and returns that count.
    static std::size_t EncodeTo(const void* data, std::size_t length, int flags, char* out) noexcept;
    // Writes at most length * 3 / 4 bytes and returns the count.
    static std::size_t DecodeTo(const void* text, std::size_t length, void* out) noexcept;

private:
    void Allocate(std::size_t size);

    std::unique_ptr<char[]> m_pBuf;
    std::size_t m_nSize = 0;
};
