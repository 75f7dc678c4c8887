#pragma once
// CMultiFilterRecordset: the base of every record set of the library, on unixODBC.
//
// A set reads the rows of one table or a join of several, filtered by conditions that all hold
// together, and writes rows of a single table. Values never enter SQL text: each filter becomes
// "COLUMN op ?" in the filter text and its value a bound parameter.
//
// How to derive a set (see moxRecipientRecordSet.h for a table, moxRecipientAddressDeviceJoinSet.h
// for a join):
//  - the constructor takes the database (may be null: the set then opens its own connection on
//    GetDefaultConnect()), sets every member to its default and m_nFields to the number of bound
//    columns; a join set also sets m_bJoin to 1;
//  - GetDefaultSQL returns the table, or a comma-separated table list for a join;
//  - DoFieldExchange binds the columns in SELECT order and ends with
//    CMultiFilterRecordset::DoFieldExchange(pFX) (FieldExchange.h);
//  - filter operations call AddFilterLong / AddFilterInt / AddFilterText;
//  - a join set's AppendJoinFilter passes its constant join condition to AppendJoinCondition.
//
// Behaviour the pages rely on:
//  - Open runs the query and stands on the first row; an empty result is at once IsEOF.
//    MoveNext walks; moving past the end raises CDBException "HY010".
//  - Rows come in the order of the first table's key columns unless m_strSort names others.
//  - AddNew starts a row with the members at their defaults; Update inserts it. A column whose
//    member still holds its default is left to the column's default in the schema (NULL for the
//    nullable ones such as MOX_DEVICEID); SetFieldNull stores NULL explicitly.
//  - Edit, then Update, writes every bound column of the current row. Delete removes the current
//    row; the set then stands on a deleted row until MoveNext. Both find the row by the table's
//    key columns as they were read (composite keys included), never by position. An Update or
//    Delete that finds no row raises CDBException "01001".
//  - New rows appear only after Requery, which runs the query again with the current filter
//    values (ChangeFilterInt changes one).
//  - Only a single-table set whose table has a known key and binds all key columns can write;
//    join sets (m_bJoin), sets opened read-only or forward-only, and others raise "HY010".
// Database failures raise CDBException.

#include <cstdint>
#include <memory>
#include <string>

#include "base/Object.h"
#include "host/data/DBException.h"
#include "host/data/FieldExchange.h"
#include "host/data/QelDatabase.h"

class CMultiFilterRecordset : public CObject {
    DECLARE_DYNAMIC(CMultiFilterRecordset)
public:
    // How a filter compares its column with its value.
    enum ParamCompOperator {
        paramEqual = 0,
        paramNotEqual = 1,
        paramLess = 2,
        paramLessOrEqual = 3,
        paramGreater = 4,
        paramGreaterOrEqual = 5,
        paramLike = 6,  // SQL LIKE with the value as the pattern (% and _ are wildcards)
    };
    // How a condition joins the others; only "all conditions must hold" exists.
    enum FilterType { filterAnd = 0 };
    // Open types; every type reads the same way, forwardOnly is also read-only.
    enum OpenType { useDefaultType = -1, dynaset = 0, snapshot = 1, dynamic = 2, forwardOnly = 3 };
    enum OpenOptions : std::uint32_t { none = 0, readOnly = 4 };

    explicit CMultiFilterRecordset(CQelDatabase* pDatabase = nullptr);
    CMultiFilterRecordset(const CMultiFilterRecordset&) = delete;
    CMultiFilterRecordset& operator=(const CMultiFilterRecordset&) = delete;
    ~CMultiFilterRecordset() override;

    virtual std::u16string GetDefaultConnect() const;  // "ODBC;DSN=Korva;"
    virtual std::u16string GetDefaultSQL() const = 0;
    // The base part binds the filter values; every override ends by calling it.
    virtual void DoFieldExchange(CFieldExchange* pFX);

    // Filters. Each adds "COLUMN op ?" to m_strFilter (after " AND " when it is not empty) and
    // its value to the parameters. The value of a text filter is copied; maxLength is the size
    // the parameter declares (a longer value is still compared whole) and wide must be 1 (values
    // are wide text). Raises CInvalidArgException for a column that is not an identifier, an
    // unknown operator or filter type.
    void AddFilterLong(const std::u16string& column, std::int32_t value, int compOperator = paramEqual,
                       int filterType = filterAnd);
    void AddFilterInt(const std::u16string& column, int value, int compOperator = paramEqual,
                      int filterType = filterAnd);
    void AddFilterText(const std::u16string& column, const std::u16string& text, int compOperator = paramEqual,
                       int filterType = filterAnd, int maxLength = 255, int wide = 1);
    // Replaces the value of the first numeric filter on `column`; false when there is none.
    bool ChangeFilterInt(const std::u16string& column, int value);

    // Runs the query; nonzero on success. `sql` may name a table list instead of GetDefaultSQL.
    int Open(int openType = useDefaultType, const char16_t* sql = nullptr, std::uint32_t options = none);
    // A read-only forward pass.
    int OpenForwardOnly(const char16_t* sql = nullptr);
    int Requery();
    void Close() noexcept;

    bool IsOpen() const noexcept;
    bool IsEOF() const noexcept;
    bool IsBOF() const noexcept;
    bool IsDeleted() const noexcept;
    bool CanUpdate() const noexcept;
    void MoveNext();

    void AddNew();
    void Edit();
    int Update();
    void CancelUpdate() noexcept;
    void Delete();

    // pField is the address of a bound member; null means every bound member. Setting a field
    // null also sets the member to its default.
    void SetFieldNull(void* pField, bool bNull = true);
    // Whether the column is null in the current row, or, while adding or editing, will be stored
    // as null.
    bool IsFieldNull(const void* pField) const;

    CQelDatabase* GetDatabase() const noexcept { return m_pDatabase; }

    // The filter text (the WHERE clause without "WHERE"); AppendJoinFilter extends it. Only our
    // constant SQL may be added here; values go through the AddFilter operations.
    std::u16string m_strFilter;
    // Columns to order by (our identifiers, comma-separated); empty for the key order.
    std::u16string m_strSort;
    // The number of bound columns; DoFieldExchange must bind exactly this many.
    int m_nFields = 0;
    // The number of filter values.
    int m_nParams = 0;
    // 1 for a join set: its rows are read, never written.
    int m_bJoin = 0;

protected:
    // Appends a join set's constant condition to m_strFilter, after " AND " when the text is not
    // empty. Only constant SQL of our own is ever passed here.
    void AppendJoinCondition(std::u16string_view condition);

    CQelDatabase* m_pDatabase;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;

    void Describe();
    void RequireWritable(const char16_t* operation) const;
};
