// mox-operator end to end: its window in this process, driven by control identifier, over an
// installation made by `mox init`, with a real `mox serve` delivering to a real SMTP server
// (aiosmtpd) on 127.0.0.1. Compose, pick two stored recipients, OK: both mails arrive, the stored
// message and its recipients read back, and the window shows the states the outbox goes through.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <atomic>
#include <chrono>
#include <thread>

#include "OperatorWindow.h"
#include "devices/moxDevice.h"
#include "base/WideString.h"
#include "host/app/AcsUser.h"
#include "host/app/MessageRecorder.h"
#include "host/data/OdbcSetup.h"
#include "host/data/moxDeviceRecordSet.h"
#include "host/ui/QelListCtl.h"
#include "messages/moxMessageRecipientRecordSet.h"
#include "messages/moxMessageRecordSet.h"
#include "support/MoxProgram.h"
#include "support/SmtpServer.h"
#include "support/StoredRecipients.h"
#include "support/TestDatabase.h"
#include "support/UiTest.h"
#include "ui/compose/moxCreateMessageDialog.h"
#include "ui/compose/moxLimitedTextEdit.h"
#include "ui/compose/moxRecipientSelectionDialog.h"

namespace {

namespace fs = std::filesystem;
using korva::test::Click;
using korva::test::RunMox;

class OperatorTest : public ::testing::Test {
protected:
    // Each test gets its own installation directory, numbered by a process-wide counter,
    // initialised by `mox init`. It also gets a connection to that installation's korva.db.
    void SetUp() override {
        static std::atomic<int> counter{0};
        m_home = korva::test::TestHome() / ("operator-installation-" + std::to_string(++counter));
        ASSERT_EQ(RunMox(m_home, {"init"}).status, 0);
        korva::host::data::DataSource source;
        source.file = m_home / "korva.db";
        m_connect = korva::host::data::DriverConnectString(source);
        m_db = std::make_unique<CQelDatabase>(m_connect);
    }

    // Waits until `done` holds, refreshing the window meanwhile; false after 20 s.
    static bool WaitFor(CmoxOperatorWindow& window, const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            // Refreshed before each check, so done reads the window as it stands after the latest
            // outbox state. The loop polls every 100 ms.
            window.Refresh();
            if (done()) return true;
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    fs::path m_home;
    std::u16string m_connect;
    std::unique_ptr<CQelDatabase> m_db;
};

TEST_F(OperatorTest, ComposedMailReachesBothChosenRecipients) {
    korva::test::SmtpServer smtp("", "");
    // If no SMTP server can be started, the assertion fails with the server's reason.
    ASSERT_TRUE(smtp.Running()) << smtp.SkipReason();
    ASSERT_EQ(RunMox(m_home, {"reg", "set", "SMTPSecurity", "REG_SZ", "none"}).status, 0);
    const auto set = RunMox(m_home, {"email-device", "set", "--host", "127.0.0.1", "--port",
                                     std::to_string(smtp.Port("plain")), "--workstation", "ALARMSRV",
                                     "--sender-address", "alarms@site.example.com"});
    ASSERT_EQ(set.status, 0) << set.err;
    // The e-mail device id is read back so that the stored addresses can refer to it.
    std::int32_t device = 0;
    {
        CmoxDeviceRecordSet devices(m_db.get());
        devices.SetDeviceTypeFilter(moxDeviceEmail);
        devices.Open();
        ASSERT_FALSE(devices.IsEOF());
        device = devices.m_MOX_DEVICEID;
    }
    korva::test::StoredRecipients stored(m_db.get());
    stored.AddRecipient(100, u"Lee", u"Ann");
    stored.AddRecipient(101, u"Chan", u"Bo");
    stored.AddAddress(1000, 100, u"ann.lee@site.example.com", moxAddressEmail, device, u"Office");
    stored.AddAddress(1001, 101, u"bo.chan@site.example.com", moxAddressEmail, device, u"Office");

    CAcsUser user(u"operator", m_db.get(), CQelAcsSystemOptions(0), {});
    // The window gets the same connection string, prefixed with "ODBC;".
    CmoxOperatorWindow window(*m_db, user, u"ODBC;" + m_connect);
    auto* list = korva::test::Control<CQelListCtl>(window, CmoxOperatorWindow::kList);

    // Composed before a server runs: queued, and the window says no server is running.
    korva::test::ScopedModalDriver driver([](CQelDialog& shown) {
        // The recipient selection dialog is recognised by its template id; both of its rows are
        // selected and accepted. Any other dialog gets 27344 clicked before its two text fields
        // are filled, and is then accepted.
        if (shown.GetTemplateID() == CmoxRecipientSelectionDialog::kTemplate) {
            auto* addresses = korva::test::Control<CQelListCtl>(shown, 27397);
            EXPECT_EQ(addresses->GetItemCount(), 2);
            for (int row = 0; row < addresses->GetItemCount(); ++row) addresses->SelectItem(row);
            Click(shown, 1);
            return;
        }
        Click(shown, 27344);
        korva::test::Edit(shown, 27368)->setText("Door 4 forced");
        korva::test::Control<CmoxLimitedTextEdit>(shown, 27350)->SetText(u"Hall B, 22:14");
        Click(shown, 1);
    });
    auto recorder = std::make_shared<korva::host::MessageRecorder>();
    korva::host::ScopedMessageService recorded(recorder);
    const bool composed = window.Compose(true);
    // Any message box is reported with its text before composed is checked, so a failed compose
    // shows why.
    for (const auto& box : recorder->Messages()) ADD_FAILURE() << "message box: " << korva::base::ToUtf8(box.text);
    ASSERT_TRUE(composed);
    ASSERT_EQ(list->GetItemCount(), 2);
    // Column 2 of each row holds the delivery state.
    EXPECT_NE(list->GetItemText(0, 2).find(u"queued"), std::u16string::npos);
    auto* notice = korva::test::Control<QLabel>(window, CmoxOperatorWindow::kServerNotice);
    EXPECT_TRUE(notice->isVisibleTo(&window));
    // The notice names ALARMSRV, the workstation the e-mail device was set to.
    EXPECT_NE(notice->text().indexOf("ALARMSRV"), -1);

    korva::test::BackgroundMox serve(m_home, {"serve", "--workstation", "ALARMSRV"});
    ASSERT_TRUE(serve.Started());
    // Polls until both rows read "sent". On timeout the background server's stderr is shown.
    ASSERT_TRUE(WaitFor(window, [&] {
        return list->GetItemCount() == 2 && list->GetItemText(0, 2) == u"sent" && list->GetItemText(1, 2) == u"sent";
    })) << serve.Err();
    EXPECT_FALSE(notice->isVisibleTo(&window));
    ASSERT_EQ(smtp.MessageCount(), 2u);

    // The stored message and its two recipients.
    CmoxMessageRecordSet messages(m_db.get());
    messages.Open();
    ASSERT_FALSE(messages.IsEOF());
    // The stored data joins the subject and the text with CRLF; the description keeps the subject
    // only.
    EXPECT_EQ(messages.m_MOX_DATA, u"Door 4 forced\r\nHall B, 22:14");
    EXPECT_EQ(messages.m_DESCRIPTION, u"Door 4 forced");
    CmoxMessageRecipientRecordSet recipients(m_db.get());
    recipients.SetMessageIDFilter(messages.m_MOX_MESSAGEID);
    recipients.Open();
    int count = 0;
    for (; !recipients.IsEOF(); recipients.MoveNext()) ++count;
    EXPECT_EQ(count, 2);
    // The server is stopped and awaited before the test ends.
    serve.Signal(SIGTERM);
    serve.Wait();
}

}  // namespace
