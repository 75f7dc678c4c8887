// Help pages, the computer-name notice and the locale observer.

#include <gtest/gtest.h>

#include <QUrl>
#include <filesystem>
#include <fstream>

#include "MOXResources.h"
#include "host/app/MessageRecorder.h"
#include "host/app/SysInfo.h"
#include "host/ui/BaseApp.h"
#include "host/ui/LocaleObserver.h"
#include "support/TempHome.h"

using korva::utility::BaseApp;

TEST(HelpTest, EveryContextOfThePagesHasAHelpPageThatOpens) {
    korva::test::TempHome home;
    std::vector<QUrl> opened;
    auto previous = BaseApp::SetHelpOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    auto recorder = std::make_shared<korva::host::MessageRecorder>();
    korva::host::ScopedMessageService installed(recorder);
    for (int context : {148, 149, 150, 672}) {
        SCOPED_TRACE(context);
        EXPECT_TRUE(BaseApp::CallHelp(context, 1));
        ASSERT_FALSE(opened.empty());
        EXPECT_EQ(std::filesystem::path(opened.back().toLocalFile().toStdString()).filename(),
                  std::to_string(context) + ".html");
        EXPECT_GT(std::filesystem::file_size(opened.back().toLocalFile().toStdString()), 500u);
    }
    EXPECT_TRUE(recorder->Messages().empty());

    // An installation's own page wins; a context without a page tells the user where it belongs.
    std::filesystem::create_directories(home.korvaHome() / "help");
    std::ofstream(home.korvaHome() / "help" / "148.html") << "<p>site help</p>";
    EXPECT_EQ(BaseApp::HelpFile(148), home.korvaHome() / "help" / "148.html");
    EXPECT_FALSE(BaseApp::CallHelp(99999, 1));
    EXPECT_EQ(recorder->StringIds(), (std::vector<std::uint32_t>{60024}));
    BaseApp::SetHelpOpener(previous);
}

TEST(MessagesTest, AShortenedComputerNameIsAnnouncedInTheUsersLanguage) {
    korva::utility::DynLinkLibraryLocaleObserver observer("MOXCommon", "MOXResources");
    const auto previous = korva::resources::SetLanguage(korva::resources::Language::German);
    auto recorder = std::make_shared<korva::host::MessageRecorder>();
    korva::host::ScopedMessageService installed(recorder);
    std::u16string name = u"ALARM-SERVER-BUILDING-7";
    EXPECT_TRUE(korva::utility::SysInfo::TruncteToNETBIOSNameWithMessage(name, true, u"Computername", 15));
    EXPECT_EQ(name, u"ALARM-SERVER-BU");
    ASSERT_EQ(recorder->Messages().size(), 1u);
    EXPECT_EQ(recorder->Messages()[0].text,
              u"Computername: \u201eALARM-SERVER-BUILDING-7\u201c ist l\u00e4nger als 15 Zeichen und wurde auf "
              u"\u201eALARM-SERVER-BU\u201c gek\u00fcrzt.");
    std::u16string exact = u"ALARM-SERVER-BU";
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
        EXPECT_EQ(korva::resources::CurrentLanguage(), Language::English);
    }
    korva::resources::SetLanguage(before);
}
