/*
 * Prints command output. JsonString converts UTF-16 text to UTF-8 and passes it to the UTF-8
 * JsonString overload. PrintTable measures every cell with Width, which counts characters rather
 * than bytes, so that columns holding non-ASCII names still line up.
 */
#include "Printing.h"

#include <algorithm>

#include "CommandText.h"
#include "base/WideString.h"

namespace mox {

namespace {

// Characters of a UTF-8 text: every byte that does not continue a sequence.
std::size_t Width(const std::string& text) {
    // A byte of the form 10xxxxxx continues a UTF-8 sequence, so only lead bytes are counted: "é"
    // takes two bytes but counts as 1. A character that shows double-width on screen still counts
    // as 1.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::string JsonString(std::u16string_view text) { return JsonString(std::string_view(korva::base::ToUtf8(text))); }

void PrintTable(std::FILE* out, const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rows) {
    // There is one width per header column. Cells beyond the header's count are neither measured
    // nor printed.
    std::vector<std::size_t> widths(header.size());
    for (std::size_t c = 0; c < header.size(); ++c) widths[c] = Width(header[c]);
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c) widths[c] = std::max(widths[c], Width(row[c]));
    auto print = [&](const std::vector<std::string>& cells) {
        std::string line;
        for (std::size_t c = 0; c < cells.size() && c < widths.size(); ++c) {
            if (c > 0) line += "  ";
            line += cells[c];
            // The last cell of a line gets no padding. Trailing blanks left by empty final cells
            // are trimmed after the loop.
            if (c + 1 < cells.size()) line.append(widths[c] - Width(cells[c]), ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::fprintf(out, "%s\n", line.c_str());
    };
    print(header);
    for (const auto& row : rows) print(row);
}

}  // namespace mox
