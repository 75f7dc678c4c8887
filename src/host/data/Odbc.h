#pragma once
// The data layer's thin layer over unixODBC's wide API, for the host data classes (record sets,
// CQelDatabase, the identifier generator) and the output server's outbox, whose claims need SQL
// that no record set speaks. Only source files include it, so the ODBC headers and their
// Windows-like type names stay out of the library's public headers.
//
// Every value travels as a bound parameter; SQL text holds only our constant identifiers and
// '?' markers. Parameters are bound afresh before every execution (the SQLite driver keeps the
// length of a binary parameter from the first execution otherwise).

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/data/DBException.h"

namespace korva::host::data::odbc {

// The diagnostic records of a handle, in the driver's order.
std::vector<CDBException::Record> Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

// Raises CDBException naming `call` unless rc is SQL_SUCCESS, SQL_SUCCESS_WITH_INFO or SQL_NO_DATA.
void Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char16_t* call);

// One ODBC handle, freed on destruction. Not copyable.
template <SQLSMALLINT Type>
class Handle {
public:
    Handle() = default;
    // Allocates a handle under `parent` (SQL_NULL_HANDLE for the environment).
    explicit Handle(SQLHANDLE parent);
    Handle(Handle&& other) noexcept : m_handle(std::exchange(other.m_handle, SQLHANDLE{})) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            Reset();
            m_handle = std::exchange(other.m_handle, SQLHANDLE{});
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Reset(); }

    SQLHANDLE get() const noexcept { return m_handle; }
    explicit operator bool() const noexcept { return m_handle != SQL_NULL_HANDLE; }
    void Reset() noexcept {
        if (m_handle != SQL_NULL_HANDLE) SQLFreeHandle(Type, m_handle);
        m_handle = SQL_NULL_HANDLE;
    }

private:
    SQLHANDLE m_handle = SQL_NULL_HANDLE;
};

// The process's ODBC 3 environment, allocated on first use after pointing unixODBC at the
// installation's files (UseInstallationOdbcFiles), unless the program did that itself.
SQLHENV Environment();

// A parameter value: a 32-bit, 16-bit or 64-bit integer, a wide text, bytes, or NULL of one of
// those kinds.
struct Param {
    enum class Kind { Long, Small, Text, Binary, BigInt };
    Kind kind = Kind::Long;
    bool isNull = false;
    std::int64_t number = 0;
    std::u16string text;
    std::vector<unsigned char> bytes;
    SQLSMALLINT sqlType = 0;   // 0: the kind's usual type
    SQLULEN columnSize = 0;    // texts and bytes: the declared size (at least the value's length)

    static Param Long(std::int32_t v) { return Param{Kind::Long, false, v, {}, {}, 0, 0}; }
    static Param Small(std::int16_t v) { return Param{Kind::Small, false, v, {}, {}, 0, 0}; }
    static Param BigInt(std::int64_t v) { return Param{Kind::BigInt, false, v, {}, {}, 0, 0}; }
    static Param Text(std::u16string v, SQLULEN size = 0, SQLSMALLINT type = SQL_VARCHAR) {
        return Param{Kind::Text, false, 0, std::move(v), {}, type, size};
    }
    static Param Binary(std::vector<unsigned char> v, SQLULEN size = 0) {
        return Param{Kind::Binary, false, 0, {}, std::move(v), SQL_VARBINARY, size};
    }
    static Param Null(Kind kind) {
        Param p;
        p.kind = kind;
        p.isNull = true;
        return p;
    }
};

// One statement on a connection.
class Statement {
public:
    explicit Statement(SQLHDBC connection);

    // Runs `sql` with `params` bound to its markers in order. Returns false when the driver
    // answered SQL_NO_DATA (a searched UPDATE or DELETE that matched nothing).
    bool Execute(std::u16string_view sql, const std::vector<Param>& params);
    // Rows changed by the last UPDATE, INSERT or DELETE (0 after SQL_NO_DATA).
    SQLLEN RowCount();
    // Advances to the next row of the result; false at its end.
    bool Fetch();
    // Ends the current result so the statement can run again.
    void Close() noexcept;

    // Column values of the current row (columns count from 1, read in increasing order).
    // Each returns nullopt for NULL.
    std::optional<std::int32_t> GetLong(SQLUSMALLINT column);
    std::optional<std::int16_t> GetSmall(SQLUSMALLINT column);
    std::optional<std::int64_t> GetBigInt(SQLUSMALLINT column);
    std::optional<std::u16string> GetText(SQLUSMALLINT column);
    std::optional<std::vector<unsigned char>> GetBinary(SQLUSMALLINT column);

    // The number of result columns and their names as the driver reports them.
    SQLSMALLINT ColumnCount();
    std::u16string ColumnName(SQLUSMALLINT column);

    SQLHSTMT get() const noexcept { return m_handle.get(); }

private:
    Handle<SQL_HANDLE_STMT> m_handle;
    bool m_noData = false;
};

}  // namespace korva::host::data::odbc
