// The output server as users run it: `mox alarm`, `mox serve`, `mox status` and `mox outbox` as
// real processes on an installation made by `mox init`, delivering to a real SMTP server
// (aiosmtpd, with scripted 4xx and 5xx recipients) and into a real spooler directory.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "base/WideString.h"
#include "host/data/DBException.h"
#include "host/data/OdbcSetup.h"
#include "host/data/QelDatabase.h"
#include "host/data/WorkstationSet.h"
#include "host/data/moxDeviceRecordSet.h"
#include "server/moxOutbox.h"
#include "support/MoxProgram.h"
#include "support/NotificationFixture.h"
#include "support/SmtpServer.h"
#include "support/TestDatabase.h"

namespace {

namespace fs = std::filesystem;
using korva::test::BackgroundMox;
using korva::test::RunMox;
using korva::test::SmtpServer;
using korva::test::Values;

// The same credentials the SMTP server is started with and the device is configured with.
const std::string kUser = "alarm-user";
const std::string kPassword = "s3cret-Pa55";

// Calls done every 100 ms until it returns true, or returns false once the deadline has passed.
// done is always called at least once, even when seconds is 0. A limit of 20 s allows about 200
// polls.
bool WaitUntil(const std::function<bool()>& done, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// An installation with the SMTP server as its e-mail device on the workstation ALARMSRV, and a
// connection of the test's own to its database.
class ServeTest : public ::testing::Test {
protected:
    // Builds the installation on SQLite inside m_home, or on a fresh PostgreSQL database reached
    // through the MOX_TEST_PG_* environment variables. The PostgreSQL password is handed to init
    // on stdin.
    void SetUpInstallation(korva::test::Backend backend) {
        static std::atomic<int> counter{0};
        m_home = korva::test::TestHome() / ("serve-installation-" + std::to_string(++counter));
        std::vector<std::string> init = {"init"};
        std::string password;
        if (backend == korva::test::Backend::PostgreSQL) {
            m_pg = korva::test::TestDatabase::Create(backend, false);
            ASSERT_TRUE(m_pg) << "the test PostgreSQL server is not running (scripts/test starts it)";
            init = {"init", "--postgres", "--host", std::getenv("MOX_TEST_PG_HOST"), "--port",
                    std::getenv("MOX_TEST_PG_PORT"), "--database", m_pg->PostgreSQLName(), "--user",
                    std::getenv("MOX_TEST_PG_USER")};
            // An unset password variable becomes an empty string, so init still reads a newline.
            password = std::getenv("MOX_TEST_PG_PASSWORD") ? std::getenv("MOX_TEST_PG_PASSWORD") : "";
        }
        const auto made = RunMox(m_home, init, password + "\n");
        ASSERT_EQ(made.status, 0) << made.err;
        m_smtp = std::make_unique<SmtpServer>(kUser, kPassword);
        // Unlike the send tests, a server that cannot start fails the test, with the skip reason
        // as the message.
        ASSERT_TRUE(m_smtp->Running()) << m_smtp->SkipReason();
        // The device's workstation ALARMSRV is the same name Serve passes to `mox serve`. That
        // match is how the server finds this device's outbox rows.
        const auto device = Mox({"email-device", "set", "--host", "127.0.0.1", "--port",
                                 std::to_string(m_smtp->Port("plain")), "--workstation", "ALARMSRV", "--user", kUser,
                                 "--password-stdin", "--sender-address", "alarms@site.example.com"},
                                kPassword + "\n");
        ASSERT_EQ(device.status, 0) << device.err;

        // The test keeps its own connection to the database mox uses. The fixtures write through
        // it and the outbox counts are read through it.
        if (backend == korva::test::Backend::PostgreSQL) {
            m_db = m_pg->Connect();
        } else {
            korva::host::data::DataSource source;
            source.file = m_home / "korva.db";
            m_db = std::make_unique<CQelDatabase>(korva::host::data::DriverConnectString(source));
        }
        CmoxDeviceRecordSet devices(m_db.get());
        // The first device that passes the type filter supplies the device ID and workstation ID
        // the fixtures link recipients to.
        devices.SetDeviceTypeFilter(3);
        devices.Open();
        ASSERT_FALSE(devices.IsEOF());
        m_mailDevice = devices.m_MOX_DEVICEID;
        m_workstation = devices.m_DEVICEID_WORKSTATION;
    }

    korva::test::Outcome Mox(const std::vector<std::string>& args, const std::string& input = {}) const {
        return RunMox(m_home, args, input);
    }
    // Starts `mox serve --workstation ALARMSRV` in the background, with extra arguments such as
    // --workers appended. A failed start is recorded with EXPECT, and the caller still gets the
    // process object.
    std::unique_ptr<BackgroundMox> Serve(const std::vector<std::string>& more = {}) const {
        std::vector<std::string> args = {"serve", "--workstation", "ALARMSRV"};
        args.insert(args.end(), more.begin(), more.end());
        auto server = std::make_unique<BackgroundMox>(m_home, args);
        EXPECT_TRUE(server->Started());
        return server;
    }
    // Builds a fresh outbox reader on each call, so polling loops see the server's latest
    // progress.
    CmoxOutboxCounts Counts() const { return CmoxOutbox(*m_db).Counts(); }
    // Finished means nothing is queued or being sent. Sent, failed and timed-out rows all count as
    // done.
    bool AllDone(int seconds) const {
        return WaitUntil([&] { const auto c = Counts(); return c.queued == 0 && c.sending == 0; }, seconds);
    }
    // How many mails each envelope recipient received.
    std::map<std::string, int> Received() const {
        std::map<std::string, int> received;
        for (std::size_t n = 1, count = m_smtp->MessageCount(); n <= count; ++n) {
            for (const auto& rcpt : Values(m_smtp->ReadSummary(n), "rcpt")) ++received[rcpt];
        }
        return received;
    }
    // Queues count notifications for the e-mail device on ALARMSRV. The burst tests look each one
    // up by NotificationFixture::BurstAddress(i), one address per notification.
    void EnqueueBurst(int count) const {
        korva::test::NotificationFixture(*m_db).EnqueueBurst(count, m_mailDevice, u"ALARMSRV", 1,
                                                             u"Burst\r\nnotification");
    }

    fs::path m_home;
    // Set only for the PostgreSQL backend. m_db is set for either backend.
    std::unique_ptr<korva::test::TestDatabase> m_pg;
    std::unique_ptr<SmtpServer> m_smtp;
    std::unique_ptr<CQelDatabase> m_db;
    std::int32_t m_mailDevice = 0;
    std::int32_t m_workstation = 0;
};

TEST_F(ServeTest, AlarmsReachMailboxAndPagerWithRetriesTimeOutsAndFailuresRecorded) {
    SetUpInstallation(korva::test::Backend::SQLite);
    // The paging device writes its pages as files into this spool directory.
    const fs::path spool = m_home / "pager-spool";
    fs::create_directories(spool);
    korva::test::NotificationFixture f(*m_db);
    const auto pager = f.AddPagingDevice(u"Pager", m_workstation, korva::base::FromUtf8(spool.string()));
    const auto ann = f.AddRecipient(u"Ann", u"Lee", 3, u"ann@site.example.com", m_mailDevice);
    const auto bob = f.AddRecipient(u"Bob", u"Roe", 2, u"5551234", pager);
    // Worked example: alarm 7 raised with --text "Hall B" gives the subject "Door 7 forced" and
    // the text "Hall B, alarm 7". So %2 takes the alarm number and %1 the --text.
    f.Link(7, f.AddMessage(u"Door", u"Door %2 forced\r\n%1, alarm %2", {ann, bob}), 1, 300, 200);
    const auto lateAddress = f.AddRecipient(u"L", u"Ate", 3, u"late@x.org", m_mailDevice);
    f.Link(8, f.AddMessage(u"Late", u"Late\r\nx", {lateAddress}), 1, 1, 5);
    // The address names drive the test server: the tempfail-once address gets a 451 reply once,
    // and the reject address a 550 reply.
    f.Link(9, f.AddMessage(u"Busy", u"Busy\r\nx",
                           {f.AddRecipient(u"B", u"Usy", 3, u"tempfail-once-b@x.org", m_mailDevice)}),
           1, 300, 5);
    f.Link(10, f.AddMessage(u"Gone", u"Gone\r\nx", {f.AddRecipient(u"G", u"One", 3, u"reject-g@x.org", m_mailDevice)}),
           1, 300, 5);

    // Raised while no server runs: a warning, and its time-out passes in the queue.
    const auto late = Mox({"alarm", "8"});
    // Raising an alarm with no server running still succeeds, but warns on stderr.
    ASSERT_EQ(late.status, 0) << late.err;
    EXPECT_NE(late.err.find("no live server serves the workstation 'ALARMSRV'"), std::string::npos) << late.err;
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));

    auto server = Serve();
    // `mox status` prints " alive," once the server has registered. Alarms raised after that must
    // not warn.
    ASSERT_TRUE(WaitUntil([&] { return Mox({"status"}).out.find(" alive,") != std::string::npos; }, 20));
    for (const char* alarm : {"7", "9", "10"}) {
        const auto raised = Mox({"alarm", alarm, "--text", "Hall B"});
        ASSERT_EQ(raised.status, 0) << raised.err;
        EXPECT_EQ(raised.err, "") << "a live server serves ALARMSRV";
    }
    ASSERT_TRUE(AllDone(30)) << server->Err();
    const auto counts = Counts();
    EXPECT_EQ(counts.sent, 3);  // ann, the pager, the busy one on its second attempt
    EXPECT_EQ(counts.failed, 1);
    EXPECT_EQ(counts.timedOut, 1);

    const auto received = Received();
    // Only two mailbox deliveries happen: the rejected and the timed-out addresses receive
    // nothing, and the busy address gets only its second, successful attempt.
    EXPECT_EQ(received, (std::map<std::string, int>{{"ann@site.example.com", 1}, {"tempfail-once-b@x.org", 1}}));
    for (std::size_t n = 1; n <= m_smtp->MessageCount(); ++n) {
        const auto summary = m_smtp->ReadSummary(n);
        // Only Ann's mail is checked for the substituted subject and text.
        if (Values(summary, "rcpt") != std::vector<std::string>{"ann@site.example.com"}) continue;
        EXPECT_EQ(Values(summary, "subject"), std::vector<std::string>{"Door 7 forced"});
        EXPECT_EQ(Values(summary, "text"), std::vector<std::string>{"Hall B, alarm 7\\r\\n"});
    }
    std::vector<fs::path> pages;
    for (const auto& entry : fs::directory_iterator(spool)) pages.push_back(entry.path());
    // Exactly one entry in the spool.
    ASSERT_EQ(pages.size(), 1u) << "one page, and no temporary file left";
    const auto pagerRow = CmoxOutbox(*m_db).List(moxOutboxSent, 10);
    const auto row = std::find_if(pagerRow.begin(), pagerRow.end(), [](const auto& e) { return e.addressType == 2; });
    ASSERT_NE(row, pagerRow.end());
    // The page file is named "mox-", then the outbox row ID zero-padded to 10 digits, then
    // ".page". For example, ID 42 gives mox-0000000042.page.
    EXPECT_EQ(pages[0].filename().string(), "mox-" + std::string(10 - std::to_string(row->id).size(), '0') +
                                                std::to_string(row->id) + ".page");
    // The page holds the pager number, the subject and the text, one per line.
    EXPECT_EQ(korva::test::ReadAll(pages[0]), "5551234\nDoor 7 forced\nHall B, alarm 7\n");

    const auto failed = Mox({"outbox", "list", "--status", "failed", "--json"});
    // The failed row's JSON listing keeps the server's 550 5.1.1 reply as its reason.
    EXPECT_NE(failed.out.find("550 5.1.1"), std::string::npos) << failed.out;
    const auto timedOut = Mox({"outbox", "list", "--status", "timed-out"});
    EXPECT_NE(timedOut.out.find("late@x.org"), std::string::npos) << timedOut.out;
    const auto busy = CmoxOutbox(*m_db).List(moxOutboxSent, 10);
    // The busy address needed two attempts, matching the "retry in 1 s" line in the server log.
    for (const auto& e : busy) {
        if (e.address == u"tempfail-once-b@x.org") {
            EXPECT_EQ(e.attempts, 2);
        }
    }

    // SIGTERM ends the server with status 0. Its stderr must then hold a line for each outcome,
    // plus "stopped".
    server->Signal(SIGTERM);
    EXPECT_EQ(server->Wait(), 0);
    const std::string log = server->Err();
    for (const char* line : {"sent #", "failed #", "timed out #", "retry in 1 s #", ": 451 4.3.0", "stopped"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // Once the server has stopped, status reports that no server is alive.
    EXPECT_NE(Mox({"status"}).out.find("No output server is alive"), std::string::npos);
}

TEST_F(ServeTest, BadInputIsRefusedWithItsReasonAndNothingIsQueued) {
    SetUpInstallation(korva::test::Backend::SQLite);
    korva::test::NotificationFixture f(*m_db);
    f.AddRecipient(u"Ann", u"Lee", 3, u"ann@x.org", m_mailDevice);
    // Message "Nobody" is linked to alarm 5 with no recipients.
    f.Link(5, f.AddMessage(u"Nobody", u"x\r\ny", {}), 1, 0, 0);
    // The expected error for alarm 6 shows that mox finds no workstation for this device.
    const auto orphan = f.AddEmailDevice(u"Orphan", 4242, u"h", 25);
    f.Link(6, f.AddMessage(u"Orphaned", u"x\r\ny", {f.AddRecipient(u"O", u"Rphan", 3, u"o@x.org", orphan)}), 1, 0, 0);

    struct Row {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // In these rows, status 2 goes with a malformed or missing argument, such as a non-number, an
    // unknown --when value, priority 256 or a missing --message. Status 1 goes with well-formed
    // input that names something absent or invalid.
    const Row rows[] = {
        {{"alarm", "door"}, 2, "give one alarm identifier"},
        {{"alarm", "99"}, 1, "alarm 99 has no linked message"},
        {{"alarm", "5", "--when", "sometimes"}, 2, "(--when)"},
        {{"alarm", "5", "--when", "cleared"}, 1, "no message linked for 'cleared'"},
        {{"alarm", "5"}, 1, "'Nobody' has no recipients"},
        {{"alarm", "6"}, 1, "device 'Orphan', which has no workstation"},
        {{"message", "add", "--description", "d", "--subject", "s"}, 2, "--recipients"},
        {{"message", "add", "--description", "d", "--subject", "s", "--recipients", "Nobody Here"}, 1,
         "no recipient is called 'Nobody Here'"},
        {{"message", "add", "--description", "d", "--text", "t %4", "--recipients", "Lee"}, 1, "%1, %2 and %3"},
        {{"message", "add", "--description", "", "--text", "t", "--recipients", "Lee"}, 1, "needs a description"},
        {{"message", "modify", "777", "--text", "t"}, 1, "no message 777"},
        {{"alarm-link", "add", "--alarm", "1", "--message", "1", "--priority", "256"}, 2, "(--priority)"},
        {{"alarm-link", "add", "--alarm", "1", "--message", "999"}, 1, "no message 999"},
        {{"alarm-link", "add", "--alarm", "1"}, 2, "needs --alarm and --message"},
    };
    for (const Row& row : rows) {
        const auto outcome = Mox(row.args);
        EXPECT_EQ(outcome.status, row.status) << row.says << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(row.says), std::string::npos) << outcome.err;
    }
    const auto counts = Counts();
    // No refused command left an outbox row in any state.
    EXPECT_EQ(counts.queued + counts.sending + counts.sent + counts.failed + counts.timedOut, 0);
}

TEST_F(ServeTest, SurvivesSigkillInABurstLosingNothingAndRepeatingAtMostWhatWasInFlight) {
    SetUpInstallation(korva::test::Backend::SQLite);
    // 2000 notifications are shared among 4 workers.
    constexpr int kBurst = 2000;
    constexpr int kWorkers = 4;
    EnqueueBurst(kBurst);
    {
        auto server = Serve({"--workers", std::to_string(kWorkers)});
        // The kill comes once a quarter of the burst, 500 mails, has been sent, so many rows are
        // still queued or held.
        ASSERT_TRUE(WaitUntil([&] { return Counts().sent >= kBurst / 4; }, 60)) << server->Err();
        server->Signal(SIGKILL);
        // BackgroundMox reports -1 for the process killed by SIGKILL.
        EXPECT_EQ(server->Wait(), -1);
    }
    // If everything had gone out before the kill, the restart would prove nothing about recovery.
    EXPECT_GT(Counts().queued, 0) << "killed too late to show anything";
    auto restarted = Serve({"--workers", std::to_string(kWorkers)});
    ASSERT_TRUE(AllDone(60)) << restarted->Err();
    EXPECT_EQ(Counts().sent, kBurst);
    restarted->Signal(SIGTERM);
    EXPECT_EQ(restarted->Wait(), 0);
    // The restarted server's stderr must say it "took back" the rows the killed server still held.
    EXPECT_NE(restarted->Err().find("took back"), std::string::npos) << "the restart reclaims at once";

    const auto received = Received();
    int duplicates = 0;
    // Every burst address must have received at least one mail. Any extra copies count as
    // duplicates.
    for (int i = 0; i < kBurst; ++i) {
        const auto found = received.find(korva::test::NotificationFixture::BurstAddress(i));
        ASSERT_NE(found, received.end()) << "notification " << i << " was lost";
        duplicates += found->second - 1;
    }
    // Only what the killed server held (at most 4 per worker) can go out twice.
    EXPECT_LE(duplicates, 4 * kWorkers);
}

TEST_F(ServeTest, TwoServersOfOneWorkstationShareABurstOnPostgreSQLWithoutSendingTwice) {
    // Both servers serve ALARMSRV and claim work from one PostgreSQL outbox at the same time.
    SetUpInstallation(korva::test::Backend::PostgreSQL);
    constexpr int kBurst = 600;
    EnqueueBurst(kBurst);
    auto one = Serve({"--workers", "3"});
    auto two = Serve({"--workers", "3"});
    ASSERT_TRUE(AllDone(60)) << one->Err() << two->Err();
    one->Signal(SIGTERM);
    two->Signal(SIGTERM);
    EXPECT_EQ(one->Wait(), 0);
    EXPECT_EQ(two->Wait(), 0);

    const auto received = Received();
    // Exactly 600 distinct addresses, each reached once: no mail is lost and none is doubled.
    EXPECT_EQ(received.size(), static_cast<std::size_t>(kBurst));
    for (const auto& [rcpt, times] : received) EXPECT_EQ(times, 1) << rcpt << " was sent twice";
    std::map<std::u16string, int> byServer;
    // claimedBy groups the sent rows by the server that claimed them. Two keys mean both servers
    // did part of the work.
    for (const auto& e : CmoxOutbox(*m_db).List(moxOutboxSent, kBurst)) ++byServer[e.claimedBy];
    EXPECT_EQ(byServer.size(), 2u) << "both servers did work";
}

}  // namespace
