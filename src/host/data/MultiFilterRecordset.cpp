/*
 * Turns the filter list into SQL with "?" markers and bound parameters, reads rows into the
 * derived set's members, and writes them back as INSERT, UPDATE or DELETE. Open runs
 * DoFieldExchange once, through Describe, to learn the bound members. It then decides whether the
 * set may write (one table, a known key, every key column bound, not read-only) and fixes the
 * SELECT text. Requery executes that text, and each fetch copies the columns into the members and
 * records the row's key. AddNew and Edit set a mode that Update consumes. Update and Delete find
 * their row by the key as it was read, on a separate statement.
 */
#include "host/data/MultiFilterRecordset.h"

#include <algorithm>
#include <optional>
#include <variant>

#include "base/Format.h"
#include "base/WideString.h"
#include "host/data/Odbc.h"
#include "host/data/Schema.h"
#include "host/data/SQLStatement.h"

IMPLEMENT_DYNAMIC(CMultiFilterRecordset, CObject)

using korva::host::data::odbc::Param;
using Kind = CFieldExchange::Kind;
using Field = CFieldExchange::Field;

namespace {

// One filter value; isText chooses between `text` and `number`, and maxLength is the size the text
// parameter declares.
struct Filter {
    std::u16string column;
    bool isText = false;
    std::int32_t number = 0;
    std::u16string text;
    int maxLength = 0;
};

// What an Update writes for a field: its value, NULL, or (after AddNew, member untouched) the
// column's schema default.
enum class FieldState { Value, Null, Default };

using MemberValue = std::variant<std::int32_t, std::u16string, std::vector<unsigned char>>;

// Only these fixed fragments reach the filter text; an unknown operator throws before anything is
// appended.
const char16_t* OperatorText(int compOperator) {
    switch (compOperator) {
        case CMultiFilterRecordset::paramEqual: return u" = ?";
        case CMultiFilterRecordset::paramNotEqual: return u" <> ?";
        case CMultiFilterRecordset::paramLess: return u" < ?";
        case CMultiFilterRecordset::paramLessOrEqual: return u" <= ?";
        case CMultiFilterRecordset::paramGreater: return u" > ?";
        case CMultiFilterRecordset::paramGreaterOrEqual: return u" >= ?";
        case CMultiFilterRecordset::paramLike: return u" LIKE ?";
        default: throw CInvalidArgException(korva::base::Format(u"unknown comparison operator %d", compOperator));
    }
}

// True when the member holds the value ResetMember gives it: 0, empty text or no bytes. A member
// deliberately set to 0 cannot be told apart from an untouched one.
bool IsDefault(const Field& field) {
    switch (field.kind) {
        case Kind::Long: return *static_cast<const std::int32_t*>(field.member) == 0;
        case Kind::Int:
        case Kind::Small: return *static_cast<const int*>(field.member) == 0;
        case Kind::Text: return static_cast<const std::u16string*>(field.member)->empty();
        case Kind::Binary: return field.bytes.get(field.member).empty();
    }
    return true;
}

void ResetMember(const Field& field) {
    switch (field.kind) {
        case Kind::Long: *static_cast<std::int32_t*>(field.member) = 0; break;
        case Kind::Int:
        case Kind::Small: *static_cast<int*>(field.member) = 0; break;
        case Kind::Text: static_cast<std::u16string*>(field.member)->clear(); break;
        case Kind::Binary: field.bytes.set(field.member, {}); break;
    }
}

// Copies a member so the row shown before AddNew can be restored when the add ends.
MemberValue SaveMember(const Field& field) {
    switch (field.kind) {
        case Kind::Long: return *static_cast<const std::int32_t*>(field.member);
        case Kind::Int:
        case Kind::Small: return static_cast<std::int32_t>(*static_cast<const int*>(field.member));
        case Kind::Text: return *static_cast<const std::u16string*>(field.member);
        case Kind::Binary: return field.bytes.get(field.member);
    }
    return std::int32_t{0};
}

void RestoreMember(const Field& field, const MemberValue& value) {
    switch (field.kind) {
        case Kind::Long: *static_cast<std::int32_t*>(field.member) = std::get<std::int32_t>(value); break;
        case Kind::Int:
        case Kind::Small: *static_cast<int*>(field.member) = std::get<std::int32_t>(value); break;
        case Kind::Text: *static_cast<std::u16string*>(field.member) = std::get<std::u16string>(value); break;
        case Kind::Binary: field.bytes.set(field.member, std::get<std::vector<unsigned char>>(value)); break;
    }
}

// Counts characters rather than UTF-16 units, because a low surrogate is not counted. For example,
// "a" followed by one surrogate pair is 3 units but 2 characters.
std::size_t CodePoints(const std::u16string& text) {
    std::size_t count = 0;
    for (const char16_t c : text) {
        if (c < 0xDC00 || c > 0xDFFF) ++count;  // a low surrogate completes its pair
    }
    return count;
}

// The member as a parameter, refusing what the binding cannot hold.
Param ToParam(const Field& field, bool asNull) {
    // With asNull the value is emptied or zeroed but the parameter keeps its kind, so the bound
    // type still matches the column.
    switch (field.kind) {
        case Kind::Long:
        case Kind::Int: {
            Param p = Param::Long(field.kind == Kind::Long ? *static_cast<const std::int32_t*>(field.member)
                                                          : *static_cast<const int*>(field.member));
            p.isNull = asNull;
            return p;
        }
        case Kind::Small: {
            const int value = *static_cast<const int*>(field.member);
            // Checked before the narrowing cast: 40000 raises "22003" instead of being bound as
            // -25536.
            if (!asNull && (value < -32768 || value > 32767))
                throw CDBException(u"22003", korva::base::Format(u"%d does not fit the small-integer column %s", value,
                                                                 field.column));
            Param p = Param::Small(static_cast<std::int16_t>(asNull ? 0 : value));
            p.isNull = asNull;
            return p;
        }
        case Kind::Text: {
            const auto& text = *static_cast<const std::u16string*>(field.member);
            // A maxLength of 0 or less skips the check. The limit is in characters, so a
            // 10-character column accepts 10 characters that each take a surrogate pair (20
            // units).
            if (!asNull && field.maxLength > 0 && CodePoints(text) > static_cast<std::size_t>(field.maxLength))
                throw CDBException(u"22001", korva::base::Format(u"a text of %d characters is longer than the %d "
                                                                 u"characters of column %s",
                                                                 static_cast<int>(CodePoints(text)), field.maxLength,
                                                                 field.column));
            Param p = Param::Text(asNull ? std::u16string() : text, static_cast<SQLULEN>(field.maxLength),
                                  static_cast<SQLSMALLINT>(field.sqlType));
            p.isNull = asNull;
            return p;
        }
        case Kind::Binary: {
            auto bytes = field.bytes.get(field.member);
            if (!asNull && field.maxLength > 0 && bytes.size() > static_cast<std::size_t>(field.maxLength))
                throw CDBException(u"22001", korva::base::Format(u"%d bytes are more than the %d bytes of column %s",
                                                                 static_cast<int>(bytes.size()), field.maxLength,
                                                                 field.column));
            Param p = Param::Binary(asNull ? std::vector<unsigned char>() : std::move(bytes),
                                    static_cast<SQLULEN>(field.maxLength));
            p.isNull = asNull;
            return p;
        }
    }
    return Param::Null(Param::Kind::Long);
}

// Reads column `column` of the current row into the member; true when it is NULL.
bool ReadMember(korva::host::data::odbc::Statement& statement, SQLUSMALLINT column, const Field& field) {
    // A NULL column leaves the member at 0, empty text or no bytes; the returned flag lets LoadRow
    // record the Null state.
    switch (field.kind) {
        case Kind::Long: {
            const auto v = statement.GetLong(column);
            *static_cast<std::int32_t*>(field.member) = v.value_or(0);
            return !v;
        }
        case Kind::Int: {
            const auto v = statement.GetLong(column);
            *static_cast<int*>(field.member) = v.value_or(0);
            return !v;
        }
        case Kind::Small: {
            const auto v = statement.GetSmall(column);
            *static_cast<int*>(field.member) = v.value_or(0);
            return !v;
        }
        case Kind::Text: {
            auto v = statement.GetText(column);
            auto& member = *static_cast<std::u16string*>(field.member);
            if (v)
                member = std::move(*v);
            else
                member.clear();
            return !v;
        }
        case Kind::Binary: {
            auto v = statement.GetBinary(column);
            field.bytes.set(field.member, v ? *v : std::vector<unsigned char>());
            return !v;
        }
    }
    return true;
}

// The name of the column without its table.
std::u16string_view BareColumn(std::u16string_view column) {
    // Turns "T.COL" into "COL", so qualified bound columns can be matched against the schema's key
    // names.
    const auto point = column.find(u'.');
    return point == std::u16string_view::npos ? column : column.substr(point + 1);
}

// Adds one condition to a where clause: all conditions must hold.
void AndCondition(std::u16string& filterText, std::u16string_view condition) {
    // The first condition is added without " AND ".
    if (!filterText.empty()) filterText += u" AND ";
    filterText += condition;
}

// Adds "COLUMN op ?" to the filter text and the filter to the list.
void AppendFilter(std::u16string& filterText, std::vector<Filter>& filters, Filter&& filter, int compOperator,
                  int filterType) {
    // Every check, including OperatorText, runs before the text is extended, so a rejected filter
    // leaves both the text and the list unchanged. Otherwise the n-th filter marker and filters[n]
    // are added together.
    if (filterType != CMultiFilterRecordset::filterAnd)
        throw CInvalidArgException(korva::base::Format(u"unknown filter type %d", filterType));
    CSQLStatement::ValidateIdentifier(filter.column);
    AndCondition(filterText, filter.column + OperatorText(compOperator));
    filters.push_back(std::move(filter));
}

std::u16string Join(const std::vector<std::u16string>& items, std::u16string_view separator) {
    std::u16string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += separator;
        text += items[i];
    }
    return text;
}

}  // namespace

// Holds everything the set knows beyond its public members; the vectors fields, states and saved
// are indexed alike.
struct CMultiFilterRecordset::Impl {
    // Deleted is the position after Delete until MoveNext; End is past the last row.
    enum class Position { Closed, OnRow, Deleted, End };
    enum class Mode { None, Adding, Editing };

    std::vector<Field> fields;
    // One state per bound field, telling Update whether the member is a value, an explicit NULL or
    // untouched after AddNew.
    std::vector<FieldState> states;
    bool described = false;
    std::vector<Filter> filters;

    std::unique_ptr<CQelDatabase> ownDatabase;
    std::optional<korva::host::data::odbc::Statement> statement;
    std::u16string selectFrom;             // "SELECT columns FROM tables", fixed at Open
    std::u16string keyOrder;               // the first table's key columns: the order without m_strSort
    std::u16string table;                  // the table written to, empty when read-only
    std::vector<std::size_t> keyFields;    // indices into fields of the table's key columns
    std::vector<Param> currentKey;         // their values in the current row, as read
    Position position = Position::Closed;
    // Set only by Requery, to true when the query returned no row; MoveNext never changes it.
    bool bof = false;
    Mode mode = Mode::None;
    std::vector<MemberValue> saved;        // the current row's members while adding
    std::vector<FieldState> savedStates;

    // Every statement of the set, reading or writing, runs on its database's connection.
    SQLHDBC Connection(const CMultiFilterRecordset& set) const {
        return static_cast<SQLHDBC>(set.m_pDatabase->GetConnectionHandle());
    }

    // Built from the current filter values at each execution, in the order the markers were
    // appended, so a ChangeFilterInt made before Requery takes effect.
    std::vector<Param> FilterParams() const {
        std::vector<Param> params;
        params.reserve(filters.size());
        for (const auto& f : filters)
            params.push_back(f.isText ? Param::Text(f.text, static_cast<SQLULEN>(f.maxLength)) : Param::Long(f.number));
        return params;
    }

    // ODBC columns are numbered from 1 in the SELECT order, which Open took from `fields`. The key
    // is captured here, as read, so later member changes do not alter which row Update or Delete
    // addresses.
    void LoadRow() {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const bool isNull = ReadMember(*statement, static_cast<SQLUSMALLINT>(i + 1), fields[i]);
            states[i] = isNull ? FieldState::Null : FieldState::Value;
        }
        currentKey.clear();
        for (const auto index : keyFields) currentKey.push_back(ToParam(fields[index], false));
    }

    void Fetch() {
        if (statement->Fetch()) {
            LoadRow();
            position = Position::OnRow;
        } else {
            position = Position::End;
        }
    }

    // An untouched (Default) or explicit-NULL field is written as NULL only while its member is
    // still at its default. SetFieldNull followed by setting the member to 5 writes 5.
    bool WritesAsNull(std::size_t i) const { return states[i] != FieldState::Value && IsDefault(fields[i]); }

    // Only an add has saved members to bring back; after Edit the members stay as they are.
    void EndEdit(bool restore) {
        if (mode == Mode::Adding && restore) {
            for (std::size_t i = 0; i < fields.size(); ++i) RestoreMember(fields[i], saved[i]);
            states = savedStates;
        }
        saved.clear();
        savedStates.clear();
        mode = Mode::None;
    }

    // The key condition of the current row with its parameters appended to `params`.
    std::u16string KeyCondition(std::vector<Param>& params) const {
        // Keys A and B give "A = ? AND B = ?". Their values are appended after any parameters
        // already in `params`, so the SET values of an UPDATE come first.
        std::vector<std::u16string> conditions;
        for (std::size_t k = 0; k < keyFields.size(); ++k) {
            conditions.push_back(fields[keyFields[k]].column + u" = ?");
            params.push_back(currentKey[k]);
        }
        return Join(conditions, u" AND ");
    }
};

// A null database makes Open create and own a connection from GetDefaultConnect.
CMultiFilterRecordset::CMultiFilterRecordset(CQelDatabase* pDatabase)
    : m_pDatabase(pDatabase), m_impl(std::make_unique<Impl>()) {}

CMultiFilterRecordset::~CMultiFilterRecordset() { Close(); }

std::u16string CMultiFilterRecordset::GetDefaultConnect() const { return u"ODBC;DSN=Korva;"; }

// The base part switches to parameter mode and exchanges the filters; Describe uses
// ParamsExchanged to catch overrides that do not end here.
void CMultiFilterRecordset::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::param);
    pFX->ExchangeFilterParams();
}

void CMultiFilterRecordset::AddFilterLong(const std::u16string& column, std::int32_t value, int compOperator,
                                          int filterType) {
    // The 32-bit value is stored like any other numeric filter.
    AddFilterInt(column, value, compOperator, filterType);
}

void CMultiFilterRecordset::AddFilterInt(const std::u16string& column, int value, int compOperator, int filterType) {
    Filter filter;
    filter.column = column;
    filter.number = value;
    AppendFilter(m_strFilter, m_impl->filters, std::move(filter), compOperator, filterType);
    // Kept equal to the number of filter values.
    m_nParams = static_cast<int>(m_impl->filters.size());
}

void CMultiFilterRecordset::AddFilterText(const std::u16string& column, const std::u16string& text, int compOperator,
                                          int filterType, int maxLength, int wide) {
    if (wide != 1) throw CInvalidArgException(u"text filters take wide text only");
    Filter filter;
    filter.column = column;
    filter.isText = true;
    filter.text = text;
    filter.maxLength = maxLength;
    AppendFilter(m_strFilter, m_impl->filters, std::move(filter), compOperator, filterType);
    m_nParams = static_cast<int>(m_impl->filters.size());
}


// Only numeric filters are considered, and the column must match exactly the text given to
// AddFilter. The new value is used at the next Requery.
bool CMultiFilterRecordset::ChangeFilterInt(const std::u16string& column, int value) {
    for (auto& filter : m_impl->filters) {
        if (!filter.isText && filter.column == column) {
            filter.number = value;
            return true;
        }
    }
    return false;
}

// Runs DoFieldExchange into a fresh exchange and keeps its field list; later calls return at once.
// A field count that differs from m_nFields throws.
void CMultiFilterRecordset::Describe() {
    auto& impl = *m_impl;
    if (impl.described) return;
    CFieldExchange fx;
    DoFieldExchange(&fx);
    const char* name = GetRuntimeClass()->m_lpszClassName;
    if (!fx.ParamsExchanged())
        throw CInvalidArgException(korva::base::Format(u"%s::DoFieldExchange does not hand over to the base", name));
    if (static_cast<int>(fx.Fields().size()) != m_nFields)
        throw CInvalidArgException(korva::base::Format(u"%s binds %d columns but declares %d", name,
                                                       static_cast<int>(fx.Fields().size()), m_nFields));
    impl.fields = fx.Fields();
    // States start as Value, as if a row had been read.
    impl.states.assign(impl.fields.size(), FieldState::Value);
    impl.described = true;
}

// Closing first releases a previous statement and any owned connection, so a set can be opened
// again.
int CMultiFilterRecordset::Open(int openType, const char16_t* sql, std::uint32_t options) {
    Close();
    auto& impl = *m_impl;
    if (m_pDatabase == nullptr) {
        impl.ownDatabase = std::make_unique<CQelDatabase>();
        impl.ownDatabase->OpenEx(CQelDatabase::StripODBC(GetDefaultConnect()), CQelDatabase::noOdbcDialog);
        m_pDatabase = impl.ownDatabase.get();
    }
    if (!m_pDatabase->IsOpen()) throw CDBException(u"HY010", u"the record set's database is not open");
    Describe();

    // An empty `sql` string is treated like a null one.
    const std::u16string tables = (sql != nullptr && *sql != u'\0') ? std::u16string(sql) : GetDefaultSQL();
    CSQLStatement::ValidateTableList(tables);
    if (!m_strSort.empty()) CSQLStatement::ValidateColumnList(m_strSort);
    // For "A, B" the first table is "A" and the set is a join; with no comma the whole list is the
    // table.
    const auto comma = tables.find(u',');
    const std::u16string firstTable = korva::base::Trim(std::u16string_view(tables).substr(0, comma));
    const bool singleTable = comma == std::u16string::npos;

    // Writable: one table with a known key whose columns are all bound.
    impl.table.clear();
    impl.keyFields.clear();
    // Each schema key is looked up among the bound columns, case-insensitively and without a table
    // prefix. A key left unbound makes keyFields shorter than keys, and the set read-only.
    const auto& keys = korva::host::data::KeyColumns(firstTable);
    for (const auto& key : keys) {
        for (std::size_t i = 0; i < impl.fields.size(); ++i) {
            if (korva::base::EqualsNoCase(BareColumn(impl.fields[i].column), key)) {
                impl.keyFields.push_back(i);
                break;
            }
        }
    }
    // Either the readOnly option or the forwardOnly type prevents writing.
    const bool readOnlyOpen = (options & readOnly) != 0 || openType == forwardOnly;
    // A read-only set keeps no key fields, so no key is captured when rows are read.
    if (singleTable && !m_bJoin && !readOnlyOpen && !keys.empty() && impl.keyFields.size() == keys.size())
        impl.table = firstTable;
    else
        impl.keyFields.clear();

    std::vector<std::u16string> columns;
    for (const auto& field : impl.fields) columns.push_back(field.column);
    impl.selectFrom = u"SELECT " + Join(columns, u", ") + u" FROM " + tables;
    std::vector<std::u16string> order;
    // For a join the key columns are combined with the first table's name, so the order refers to
    // that table's columns. No schema keys means no default order.
    for (const auto& key : keys)
        order.push_back(singleTable ? key : CSQLStatement::ConcatenateTableAndColumn(firstTable, key));
    impl.keyOrder = Join(order, u", ");

    // Requery executes the query, so Open ends on the first row or at End.
    impl.statement.emplace(impl.Connection(*this));
    Requery();
    // Failures throw, so the result is always 1.
    return 1;
}

int CMultiFilterRecordset::OpenForwardOnly(const char16_t* sql) { return Open(forwardOnly, sql, readOnly); }

// A pending add or edit is dropped without restoring members; the fetch that follows overwrites
// them when there is a row.
int CMultiFilterRecordset::Requery() {
    auto& impl = *m_impl;
    if (!impl.statement) throw CDBException(u"HY010", u"Requery of a record set that is not open");
    impl.EndEdit(false);
    // Built again each time: filters added since Open take part, as their values already do.
    std::u16string select = impl.selectFrom;
    if (!m_strFilter.empty()) select += u" WHERE " + m_strFilter;
    if (!m_strSort.empty()) {
        // Validated again because m_strSort may have changed since Open.
        CSQLStatement::ValidateColumnList(m_strSort);
        select += u" ORDER BY " + m_strSort;
    } else if (!impl.keyOrder.empty()) {
        select += u" ORDER BY " + impl.keyOrder;
    }
    impl.statement->Execute(select, impl.FilterParams());
    impl.Fetch();
    impl.bof = impl.position == Impl::Position::End;
    return 1;
}

// A connection the set opened itself is destroyed and the pointer cleared, so the next Open
// creates a new one. A database passed in is kept.
void CMultiFilterRecordset::Close() noexcept {
    auto& impl = *m_impl;
    impl.EndEdit(false);
    impl.statement.reset();
    impl.position = Impl::Position::Closed;
    impl.bof = false;
    if (impl.ownDatabase) {
        impl.ownDatabase.reset();
        m_pDatabase = nullptr;
    }
}

bool CMultiFilterRecordset::IsOpen() const noexcept { return m_impl->statement.has_value(); }
bool CMultiFilterRecordset::IsEOF() const noexcept { return m_impl->position == Impl::Position::End; }
bool CMultiFilterRecordset::IsBOF() const noexcept { return m_impl->bof; }
bool CMultiFilterRecordset::IsDeleted() const noexcept { return m_impl->position == Impl::Position::Deleted; }
bool CMultiFilterRecordset::CanUpdate() const noexcept { return IsOpen() && !m_impl->table.empty(); }

// Allowed from a row or a deleted row; at End or while closed it throws "HY010". A pending add is
// undone before the next row is fetched.
void CMultiFilterRecordset::MoveNext() {
    auto& impl = *m_impl;
    if (impl.position != Impl::Position::OnRow && impl.position != Impl::Position::Deleted)
        throw CDBException(u"HY010", u"MoveNext past the end of the record set");
    impl.EndEdit(true);
    impl.Fetch();
}

void CMultiFilterRecordset::RequireWritable(const char16_t* operation) const {
    if (!IsOpen()) throw CDBException(u"HY010", std::u16string(operation) + u" on a record set that is not open");
    if (!CanUpdate())
        throw CDBException(u"HY010", std::u16string(operation) + u" on a read-only record set (" +
                                         korva::base::FromUtf8(GetRuntimeClass()->m_lpszClassName) + u")");
}

// No position is required, so a row can be added at End or after Delete. Ending a previous add
// first means `saved` holds the shown row, not a half-filled one.
void CMultiFilterRecordset::AddNew() {
    RequireWritable(u"AddNew");
    auto& impl = *m_impl;
    impl.EndEdit(true);
    impl.saved.clear();
    for (const auto& field : impl.fields) impl.saved.push_back(SaveMember(field));
    impl.savedStates = impl.states;
    for (std::size_t i = 0; i < impl.fields.size(); ++i) {
        ResetMember(impl.fields[i]);
        impl.states[i] = FieldState::Default;
    }
    impl.mode = Impl::Mode::Adding;
}

// Members are edited in place and are not saved, so CancelUpdate after Edit leaves the changes in
// the members.
void CMultiFilterRecordset::Edit() {
    RequireWritable(u"Edit");
    auto& impl = *m_impl;
    if (impl.position != Impl::Position::OnRow) throw CDBException(u"HY010", u"Edit without a current row");
    impl.EndEdit(true);
    impl.mode = Impl::Mode::Editing;
}

// Restores members only when an add was pending.
void CMultiFilterRecordset::CancelUpdate() noexcept { m_impl->EndEdit(true); }

// Adding builds an INSERT of the chosen columns. Editing builds an UPDATE of every bound column,
// addressed by the key read with the row.
int CMultiFilterRecordset::Update() {
    auto& impl = *m_impl;
    if (impl.mode == Impl::Mode::None) throw CDBException(u"HY010", u"Update without AddNew or Edit");
    RequireWritable(u"Update");
    std::vector<Param> params;
    std::u16string sql;
    if (impl.mode == Impl::Mode::Adding) {
        std::vector<std::u16string> columns;
        std::vector<std::u16string> markers;
        for (std::size_t i = 0; i < impl.fields.size(); ++i) {
            const bool isKey = std::find(impl.keyFields.begin(), impl.keyFields.end(), i) != impl.keyFields.end();
            // An untouched non-key column still at its default is left out, so the schema default
            // applies. Key columns are always sent, even when they are 0.
            if (!isKey && impl.states[i] == FieldState::Default && IsDefault(impl.fields[i])) continue;
            columns.push_back(impl.fields[i].column);
            markers.push_back(u"?");
            // Key columns are never sent as NULL; a non-key column set with SetFieldNull is sent
            // as NULL.
            params.push_back(ToParam(impl.fields[i], impl.WritesAsNull(i) && !isKey));
        }
        sql = u"INSERT INTO " + impl.table + u" (" + Join(columns, u", ") + u") VALUES (" + Join(markers, u", ") + u")";
    } else {
        // The current row supplies the key in the WHERE clause.
        if (impl.position != Impl::Position::OnRow) throw CDBException(u"HY010", u"Update without a current row");
        std::vector<std::u16string> assignments;
        for (std::size_t i = 0; i < impl.fields.size(); ++i) {
            assignments.push_back(impl.fields[i].column + u" = ?");
            // Key columns are assigned too, so a key can change; the WHERE clause still uses the
            // old key.
            params.push_back(ToParam(impl.fields[i], impl.WritesAsNull(i)));
        }
        sql = u"UPDATE " + impl.table + u" SET " + Join(assignments, u", ") + u" WHERE " + impl.KeyCondition(params);
    }
    // A separate statement leaves the open SELECT cursor where it is.
    korva::host::data::odbc::Statement statement(impl.Connection(*this));
    statement.Execute(sql, params);
    // No affected row means the key no longer matched, because the row was deleted or its key
    // changed in between.
    if (statement.RowCount() < 1)
        throw CDBException(u"01001", u"Update found no row in " + impl.table + u": it was deleted or its key changed");
    // The row as written becomes the current row. After an add the inserted row is not part of the
    // result, and EndEdit brings back the members of the row shown before.
    if (impl.mode == Impl::Mode::Editing) {
        // The written values are the row's now; later writes find it by its new key.
        impl.currentKey.clear();
        for (const auto index : impl.keyFields) impl.currentKey.push_back(ToParam(impl.fields[index], false));
        for (std::size_t i = 0; i < impl.fields.size(); ++i)
            impl.states[i] = impl.WritesAsNull(i) ? FieldState::Null : FieldState::Value;
    }
    impl.EndEdit(true);
    return 1;
}

// A pending add or edit is ended first, restoring members after AddNew, and the row is addressed
// by the key captured when it was read. The members keep the deleted row's values.
void CMultiFilterRecordset::Delete() {
    RequireWritable(u"Delete");
    auto& impl = *m_impl;
    if (impl.position != Impl::Position::OnRow) throw CDBException(u"HY010", u"Delete without a current row");
    impl.EndEdit(true);
    std::vector<Param> params;
    const std::u16string sql = u"DELETE FROM " + impl.table + u" WHERE " + impl.KeyCondition(params);
    korva::host::data::odbc::Statement statement(impl.Connection(*this));
    statement.Execute(sql, params);
    if (statement.RowCount() < 1)
        throw CDBException(u"01001", u"Delete found no row in " + impl.table + u": it was deleted or its key changed");
    impl.position = Impl::Position::Deleted;
}

namespace {

// Matches by address, so pField must be the very member bound in DoFieldExchange; any other
// address throws.
template <typename Fields>
std::size_t FieldIndex(const Fields& fields, const void* pField) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].member == pField) return i;
    }
    throw CInvalidArgException(u"not a bound member of this record set");
}

}  // namespace

// Describes the fields itself, so it works before Open. Clearing NULL only changes the state and
// leaves the member as it is.
void CMultiFilterRecordset::SetFieldNull(void* pField, bool bNull) {
    Describe();
    auto& impl = *m_impl;
    auto apply = [&](std::size_t i) {
        if (bNull) ResetMember(impl.fields[i]);
        impl.states[i] = bNull ? FieldState::Null : FieldState::Value;
    };
    if (pField == nullptr) {
        for (std::size_t i = 0; i < impl.fields.size(); ++i) apply(i);
    } else {
        apply(FieldIndex(impl.fields, pField));
    }
}

// Before Describe no field is known and the answer is false. Otherwise it follows WritesAsNull, so
// a NULL field whose member was later given a value answers false.
bool CMultiFilterRecordset::IsFieldNull(const void* pField) const {
    const auto& impl = *m_impl;
    if (!impl.described) return false;
    return impl.WritesAsNull(FieldIndex(impl.fields, pField));
}

// No parameter is added, so m_nParams stays the number of filter values.
void CMultiFilterRecordset::AppendJoinCondition(std::u16string_view condition) { AndCondition(m_strFilter, condition); }
