// Recipient lists and header values from any text: parsing must not fail, and what goes into a
// header must keep to the header rules whatever the text holds: no CR or LF except a fold before
// a blank, no NUL, no line over 998 characters, no encoded word over 75.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mail/transport/ORXSMTPCoding.h"
#include "mail/transport/ORXSMTPMessage.h"

using namespace korva::mail;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckHeaderText(const std::string& text, std::size_t column, bool checkWords) {
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        Check(text[i] != '\0');
        if (text[i] == '\n') Check(i > 0 && text[i - 1] == '\r');
        if (text[i] != '\r') continue;
        Check(i + 2 < text.size() && text[i + 1] == '\n' && (text[i + 2] == ' ' || text[i + 2] == '\t'));
        Check(column + (i - lineStart) <= kMaxHeaderLine);
        column = 0;
        lineStart = i + 2;
    }
    Check(column + (text.size() - lineStart) <= kMaxHeaderLine);
    if (!checkWords) return;
    for (std::size_t at = text.find("=?"); at != std::string::npos; at = text.find("=?", at + 2)) {
        const std::size_t end = text.find("?=", at + 2);
        if (text.compare(at, 10, "=?utf-8?q?") != 0 || end == std::string::npos) continue;
        Check(end + 2 - at <= kMaxEncodedWord);
        for (std::size_t i = at; i < end; ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            Check(byte >= 0x20 && byte != 0x7F);  // RFC 2047: no control character in a word
        }
        at = end;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const auto context = (data[0] & 1) ? HeaderContext::Phrase : HeaderContext::Text;
    const std::size_t column = data[0] >> 1;
    std::u16string text;
    for (std::size_t i = 1; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));

    const std::string encoded = HeaderEncode(text, u"utf-8", context, column);
    // A plain text's words are its own; only our encoded words are held to the 75 characters.
    CheckHeaderText(encoded, column, encoded.starts_with("=?utf-8?q?"));

    const auto addresses = CORXSMTPMessage::ParseRecipientList(text);
    CORXSMTPMessage message;
    for (const auto& address : addresses) {
        Check(!address.m_sAddress.empty());
        message.AddRecipient(address);
        (void)address.FormatAddress(true, u"utf-8");
    }
    message.m_sSubject = text;
    message.m_From = CORXSMTPAddress(text, u"sender@example.org");
    message.m_CustomHeaders.push_back(text);
    const std::string header = message.GetHeader(u"helo.example");
    // Every CR LF of the header either ends a header line or folds one.
    for (std::size_t i = 0; i < header.size(); ++i) {
        Check(header[i] != '\0');
        if (header[i] == '\n') Check(i > 0 && header[i - 1] == '\r');
        if (header[i] == '\r') Check(i + 1 < header.size() && header[i + 1] == '\n');
    }
    return 0;
}
