#pragma once
// One area of the string table: every entry holds its English and its German text side by side,
// so a text missing in one language stands out where it is written. Each area of the product has
// its own file (Framework, Smtp, Devices, Recipients, Compose); MOXResources.cpp lists the areas.
//
// Code names the string identifiers it uses in an `enum StringId` block (or passes a literal
// number to LoadString/FormatString/ShowMessage); the string-table test reads the sources for
// both forms and fails when an identifier is missing from either language.

#include <cstdint>
#include <span>
#include <string_view>

namespace korva::resources {

struct StringEntry {
    std::uint32_t id;
    std::u16string_view english;
    std::u16string_view german;
};

std::span<const StringEntry> FrameworkStrings();
std::span<const StringEntry> SmtpStrings();
std::span<const StringEntry> DeviceStrings();
std::span<const StringEntry> RecipientStrings();
std::span<const StringEntry> ComposeStrings();

}  // namespace korva::resources
