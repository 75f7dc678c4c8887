/*
 * Manages one ODBC connection. OpenEx allocates a connection handle from odbc::Environment(),
 * connects without a prompt, reads the DBMS name and picks the Backend from it. Transactions then
 * take one of two paths: on SQLite they run explicit BEGIN IMMEDIATE, COMMIT and ROLLBACK
 * statements; elsewhere they turn autocommit off, end with SQLEndTran and turn autocommit back on.
 * m_inTransaction is the state that every transaction method checks.
 */
#include "host/data/QelDatabase.h"

#include "base/WideString.h"
#include "host/data/Odbc.h"
#include "host/data/OdbcSetup.h"

IMPLEMENT_DYNAMIC(CQelDatabase, CObject)

using namespace korva::host::data;

// Owns the DBC handle; connected is set only after SQLDriverConnectW succeeds, so a failed connect
// skips SQLDisconnect.
struct CQelDatabase::Connection {
    odbc::Handle<SQL_HANDLE_DBC> handle;
    bool connected = false;

    ~Connection() {
        if (connected) SQLDisconnect(handle.get());
    }
};

CQelDatabase::CQelDatabase(const std::u16string& connect, bool openNow) {
    if (!connect.empty() && openNow) OpenEx(connect);
}

CQelDatabase::~CQelDatabase() { Close(); }

// For example, u"odbc;DSN=Korva;" gives u"DSN=Korva;"; a string shorter than five characters, or
// one without the prefix, comes back unchanged.
std::u16string CQelDatabase::StripODBC(const std::u16string& connect) {
    constexpr std::u16string_view prefix = u"ODBC;";
    if (connect.size() >= prefix.size() &&
        korva::base::EqualsNoCase(std::u16string_view(connect).substr(0, prefix.size()), prefix))
        return connect.substr(prefix.size());
    return connect;
}

bool CQelDatabase::OpenEx(const std::u16string& connect, std::uint32_t options) {
    // Closing first rolls back any open transaction of the old connection and resets the backend
    // and the name.
    Close();
    // The new connection lives in a local pointer and moves into m_connection only at the end, so
    // when any Check throws the object stays closed (IsOpen false) and the half-built connection
    // is destroyed.
    auto connection = std::make_unique<Connection>();
    connection->handle = odbc::Handle<SQL_HANDLE_DBC>(odbc::Environment());
    SQLHDBC h = connection->handle.get();
    if (options & openReadOnly)
        odbc::Check(SQLSetConnectAttr(h, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0),
                    SQL_HANDLE_DBC, h, u"SQLSetConnectAttr");
    const std::u16string text = korva::host::data::ConnectStringForThisAccount(StripODBC(connect));
    odbc::Check(SQLDriverConnectW(h, nullptr, reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text.c_str())),
                                  static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
                SQL_HANDLE_DBC, h, u"SQLDriverConnect");
    connection->connected = true;

    // sizeof name is in bytes, as SQLGetInfoW expects. length also comes back in bytes, hence the
    // division, and is capped at 127 characters because a truncated name reports its full length.
    SQLWCHAR name[128] = {};
    SQLSMALLINT length = 0;
    odbc::Check(SQLGetInfoW(h, SQL_DBMS_NAME, name, sizeof name, &length), SQL_HANDLE_DBC, h, u"SQLGetInfo");
    m_dbmsName.assign(reinterpret_cast<const char16_t*>(name),
                      std::min<std::size_t>(static_cast<std::size_t>(length) / sizeof(SQLWCHAR), std::size(name) - 1));
    // The match ignores case; any other DBMS gives Unknown, which Schema::Upgrade refuses.
    if (korva::base::EqualsNoCase(m_dbmsName, u"SQLite"))
        m_backend = Backend::SQLite;
    else if (korva::base::EqualsNoCase(m_dbmsName, u"PostgreSQL"))
        m_backend = Backend::PostgreSQL;
    else
        m_backend = Backend::Unknown;
    m_connection = std::move(connection);
    return true;
}

void CQelDatabase::Close() noexcept {
    // Rollback is noexcept, so Close, and with it the destructor, never throws from here.
    if (m_inTransaction) Rollback();
    m_connection.reset();
    m_backend = Backend::Unknown;
    m_dbmsName.clear();
}

bool CQelDatabase::IsOpen() const noexcept { return m_connection != nullptr; }

void* CQelDatabase::GetConnectionHandle() const noexcept {
    return m_connection ? m_connection->handle.get() : nullptr;
}

namespace {

void RequireOpen(const CQelDatabase& db) {
    if (!db.IsOpen()) throw CDBException(u"HY010", u"the database is not open");
}

void SetAutoCommit(SQLHDBC h, bool on) {
    odbc::Check(SQLSetConnectAttr(h, SQL_ATTR_AUTOCOMMIT,
                                  reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0),
                SQL_HANDLE_DBC, h, u"SQLSetConnectAttr");
}

}  // namespace

// Transactions do not nest: a second BeginTrans throws until CommitTrans or Rollback ends the
// first.
void CQelDatabase::BeginTrans() {
    RequireOpen(*this);
    if (m_inTransaction) throw CDBException(u"HY010", u"a transaction is already open");
    SQLHDBC h = m_connection->handle.get();
    if (m_backend == Backend::SQLite) {
        // The driver leaves explicit transaction statements to SQLite in autocommit mode.
        odbc::Statement(h).Execute(u"BEGIN IMMEDIATE", {});
    } else {
        // With autocommit off, the statements that follow stay uncommitted until SQLEndTran;
        // CommitTrans and Rollback switch autocommit back on.
        SetAutoCommit(h, false);
    }
    // The flag is set only after the begin succeeded, so a failed begin leaves nothing for
    // Rollback to end.
    m_inTransaction = true;
}

void CQelDatabase::CommitTrans() {
    RequireOpen(*this);
    if (!m_inTransaction) throw CDBException(u"HY010", u"no transaction is open");
    SQLHDBC h = m_connection->handle.get();
    if (m_backend == Backend::SQLite) {
        odbc::Statement(h).Execute(u"COMMIT", {});
    } else {
        odbc::Check(SQLEndTran(SQL_HANDLE_DBC, h, SQL_COMMIT), SQL_HANDLE_DBC, h, u"SQLEndTran");
        SetAutoCommit(h, true);
    }
    // If the commit throws, the flag stays true, so a later Rollback or Close still ends the
    // transaction.
    m_inTransaction = false;
}

void CQelDatabase::Rollback() noexcept {
    if (!m_inTransaction || !m_connection) return;
    // The flag is cleared before the work, so even a failure below leaves no transaction marked
    // open and Close will not try again.
    m_inTransaction = false;
    SQLHDBC h = m_connection->handle.get();
    try {
        if (m_backend == Backend::SQLite) {
            odbc::Statement(h).Execute(u"ROLLBACK", {});
        } else {
            SQLEndTran(SQL_HANDLE_DBC, h, SQL_ROLLBACK);
            SetAutoCommit(h, true);
        }
    } catch (const CDBException&) {
        // The connection is then unusable for transactions; its next statement reports why.
    }
}
