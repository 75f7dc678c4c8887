// The create-message dialogs' rules without widgets: minutes, numbers, counters, the e-mail
// budget and the split of stored e-mail data.

#include <gtest/gtest.h>

#include <climits>

#include "MOXResources.h"
#include "base/Format.h"
#include "messages/moxMessage.h"
#include "ui/compose/moxMessageComposition.h"

namespace {

using Rules = CmoxMessageComposition;
using korva::resources::Language;

TEST(MessageCompositionTest, TimeoutKeepsWholeMinutesAndLessThanOneIsNone) {
    struct Row {
        int seconds;
        int minutes;  // shown in the dialog; below 1 the time-out is off
        int afterOK;  // what OK stores when nothing is changed
    } const rows[] = {
        {90, 1, 60}, {30, 0, -1}, {-1, 0, -1}, {0, 0, -1}, {59, 0, -1}, {60, 1, 60}, {3599, 59, 3540}, {3600, 60, 3600},
    };
    for (const Row& row : rows) {
        const int minutes = Rules::TimeoutMinutes(row.seconds);
        EXPECT_EQ(minutes, row.minutes) << row.seconds;
        // As the dialog does: the minutes into the edit and the box ticked, or "1" and unticked.
        const bool on = minutes >= 1;
        const std::u16string shown = on ? korva::base::Format(u"%d", minutes) : u"1";
        EXPECT_EQ(Rules::TimeoutFromMinutes(shown, on), row.afterOK) << row.seconds;
    }
    // A typed number is read like _wtoi; a huge one does not overflow.
    EXPECT_EQ(Rules::TimeoutFromMinutes(u"5 min", true), 300);
    EXPECT_EQ(Rules::TimeoutFromMinutes(u"none", true), 0);
    EXPECT_EQ(Rules::TimeoutFromMinutes(u"99999999999", true), INT_MAX);
    EXPECT_EQ(Rules::ReadInteger(u" -12x"), -12);
    EXPECT_EQ(Rules::ReadInteger(u"+7"), 7);
    EXPECT_EQ(Rules::ReadInteger(u""), 0);
}

TEST(MessageCompositionTest, LimitsAndCounters) {
    EXPECT_EQ(Rules::MessageLimit(160), 160);
    EXPECT_EQ(Rules::MessageLimit(1), 1);
    EXPECT_EQ(Rules::MessageLimit(0), 8000);
    EXPECT_EQ(Rules::MessageLimit(-1), 8000);

    EXPECT_EQ(Rules::CharacterCountText(12, 160), u"12 characters out of 160 characters");
    EXPECT_EQ(Rules::CharacterCountText(12, 0), u"12 characters");
    EXPECT_EQ(Rules::CharacterCountText(0, -1), u"0 characters");

    const Language previous = korva::resources::SetLanguage(Language::English);
    EXPECT_EQ(Rules::EmailCharacterCountText(12, 160), u"12 of 160 characters");
    EXPECT_EQ(Rules::EmailCharacterCountText(12, 0), u"12 characters");
    korva::resources::SetLanguage(Language::German);
    EXPECT_EQ(Rules::EmailCharacterCountText(12, 160), u"12 von 160 Zeichen");
    EXPECT_EQ(Rules::EmailCharacterCountText(3, -1), u"3 Zeichen");
    korva::resources::SetLanguage(previous);
}

TEST(MessageCompositionTest, SubjectAndBodyShareOneBudget) {
    // No maximum size: the built-in limits, and focus changes nothing.
    const Rules::EmailLimits builtIn = Rules::InitialEmailLimits(-1, 20);
    EXPECT_EQ(builtIn.subject, 255);
    EXPECT_EQ(builtIn.body, 7743);
    EXPECT_EQ(Rules::LimitsOnSubjectFocus(0, 100, builtIn).subject, 255);
    EXPECT_EQ(Rules::LimitsOnBodyFocus(0, 10, builtIn).body, 7743);

    // 160 with a 20-character subject: the body may take 140.
    Rules::EmailLimits limits = Rules::InitialEmailLimits(160, 20);
    EXPECT_EQ(limits.subject, 20);
    EXPECT_EQ(limits.body, 140);
    // The operator writes 100 characters of body and goes back to the subject: it may grow to 60.
    limits = Rules::LimitsOnSubjectFocus(160, 100, limits);
    EXPECT_EQ(limits.subject, 60);
    EXPECT_EQ(limits.body, 100);
    // Back in the body after a 25-character subject: 135 left for the body.
    limits = Rules::LimitsOnBodyFocus(160, 25, limits);
    EXPECT_EQ(limits.subject, 25);
    EXPECT_EQ(limits.body, 135);
    // An empty subject allows nothing until it has the focus itself.
    EXPECT_EQ(Rules::InitialEmailLimits(160, 0).subject, 0);
    EXPECT_EQ(Rules::InitialEmailLimits(160, 0).body, 160);
    // A stored subject longer than the budget leaves the body nothing, not a negative limit.
    EXPECT_EQ(Rules::InitialEmailLimits(160, 170).body, 0);
}

TEST(MessageCompositionTest, StoredEmailDataSplitsAtTheFirstLineFeed) {
    struct Row {
        std::u16string data, subject, body;
    } const rows[] = {
        {u"Door 4 forced\r\nHall B, 22:14", u"Door 4 forced", u"Hall B, 22:14"},
        // A bare LF keeps the subject's last character.
        {u"Door 4 forced\nHall B", u"Door 4 forced", u"Hall B"},
        {u"No line feed at all", u"", u"No line feed at all"},
        {u"\r\nbody only", u"", u"body only"},
        {u"\nbody", u"", u"body"},
        {u"S\r\nline 1\r\nline 2\r\n", u"S", u"line 1\r\nline 2\r\n"},
        {u"", u"", u""},
    };
    for (const Row& row : rows) {
        std::u16string subject = u"old", body = u"old";
        CmoxMessage::SplitEmailData(row.data, subject, body);
        EXPECT_EQ(subject, row.subject);
        EXPECT_EQ(body, row.body);
    }
    // What OK stores: subject, CR LF, body; a message without a line feed gains an empty subject line.
    EXPECT_EQ(CmoxMessage::JoinEmailData(u"S", u"line 1\r\nline 2"), u"S\r\nline 1\r\nline 2");
    std::u16string subject, body;
    CmoxMessage::SplitEmailData(u"plain text", subject, body);
    EXPECT_EQ(CmoxMessage::JoinEmailData(subject, body), u"\r\nplain text");
}

}  // namespace
