/*
 * Implements a text-only record set over one table or several inner-joined ones. The table list
 * feeds GetDefaultSQL, and join conditions go to the base filter. AddAllColumnsToSet asks the
 * database for a table's columns and grows the parallel m_columns and m_values, which
 * DoFieldExchange binds in that order. Lookups by table and column search m_columns.
 */
#include "host/data/DynamicRecordset.h"

#include <algorithm>

#include "base/Exception.h"
#include "base/WideString.h"
#include "host/data/Odbc.h"
#include "host/data/SQLStatement.h"

IMPLEMENT_DYNAMIC(CDynamicRecordset, CMultiFilterRecordset)

CDynamicRecordset::CDynamicRecordset(const std::u16string& table, CQelDatabase* pDatabase)
    : CMultiFilterRecordset(pDatabase), m_tables{table} {
    // Validated here because the name is later pasted into SQL text.
    CSQLStatement::ValidateIdentifier(table);
    m_bJoin = 1;
}

CDynamicRecordset::~CDynamicRecordset() = default;

std::u16string CDynamicRecordset::GetDefaultSQL() const {
    std::u16string list;
    // After SetupJoin(u"A", u"ID", u"B", u"ID") on a set of A, this gives "A, B".
    for (const auto& table : m_tables) list += (list.empty() ? u"" : u", ") + table;
    return list;
}

void CDynamicRecordset::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    // Columns and values share an index, so the binding order is the order in which
    // AddAllColumnsToSet found them.
    for (std::size_t i = 0; i < m_columns.size(); ++i) RFX_TextU(pFX, m_columns[i].c_str(), m_values[i], 0);
    CMultiFilterRecordset::DoFieldExchange(pFX);
}

void CDynamicRecordset::SetupJoin(const std::u16string& table1, const std::u16string& column1,
                                  const std::u16string& table2, const std::u16string& column2, int joinType) {
    if (joinType != innerJoin) throw CInvalidArgException(u"CDynamicRecordset joins only with an inner join");
    const auto left = CSQLStatement::ConcatenateTableAndColumn(table1, column1);
    const auto right = CSQLStatement::ConcatenateTableAndColumn(table2, column2);
    CSQLStatement::ValidateIdentifier(left);
    CSQLStatement::ValidateIdentifier(right);
    // A table already listed (compared without case) is not added again.
    for (const auto& table : {table1, table2}) {
        const bool listed = std::any_of(m_tables.begin(), m_tables.end(),
                                        [&](const std::u16string& t) { return korva::base::EqualsNoCase(t, table); });
        if (!listed) m_tables.push_back(table);
    }
    AppendJoinCondition(u"(" + left + u" = " + right + u")");
}

void CDynamicRecordset::AddAllColumnsToSet(const std::u16string& table) {
    CSQLStatement::ValidateIdentifier(table);
    // Columns are bound once before the first query, so columns added later would never be read.
    if (IsOpen()) throw CDBException(u"HY010", u"AddAllColumnsToSet after Open");
    if (GetDatabase() == nullptr || !GetDatabase()->IsOpen())
        throw CDBException(u"HY010", u"AddAllColumnsToSet needs an open database");
    korva::host::data::odbc::Statement statement(static_cast<SQLHDBC>(GetDatabase()->GetConnectionHandle()));
    // WHERE 1 = 0 returns no rows but still describes the result, so the column names come without
    // reading any data; ODBC column numbers start at 1.
    statement.Execute(u"SELECT * FROM " + table + u" WHERE 1 = 0", {});
    const SQLSMALLINT count = statement.ColumnCount();
    for (SQLSMALLINT i = 1; i <= count; ++i) {
        m_columns.push_back(CSQLStatement::ConcatenateTableAndColumn(table, statement.ColumnName(i)));
        m_values.emplace_back();
    }
    m_nFields = static_cast<int>(m_columns.size());
}

std::size_t CDynamicRecordset::ColumnIndex(const std::u16string& table, const std::u16string& column) const {
    const auto name = CSQLStatement::ConcatenateTableAndColumn(table, column);
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        // Case is ignored because the driver may report names in lower case; the first match wins.
        if (korva::base::EqualsNoCase(m_columns[i], name)) return i;
    }
    throw CInvalidArgException(u"no column " + name + u" in the dynamic record set");
}

std::u16string CDynamicRecordset::GetColDataString(const std::u16string& table, const std::u16string& column) const {
    return m_values[ColumnIndex(table, column)];
}

std::int32_t CDynamicRecordset::GetColDataLong(const std::u16string& table, const std::u16string& column) const {
    return korva::base::Wtol(m_values[ColumnIndex(table, column)]);
}
