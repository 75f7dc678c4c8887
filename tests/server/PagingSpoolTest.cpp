// The paging spool's file: its name, its documented content, and a write that either completes
// or leaves nothing.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "server/moxPagingSpool.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes, so the line endings come back unchanged.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Content puts the address on the first line and the text after it. It turns CR LF and lone CR
// into LF and ends with one LF. A CR LF inside the address becomes two spaces, and the result is
// encoded as UTF-8.
TEST(PagingSpoolTest, ContentIsTheAddressLineThenTheTextWithLineFeeds) {
    struct Row {
        std::u16string address, text;
        std::string content;
    };
    const Row rows[] = {
        {u"5551234", u"Door 4 forced\r\nHall B", "5551234\nDoor 4 forced\nHall B\n"},
        {u"5551234", u"one\rtwo\n", "5551234\none\ntwo\n"},
        {u"5551234", u"", "5551234\n\n"},
        {u"555\r\n1234", u"x", "555  1234\nx\n"},
        {u"\u00e4-pager", u"T\u00fcr \U0001F6A8", "\xc3\xa4-pager\nT\xc3\xbcr \xf0\x9f\x9a\xa8\n"},
    };
    for (const Row& row : rows) EXPECT_EQ(CmoxPagingSpool::Content(row.address, row.text), row.content);
}

TEST(PagingSpoolTest, WritesOneCompleteFilePerNotificationAndNothingOnFailure) {
    // A directory named after this process keeps parallel runs apart, and remove_all first clears
    // anything an earlier run left.
    const fs::path dir = fs::temp_directory_path() / ("mox-spool-test-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const auto written = CmoxPagingSpool::Write(dir, 42, u"5551234", u"first");
    // The file name pads the identifier to ten digits.
    EXPECT_EQ(written, dir / "mox-0000000042.page");
    // Delivered again after a crash: the same file, not a second page.
    CmoxPagingSpool::Write(dir, 42, u"5551234", u"again");
    CmoxPagingSpool::Write(dir, 7, u"5550000", u"other");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"mox-0000000007.page", "mox-0000000042.page"}));
    EXPECT_EQ(Read(written), "5551234\nagain\n");

    // Writing into a missing directory throws std::system_error and creates neither the directory
    // nor a file.
    EXPECT_THROW(CmoxPagingSpool::Write(dir / "missing", 1, u"5551234", u"x"), std::system_error);
    EXPECT_FALSE(fs::exists(dir / "missing"));
    fs::remove_all(dir);
}

}  // namespace
