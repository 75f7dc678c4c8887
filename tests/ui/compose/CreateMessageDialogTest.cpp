// The create-message dialogs as real widgets offscreen: what they show of the data, what OK
// writes back, the view-only mode and the e-mail dialog's shared budget.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <QTest>
#include <QUrl>

#include "ComposeDialogDriver.h"
#include "host/ui/BaseApp.h"
#include "MOXResources.h"
#include "support/UiTest.h"
#include "ui/compose/moxCreateMessageDialog.h"
#include "ui/compose/moxLimitedTextEdit.h"

namespace {

using korva::test::Click;
using korva::test::Control;
using korva::test::RunDialog;

// Control identifiers of the dialog's widgets, looked up with Control and IsEnabled.
enum : int {
    kToButton = 27344, kChosen = 27348, kMessage = 27350, kPriority = 27354, kPrioritySpin = 27356,
    kCounter = 27358, kTimeout = 27360, kTimeoutSpin = 27362, kTimeoutCheck = 27364, kTimeoutLabel = 27366,
    kSubject = 27368, kPriorityLabel = 27399,
};

// Texts and counters are compared in English, so SetUp switches the language and TearDown restores
// the one it found.
class CreateMessageDialogTest : public ::testing::Test {
protected:
    void SetUp() override { m_previous = korva::resources::SetLanguage(korva::resources::Language::English); }
    void TearDown() override { korva::resources::SetLanguage(m_previous); }

    // Puts the focus into `widget` as a click would.
    static void Focus(QWidget* widget) {
        // The event is sent straight to the widget, so the dialog's focus handling runs even
        // though the offscreen window may never become active.
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(widget, &in);
    }
    static CmoxLimitedTextEdit* Message(const QWidget& dialog) { return Control<CmoxLimitedTextEdit>(dialog, kMessage); }
    static QString Text(const QWidget& dialog, int id) { return Control<QLabel>(dialog, id)->text(); }

    CmoxCreateMessageData m_data;
    CmoxSelectRecipientsData m_recipients;
    korva::resources::Language m_previous{};
};

TEST_F(CreateMessageDialogTest, DefaultDataShowsAndComesBackUnchanged) {
    m_data.SetMessage(u"Gate 3 open");
    m_data.SetDataType(static_cast<moxDataType>(4));
    // The data type is set to 4 first, to show that OK writes text back.
    CmoxCreatePagerMessageDialog dialog(m_data, m_recipients, CmoxCreateMessageDialog::kTemplate, 1);
    const int result = RunDialog(dialog, [&](CQelDialog& shown) {
        EXPECT_EQ(shown.windowTitle(), "Create Message");
        EXPECT_EQ(Control<QPushButton>(shown, 1)->text(), "OK");
        EXPECT_EQ(Control<QPushButton>(shown, 2)->text(), "Cancel");
        // OK starts disabled because no recipient is chosen; the test enables it by hand before
        // clicking.
        EXPECT_FALSE(korva::test::IsEnabled(shown, 1)) << "OK without recipients";
        EXPECT_EQ(Message(shown)->Text(), u"Gate 3 open");
        // With the maximum size at -1, the message edit allows 8000 characters.
        EXPECT_EQ(Message(shown)->property("maxLength").toInt(), 8000);
        // "Gate 3 open" is 11 characters, and with no maximum the counter shows only the count.
        EXPECT_EQ(Text(shown, kCounter), "11 characters");
        EXPECT_EQ(Control<QLineEdit>(shown, kPriority)->text(), "-1");
        EXPECT_EQ(Control<QSpinBox>(shown, kPrioritySpin)->maximum(), 255);
        EXPECT_EQ(Control<QSpinBox>(shown, kTimeoutSpin)->minimum(), 1);
        EXPECT_EQ(Control<QSpinBox>(shown, kTimeoutSpin)->maximum(), 60);
        EXPECT_EQ(Control<QLineEdit>(shown, kTimeout)->text(), "1");
        EXPECT_FALSE(Control<QCheckBox>(shown, kTimeoutCheck)->isChecked());
        for (int id : {kTimeout, kTimeoutSpin, kTimeoutLabel}) EXPECT_FALSE(korva::test::IsEnabled(shown, id)) << id;
        // In the pager dialog the priority and timeout controls exist but are hidden, and there is
        // no subject field at all.
        for (int id : {kPriority, kPrioritySpin, kTimeout, kTimeoutSpin, kTimeoutCheck, kTimeoutLabel, kPriorityLabel})
            EXPECT_TRUE(Control(shown, id)->isHidden()) << id;
        EXPECT_EQ(korva::ui::FindControl(&shown, kSubject), nullptr);
        static_cast<CmoxCreateMessageDialog&>(shown).OkButton()->setEnabled(true);  // as if addressed
        Click(shown, 1);
    });
    EXPECT_EQ(result, CQelDialog::IDOK);
    EXPECT_EQ(m_data.GetMessage(), u"Gate 3 open");
    EXPECT_EQ(m_data.GetPriority(), -1);
    EXPECT_EQ(m_data.GetTimeout(), -1);
    // OK writes the message, priority and timeout back unchanged, but the data type comes back as
    // text.
    EXPECT_EQ(m_data.GetDataType(), moxDataText);
}

TEST_F(CreateMessageDialogTest, TimeoutComesBackInWholeMinutes) {
    m_recipients.GetRecipientAddresses()->emplace_back(1000, u"ALARMSRV", u"Ann Lee");
    const struct {
        int seconds, shownMinutes, afterOK;
    } rows[] = {{90, 1, 60}, {30, 0, -1}, {-1, 0, -1}, {3600, 60, 3600}};
    for (const auto& row : rows) {
        m_data.SetTimeout(row.seconds);
        m_data.SetPriority(200);
        CmoxCreateMessageDialog dialog(m_data, m_recipients, CmoxCreateMessageDialog::kTemplate, 1);
        RunDialog(dialog, [&](CQelDialog& shown) {
            EXPECT_EQ(Control<QCheckBox>(shown, kTimeoutCheck)->isChecked(), row.shownMinutes >= 1) << row.seconds;
            if (row.shownMinutes >= 1) {
                EXPECT_EQ(Control<QLineEdit>(shown, kTimeout)->text().toInt(), row.shownMinutes) << row.seconds;
            }
            Click(shown, 1);
        });
        EXPECT_EQ(m_data.GetTimeout(), row.afterOK) << row.seconds;
        // Priority 200 passes through OK unchanged on every row.
        EXPECT_EQ(m_data.GetPriority(), 200);
    }
    // Ticking the box enables the minutes; the spinner steps them.
    m_data.SetTimeout(-1);
    CmoxCreateMessageDialog dialog(m_data, m_recipients, CmoxCreateMessageDialog::kTemplate, 1);
    RunDialog(dialog, [&](CQelDialog& shown) {
        Control<QCheckBox>(shown, kTimeoutCheck)->setChecked(true);
        EXPECT_TRUE(korva::test::IsEnabled(shown, kTimeout));
        EXPECT_TRUE(korva::test::IsEnabled(shown, kTimeoutLabel));
        Control<QSpinBox>(shown, kTimeoutSpin)->setValue(5);
        Click(shown, 1);
    });
    // Five minutes on the spinner come back as 5 × 60 = 300 seconds.
    EXPECT_EQ(m_data.GetTimeout(), 300);
}

TEST_F(CreateMessageDialogTest, ViewOnlyWritesNothing) {
    m_data.SetMessage(u"Subject\r\nBody");
    m_data.SetTimeout(600);
    m_recipients.GetRecipientAddresses()->emplace_back(1000, u"ALARMSRV", u"Ann Lee");
    // The last argument 0 makes the dialog view-only.
    CmoxCreateEmailMessageDialog dialog(m_data, m_recipients, CmoxCreateMessageDialog::kEmailTemplate, 0);
    const int result = RunDialog(dialog, [&](CQelDialog& shown) {
        for (int id : {kToButton, kPriority, kTimeout, kPrioritySpin, kTimeoutSpin, kTimeoutCheck, kTimeoutLabel,
                       kPriorityLabel, kCounter, kSubject})
            EXPECT_FALSE(korva::test::IsEnabled(shown, id)) << id;
        EXPECT_TRUE(Message(shown)->isReadOnly());
        // OK stays enabled in view-only mode, but clicking it ends the dialog with IDCANCEL.
        EXPECT_TRUE(korva::test::IsEnabled(shown, 1));
        Message(shown)->SetText(u"changed");
        Click(shown, 1);
    });
    EXPECT_EQ(result, CQelDialog::IDCANCEL);
    // Even text set into the read-only message does not reach the data.
    EXPECT_EQ(m_data.GetMessage(), u"Subject\r\nBody");
    EXPECT_EQ(m_data.GetTimeout(), 600);
}

TEST_F(CreateMessageDialogTest, EmailSubjectAndBodyRoundTrip) {
    m_recipients.GetRecipientAddresses()->emplace_back(1000, u"ALARMSRV", u"Ann Lee");
    const struct {
        std::u16string stored, subject, body, afterOK;
    } rows[] = {
        {u"Door 4 forced\r\nHall B\r\n22:14", u"Door 4 forced", u"Hall B\r\n22:14", u"Door 4 forced\r\nHall B\r\n22:14"},
        {u"just a body", u"", u"just a body", u"\r\njust a body"},
        // A subject ended by a bare LF keeps its last character.
        {u"Door 4 forced\nHall B", u"Door 4 forced", u"Hall B", u"Door 4 forced\r\nHall B"},
    };
    // The stored message is split at its first line break into subject and body, and OK joins them
    // again with CR LF. With no break the subject is empty, so OK writes "\r\n" in front of the
    // body.
    for (const auto& row : rows) {
        m_data.SetMessage(row.stored);
        CmoxCreateEmailMessageDialog dialog(m_data, m_recipients, CmoxCreateMessageDialog::kEmailTemplate, 1);
        RunDialog(dialog, [&](CQelDialog& shown) {
            // One recipient is chosen before the dialog opens, so OK is enabled from the start and
            // the chosen field shows its description.
            EXPECT_TRUE(korva::test::IsEnabled(shown, 1)) << "OK with recipients at the start";
            EXPECT_EQ(korva::test::Edit(shown, kChosen)->text(), "Ann Lee");
            EXPECT_EQ(korva::test::Edit(shown, kSubject)->text().toStdU16String(), row.subject);
            EXPECT_EQ(Message(shown)->Text(), row.body);
            Click(shown, 1);
        });
        EXPECT_EQ(m_data.GetMessage(), row.afterOK);
    }
}

// The subject and the body together may hold at most the maximum size, 160; the CR LF between them
// is not counted.
TEST_F(CreateMessageDialogTest, EmailSubjectAndBodyShareTheMaximumSize) {
    m_recipients.GetRecipientAddresses()->emplace_back(1000, u"ALARMSRV", u"Ann Lee");
    m_data.SetMaxSize(160);
    m_data.SetMessage(std::u16string(20, u's') + u"\r\n");
    CmoxCreateEmailMessageDialog dialog(m_data, m_recipients, CmoxCreateMessageDialog::kEmailTemplate, 1);
    RunDialog(dialog, [&](CQelDialog& shown) {
        QLineEdit* subject = korva::test::Edit(shown, kSubject);
        CmoxLimitedTextEdit* body = Message(shown);
        // The subject is held at its stored 20 characters, so the body gets 160 − 20 = 140.
        EXPECT_EQ(subject->maxLength(), 20);
        EXPECT_EQ(body->Limit(), 140);

        // A paste into the body stops at what the subject leaves.
        Focus(body);
        body->insertPlainText(QString(150, u'b'));
        EXPECT_EQ(body->Length(), 140);
        EXPECT_EQ(Text(shown, kCounter), "160 of 160 characters");

        // The operator shortens the body and goes back to the subject: it may grow by what was freed.
        body->SetText(std::u16string(100, u'b'));
        Focus(subject);
        // Focusing the subject recomputes its limit from the body: 160 − 100 = 60.
        EXPECT_EQ(subject->maxLength(), 60);
        korva::test::Type(shown, kSubject, QString(70, u's'));
        EXPECT_EQ(subject->text().size(), 60);
        Focus(body);
        // Back in the body, the limit is 160 − 60 = 100, which is already full, so "more" is
        // dropped.
        EXPECT_EQ(body->Limit(), 100);
        body->insertPlainText(QStringLiteral("more"));
        EXPECT_EQ(body->Length(), 100);
        Click(shown, 1);
    });
    // 60 subject characters plus 100 body characters plus the joining CR LF make 162.
    EXPECT_EQ(m_data.GetMessage().size(), 160u + 2u);

    // A stored message already over the budget loses nothing when the fields change focus.
    m_data.SetMessage(u"Subject\r\n" + std::u16string(200, u'b'));
    CmoxCreateEmailMessageDialog over(m_data, m_recipients, CmoxCreateMessageDialog::kEmailTemplate, 1);
    RunDialog(over, [&](CQelDialog& shown) {
        Focus(korva::test::Edit(shown, kSubject));
        Focus(Message(shown));
        Click(shown, 1);
    });
    // A message of 7 + 200 characters, already over the 160 budget, comes back whole after focus
    // moves between the fields.
    EXPECT_EQ(m_data.GetMessage(), u"Subject\r\n" + std::u16string(200, u'b'));
}

TEST_F(CreateMessageDialogTest, CountersFollowTheMaximumSize) {
    m_data.SetMaxSize(160);
    m_data.SetMessage(u"ab\r\ncd");  // a line break is stored as CR LF and counts two
    CmoxCreateMessageDialog pager(m_data, m_recipients, CmoxCreateMessageDialog::kTemplate, 1);
    RunDialog(pager, [&](CQelDialog& shown) {
        // The counter shows the count and the limit only when a maximum size is set.
        EXPECT_EQ(Text(shown, kCounter), "6 characters out of 160 characters");
        EXPECT_EQ(Message(shown)->Text(), u"ab\r\ncd");
    });

    m_data.SetMaxSize(-1);
    m_data.SetMessage(u"Subj\r\nbody");
    korva::resources::SetLanguage(korva::resources::Language::German);
    CmoxCreateEmailMessageDialog email(m_data, m_recipients, CmoxCreateMessageDialog::kEmailTemplate, 1);
    RunDialog(email, [&](CQelDialog& shown) {
        // The German counter counts subject and body, 4 + 4 = 8, without the joining CR LF. The
        // language switch here is undone by TearDown.
        EXPECT_EQ(Text(shown, kCounter), "8 Zeichen");
        EXPECT_EQ(korva::test::Edit(shown, kSubject)->maxLength(), 255);
        // With no maximum the subject allows 255 characters. The body limit, 7743, equals 8000 −
        // 255 − 2.
        EXPECT_EQ(Message(shown)->Limit(), 7743);
    });

    m_data.SetShowNumCharacters(0);
    CmoxCreateMessageDialog hidden(m_data, m_recipients, CmoxCreateMessageDialog::kTemplate, 1);
    // Show-count 0 hides the counter.
    RunDialog(hidden, [&](CQelDialog& shown) { EXPECT_TRUE(Control(shown, kCounter)->isHidden()); });
}

TEST_F(CreateMessageDialogTest, F1OpensTheHelpOfComposing) {
    std::vector<QUrl> opened;
    // The recording opener returns true, so no help viewer is started, and the previous opener is
    // put back after the dialog.
    auto previous = korva::utility::BaseApp::SetHelpOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    CmoxCreateMessageDialog dialog(m_data, m_recipients, CmoxCreateMessageDialog::kTemplate, 1);
    RunDialog(dialog, [](CQelDialog& shown) { QTest::keyClick(&shown, Qt::Key_F1); });
    korva::utility::BaseApp::SetHelpOpener(previous);
    ASSERT_EQ(opened.size(), 1u);
    // F1 must open exactly one help page, and its local path must end in "/672.html".
    EXPECT_TRUE(opened[0].toLocalFile().endsWith("/672.html")) << opened[0].toString().toStdString();
}

}  // namespace
