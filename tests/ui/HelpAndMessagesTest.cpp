// Help pages, message boxes, the computer-name notice and the locale observer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "MOXResources.h"
#include "host/app/MessageRecorder.h"
#include "host/app/SysInfo.h"
#include "host/ui/BaseApp.h"
#include "host/ui/LocaleObserver.h"
#include "host/ui/QtMessageService.h"
#include "support/TempHome.h"

using korva::utility::BaseApp;

TEST(HelpTest, EveryContextOfThePagesHasAHelpPageThatOpens) {
    // Gives the test a scratch installation home, used below for the site's own help folder.
    korva::test::TempHome home;
    std::vector<QUrl> opened;
    // The opener only records each URL and reports success, so no browser starts. The previous
    // opener is restored at the end.
    auto previous = BaseApp::SetHelpOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    auto recorder = std::make_shared<korva::host::MessageRecorder>();
    korva::host::ScopedMessageService installed(recorder);
    // 148 to 150 are the help ids of the three devices pages checked in DevicesViewTest.
    for (int context : {148, 149, 150, 672}) {
        SCOPED_TRACE(context);
        EXPECT_TRUE(BaseApp::CallHelp(context, 1));
        ASSERT_FALSE(opened.empty());
        EXPECT_EQ(std::filesystem::path(opened.back().toLocalFile().toStdString()).filename(),
                  std::to_string(context) + ".html");
        // Each page must be a local file named after its context and over 500 bytes, so an empty
        // stub fails.
        EXPECT_GT(std::filesystem::file_size(opened.back().toLocalFile().toStdString()), 500u);
    }
    EXPECT_TRUE(recorder->Messages().empty());

    // German users read the German page.
    const auto language = korva::resources::SetLanguage(korva::resources::Language::German);
    EXPECT_EQ(BaseApp::HelpFile(150).parent_path().filename(), "de");
    korva::resources::SetLanguage(language);
    EXPECT_NE(BaseApp::HelpFile(150).parent_path().filename(), "de");

    // An installation's own page wins; a context without a page tells the user where it belongs.
    std::filesystem::create_directories(home.korvaHome() / "help");
    // A page in the home's help folder takes precedence over the shipped page for the same
    // context.
    std::ofstream(home.korvaHome() / "help" / "148.html") << "<p>site help</p>";
    EXPECT_EQ(BaseApp::HelpFile(148), home.korvaHome() / "help" / "148.html");
    EXPECT_FALSE(BaseApp::CallHelp(99999, 1));
    // Message 60024 is the only one recorded, since the earlier successful calls recorded none.
    EXPECT_EQ(recorder->StringIds(), (std::vector<std::uint32_t>{60024}));
    BaseApp::SetHelpOpener(previous);
}

TEST(MessagesTest, AShortenedComputerNameIsAnnouncedInTheUsersLanguage) {
    korva::utility::DynLinkLibraryLocaleObserver observer("MOXCommon", "MOXResources");
    const auto previous = korva::resources::SetLanguage(korva::resources::Language::German);
    auto recorder = std::make_shared<korva::host::MessageRecorder>();
    korva::host::ScopedMessageService installed(recorder);
    std::u16string name = u"ALARM-SERVER-BUILDING-7";
    // A 23-character name with a limit of 15 is cut to its first 15 characters. The call returns
    // true and records one message, here in German.
    EXPECT_TRUE(korva::utility::SysInfo::TruncteToNETBIOSNameWithMessage(name, true, u"Computername", 15));
    EXPECT_EQ(name, u"ALARM-SERVER-BU");
    ASSERT_EQ(recorder->Messages().size(), 1u);
    EXPECT_EQ(recorder->Messages()[0].text,
              u"Computername: \u201eALARM-SERVER-BUILDING-7\u201c ist l\u00e4nger als 15 Zeichen und wurde auf "
              u"\u201eALARM-SERVER-BU\u201c gek\u00fcrzt.");
    std::u16string exact = u"ALARM-SERVER-BU";
    // A name of exactly 15 characters is left as it is: the call returns false and the count stays
    // at 1.
    EXPECT_FALSE(korva::utility::SysInfo::TruncteToNETBIOSNameWithMessage(exact, true, u"x", 15));
    EXPECT_EQ(recorder->Messages().size(), 1u);
    korva::resources::SetLanguage(previous);
}

TEST(LocaleObserverTest, ChoosesGermanForDeLocalesAndGivesTheLanguageBack) {
    const auto before = korva::resources::SetLanguage(korva::resources::Language::English);
    struct Row {
        const char* all;
        const char* messages;
        const char* lang;
        korva::resources::Language expected;
    };
    using korva::resources::Language;
    // The first non-empty variable of LC_ALL, LC_MESSAGES and LANG decides. An empty LC_ALL falls
    // through to a German LC_MESSAGES even when LANG is English. en_GB in LC_ALL outranks de in
    // LC_MESSAGES. Anything but de, or nothing at all, gives English.
    const Row rows[] = {
        {"de_DE.UTF-8", "", "", Language::German},
        {"", "de_AT.UTF-8", "en_US.UTF-8", Language::German},
        {"", "", "de_CH.UTF-8", Language::German},
        {"en_GB.UTF-8", "de_DE.UTF-8", "", Language::English},
        {"", "", "", Language::English},
        {"", "", "fr_FR.UTF-8", Language::English},
    };
    for (const auto& row : rows) {
        korva::test::ScopedEnv all("LC_ALL", row.all);
        korva::test::ScopedEnv messages("LC_MESSAGES", row.messages);
        korva::test::ScopedEnv lang("LANG", row.lang);
        {
            korva::utility::DynLinkLibraryLocaleObserver observer("MOXCommon", "MOXResources");
            EXPECT_EQ(observer.GetLanguage(), row.expected) << row.all << "|" << row.messages << "|" << row.lang;
            EXPECT_EQ(korva::resources::CurrentLanguage(), row.expected);
        }
        // Destroying the observer restores the language that was current before it, English here,
        // so every row starts from the same state.
        EXPECT_EQ(korva::resources::CurrentLanguage(), Language::English);
    }
    korva::resources::SetLanguage(before);
}

TEST(QtMessageServiceTest, BoxesHaveTheButtonSetAndDefaultAndReportTheButtonPressed) {
    using korva::host::Message;
    using korva::host::MessageAnswer;
    using korva::host::MessageButtons;
    struct Row {
        const char* name;
        MessageButtons buttons;
        MessageAnswer defaultAnswer;
        QMessageBox::StandardButtons expectedButtons;
        QMessageBox::StandardButton expectedDefault;
        bool escape;  // close with Escape instead of the default button
        MessageAnswer expectedAnswer;
    };
    const Row rows[] = {
        {"yes/no, no by default", MessageButtons::YesNo, MessageAnswer::No, QMessageBox::Yes | QMessageBox::No,
         QMessageBox::No, false, MessageAnswer::No},
        {"yes/no, escape", MessageButtons::YesNo, MessageAnswer::Yes, QMessageBox::Yes | QMessageBox::No,
         QMessageBox::Yes, true, MessageAnswer::No},
        {"ok/cancel", MessageButtons::OkCancel, MessageAnswer::Cancel, QMessageBox::Ok | QMessageBox::Cancel,
         QMessageBox::Cancel, false, MessageAnswer::Cancel},
        {"retry/cancel", MessageButtons::RetryCancel, MessageAnswer::Retry, QMessageBox::Retry | QMessageBox::Cancel,
         QMessageBox::Retry, false, MessageAnswer::Retry},
        {"yes/no/cancel", MessageButtons::YesNoCancel, MessageAnswer::Yes,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes, false, MessageAnswer::Yes},
    };
    korva::ui::QtMessageService service;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QMessageBox::StandardButtons shownButtons;
        QMessageBox::StandardButton shownDefault = QMessageBox::NoButton;
        QString shownText;
        // The zero-delay timer fires once Show's modal loop is running. It inspects the active box
        // and closes it, so Show returns the answer for the button that was used.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shownButtons = box->standardButtons();
            shownDefault = box->standardButton(box->defaultButton());
            shownText = box->text();
            // Escape on a yes/no box answers No even when Yes is the default, as the second row
            // expects.
            if (row.escape) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                box->defaultButton()->click();
            }
        });
        const MessageAnswer answer =
            service.Show(Message{u"Delete the device?", 27359, row.buttons, row.defaultAnswer, korva::host::MessageIcon::Question});
        EXPECT_EQ(answer, row.expectedAnswer);
        EXPECT_EQ(shownButtons, row.expectedButtons);
        EXPECT_EQ(shownDefault, row.expectedDefault);
        EXPECT_EQ(shownText, "Delete the device?");
    }
}
