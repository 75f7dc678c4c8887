/*
 * Tests that the resource language follows LC_ALL, with German for de_DE and English for C, and
 * that SetLanguage returns the previous language so it can be restored. Unknown identifiers load
 * as empty text, and FormatString fills the %1 insert.
 */
#include <gtest/gtest.h>

#include "MOXResources.h"
#include "support/TempHome.h"

using korva::resources::Language;

TEST(ResourcesTest, LanguageFollowsTheLocaleAndFallsBackToEnglish) {
    {
        korva::test::ScopedEnv all("LC_ALL", "de_DE.UTF-8");
        EXPECT_EQ(korva::resources::CurrentLanguage(), Language::German);
        EXPECT_EQ(korva::resources::LoadString(27365), u"E-Mail");
    }
    {
        korva::test::ScopedEnv all("LC_ALL", "C.UTF-8");
        EXPECT_EQ(korva::resources::CurrentLanguage(), Language::English);
        EXPECT_EQ(korva::resources::LoadString(27365), u"E-mail");
    }
    const Language previous = korva::resources::SetLanguage(Language::German);
    EXPECT_EQ(korva::resources::LoadString(27363), u"Pager");  // the same word in both
    EXPECT_EQ(korva::resources::LoadString(1), u"");           // unknown identifiers are empty
    EXPECT_EQ(korva::resources::FormatString(519, u"550 no"),
              u"Der Mailserver hat den Absender abgelehnt (MAIL FROM). Antwort des Servers: 550 no");
    korva::resources::SetLanguage(previous);
}
