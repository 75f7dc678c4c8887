#pragma once
// CDynamicRecordset: a read-only set whose columns are found at run time, for lists that read
// every column of one table or of two joined tables. Every column is read as text;
// GetColDataLong converts it.
//
//     CDynamicRecordset set(u"MOX_RECIPIENT", &db);
//     set.SetupJoin(u"MOX_RECIPIENT", u"MOX_RECIPIENTID", u"MOX_RECIPIENTADDRESS", u"MOX_RECIPIENTID", 0);
//     set.AddAllColumnsToSet(u"MOX_RECIPIENT");
//     set.AddAllColumnsToSet(u"MOX_RECIPIENTADDRESS");
//     set.AddFilterInt(CSQLStatement::ConcatenateTableAndColumn(u"MOX_RECIPIENTADDRESS", u"ADDRESSTYPE"), -1);
//     set.OpenForwardOnly();
//     set.ChangeFilterInt(..., 3); set.Requery();
//     set.GetColDataString(u"MOX_RECIPIENT", u"LASTNAME");
//
// Columns are added before the first Open, on an open database. Table and column names are our
// identifiers, compared without regard to case (PostgreSQL reports them in lower case).

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "host/data/MultiFilterRecordset.h"

class CDynamicRecordset : public CMultiFilterRecordset {
    DECLARE_DYNAMIC(CDynamicRecordset)
public:
    // The join types of SetupJoin; only the inner join exists.
    enum JoinType { innerJoin = 0 };

    CDynamicRecordset(const std::u16string& table, CQelDatabase* pDatabase);
    ~CDynamicRecordset() override;

    std::u16string GetDefaultSQL() const override;  // the table, or both tables after SetupJoin
    void DoFieldExchange(CFieldExchange* pFX) override;

    // Joins on table1.column1 = table2.column2; the condition goes into m_strFilter. Either table
    // may be the set's own or one joined before: each table is listed once.
    void SetupJoin(const std::u16string& table1, const std::u16string& column1, const std::u16string& table2,
                   const std::u16string& column2, int joinType = innerJoin);
    // Adds every column of `table`, in the table's order.
    void AddAllColumnsToSet(const std::u16string& table);

    // The current row's value; empty or 0 for NULL. An unknown column raises CInvalidArgException.
    std::u16string GetColDataString(const std::u16string& table, const std::u16string& column) const;
    std::int32_t GetColDataLong(const std::u16string& table, const std::u16string& column) const;

private:
    std::size_t ColumnIndex(const std::u16string& table, const std::u16string& column) const;

    std::vector<std::u16string> m_tables;  // each table once, the set's own first
    std::vector<std::u16string> m_columns;  // "TABLE.COLUMN"
    std::deque<std::u16string> m_values;    // stable addresses for the field exchange
};
