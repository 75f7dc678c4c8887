/*
 * Drives widgets as a user would and gives widget tests a real database, an application pointed at
 * it and a recorder that takes every message. UiDataTest::SetUp builds on DataTest, then makes the
 * key file, sets the application's database and installs the recorder in place of the previous
 * message service; TearDown undoes these in reverse before the database is released. MakeView
 * signs a user in and starts a view, and AuditRows reads back what the code under test wrote to
 * QEL_AUDIT.
 */
#include "support/UiTest.h"

#include <QApplication>
#include <algorithm>

#include "host/app/QelApp.h"
#include "host/data/DynamicRecordset.h"
#include "host/ui/QelAcConfigView.h"

namespace korva::test {

void Click(const QWidget& root, int id) {
    if (auto* button = Control<QAbstractButton>(root, id)) QTest::mouseClick(button, Qt::LeftButton);
}

void Type(const QWidget& root, int id, const QString& text) {
    if (auto* edit = Edit(root, id)) {
        // Selecting all and deleting first makes the typed text replace the old text rather than
        // join it.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
}

bool IsEnabled(const QWidget& root, int id) {
    const QWidget* control = Control(root, id);
    return control != nullptr && control->isEnabled();
}

void UiDataTest::SetUp() {
    DataTest::SetUp();
    // A skipped PostgreSQL case has no database, so nothing more is set up; TearDown copes because
    // m_recorder then stays null.
    if (IsSkipped()) return;
    EnsureInstallationKeys();
    CQelApp::GetApp()->SetAppDatabase(&Db());
    m_recorder = std::make_shared<korva::host::MessageRecorder>();
    m_previousService = korva::host::MessageService::Install(m_recorder);
}

void UiDataTest::TearDown() {
    if (m_recorder) korva::host::MessageService::Install(m_previousService);
    CQelApp::GetApp()->SetAppDatabase(nullptr);
    // The user holds &Db(), so it goes before DataTest::TearDown closes that connection.
    m_user.reset();
    DataTest::TearDown();
}

CAcsUser& UiDataTest::MakeUser(std::vector<std::uint32_t> permissions) {
    m_user = std::make_unique<CAcsUser>(u"admin", &Db(), CQelAcsSystemOptions(kQelDBID), std::move(permissions));
    return *m_user;
}

std::unique_ptr<CQelAcConfigView> UiDataTest::MakeView(const char* className) {
    if (!m_user) MakeUser();
    auto view = CQelAcConfigView::CreateView(className);
    if (!view) {
        ADD_FAILURE() << "no view class " << className;
        // ADD_FAILURE lets the test go on, so the caller gets the null view.
        return view;
    }
    view->SetUser(m_user.get());
    view->OnInitialUpdate();
    view->resize(720, 560);
    view->show();
    return view;
}

std::vector<UiDataTest::AuditRow> UiDataTest::AuditRows() {
    CDynamicRecordset audit(u"QEL_AUDIT", &Db());
    audit.AddAllColumnsToSet(u"QEL_AUDIT");
    audit.Open();
    std::vector<std::pair<std::int32_t, AuditRow>> numbered;
    for (; !audit.IsEOF(); audit.MoveNext()) {
        numbered.push_back({audit.GetColDataLong(u"QEL_AUDIT", u"AUDITID"),
                            {static_cast<int>(audit.GetColDataLong(u"QEL_AUDIT", u"OPERATION")),
                             static_cast<int>(audit.GetColDataLong(u"QEL_AUDIT", u"OBJECTTYPE")),
                             audit.GetColDataString(u"QEL_AUDIT", u"TEXT")}});
    }
    // Sorting by AUDITID gives the rows in the order they were written, whatever order the
    // recordset returns them in.
    std::sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<AuditRow> rows;
    for (auto& entry : numbered) rows.push_back(std::move(entry.second));
    return rows;
}

}  // namespace korva::test
