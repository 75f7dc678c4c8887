/*
 * A thin error-checking and ownership layer over unixODBC's wide-character API. Check turns each
 * failing return code into a CDBException carrying the handle's diagnostic records, which
 * Diagnostics collects. Handle owns one environment, connection or statement handle, and
 * Environment lazily creates the process-wide ODBC 3 environment after pointing unixODBC at the
 * installation's files. A Statement's Execute rebinds every parameter and executes directly; the
 * caller then reads rows with Fetch and the Get methods, or asks RowCount. The m_noData flag that
 * Execute sets makes RowCount and Fetch answer without the driver when nothing was produced.
 */
#include "host/data/Odbc.h"

#include <algorithm>
#include <mutex>

#include "host/data/OdbcSetup.h"

namespace korva::host::data::odbc {

namespace {

// Widens each SQLWCHAR unit to a char16_t, copying exactly `length` units; the input need not be
// terminated.
std::u16string FromSqlW(const SQLWCHAR* text, std::size_t length) {
    std::u16string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) out.push_back(static_cast<char16_t>(text[i]));
    return out;
}

// Reinterprets the UTF-16 text in place without copying, which the static_assert allows only for a
// 16-bit SQLWCHAR; the result is not terminated, so callers pass the length separately.
const SQLWCHAR* ToSqlW(std::u16string_view text) {
    static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC must use 16-bit SQLWCHAR");
    return reinterpret_cast<const SQLWCHAR*>(text.data());
}

}  // namespace

// A null handle yields an empty list, as when allocating the environment itself fails and its
// parent is SQL_NULL_HANDLE.
std::vector<CDBException::Record> Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    std::vector<CDBException::Record> records;
    if (handle == SQL_NULL_HANDLE) return records;
    // Record numbers start at 1, and the loop stops at the first number SQLGetDiagRecW cannot
    // serve, normally SQL_NO_DATA after the last record.
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR message[1024];
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, i, state, &native, message,
                                            static_cast<SQLSMALLINT>(std::size(message)), &length);
        if (!SQL_SUCCEEDED(rc)) break;
        // length reports the full message even when it was truncated, so it is clamped to the 1023
        // units before the terminator; a 1500-unit message yields 1023 units.
        const auto shown = std::min<std::size_t>(static_cast<std::size_t>(length), std::size(message) - 1);
        std::u16string text = FromSqlW(message, shown);
        while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
        // The SQLSTATE fills five units of `state`, and the sixth holds its terminator.
        records.push_back(CDBException::Record{FromSqlW(state, 5), native, std::move(text)});
    }
    return records;
}

// SQL_NO_DATA passes as success here; Execute, Fetch and GetText test for it themselves where it
// matters.
void Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char16_t* call) {
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return;
    // An invalid handle has no diagnostic records to read, so the exception carries one fixed
    // HY000 record instead.
    if (rc == SQL_INVALID_HANDLE) throw CDBException(call, {CDBException::Record{u"HY000", 0, u"invalid handle"}});
    throw CDBException(call, Diagnostics(handleType, handle));
}

template <SQLSMALLINT Type>
Handle<Type>::Handle(SQLHANDLE parent) {
    const SQLRETURN rc = SQLAllocHandle(Type, parent, &m_handle);
    // On failure the handle is set to null before throwing, so the destructor frees nothing.
    // Diagnostics come from the parent: a statement's from its connection, a connection's from the
    // environment.
    if (!SQL_SUCCEEDED(rc)) {
        m_handle = SQL_NULL_HANDLE;
        const SQLSMALLINT parentType = Type == SQL_HANDLE_STMT ? SQL_HANDLE_DBC : SQL_HANDLE_ENV;
        throw CDBException(u"SQLAllocHandle", Diagnostics(parentType, parent));
    }
}

// The constructor is defined only in this file, so the three handle types are instantiated here
// for other files to link against.
template class Handle<SQL_HANDLE_ENV>;
template class Handle<SQL_HANDLE_DBC>;
template class Handle<SQL_HANDLE_STMT>;

// call_once runs the setup once across threads; if it throws, the flag stays unset and the next
// call tries again. The ODBC version must be set before any connection is allocated under the
// environment.
SQLHENV Environment() {
    static std::once_flag once;
    static Handle<SQL_HANDLE_ENV> environment;
    std::call_once(once, [] {
        UseInstallationOdbcFilesUnlessChosen();
        // Built in a local handle and moved into the static only after the version is set, so a
        // failure frees the partial environment and leaves the static empty.
        Handle<SQL_HANDLE_ENV> env(SQL_NULL_HANDLE);
        Check(SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
              SQL_HANDLE_ENV, env.get(), u"SQLSetEnvAttr");
        environment = std::move(env);
    });
    return environment.get();
}

Statement::Statement(SQLHDBC connection) : m_handle(connection) {}

bool Statement::Execute(std::u16string_view sql, const std::vector<Param>& params) {
    SQLHSTMT h = m_handle.get();
    // Close ends any earlier cursor and clears m_noData, and SQL_RESET_PARAMS drops old bindings
    // so none from a longer parameter list survive.
    Close();
    SQLFreeStmt(h, SQL_RESET_PARAMS);
    // Indicators must outlive the execution.
    std::vector<SQLLEN> indicators(params.size());
    // Each slot is sized before the loop, so its elements never move while the driver holds their
    // addresses through SQLExecDirectW; 16- and 32-bit values are narrowed into them from the
    // 64-bit `number`.
    std::vector<std::int16_t> smalls(params.size());
    std::vector<std::int32_t> longs(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        const Param& p = params[i];
        const auto number = static_cast<SQLUSMALLINT>(i + 1);
        SQLSMALLINT cType = SQL_C_SLONG;
        SQLSMALLINT sqlType = p.sqlType;
        SQLULEN size = 0;
        SQLPOINTER data = nullptr;
        SQLLEN bufferLength = 0;
        switch (p.kind) {
            case Param::Kind::Long:
                cType = SQL_C_SLONG;
                if (sqlType == 0) sqlType = SQL_INTEGER;
                longs[i] = static_cast<std::int32_t>(p.number);
                data = &longs[i];
                indicators[i] = 0;
                break;
            case Param::Kind::BigInt:
                cType = SQL_C_SBIGINT;
                if (sqlType == 0) sqlType = SQL_BIGINT;
                // A 64-bit value needs no narrowing, so the driver reads p.number itself; `params`
                // is borrowed for the whole call, which covers the execution.
                data = const_cast<std::int64_t*>(&p.number);
                indicators[i] = 0;
                break;
            case Param::Kind::Small:
                cType = SQL_C_SSHORT;
                if (sqlType == 0) sqlType = SQL_SMALLINT;
                smalls[i] = static_cast<std::int16_t>(p.number);
                data = &smalls[i];
                indicators[i] = 0;
                break;
            case Param::Kind::Text:
                cType = SQL_C_WCHAR;
                if (sqlType == 0) sqlType = SQL_VARCHAR;
                // The declared size is at least the text's length and never 0: an empty text
                // without columnSize binds as size 1, and a 40-character text with columnSize 20
                // binds as 40.
                size = std::max<SQLULEN>({p.columnSize, p.text.size(), 1});
                data = const_cast<char16_t*>(p.text.data());
                // The length is in bytes, and the indicator gives it exactly, so the text needs no
                // terminator: "abc" binds as 6 bytes.
                bufferLength = static_cast<SQLLEN>(p.text.size() * sizeof(char16_t));
                indicators[i] = bufferLength;
                break;
            case Param::Kind::Binary:
                cType = SQL_C_BINARY;
                if (sqlType == 0) sqlType = SQL_VARBINARY;
                size = std::max<SQLULEN>({p.columnSize, p.bytes.size(), 1});
                data = const_cast<unsigned char*>(p.bytes.data());
                bufferLength = static_cast<SQLLEN>(p.bytes.size());
                indicators[i] = bufferLength;
                break;
        }
        // A NULL parameter still binds its kind's types and buffer; only the indicator marks it
        // null.
        if (p.isNull) indicators[i] = SQL_NULL_DATA;
        Check(SQLBindParameter(h, number, SQL_PARAM_INPUT, cType, sqlType, size, 0, data, bufferLength, &indicators[i]),
              SQL_HANDLE_STMT, h, u"SQLBindParameter");
    }
    // The SQL length is given in characters because ToSqlW supplies no terminator.
    const SQLRETURN rc = SQLExecDirectW(h, const_cast<SQLWCHAR*>(ToSqlW(sql)), static_cast<SQLINTEGER>(sql.size()));
    Check(rc, SQL_HANDLE_STMT, h, u"SQLExecDirect");
    // Remembered so that RowCount returns 0 and Fetch returns false without asking the driver
    // about a statement that produced nothing.
    m_noData = rc == SQL_NO_DATA;
    return !m_noData;
}

SQLLEN Statement::RowCount() {
    if (m_noData) return 0;
    SQLLEN count = 0;
    Check(SQLRowCount(m_handle.get(), &count), SQL_HANDLE_STMT, m_handle.get(), u"SQLRowCount");
    return count;
}

bool Statement::Fetch() {
    if (m_noData) return false;
    const SQLRETURN rc = SQLFetch(m_handle.get());
    Check(rc, SQL_HANDLE_STMT, m_handle.get(), u"SQLFetch");
    return rc != SQL_NO_DATA;
}

void Statement::Close() noexcept {
    // The return code is not checked, which lets Close be noexcept and run on a statement with no
    // open cursor.
    SQLFreeStmt(m_handle.get(), SQL_CLOSE);
    m_noData = false;
}

// SQLGetData ignores the buffer length for fixed-size C types, hence 0; a NULL column is reported
// only through the indicator.
std::optional<std::int32_t> Statement::GetLong(SQLUSMALLINT column) {
    SQLINTEGER value = 0;
    SQLLEN indicator = 0;
    Check(SQLGetData(m_handle.get(), column, SQL_C_SLONG, &value, 0, &indicator), SQL_HANDLE_STMT, m_handle.get(),
          u"SQLGetData");
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    return value;
}

std::optional<std::int16_t> Statement::GetSmall(SQLUSMALLINT column) {
    SQLSMALLINT value = 0;
    SQLLEN indicator = 0;
    Check(SQLGetData(m_handle.get(), column, SQL_C_SSHORT, &value, 0, &indicator), SQL_HANDLE_STMT, m_handle.get(),
          u"SQLGetData");
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    return value;
}

std::optional<std::int64_t> Statement::GetBigInt(SQLUSMALLINT column) {
    SQLBIGINT value = 0;
    SQLLEN indicator = 0;
    Check(SQLGetData(m_handle.get(), column, SQL_C_SBIGINT, &value, 0, &indicator), SQL_HANDLE_STMT, m_handle.get(),
          u"SQLGetData");
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::optional<std::u16string> Statement::GetText(SQLUSMALLINT column) {
    // Long values arrive in pieces; each piece but the last fills the buffer less its terminator.
    // The buffer holds a 255-character column at once; a larger one costs time on every call, as
    // unixODBC converts the SQLite driver's narrow text through a temporary of the buffer's size.
    std::u16string text;
    char16_t buffer[256];
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc =
            SQLGetData(m_handle.get(), column, SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
        // SQL_NO_DATA means nothing is left to read, and the text gathered so far is returned,
        // possibly empty.
        if (rc == SQL_NO_DATA) break;
        Check(rc, SQL_HANDLE_STMT, m_handle.get(), u"SQLGetData");
        if (indicator == SQL_NULL_DATA) return std::nullopt;
        // Each piece leaves one unit for the terminator, so at most 255 characters arrive per
        // call. A 600-character value reports 1200 bytes and appends 255, then 345 characters and
        // appends 255, then 180 bytes and ends with 90.
        const std::size_t capacity = std::size(buffer) - 1;
        // The indicator counts the bytes still to come, so it is halved before comparing with
        // capacity; SQL_NO_TOTAL means the driver cannot tell, and another piece is taken.
        const bool more = rc == SQL_SUCCESS_WITH_INFO &&
                          (indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) / 2 > capacity);
        if (!more) {
            text.append(buffer, static_cast<std::size_t>(indicator) / sizeof(char16_t));
            break;
        }
        text.append(buffer, capacity);
    }
    return text;
}

std::optional<std::vector<unsigned char>> Statement::GetBinary(SQLUSMALLINT column) {
    std::vector<unsigned char> bytes;
    unsigned char buffer[256];
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(m_handle.get(), column, SQL_C_BINARY, buffer, sizeof buffer, &indicator);
        if (rc == SQL_NO_DATA) break;
        Check(rc, SQL_HANDLE_STMT, m_handle.get(), u"SQLGetData");
        if (indicator == SQL_NULL_DATA) return std::nullopt;
        // Binary data has no terminator, so a full piece is all 256 bytes: 600 bytes arrive as
        // 256, 256 and 88.
        const bool more = rc == SQL_SUCCESS_WITH_INFO &&
                          (indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) > sizeof buffer);
        const std::size_t got = more ? sizeof buffer : static_cast<std::size_t>(indicator);
        bytes.insert(bytes.end(), buffer, buffer + got);
        if (!more) break;
    }
    return bytes;
}

SQLSMALLINT Statement::ColumnCount() {
    SQLSMALLINT count = 0;
    Check(SQLNumResultCols(m_handle.get(), &count), SQL_HANDLE_STMT, m_handle.get(), u"SQLNumResultCols");
    return count;
}

std::u16string Statement::ColumnName(SQLUSMALLINT column) {
    SQLWCHAR name[256];
    SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    Check(SQLDescribeColW(m_handle.get(), column, name, static_cast<SQLSMALLINT>(std::size(name)), &length, &type,
                          &size, &digits, &nullable),
          SQL_HANDLE_STMT, m_handle.get(), u"SQLDescribeCol");
    // length is the full name's length even when the name was truncated, so it is clamped to the
    // 255 units the buffer holds before its terminator.
    return FromSqlW(name, std::min<std::size_t>(static_cast<std::size_t>(length), std::size(name) - 1));
}

}  // namespace korva::host::data::odbc
