#pragma once
// A connection to the product database over ODBC.
//
// Built with no connect string and true, then opened with a connect string less its leading
// "ODBC;" (StripODBC) and the option noOdbcDialog:
//     CQelDatabase db;
//     db.OpenEx(CQelDatabase::StripODBC(u"ODBC;DSN=Korva;"), CQelDatabase::noOdbcDialog);
// Failures raise CDBException. One thread uses a connection at a time; record sets built on it
// must be closed or destroyed before it is.

#include <cstdint>
#include <memory>
#include <string>

#include "base/Object.h"
#include "host/data/DBException.h"

class CQelDatabase : public CObject {
    DECLARE_DYNAMIC(CQelDatabase)
public:
    // Options of OpenEx. The connection never shows a dialog; noOdbcDialog only says so.
    enum DbOptions : std::uint32_t {
        openReadOnly = 0x0002,
        noOdbcDialog = 0x0008,
    };
    // The database behind the connection, for the few places whose SQL differs.
    enum class Backend { Unknown, SQLite, PostgreSQL };

    // With a connect string and openNow, the connection is opened at once (OpenEx with no options).
    explicit CQelDatabase(const std::u16string& connect = {}, bool openNow = true);
    CQelDatabase(const CQelDatabase&) = delete;
    CQelDatabase& operator=(const CQelDatabase&) = delete;
    ~CQelDatabase() override;

    // The connect string without a leading "ODBC;" (any case); unixODBC refuses that prefix.
    static std::u16string StripODBC(const std::u16string& connect);

    // Connects; true on success, CDBException on failure. An open connection is closed first.
    bool OpenEx(const std::u16string& connect, std::uint32_t options = 0);
    void Close() noexcept;
    bool IsOpen() const noexcept;
    Backend GetBackend() const noexcept { return m_backend; }
    // The DBMS name the driver reports ("SQLite", "PostgreSQL").
    const std::u16string& GetDatabaseName() const noexcept { return m_dbmsName; }

    // A transaction over the statements that follow on this connection. On SQLite it takes the
    // write lock at once (BEGIN IMMEDIATE), so two programs never both read and then write.
    void BeginTrans();
    void CommitTrans();
    void Rollback() noexcept;
    bool InTransaction() const noexcept { return m_inTransaction; }

    // The ODBC connection handle (SQLHDBC) for the data layer's own classes; null when closed.
    void* GetConnectionHandle() const noexcept;

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
    Backend m_backend = Backend::Unknown;
    std::u16string m_dbmsName;
    bool m_inTransaction = false;
};
