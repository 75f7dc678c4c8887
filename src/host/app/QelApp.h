#pragma once
// The application object of a program that uses the library: its database, the signed-in user,
// the font and exception handler that pages and helpers take from it, and the audit trail.
//
// The database is the data source "Korva" of the installation, opened once on first use and kept
// until the process ends (or a host hands in its own with SetAppDatabase). Like the pages that use
// it, the application object belongs to one thread at a time; its creation is thread-safe.

#include <memory>
#include <mutex>
#include <string>

#include "base/Object.h"
#include "host/app/AcsUser.h"
#include "host/app/QelExceptionHandler.h"
#include "host/app/UserTransaction.h"

class CQelDatabase;

// The application font: what the UI layer maps onto its own font.
struct CQelFont {
    std::u16string family = u"Sans Serif";
    int pointSize = 9;
};

class CQelApp : public CObject {
    DECLARE_DYNAMIC(CQelApp)
public:
    static constexpr char16_t kConnect[] = u"ODBC;DSN=Korva;";

    // The process's application object.
    static CQelApp* GetApp();

    // The application's database, opened on first use; CDBException when it cannot be opened.
    CQelDatabase* GetAppDatabase();
    // Uses `pDatabase` (not owned; null returns to the own connection) from now on, for hosts
    // that open their own connection and for tests. The user is read again on next use.
    void SetAppDatabase(CQelDatabase* pDatabase);
    const CQelFont& GetAppFont() const noexcept { return m_font; }
    CQelExceptionHandler* GetAppExceptionHandler() noexcept { return m_exceptionHandler.get(); }
    // The signed-in user on the application's database, read on first use.
    CAcsUser* GetUser();

    // Writes one audit row (time in UTC, the user's login name, operation, object, text) on the
    // application's database. A failure is handed to the exception handler and gives false.
    bool LogTransToDB(korva::UserTranOperation::UserTransactionOperation operation,
                      korva::UserTranObject::UserTransactionObject object, const std::u16string& text);

private:
    CQelApp();
    ~CQelApp() override;

    std::mutex m_mutex;
    std::unique_ptr<CQelDatabase> m_ownDatabase;
    CQelDatabase* m_pDatabase = nullptr;
    std::unique_ptr<CAcsUser> m_user;
    CQelFont m_font;
    std::unique_ptr<CQelExceptionHandler> m_exceptionHandler;
};
