/*
 * Implements the application singleton: a lazily opened database connection that it may own, a
 * user record tied to that connection, and the audit writer. The mutex guards the database and
 * user pointers. LogTransToDB catches failures and hands them to the exception handler instead of
 * throwing.
 */
#include "host/app/QelApp.h"

#include <ctime>

#include "base/WideString.h"
#include "host/data/Odbc.h"
#include "host/data/QelDatabase.h"

IMPLEMENT_DYNAMIC(CQelApp, CObject)

CQelApp::CQelApp() : m_exceptionHandler(std::make_unique<CQelExceptionHandler>()) {}

CQelApp::~CQelApp() = default;

CQelApp* CQelApp::GetApp() {
    static CQelApp* app = new CQelApp;  // lives until the process ends, as record sets may outlive main
    return app;
}

CQelDatabase* CQelApp::GetAppDatabase() {
    std::lock_guard lock(m_mutex);
    if (m_pDatabase == nullptr) {
        auto db = std::make_unique<CQelDatabase>();
        db->OpenEx(CQelDatabase::StripODBC(kConnect), CQelDatabase::noOdbcDialog);
        // The own connection is stored only after OpenEx returns, so a failed open leaves
        // m_pDatabase null and the next call tries again.
        m_ownDatabase = std::move(db);
        m_pDatabase = m_ownDatabase.get();
    }
    return m_pDatabase;
}

void CQelApp::SetAppDatabase(CQelDatabase* pDatabase) {
    std::lock_guard lock(m_mutex);
    m_user.reset();
    m_pDatabase = pDatabase;
    // Drops the own connection unless it is the one handed back; with null, the next
    // GetAppDatabase opens a fresh one.
    if (pDatabase != m_ownDatabase.get()) m_ownDatabase.reset();
}

CAcsUser* CQelApp::GetUser() {
    // Called before taking the lock because GetAppDatabase takes the same non-recursive mutex.
    CQelDatabase* db = GetAppDatabase();
    std::lock_guard lock(m_mutex);
    if (!m_user) m_user = std::make_unique<CAcsUser>(db);
    return m_user.get();
}

bool CQelApp::LogTransToDB(korva::UserTranOperation::UserTransactionOperation operation,
                           korva::UserTranObject::UserTransactionObject object, const std::u16string& text) {
    using korva::host::data::odbc::Param;
    try {
        CQelDatabase* db = GetAppDatabase();
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        char stamp[32];
        // This format always gives 19 characters (4+1+2+1+2+1+2+1+2+1+2), matching the length of
        // the TRANTIME binding.
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &utc);
        korva::host::data::odbc::Statement statement(static_cast<SQLHDBC>(db->GetConnectionHandle()));
        statement.Execute(
            u"INSERT INTO QEL_AUDIT (TRANTIME, LOGINNAME, OPERATION, OBJECTTYPE, TEXT) VALUES (?, ?, ?, ?, ?)",
            {Param::Text(korva::base::FromUtf8(stamp), 19), Param::Text(CAcsUser::CurrentLoginName(), 255),
             Param::Long(operation), Param::Long(object), Param::Text(text, 4000)});
        return true;
    } catch (const std::exception& e) {
        m_exceptionHandler->HandleException(e, u"QelApp", __LINE__);
        return false;
    }
}
