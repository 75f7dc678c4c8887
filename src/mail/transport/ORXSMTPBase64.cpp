/*
 * Encodes and decodes base64 with look-up tables built at compile time, and keeps each result in
 * an owned, NUL-terminated buffer. Encode and Decode check their input and size the buffer through
 * Allocate: EncodedLength gives the size for encoding, and the input length gives it for decoding.
 * They then run the static EncodeTo or DecodeTo on it. EncodeTo turns each 3-byte group into 4
 * characters with two 12-bit look-ups and breaks lines every 57 input bytes. DecodeTo takes clean
 * 4-character groups in bulk and goes one character at a time from the first character outside the
 * alphabet.
 */
#include "mail/transport/ORXSMTPBase64.h"

#include <array>
#include <cstring>
#include <new>

#include "mail/transport/ORXSMTPException.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two characters for every 12 bits, so a 3-byte group takes two look-ups.
constexpr std::array<std::array<char, 2>, 4096> kPairs = [] {
    std::array<std::array<char, 2>, 4096> table{};
    // Entry i holds the characters for the high and low 6 bits of the 12-bit value i; e.g. i =
    // 0x041 gives "BB".
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
    return table;
}();

// 0xFF cannot be a 6-bit value (0..63), so it safely marks bytes outside the alphabet.
constexpr std::uint32_t kInvalid = 0xFF;
constexpr std::array<std::uint32_t, 256> kValues = [] {
    std::array<std::uint32_t, 256> table{};
    for (auto& v : table) v = kInvalid;
    for (std::uint32_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}();

// The values of a character at each place of a 4-character group, already shifted into place;
// an invalid character sets bit 24, so one OR of four look-ups tells a clean group.
constexpr std::uint32_t kBad = 1U << 24;
// Bit 24 lies above the 24 bits that a full group fills, so the marker never mixes with data bits.
consteval std::array<std::uint32_t, 256> Shifted(int shift) {
    std::array<std::uint32_t, 256> table{};
    for (std::size_t c = 0; c < 256; ++c) table[c] = kValues[c] == kInvalid ? kBad : kValues[c] << shift;
    return table;
}
constexpr auto kPlace0 = Shifted(18);
constexpr auto kPlace1 = Shifted(12);
constexpr auto kPlace2 = Shifted(6);
constexpr auto kPlace3 = Shifted(0);

inline char* EncodeGroup(const unsigned char* in, char* out) noexcept {
    // The three bytes packed big-endian into 24 bits; e.g. "Man" is 0x4D616E, whose halves 0x4D6
    // and 0x16E give "TW" and "Fu".
    const std::uint32_t v = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
    std::memcpy(out, kPairs[v >> 12].data(), 2);
    std::memcpy(out + 2, kPairs[v & 0xFFF].data(), 2);
    return out + 4;
}

// Writes the low 24 bits of v as three bytes, most significant first.
inline void Put3(std::uint32_t v, unsigned char* out) noexcept {
    out[0] = static_cast<unsigned char>(v >> 16);
    out[1] = static_cast<unsigned char>(v >> 8);
    out[2] = static_cast<unsigned char>(v);
}

}  // namespace

std::size_t CORXSMTPBase64::EncodedLength(std::size_t length, int flags) noexcept {
    const std::size_t groups = length / 3;
    const std::size_t rest = length % 3;
    std::size_t chars = groups * 4;
    // One CR LF per full 76-character line; e.g. 114 bytes make 38 groups and 152 characters,
    // which are two full lines, so 4 break characters are added.
    if ((flags & kNoLineBreaks) == 0) chars += 2 * (groups * 4 / kLineChars);
    // A leftover 1 or 2 bytes gives 2 or 3 characters, or 4 with "=" fill; e.g. 4 bytes with
    // kDefault give 4 + 0 + 4 = 8.
    if (rest != 0) chars += (flags & kNoPadding) ? rest + 1 : 4;
    return chars;
}

std::size_t CORXSMTPBase64::EncodeTo(const void* data, std::size_t length, int flags, char* out) noexcept {
    const auto* in = static_cast<const unsigned char*>(data);
    char* const start = out;
    std::size_t groups = length / 3;
    if ((flags & kNoLineBreaks) == 0) {
        // Whole 57-byte lines first, each 19 groups followed by CR LF, which matches the break
        // count in EncodedLength.
        for (; groups >= kLineBytes / 3; groups -= kLineBytes / 3) {
            for (std::size_t g = 0; g < kLineBytes / 3; ++g, in += 3) out = EncodeGroup(in, out);
            *out++ = '\r';
            *out++ = '\n';
        }
    }
    for (; groups > 0; --groups, in += 3) out = EncodeGroup(in, out);
    const std::size_t rest = length % 3;
    if (rest != 0) {
        // The leftover bytes, padded with zeros to a full group; only the first rest + 1
        // characters of the quad carry data.
        const unsigned char last[3] = {in[0], rest == 2 ? in[1] : static_cast<unsigned char>(0), 0};
        char quad[4];
        EncodeGroup(last, quad);
        const std::size_t keep = rest + 1;
        std::memcpy(out, quad, keep);
        out += keep;
        if ((flags & kNoPadding) == 0) {
            for (std::size_t i = keep; i < 4; ++i) *out++ = '=';
        }
    }
    return static_cast<std::size_t>(out - start);
}

std::size_t CORXSMTPBase64::DecodeTo(const void* text, std::size_t length, void* outBuffer) noexcept {
    const auto* in = static_cast<const unsigned char*>(text);
    const unsigned char* const end = in + length;
    auto* out = static_cast<unsigned char*>(outBuffer);
    unsigned char* const start = out;
    // Where an 8-byte store still stays inside the length * 3 / 4 bytes the caller provides.
    unsigned char* const wideEnd = start + (length / 4) * 3;
    std::uint32_t group = 0;
    int count = 0;
    while (in < end) {
        if (count == 0) {
            // Whole clean groups at once, the common case between line breaks: two of them
            // stored as one 8-byte word while there is room, else one.
            bool clean = true;
            while (end - in >= 8 && wideEnd - out >= 8) {
                // Any invalid byte among the eight sets kBad in a or b.
                const std::uint32_t a = kPlace0[in[0]] | kPlace1[in[1]] | kPlace2[in[2]] | kPlace3[in[3]];
                const std::uint32_t b = kPlace0[in[4]] | kPlace1[in[5]] | kPlace2[in[6]] | kPlace3[in[7]];
                if (((a | b) & kBad) == 0) {
                    const std::uint64_t word =
                        __builtin_bswap64((std::uint64_t{a} << 40) | (std::uint64_t{b} << 16));
                    std::memcpy(out, &word, 8);
                    out += 6;
                    in += 8;
                    continue;
                }
                // The first group is clean and the second is not: keep the first, then leave the
                // bulk path so that the loop below meets the bad character.
                if ((a & kBad) == 0) {
                    Put3(a, out);
                    out += 3;
                    in += 4;
                }
                clean = false;
                break;
            }
            // One more clean group when the wide store has no room left, as near the end of the
            // output.
            if (clean && end - in >= 4) {
                const std::uint32_t v = kPlace0[in[0]] | kPlace1[in[1]] | kPlace2[in[2]] | kPlace3[in[3]];
                if ((v & kBad) == 0) {
                    Put3(v, out);
                    out += 3;
                    in += 4;
                    continue;
                }
            }
            // The bulk path may have consumed the whole input.
            if (in == end) break;
        }
        const std::uint32_t v = kValues[*in++];
        // Skipped characters (CR, LF, "=", blanks) don't count toward the group.
        if (v == kInvalid) continue;
        group = (group << 6) | v;
        // Four characters give 24 bits, which are three bytes.
        if (++count == 4) {
            Put3(group, out);
            out += 3;
            group = 0;
            count = 0;
        }
    }
    // A short group of k characters holds floor(6k / 8) bytes, left-aligned.
    if (count >= 2) {
        // E.g. "TQ" (count 2): 19 and 16 make 0x4D0, shifted by 12 to 0x4D0000, giving the one
        // byte 0x4D; a lone leftover character gives no byte.
        group <<= 6 * (4 - count);
        *out++ = static_cast<unsigned char>(group >> 16);
        if (count == 3) *out++ = static_cast<unsigned char>(group >> 8);
    }
    return static_cast<std::size_t>(out - start);
}

void CORXSMTPBase64::Allocate(std::size_t size) {
    m_pBuf.reset();
    m_nSize = 0;
    // One byte beyond the data for the trailing NUL; the old buffer is freed first, so a failed
    // allocation leaves Buffer null and Size 0.
    m_pBuf.reset(new (std::nothrow) char[size + 1]);
    if (!m_pBuf) throw CORXSMTPException(korva::mail::kOutOfMemory, std::u16string());
}

void CORXSMTPBase64::Encode(const void* data, std::size_t length, int flags) {
    if (data == nullptr && length != 0) {
        ThrowSMTPException(korva::mail::kBase64EncodeFailed, korva::mail::kFacilityItf, u"");
    }
    Allocate(EncodedLength(length, flags));
    // A zero length skips EncodeTo, so a null pointer is accepted then and the result is an empty
    // string.
    m_nSize = length == 0 ? 0 : EncodeTo(data, length, flags, m_pBuf.get());
    m_pBuf[m_nSize] = '\0';
}

void CORXSMTPBase64::Encode(const char* text, int flags) {
    if (text == nullptr) ThrowSMTPException(korva::mail::kBase64EncodeFailed, korva::mail::kFacilityItf, u"");
    Encode(text, std::strlen(text), flags);
}

void CORXSMTPBase64::Decode(const void* data, std::size_t length) {
    if (data == nullptr && length != 0) {
        ThrowSMTPException(korva::mail::kBase64DecodeFailed, korva::mail::kFacilityItf, u"");
    }
    // Decoding never yields more bytes than the characters it reads, so the input length is enough
    // room.
    Allocate(length);
    m_nSize = length == 0 ? 0 : DecodeTo(data, length, m_pBuf.get());
    m_pBuf[m_nSize] = '\0';
}

void CORXSMTPBase64::Decode(const char* text) {
    if (text == nullptr) ThrowSMTPException(korva::mail::kBase64DecodeFailed, korva::mail::kFacilityItf, u"");
    Decode(text, std::strlen(text));
}
