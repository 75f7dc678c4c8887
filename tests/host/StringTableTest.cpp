// The string table against the code: every string identifier the sources use has an English
// and a German text with the same inserts, and no identifier is defined twice.
//
// The sources name their identifiers in `enum StringId` blocks (the SMTP failures in
// `enum SMTPFailure`, whose codes are their message texts) or pass a literal number to
// LoadString, LoadQString, FormatString or ShowMessage; this test reads both forms.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "MOXResources.h"

namespace {

using korva::resources::Language;

// Identifier -> the first source file that uses it.
std::map<std::uint32_t, std::string> IdsUsedInSources() {
    static const std::regex kEnumBlock(R"(enum\s+(?:class\s+)?(?:StringId|SMTPFailure)\b[^{]*\{([^}]*)\})");
    static const std::regex kAssigned(R"(=\s*(\d+))");
    static const std::regex kLiteralCall(R"(\b(?:LoadString|LoadQString|FormatString|ShowMessage)\(\s*(\d+))");
    std::map<std::uint32_t, std::string> ids;
    auto add = [&](const std::string& number, const std::filesystem::path& file) {
        ids.emplace(static_cast<std::uint32_t>(std::stoul(number)), file.lexically_relative(MOX_SOURCE_DIR).string());
    };
    for (const char* folder : {"src", "apps", "resources"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(MOX_SOURCE_DIR) / folder)) {
            const auto extension = entry.path().extension();
            if (extension != ".cpp" && extension != ".h") continue;
            if (entry.path().parent_path().filename() == "strings") continue;  // the table itself
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string source = text.str();
            for (std::sregex_iterator block(source.begin(), source.end(), kEnumBlock), end; block != end; ++block) {
                const std::string body = (*block)[1];
                for (std::sregex_iterator value(body.begin(), body.end(), kAssigned); value != end; ++value)
                    add((*value)[1], entry.path());
            }
            for (std::sregex_iterator call(source.begin(), source.end(), kLiteralCall), end; call != end; ++call)
                add((*call)[1], entry.path());
        }
    }
    return ids;
}

// The inserts of a message-formatter text (%1, %2 ...), sorted.
std::multiset<char16_t> Inserts(const std::u16string& text) {
    std::multiset<char16_t> inserts;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u'%' && text[i + 1] >= u'1' && text[i + 1] <= u'9') inserts.insert(text[i + 1]);
    }
    return inserts;
}

}  // namespace

TEST(StringTableTest, EveryIdentifierUsedInTheCodeHasBothLanguagesWithTheSameInserts) {
    const auto used = IdsUsedInSources();
    ASSERT_GT(used.size(), 40u) << "the scan found too little; did the source layout change?";
    for (const auto& [id, file] : used) {
        const std::u16string english = korva::resources::LoadString(id, Language::English);
        const std::u16string german = korva::resources::LoadString(id, Language::German);
        EXPECT_FALSE(english.empty()) << "string " << id << " (used in " << file << ") has no English text";
        EXPECT_FALSE(german.empty()) << "string " << id << " (used in " << file << ") has no German text";
        EXPECT_EQ(Inserts(english), Inserts(german)) << "string " << id << ": the languages differ in their inserts";
    }
}

TEST(StringTableTest, NoIdentifierIsDefinedTwice) {
    auto ids = korva::resources::StringIds();
    std::sort(ids.begin(), ids.end());
    const auto duplicate = std::adjacent_find(ids.begin(), ids.end());
    EXPECT_EQ(duplicate, ids.end()) << "string " << *duplicate << " is defined in two places";
}
