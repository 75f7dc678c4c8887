// The output server against postfix's smtp-sink, in one run, with the real mox program in an
// installation of its own on SQLite:
//  1. throughput: 10,000 e-mail notifications through `mox serve` with 1, 4 and 16 workers, beside
//     smtp-source sending 10,000 mails of 2 KB at the same concurrency (one connection per mail,
//     as the server opens);
//  2. latency on an idle server: `mox alarm` until the mail is recorded as sent (after the sink
//     accepted it), median of 30, beside the median time of one `mox send` of the same mail;
//  3. urgency: while 10,000 priority-10 notifications are delivered (4 workers), 100 priority-255
//     alarms raised one by one, each from `mox alarm` until recorded as sent: p50 and p99, beside
//     the same `mox send` median.
// Runs on SQLite, and again on PostgreSQL when the test server's MOX_TEST_PG_* variables are set
// (source scripts/test-services.sh; start_test_services). Prints the figures and the ratios.

#include <fcntl.h>
#include <libpq-fe.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "SmtpSink.h"
#include "base/WideString.h"
#include "host/data/OdbcSetup.h"
#include "host/data/QelDatabase.h"
#include "host/data/moxDeviceRecordSet.h"
#include "server/moxOutbox.h"
#include "support/NotificationFixture.h"

namespace {

namespace fs = std::filesystem;
constexpr int kBurst = 10000;
const std::u16string kWorkstation = u"BENCH";

std::int64_t NowMs() { return CmoxOutbox::NowMs(); }

// Starts a program with standard output and error on /dev/null, standard input from `input`
// when that is a descriptor.
pid_t Start(const std::vector<std::string>& args, int input = -1) {
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Run(const std::vector<std::string>& args) { return Wait(Start(args)); }

// Runs with `input` on standard input.
int RunWithInput(const std::vector<std::string>& args, const std::string& input) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return -1;
    const pid_t pid = Start(args, pipe[0]);
    ::close(pipe[0]);
    [[maybe_unused]] const auto written = ::write(pipe[1], input.data(), input.size());
    ::close(pipe[1]);
    return pid > 0 ? Wait(pid) : -1;
}

std::vector<std::string> Mox(std::vector<std::string> args) {
    args.insert(args.begin(), MOX_BINARY);
    return args;
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

const char* Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// A fresh database on the test PostgreSQL server, for `mox init --postgres`.
korva::host::data::DataSource NewPostgreSQLDatabase() {
    korva::host::data::DataSource source;
    source.backend = korva::host::data::DataSource::Backend::PostgreSQL;
    source.host = Env("MOX_TEST_PG_HOST");
    source.port = std::atoi(Env("MOX_TEST_PG_PORT"));
    source.user = Env("MOX_TEST_PG_USER");
    source.database = Env("MOX_TEST_PG_DB");
    const std::string port = std::to_string(source.port);
    const char* password = Env("MOX_TEST_PG_PASSWORD") ? Env("MOX_TEST_PG_PASSWORD") : "";
    const char* keywords[] = {"host", "port", "dbname", "user", "password", nullptr};
    const char* values[] = {source.host.c_str(), port.c_str(), source.database.c_str(), source.user.c_str(), password,
                            nullptr};
    PGconn* admin = PQconnectdbParams(keywords, values, 0);
    source.database = "mox_serve_bench_" + std::to_string(::getpid());
    PQclear(PQexec(admin, ("CREATE DATABASE " + source.database).c_str()));
    PQfinish(admin);
    return source;
}

class Bench {
public:
    Bench(std::uint16_t sinkPort, bool postgres) : m_port(sinkPort) {
        char pattern[] = "/tmp/mox-serve-bench-XXXXXX";
        m_home = ::mkdtemp(pattern);
        ::setenv("KORVA_HOME", m_home.c_str(), 1);
        korva::host::data::UseInstallationOdbcFiles();
        korva::host::data::DataSource source;
        source.file = m_home / "korva.db";
        if (postgres) {
            source = NewPostgreSQLDatabase();
            const std::string password = Env("MOX_TEST_PG_PASSWORD") ? Env("MOX_TEST_PG_PASSWORD") : "";
            Require(RunWithInput(Mox({"init", "--postgres", "--host", source.host, "--port", std::to_string(source.port),
                                      "--database", source.database, "--user", source.user}),
                                 password + "\n") == 0,
                    "mox init --postgres");
        } else {
            Require(Run(Mox({"init"})) == 0, "mox init");
        }
        Require(Run(Mox({"reg", "set", "SMTPSecurity", "REG_SZ", "none"})) == 0, "mox reg set");
        Require(Run(Mox({"email-device", "set", "--host", "127.0.0.1", "--port", std::to_string(port()),
                         "--workstation", "BENCH", "--sender-address", "alarms@bench.example.com"})) == 0,
                "mox email-device set");
        m_db = std::make_unique<CQelDatabase>(korva::host::data::DriverConnectString(source));
        CmoxDeviceRecordSet devices(m_db.get());
        devices.SetDeviceTypeFilter(3);
        devices.Open();
        m_device = devices.m_MOX_DEVICEID;
        korva::test::NotificationFixture f(*m_db);
        const auto ops = f.AddRecipient(u"Ops", u"Desk", 3, u"ops@bench.example.com", m_device);
        f.Link(1, f.AddMessage(u"Urgent", u"Urgent %2\r\n%1", {ops}), 1, 0, 255);
    }
    ~Bench() {
        m_db.reset();
        std::error_code ec;
        fs::remove_all(m_home, ec);
    }

    std::uint16_t port() const { return m_port; }

    void EnqueueBurst(std::int32_t priority) {
        std::u16string body;
        while (body.size() < 2000) body += u"Door 4 of building A was forced open at 09:15. Check camera 7.\r\n";
        korva::test::NotificationFixture(*m_db).EnqueueBurst(kBurst, m_device, kWorkstation, priority,
                                                             u"Door 4 forced\r\n" + body);
    }

    std::int64_t Sent() { return CmoxOutbox(*m_db).Counts().sent; }
    void WaitForSent(std::int64_t count) {
        // Every 50 ms: counting is a scan on PostgreSQL, which would otherwise compete with the server.
        while (Sent() < count) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    pid_t Serve(int workers) {
        return Start(Mox({"serve", "--workstation", "BENCH", "--workers", std::to_string(workers)}));
    }

    // Notifications per second through `mox serve`.
    double Throughput(int workers) {
        EnqueueBurst(10);
        const std::int64_t before = Sent();
        const auto start = std::chrono::steady_clock::now();
        const pid_t server = Serve(workers);
        WaitForSent(before + kBurst);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ::kill(server, SIGTERM);
        Wait(server);
        return kBurst / seconds;
    }

    double SmtpSource(int sessions) {
        const auto start = std::chrono::steady_clock::now();
        const int status = Run({"/usr/sbin/smtp-source", "-s", std::to_string(sessions), "-m", std::to_string(kBurst),
                                "-l", "2048", "-f", "alarms@bench.example.com", "-t", "ops@bench.example.com",
                                "127.0.0.1:" + std::to_string(m_port)});
        Require(status == 0, "smtp-source");
        return kBurst / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // Milliseconds of one `mox send` of the alarm's mail, each run.
    std::vector<double> SendTimes(int runs) {
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            const std::int64_t start = NowMs();
            Require(Run(Mox({"send", "--to", "ops@bench.example.com", "--subject", "Urgent 1", "--body", "Door"})) == 0,
                    "mox send");
            times.push_back(static_cast<double>(NowMs() - start));
        }
        return times;
    }

    // From starting `mox alarm 1` to its notification recorded as sent, each alarm; raised one by
    // one, the next when the previous is stored.
    std::vector<double> AlarmLatencies(int alarms, bool waitForEach) {
        std::vector<std::int64_t> starts;
        m_alarmRuns.clear();
        for (int i = 0; i < alarms; ++i) {
            starts.push_back(NowMs());
            Require(Run(Mox({"alarm", "1", "--text", std::to_string(i)})) == 0, "mox alarm");
            m_alarmRuns.push_back(static_cast<double>(NowMs() - starts.back()));
            if (waitForEach) WaitForUrgent(static_cast<int>(starts.size()));
        }
        WaitForUrgent(alarms);
        std::vector<CmoxOutboxEntry> urgent = Urgent();
        std::vector<double> latencies;
        for (std::size_t i = 0; i < urgent.size() && i < starts.size(); ++i)
            latencies.push_back(static_cast<double>(urgent[i].doneAt - starts[i]));
        m_urgentSeen += alarms;
        return latencies;
    }

    // How long each `mox alarm` of the last AlarmLatencies ran, until the event was stored.
    const std::vector<double>& AlarmRuns() const { return m_alarmRuns; }

private:
    static void Require(bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "bench_serve: %s failed\n", what);
            std::exit(1);
        }
    }
    // The urgent notifications of this round, oldest first.
    std::vector<CmoxOutboxEntry> Urgent() {
        std::vector<CmoxOutboxEntry> all;
        for (const auto& e : CmoxOutbox(*m_db).List(moxOutboxSent, 1000, 1)) all.push_back(e);
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        all.erase(all.begin(), all.begin() + std::min<std::size_t>(all.size(), m_urgentSeen));
        return all;
    }
    void WaitForUrgent(int count) {
        while (static_cast<int>(Urgent().size()) < count) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    fs::path m_home;
    std::uint16_t m_port;
    std::unique_ptr<CQelDatabase> m_db;
    std::int32_t m_device = 0;
    std::size_t m_urgentSeen = 0;
    std::vector<double> m_alarmRuns;
};

void RunAll(bool postgres) {
    Bench bench(SmtpSink::Instance().Port(), postgres);
    std::printf("##### %s\n", postgres ? "PostgreSQL" : "SQLite");

    std::printf("=== throughput: %d e-mail notifications of 2 KB\n", kBurst);
    for (const int workers : {1, 4, 16}) {
        const double ours = bench.Throughput(workers);
        const double source = bench.SmtpSource(workers);
        std::printf("%2d workers: mox serve %7.0f/s   smtp-source -s %-2d %7.0f/s   ratio %.2f\n", workers, ours, workers,
                    source, ours / source);
    }

    const auto send = bench.SendTimes(20);
    const double sendMedian = Percentile(send, 0.5);
    std::printf("=== one mox send: median %.1f ms\n", sendMedian);

    const pid_t idle = bench.Serve(4);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto latency = bench.AlarmLatencies(30, true);
    ::kill(idle, SIGTERM);
    Wait(idle);
    const double latencyMedian = Percentile(latency, 0.5);
    std::printf("=== idle server, mox alarm until accepted: median %.1f ms, p90 %.1f ms   ratio to mox send %.2f\n",
                latencyMedian, Percentile(latency, 0.9), latencyMedian / sendMedian);
    std::printf("    of which mox alarm itself: median %.1f ms\n", Percentile(bench.AlarmRuns(), 0.5));

    bench.EnqueueBurst(10);
    const std::int64_t before = bench.Sent();
    const pid_t busy = bench.Serve(4);
    bench.WaitForSent(before + 200);
    const auto urgent = bench.AlarmLatencies(100, false);
    const std::int64_t bulkDuring = bench.Sent() - before - static_cast<std::int64_t>(urgent.size());
    ::kill(busy, SIGTERM);
    Wait(busy);
    std::printf("=== urgency: 100 priority-255 alarms during a burst of %d priority-10 (%lld of them sent meanwhile)\n"
                "    mox alarm until accepted: p50 %.1f ms, p99 %.1f ms, max %.1f ms   p99 / mox send median %.2f\n",
                kBurst, static_cast<long long>(bulkDuring), Percentile(urgent, 0.5), Percentile(urgent, 0.99),
                Percentile(urgent, 1.0), Percentile(urgent, 0.99) / sendMedian);
    std::printf("    of which mox alarm itself (until the event was stored): p50 %.1f ms, p99 %.1f ms\n",
                Percentile(bench.AlarmRuns(), 0.5), Percentile(bench.AlarmRuns(), 0.99));
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!SmtpSink::Instance().Ready()) {
        std::fprintf(stderr, "bench_serve: postfix's smtp-sink did not start (scripts/install-deps --bench)\n");
        return 1;
    }
    // Each database in a process of its own: unixODBC keeps the first installation's driver files.
    auto inChild = [](bool postgres) {
        const pid_t child = ::fork();
        if (child == 0) {
            RunAll(postgres);
            std::fflush(stdout);
            ::_exit(0);
        }
        return Wait(child) == 0;
    };
    bool ok = inChild(false);
    if (Env("MOX_TEST_PG_HOST") && Env("MOX_TEST_PG_PORT") && Env("MOX_TEST_PG_USER") && Env("MOX_TEST_PG_DB"))
        ok = inChild(true) && ok;
    else
        std::printf("(PostgreSQL skipped: no MOX_TEST_PG_* variables; see scripts/test-services.sh)\n");
    return ok ? 0 : 1;
}
