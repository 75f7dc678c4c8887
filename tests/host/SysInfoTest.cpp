/*
 * Checks two SysInfo helpers. The first cuts a name to a 15 code unit limit and reports the cut
 * through whichever MessageService is installed. The second turns a host name or dotted address
 * into an IPv4 value in network byte order. Recorder is installed around each cut so the reported
 * messages can be counted and read. The previous service is put back right after the call.
 */
#include "host/app/SysInfo.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <memory>
#include <string>
#include <vector>

#include "host/app/MessageService.h"

using korva::utility::SysInfo;

namespace {

// Stands in for the installed message service and keeps every error text it is given, in order.
class Recorder : public korva::host::MessageService {
public:
    void ShowError(std::u16string_view text) override { shown.emplace_back(text); }
    std::vector<std::u16string> shown;
};

TEST(SysInfoTest, NamesAreCutToTheLimitButNeverInsideACharacter) {
    // A surrogate pair, so it fits after 13 units but not after 14.
    const std::u16string bell = u"\U0001F514";  // one character, two code units
    const struct {
        const char* label;
        std::u16string name;
        std::u16string cut;
    } cases[] = {
        {"short enough", u"ALARMSRV", u"ALARMSRV"},
        {"exactly 15", u"ABCDEFGHIJKLMNO", u"ABCDEFGHIJKLMNO"},
        {"one too long", u"ABCDEFGHIJKLMNOP", u"ABCDEFGHIJKLMNO"},
        {"pair across the limit", u"ABCDEFGHIJKLMN" + bell + u"X", u"ABCDEFGHIJKLMN"},
        {"pair just inside", u"ABCDEFGHIJKLM" + bell + u"X", u"ABCDEFGHIJKLM" + bell},
        {"unpaired high surrogate at the limit", u"ABCDEFGHIJKLMN\xD83DX", u"ABCDEFGHIJKLMN\xD83D"},
    };
    for (const auto& c : cases) {
        auto recorder = std::make_shared<Recorder>();
        auto previous = korva::host::MessageService::Install(recorder);
        std::u16string name = c.name;
        // The last argument is the limit. For "pair across the limit", 14 letters plus the pair
        // would need 16 units, and keeping only the high half would end on 15. So the cut keeps 14
        // letters. A lone high surrogate is not part of a pair and is kept at unit 15.
        const bool cut = SysInfo::TruncteToNETBIOSNameWithMessage(name, true, u"Workstation", 15);
        // Restoring before any assertion means a failing ASSERT below cannot leave the recorder
        // installed for later cases.
        korva::host::MessageService::Install(previous);
        EXPECT_EQ(name, c.cut) << c.label;
        EXPECT_EQ(cut, c.name != c.cut) << c.label;
        ASSERT_EQ(recorder->shown.size(), cut ? 1u : 0u) << c.label;
        if (cut) {
            EXPECT_NE(recorder->shown[0].find(u"Workstation: "), std::u16string::npos);
            EXPECT_NE(recorder->shown[0].find(u"\"" + c.cut + u"\""), std::u16string::npos) << c.label;
        }
    }
}

TEST(SysInfoTest, IPv4AddressesInNetworkOrderOrAllBitsSet) {
    EXPECT_EQ(SysInfo::GetIPv4Address(u"127.0.0.1"), htonl(0x7F000001));
    EXPECT_EQ(SysInfo::GetIPv4Address(u"192.168.10.200"), htonl(0xC0A80AC8));
    EXPECT_EQ(SysInfo::GetIPv4Address(u"localhost"), htonl(0x7F000001));
    // Names that fail without asking a name server: none, and a label longer than DNS allows.
    for (const std::u16string& unresolvable : {std::u16string(), std::u16string(64, u'a') + u".example"}) {
        // All bits set is the failure value. The size is streamed so a failure shows which of the
        // two inputs it was.
        EXPECT_EQ(SysInfo::GetIPv4Address(unresolvable), 0xFFFFFFFFu) << unresolvable.size();
    }
}

}  // namespace
