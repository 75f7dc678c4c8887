#pragma once
// Output helpers of the list and show subcommands: readable tables and JSON.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace mox {

// `text` as a JSON string in UTF-8 (the escaping is JsonString of CommandText.h).
std::string JsonString(std::u16string_view text);

// Prints `rows` under `header`, each column as wide as its widest cell (in characters), two
// blanks apart; trailing blanks are left off.
void PrintTable(std::FILE* out, const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rows);

}  // namespace mox
