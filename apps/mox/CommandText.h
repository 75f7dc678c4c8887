#pragma once
// Texts that several commands read and write: the JSON they print with --json (one object per
// line, fields in order, strings escaped as RFC 8259 asks), numbers and line breaks in options.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/WideString.h"

namespace mox {

inline std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// Builds {"key": value, ...}.
class JsonObject {
public:
    JsonObject& Add(std::string_view key, std::string_view text) { return Raw(key, JsonString(text)); }
    JsonObject& Add(std::string_view key, const char* text) { return Raw(key, JsonString(text)); }
    JsonObject& Add(std::string_view key, std::int64_t number) { return Raw(key, std::to_string(number)); }
    JsonObject& Add(std::string_view key, bool value) { return Raw(key, value ? "true" : "false"); }
    // A value that is JSON already (an array or an object).
    JsonObject& Raw(std::string_view key, std::string_view json) {
        m_text += (m_text.empty() ? "{" : ", ") + JsonString(key) + ": " + std::string(json);
        return *this;
    }
    std::string Text() const { return m_text.empty() ? "{}" : m_text + "}"; }

private:
    std::string m_text;
};

// Parses a decimal integer from `min` to `max`; false for anything else.
inline bool ParseInteger(const std::string& text, long long min, long long max, long long& value) {
    if (text.empty() || text.size() > 18) return false;
    std::size_t start = text[0] == '-' ? 1 : 0;
    if (start == text.size()) return false;
    long long v = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
    }
    value = start ? -v : v;
    return value >= min && value <= max;
}

// A text given on the command line, with "\\n" standing for a line break, as UTF-16.
inline std::u16string UnescapeLineBreaks(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return korva::base::FromUtf8(out);
}

}  // namespace mox
