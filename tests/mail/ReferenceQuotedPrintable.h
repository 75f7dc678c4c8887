#pragma once
// Quoted-printable as the rule is written down, one position at a time: the fast encoder of the
// library must agree with it (the MIME tests and the fuzz target hold them side by side).

#include <cstdio>
#include <string>

inline std::string ReferenceQuotedPrintable(const std::string& bytes) {
    std::string q;
    for (const unsigned char c : bytes) {
        if ((c >= 33 && c <= 60) || (c >= 62 && c <= 126) || c == '\r' || c == '\n' || c == '\t' || c == ' ') {
            q += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "=%02X", c);
            q += hex;
        }
    }
    // A line may hold 76 characters; one that would hold a 77th is cut after its last blank or
    // whole escape among its first 75 bytes (else after 75 bytes, not inside an escape) and
    // gets "=" CR LF.
    std::string out;
    std::size_t s = 0;
    for (std::size_t i = 0; i < q.size(); ++i) {
        if (q[i] != '\r' && q[i] != '\n' && i - s >= 76) {
            std::size_t j = s + 74;
            while (j > s && q[j] != ' ' && q[j] != '\t' && !(j >= s + 2 && q[j - 2] == '=')) --j;
            if (j == s) {
                j = s + 74;
                if (q[j] == '=') j -= 1;
                else if (q[j - 1] == '=') j -= 2;
            }
            out += q.substr(s, j - s + 1) + "=\r\n";
            s = j + 1;
        }
        if (q[i] == '\r' || q[i] == '\n' || i == q.size() - 1) {
            out += q.substr(s, i - s + 1);
            s = i + 1;
        }
    }
    return out;
}
