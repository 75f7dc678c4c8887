#pragma once
// Pieces of SQL text. SQL text in this library holds only our own constant identifiers and '?'
// markers; these helpers build and check such text.

#include <string>
#include <string_view>

class CSQLStatement {
public:
    // "table.column".
    static std::u16string ConcatenateTableAndColumn(std::u16string_view table, std::u16string_view column);

    // Raises CInvalidArgException unless `name` is an identifier (a letter or '_', then letters,
    // digits and '_'), optionally qualified by one table name and a point.
    static void ValidateIdentifier(std::u16string_view name);
    // Raises CInvalidArgException unless `tables` is a comma-separated list of identifiers, with
    // blanks allowed around the commas.
    static void ValidateTableList(std::u16string_view tables);
    // Raises CInvalidArgException unless `columns` is a comma-separated list of (qualified)
    // identifiers, each optionally followed by ASC or DESC.
    static void ValidateColumnList(std::u16string_view columns);
};
