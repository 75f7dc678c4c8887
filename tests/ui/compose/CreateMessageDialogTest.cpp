// The create-message dialogs as real widgets offscreen: what they show of the data, what OK
// writes back, the view-only mode and the e-mail dialog's shared budget.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "MOXResources.h"
#include "OffscreenWidgets.h"
#include "ui/compose/moxCreateMessageDialog.h"
#include "ui/compose/moxLimitedTextEdit.h"

namespace {

using korva::test::Control;

enum : int {
    kToButton = 27344, kChosen = 27348, kMessage = 27350, kPriority = 27354, kPrioritySpin = 27356,
    kCounter = 27358, kTimeout = 27360, kTimeoutSpin = 27362, kTimeoutCheck = 27364, kTimeoutLabel = 27366,
    kSubject = 27368, kPriorityLabel = 27399,
};

class CreateMessageDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { korva::test::EnsureApplication(); }
    void SetUp() override { m_previous = korva::resources::SetLanguage(korva::resources::Language::English); }
    void TearDown() override { korva::resources::SetLanguage(m_previous); }

    // Puts the focus into `widget` as a click would.
    static void Focus(QWidget* widget) {
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(widget, &in);
    }
    static CmoxLimitedTextEdit* Message(QWidget* dialog) { return Control<CmoxLimitedTextEdit>(dialog, kMessage); }

    CmoxCreateMessageData m_data;
    CmoxSelectRecipientsData m_recipients;
    korva::resources::Language m_previous{};
};

TEST_F(CreateMessageDialogTest, DefaultDataShowsAndComesBackUnchanged) {
    m_data.SetMessage(u"Gate 3 open");
    CmoxCreatePagerMessageDialog dialog(m_data, m_recipients, CmoxCreateMessageDialog::kTemplate, 1);
    EXPECT_EQ(dialog.windowTitle(), "Create Message");
    EXPECT_EQ(Control<QPushButton>(&dialog, 1)->text(), "OK");
    EXPECT_EQ(Control<QPushButton>(&dialog, 2)->text(), "Cancel");
    EXPECT_FALSE(Control<QPushButton>(&dialog, 1)->isEnabled()) << "OK without recipients";
    EXPECT_EQ(Message(&dialog)->Text(), u"Gate 3 open");
    EXPECT_EQ(Message(&dialog)->property("maxLength").toInt(), 8000);
    EXPECT_EQ(Control<QLabel>(&dialog, kCounter)->text(), "11 characters");
    EXPECT_EQ(Control<QLineEdit>(&dialog, kPriority)->text(), "-1");
    EXPECT_EQ(Control<QSpinBox>(&dialog, kPrioritySpin)->maximum(), 255);
    EXPECT_EQ(Control<QSpinBox>(&dialog, kTimeoutSpin)->minimum(), 1);
    EXPECT_EQ(Control<QSpinBox>(&dialog, kTimeoutSpin)->maximum(), 60);
    EXPECT_EQ(Control<QLineEdit>(&dialog, kTimeout)->text(), "1");
    EXPECT_FALSE(Control<QCheckBox>(&dialog, kTimeoutCheck)->isChecked());
    EXPECT_FALSE(Control<QLineEdit>(&dialog, kTimeout)->isEnabled());
    EXPECT_FALSE(Control<QSpinBox>(&dialog, kTimeoutSpin)->isEnabled());
    EXPECT_FALSE(Control<QLabel>(&dialog, kTimeoutLabel)->isEnabled());
    for (int id : {kPriority, kPrioritySpin, kTimeout, kTimeoutSpin, kTimeoutCheck, kTimeoutLabel, kPriorityLabel})
        EXPECT_TRUE(Control<QWidget>(&dialog, id)->isHidden()) << id;
    EXPECT_EQ(dialog.findChild<QWidget*>(QString::number(kSubject)), nullptr);

    m_data.SetDataType(static_cast<moxDataType>(4));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_data.GetMessage(), u"Gate 3 open");
    EXPECT_EQ(m_data.GetPriority(), -1);
    EXPECT_EQ(m_data.GetTimeout(), -1);
    EXPECT_EQ(m_data.GetDataType(), moxDataText);
}

TEST_F(CreateMessageDialogTest, TimeoutComesBackInWholeMinutes) {
    const struct {
        int seconds, shownMinutes, afterOK;
    } rows[] = {{90, 1, 60}, {30, 0, -1}, {-1, 0, -1}, {3600, 60, 3600}};
    for (const auto& row : rows) {
        m_data.SetTimeout(row.seconds);
        m_data.SetPriority(200);
        CmoxCreateMessageDialog dialog(m_data, m_recipients, CmoxCreateMessageDialog::kTemplate, 1);
        EXPECT_EQ(Control<QCheckBox>(&dialog, kTimeoutCheck)->isChecked(), row.shownMinutes >= 1) << row.seconds;
        if (row.shownMinutes >= 1) {
            EXPECT_EQ(Control<QLineEdit>(&dialog, kTimeout)->text().toInt(), row.shownMinutes) << row.seconds;
        }
        dialog.accept();
        EXPECT_EQ(m_data.GetTimeout(), row.afterOK) << row.seconds;
        EXPECT_EQ(m_data.GetPriority(), 200);
    }
    // Ticking the box enables the minutes; the spinner steps them.
    m_data.SetTimeout(-1);
    CmoxCreateMessageDialog dialog(m_data, m_recipients, CmoxCreateMessageDialog::kTemplate, 1);
    Control<QCheckBox>(&dialog, kTimeoutCheck)->setChecked(true);
    EXPECT_TRUE(Control<QLineEdit>(&dialog, kTimeout)->isEnabled());
    EXPECT_TRUE(Control<QLabel>(&dialog, kTimeoutLabel)->isEnabled());
    Control<QSpinBox>(&dialog, kTimeoutSpin)->setValue(5);
    dialog.accept();
    EXPECT_EQ(m_data.GetTimeout(), 300);
}

TEST_F(CreateMessageDialogTest, ViewOnlyWritesNothing) {
    m_data.SetMessage(u"Subject\r\nBody");
    m_data.SetTimeout(600);
    m_recipients.GetRecipientAddresses()->emplace_back(1000, u"ALARMSRV", u"Ann Lee");
    CmoxCreateEmailMessageDialog dialog(m_data, m_recipients, CmoxCreateMessageDialog::kEmailTemplate, 0);
    for (int id : {kToButton, kPriority, kTimeout, kPrioritySpin, kTimeoutSpin, kTimeoutCheck, kTimeoutLabel,
                   kPriorityLabel, kCounter, kSubject})
        EXPECT_FALSE(Control<QWidget>(&dialog, id)->isEnabled()) << id;
    EXPECT_TRUE(Message(&dialog)->isReadOnly());
    EXPECT_TRUE(Control<QPushButton>(&dialog, 1)->isEnabled());

    Message(&dialog)->SetText(u"changed");
    Control<QPushButton>(&dialog, 1)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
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
    for (const auto& row : rows) {
        m_data.SetMessage(row.stored);
        CmoxCreateEmailMessageDialog dialog(m_data, m_recipients, CmoxCreateMessageDialog::kEmailTemplate, 1);
        EXPECT_TRUE(Control<QPushButton>(&dialog, 1)->isEnabled()) << "OK with recipients at the start";
        EXPECT_EQ(Control<QLineEdit>(&dialog, kChosen)->text(), "Ann Lee");
        EXPECT_EQ(Control<QLineEdit>(&dialog, kSubject)->text().toStdU16String(), row.subject);
        EXPECT_EQ(Message(&dialog)->Text(), row.body);
        dialog.accept();
        EXPECT_EQ(m_data.GetMessage(), row.afterOK);
    }
}

TEST_F(CreateMessageDialogTest, EmailSubjectAndBodyShareTheMaximumSize) {
    m_data.SetMaxSize(160);
    m_data.SetMessage(std::u16string(20, u's') + u"\r\n");
    CmoxCreateEmailMessageDialog dialog(m_data, m_recipients, CmoxCreateMessageDialog::kEmailTemplate, 1);
    auto* subject = Control<QLineEdit>(&dialog, kSubject);
    auto* body = Message(&dialog);
    EXPECT_EQ(subject->maxLength(), 20);
    EXPECT_EQ(body->Limit(), 140);

    // A paste into the body stops at what the subject leaves.
    Focus(body);
    body->insertPlainText(QString(150, u'b'));
    EXPECT_EQ(body->Length(), 140);
    EXPECT_EQ(Control<QLabel>(&dialog, kCounter)->text(), "160 of 160 characters");

    // The operator shortens the body and goes back to the subject: it may grow by what was freed.
    body->SetText(std::u16string(100, u'b'));
    Focus(subject);
    EXPECT_EQ(subject->maxLength(), 60);
    subject->setText(QString(70, u's'));
    EXPECT_EQ(subject->text().size(), 60);
    Focus(body);
    EXPECT_EQ(body->Limit(), 100);
    body->insertPlainText(QStringLiteral("more"));
    EXPECT_EQ(body->Length(), 100);

    dialog.accept();
    EXPECT_EQ(m_data.GetMessage().size(), 160u + 2u);

    // A stored message already over the budget loses nothing when the fields change focus.
    m_data.SetMessage(u"Subject\r\n" + std::u16string(200, u'b'));
    CmoxCreateEmailMessageDialog over(m_data, m_recipients, CmoxCreateMessageDialog::kEmailTemplate, 1);
    Focus(Control<QLineEdit>(&over, kSubject));
    Focus(Message(&over));
    over.accept();
    EXPECT_EQ(m_data.GetMessage(), u"Subject\r\n" + std::u16string(200, u'b'));
}

TEST_F(CreateMessageDialogTest, CountersFollowTheMaximumSize) {
    m_data.SetMaxSize(160);
    m_data.SetMessage(u"ab\r\ncd");  // a line break is stored as CR LF and counts two
    CmoxCreateMessageDialog pager(m_data, m_recipients, CmoxCreateMessageDialog::kTemplate, 1);
    EXPECT_EQ(Control<QLabel>(&pager, kCounter)->text(), "6 characters out of 160 characters");
    EXPECT_EQ(Message(&pager)->Text(), u"ab\r\ncd");

    m_data.SetMaxSize(-1);
    m_data.SetMessage(u"Subj\r\nbody");
    korva::resources::SetLanguage(korva::resources::Language::German);
    CmoxCreateEmailMessageDialog email(m_data, m_recipients, CmoxCreateMessageDialog::kEmailTemplate, 1);
    EXPECT_EQ(Control<QLabel>(&email, kCounter)->text(), "8 Zeichen");
    EXPECT_EQ(Control<QLineEdit>(&email, kSubject)->maxLength(), 255);
    EXPECT_EQ(Message(&email)->Limit(), 7743);

    m_data.SetShowNumCharacters(0);
    CmoxCreateMessageDialog hidden(m_data, m_recipients, CmoxCreateMessageDialog::kTemplate, 1);
    EXPECT_TRUE(Control<QLabel>(&hidden, kCounter)->isHidden());
}

}  // namespace
