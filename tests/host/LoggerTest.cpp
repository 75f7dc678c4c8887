/*
 * Tests CLogger::LogError inside a temporary home, where each entry becomes one line in the named
 * file under the log folder. The test expects line breaks in the text to be flattened, and the
 * installed MessageService to be called only when the last argument is true. Entries written at
 * once by threads of two processes must arrive whole.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "host/app/Logger.h"
#include "host/app/MessageService.h"
#include "support/TempHome.h"

namespace {

// A missing file yields no lines.
std::vector<std::string> Lines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class Recorder : public korva::host::MessageService {
public:
    void ShowError(std::u16string_view text) override { shown.emplace_back(text); }
    std::vector<std::u16string> shown;
};

}  // namespace

TEST(LoggerTest, OneLinePerEntryInTheLogFolder) {
    korva::test::TempHome home;
    // The expected line is the date and time, the result as eight hex digits, source:line, and
    // then the text with CR and LF each replaced by a space, which is why two spaces separate
    // "bad" and "second".
    CLogger::LogError(u"MOXEmailAgent.log", CResult(0x20010001), u"moxEmailAgent", 219,
                      u"Server's response: 535 bad\r\nsecond line", false);
    const auto lines = Lines(home.korvaHome() / "log" / "MOXEmailAgent.log");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d 0x20010001 moxEmailAgent:219 Server's response: 535 bad  second line)")))
        << lines[0];
}

TEST(LoggerTest, NotifyUserReachesTheMessageService) {
    korva::test::TempHome home;
    auto recorder = std::make_shared<Recorder>();
    // Install returns the service it replaced. It is put back before the ASSERT, which could
    // otherwise return early and leave the recorder installed.
    auto previous = korva::host::MessageService::Install(recorder);
    CLogger::LogError(u"KorvaError.log", CResult(1), u"x", 1, u"shown", true);
    CLogger::LogError(u"KorvaError.log", CResult(1), u"x", 2, u"not shown", false);
    korva::host::MessageService::Install(previous);
    ASSERT_EQ(recorder->shown.size(), 1u);
    EXPECT_EQ(recorder->shown[0], u"shown");
}

// Threads of two processes write at once: every entry arrives whole, none interleaved.
TEST(LoggerTest, ConcurrentWritersNeverInterleave) {
    korva::test::TempHome home;
    constexpr int kThreads = 4;
    constexpr int kEntries = 300;
    const std::u16string text(600, u'x');  // long entries make interleaving likely if it can happen
    auto write = [&](int writer) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kEntries; ++i)
                    CLogger::LogError(u"KorvaError.log", CResult(7), u"writer", writer * 100 + t, text, false);
            });
        }
        for (auto& th : threads) th.join();
    };
    // The child writes as writer 1, with line numbers 100 to 103, and the parent as writer 2, with
    // 200 to 203. The total is 2 × 4 × 300 = 2400 lines, and the regex's [12]0[0-3] matches every
    // one of them.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        write(1);
        // _exit ends the child without running exit handlers or static destructors, which belong
        // to the parent's test run.
        _exit(0);
    }
    write(2);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const auto lines = Lines(home.korvaHome() / "log" / "KorvaError.log");
    ASSERT_EQ(lines.size(), 2u * kThreads * kEntries);
    const std::regex entry(R"(\S+ \S+ 0x00000007 writer:[12]0[0-3] x{600})");
    for (const auto& line : lines) ASSERT_TRUE(std::regex_match(line, entry)) << line.substr(0, 120);
}
