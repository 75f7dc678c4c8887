#pragma once
// Helpers of the widget tests (tests/ui): controls found by their identifiers, a message
// recorder installed for each test, and pages on a real database.
//
//     class EMailPageTest : public korva::test::UiDataTest {};
//     TEST_P(EMailPageTest, ...) {
//         auto view = MakeView();                      // CmoxDevicesView on Db(), signed-in admin
//         Edit(*view, 27372)->setText("Mail");        // by control identifier
//         Click(*view, 1);                             // Apply
//         EXPECT_EQ(Messages().StringIds(), ...);
//     }

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "host/app/AcsUser.h"
#include "host/app/MessageRecorder.h"
#include "host/ui/Controls.h"
#include "host/ui/QelDialog.h"
#include "support/TestDatabase.h"

#include "host/ui/QelAcConfigView.h"

namespace korva::test {

// The control with identifier `id` below `root`; fails the test when there is none.
template <class T = QWidget>
T* Control(const QWidget& root, int id) {
    T* control = korva::ui::FindControl<T>(&root, id);
    EXPECT_NE(control, nullptr) << "no control " << id;
    return control;
}
inline QLineEdit* Edit(const QWidget& root, int id) { return Control<QLineEdit>(root, id); }
// Clicks a button as the user does (nothing happens when it is disabled).
void Click(const QWidget& root, int id);
// Replaces an edit's text as the user types it (the edit's limit applies).
void Type(const QWidget& root, int id, const QString& text);
bool IsEnabled(const QWidget& root, int id);

// Installs a modal-dialog driver for its lifetime.
class ScopedModalDriver {
public:
    explicit ScopedModalDriver(CQelDialog::ModalDriver driver) : m_previous(CQelDialog::SetModalDriver(std::move(driver))) {}
    ScopedModalDriver(const ScopedModalDriver&) = delete;
    ScopedModalDriver& operator=(const ScopedModalDriver&) = delete;
    ~ScopedModalDriver() { CQelDialog::SetModalDriver(std::move(m_previous)); }

private:
    CQelDialog::ModalDriver m_previous;
};

// A data test with the widget layer: the application's database is Db(), a message recorder
// takes every message box, the installation has its key file, and the signed-in user "admin" of
// installation kQelDBID has the permissions given to MakeUser (all by default).
class UiDataTest : public DataTest {
protected:
    static constexpr std::int32_t kQelDBID = 3;

    void SetUp() override;
    void TearDown() override;

    korva::host::MessageRecorder& Messages() { return *m_recorder; }
    CAcsUser& MakeUser(std::vector<std::uint32_t> permissions = CAcsUser::ConfigurationPermissions());
    // A devices view on Db() for the last user made (an administrator when none was), started.
    std::unique_ptr<CQelAcConfigView> MakeView(const char* className = "CmoxDevicesView");
    // The rows of QEL_AUDIT: operation, object and text.
    struct AuditRow {
        int operation;
        int object;
        std::u16string text;
    };
    std::vector<AuditRow> AuditRows();

private:
    std::shared_ptr<korva::host::MessageRecorder> m_recorder;
    std::shared_ptr<korva::host::MessageService> m_previousService;
    std::unique_ptr<CAcsUser> m_user;
};

}  // namespace korva::test
