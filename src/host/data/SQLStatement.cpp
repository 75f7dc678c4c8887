/*
 * Checks pieces of SQL text by scanning characters. IsPlainIdentifier accepts ASCII letters, '_'
 * and digits that are not first; IsColumn allows one point between two such names; EachItem splits
 * text at commas and trims each item before testing it. Each Validate method throws
 * CInvalidArgException quoting the rejected text.
 */
#include "host/data/SQLStatement.h"

#include "base/Exception.h"
#include "base/WideString.h"

namespace {

bool IsPlainIdentifier(std::u16string_view name) {
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        // "_a1" passes, while "1a", "a-b" and any non-ASCII letter fail.
        if (!(letter || (digit && i > 0))) return false;
    }
    return true;
}

bool IsColumn(std::u16string_view name) {
    // Only the first point splits, so "a.b.c" fails because "b.c" is not plain.
    const auto point = name.find(u'.');
    return point == std::u16string_view::npos
               ? IsPlainIdentifier(name)
               : IsPlainIdentifier(name.substr(0, point)) && IsPlainIdentifier(name.substr(point + 1));
}

// Calls `check` with each trimmed item of a comma-separated list; false when an item fails.
template <typename Check>
bool EachItem(std::u16string_view list, Check check) {
    std::size_t start = 0;
    for (;;) {
        const auto comma = list.find(u',', start);
        // With no comma left, length is npos and substr takes the rest.
        const auto length = comma == std::u16string_view::npos ? comma : comma - start;
        // An empty item, as in "A,,B" or after a trailing comma, trims to empty and fails.
        if (!check(korva::base::Trim(list.substr(start, length)))) return false;
        if (comma == std::u16string_view::npos) return true;
        start = comma + 1;
    }
}

}  // namespace

std::u16string CSQLStatement::ConcatenateTableAndColumn(std::u16string_view table, std::u16string_view column) {
    std::u16string text(table);
    text += u'.';
    text += column;
    return text;
}

void CSQLStatement::ValidateIdentifier(std::u16string_view name) {
    if (!IsColumn(name)) throw CInvalidArgException(u"not an SQL identifier: \"" + std::u16string(name) + u"\"");
}

void CSQLStatement::ValidateTableList(std::u16string_view tables) {
    if (!EachItem(tables, [](const std::u16string& item) { return IsPlainIdentifier(item); }))
        throw CInvalidArgException(u"not a table list: \"" + std::u16string(tables) + u"\"");
}

void CSQLStatement::ValidateColumnList(std::u16string_view columns) {
    const bool valid = EachItem(columns, [](const std::u16string& item) {
        // Only the first blank splits column from direction: "T.ID DESC" and "ID  DESC" (the rest
        // is trimmed) pass, "ID DESC X" fails, and "ID\tDESC" fails as a column.
        const auto blank = item.find(u' ');
        if (blank == std::u16string::npos) return IsColumn(item);
        const auto direction = korva::base::Trim(std::u16string_view(item).substr(blank));
        return IsColumn(std::u16string_view(item).substr(0, blank)) &&
               (korva::base::EqualsNoCase(direction, u"ASC") || korva::base::EqualsNoCase(direction, u"DESC"));
    });
    if (!valid) throw CInvalidArgException(u"not a column list: \"" + std::u16string(columns) + u"\"");
}
