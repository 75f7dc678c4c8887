// The mail transport's figures, in one run:
//  - base64: our Encode (with line breaks) against OpenSSL's EVP_EncodeBlock (one line), our
//    Decode against EVP_DecodeBlock, on 1 MiB and 50 MiB;
//  - quoted-printable over a text corpus against Python's binascii.b2a_qp;
//  - 2,000 mails of 2 KB, one connection each, to postfix's smtp-sink: our connection against
//    libcurl's easy interface sending the same bytes;
//  - peak resident memory of a process sending a 50 MiB attachment against a 1 KB one.
// The ratios are printed at the end.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/evp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/WideString.h"
#include "mail/transport/ORXSMTPBase64.h"
#include "mail/transport/ORXSMTPCoding.h"
#include "mail/transport/ORXSMTPConnection.h"
#include "SmtpSink.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// One MiB is 1048576 bytes, so the two sizes used below appear as 1048576 and 52428800 in the
// benchmark names that PrintRatios looks up.
constexpr std::size_t kMiB = 1024 * 1024;

// Fills n bytes eight at a time from a 64-bit Mersenne Twister with a fixed seed, so every run and
// every caller asking with the same seed gets the same bytes.
std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937_64 random(seed);
    std::string bytes(n, '\0');
    // Only whole 8-byte steps are written, so any last n % 8 bytes stay zero; every size passed
    // here (1 MiB, 50 MiB, 1024) is a multiple of 8.
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        const std::uint64_t v = random();
        std::memcpy(bytes.data() + i, &v, 8);
    }
    return bytes;
}

// Caches one random input per size for the whole run, so the timed loops never pay for making it;
// the reference stays valid because std::map never moves its nodes.
const std::string& Input(std::size_t n) {
    static std::map<std::size_t, std::string> inputs;
    auto& s = inputs[n];
    if (s.empty()) s = RandomBytes(n, 42);
    return s;
}

// The base64 of Input(n) as EVP_EncodeBlock writes it, on one line without breaks, cached per
// size; both decode benchmarks read it so they decode the same text.
const std::string& OneLineText(std::size_t n) {
    static std::map<std::size_t, std::string> texts;
    auto& s = texts[n];
    if (s.empty()) {
        const std::string& in = Input(n);
        // Four characters per started group of three bytes, plus one for the NUL that
        // EVP_EncodeBlock writes: for 1 MiB, (1048576 + 2) / 3 = 349526 groups give 1398104
        // characters, and 1398105 bytes are reserved.
        s.resize(4 * ((n + 2) / 3) + 1);
        // Shrinks to the length EVP_EncodeBlock returns, which does not count the NUL, so the
        // string holds only the encoded text.
        s.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(s.data()),
                                                          reinterpret_cast<const unsigned char*>(in.data()),
                                                          static_cast<int>(n))));
    }
    return s;
}

// ---- base64 ----------------------------------------------------------------------------------

void BM_Encode_Ours(benchmark::State& state) {
    // state.range(0) is the byte count given by Arg, so each size has its own run.
    const std::string& in = Input(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        CORXSMTPBase64 b;
        // A new encoder per iteration, so the cost of allocating its result is timed along with
        // the encoding.
        b.Encode(in.data(), in.size(), CORXSMTPBase64::kDefault);
        benchmark::DoNotOptimize(b.Buffer());
    }
    // Throughput is counted in input bytes for both encoders, so their bytes-per-second figures
    // compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void BM_Encode_EVP(benchmark::State& state) {
    const std::string& in = Input(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // A new buffer per call, as ours allocates its result.
        std::unique_ptr<unsigned char[]> out(new unsigned char[4 * ((in.size() + 2) / 3) + 1]);
        benchmark::DoNotOptimize(EVP_EncodeBlock(out.get(), reinterpret_cast<const unsigned char*>(in.data()),
                                                 static_cast<int>(in.size())));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

// Decodes the one-line text, which EVP_DecodeBlock can also read, so both decoders get identical
// input.
void BM_Decode_Ours(benchmark::State& state) {
    const std::string& text = OneLineText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        CORXSMTPBase64 b;
        b.Decode(text.data(), text.size());
        benchmark::DoNotOptimize(b.Buffer());
    }
    // Decode throughput is counted in encoded characters, not in the bytes they stand for.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Decode_EVP(benchmark::State& state) {
    const std::string& text = OneLineText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Sized by the input length plus one, which covers the decoded bytes (three for every four
        // characters).
        std::unique_ptr<unsigned char[]> out(new unsigned char[text.size() + 1]);
        benchmark::DoNotOptimize(EVP_DecodeBlock(out.get(), reinterpret_cast<const unsigned char*>(text.data()),
                                                 static_cast<int>(text.size())));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Decodes our own line-broken output instead of the one-line text; PrintRatios has no baseline for
// this run, so it appears only in the console table.
void BM_Decode_Ours_LineBroken(benchmark::State& state) {
    const std::string& in = Input(static_cast<std::size_t>(state.range(0)));
    // Encoded once before the timed loop, so only decoding is measured.
    CORXSMTPBase64 encoded;
    encoded.Encode(in.data(), in.size(), CORXSMTPBase64::kDefault);
    for (auto _ : state) {
        CORXSMTPBase64 b;
        b.Decode(encoded.Buffer(), encoded.Size());
        benchmark::DoNotOptimize(b.Buffer());
    }
    // Counted in encoded bytes, line breaks included.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * encoded.Size()));
}

// Both sizes are reported in milliseconds; the ratios divide times of the same unit.
BENCHMARK(BM_Encode_Ours)->Arg(1 * kMiB)->Arg(50 * kMiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_EVP)->Arg(1 * kMiB)->Arg(50 * kMiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_Ours)->Arg(1 * kMiB)->Arg(50 * kMiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_EVP)->Arg(1 * kMiB)->Arg(50 * kMiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_Ours_LineBroken)->Arg(1 * kMiB)->Arg(50 * kMiB)->Unit(benchmark::kMillisecond);

// ---- quoted-printable ------------------------------------------------------------------------

// About 4 MiB of mail-like text: German and English sentences with umlauts, signs that need
// escaping, short and long lines, some over 76 characters without a blank.
const std::string& Corpus() {
    // Built on the first call and kept for the run; the loop stops at the first line that takes it
    // to 4 MiB or more, so it can end a little past that.
    static std::string corpus;
    if (!corpus.empty()) return corpus;
    const char* words[] = {"Alarm", "T\xc3\xbcr", "ge\xc3\xb6\x66\x66net", "Zone", "S\xc3\xbc\x64", "door",
                           "forced", "open", "at", "09:15", "=", "Stra\xc3\x9f\x65", "operator", "please",
                           "check", "camera", "Geb\xc3\xa4ude", "\xe2\x80\x94", "visitor", "badge"};
    std::mt19937 random(9);
    while (corpus.size() < 4 * kMiB) {
        // Each line has 3 to 27 words picked at random from the list above.
        const int length = 3 + static_cast<int>(random() % 25);
        for (int w = 0; w < length; ++w) {
            if (w) corpus += ' ';
            corpus += words[random() % std::size(words)];
        }
        // About one line in sixteen ends in 90 x's attached straight to the last word, which gives
        // a run of more than 76 characters with no blank in it.
        if (random() % 16 == 0) corpus += std::string(90, 'x');
        corpus += "\r\n";
    }
    return corpus;
}

// Timed on wall clock like the others, but PrintRatios compares its CPU time with Python's.
void BM_QuotedPrintable_Ours(benchmark::State& state) {
    const std::string& corpus = Corpus();
    for (auto _ : state) benchmark::DoNotOptimize(korva::mail::QuotedPrintableEncode(corpus));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.size()));
}

// Runs the arguments as one shell command through popen and returns all its standard output; if
// popen fails the result is empty.
std::string RunAndRead(const std::vector<std::string>& args, bool stderrToo = false) {
    std::string command;
    // Each argument is wrapped in single quotes, so paths with blanks reach the program as one
    // argument.
    for (const auto& a : args) command += "'" + a + "' ";
    // Sends standard error to the pipe as well, which is where /usr/bin/time -v writes its report.
    if (stderrToo) command += "2>&1";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

fs::path ScratchDir() {
    // mkdtemp creates a fresh directory once per process; main removes it with everything in it at
    // exit.
    static const fs::path dir = [] {
        char pattern[] = "/tmp/mox-bench-XXXXXX";
        return fs::path(::mkdtemp(pattern));
    }();
    return dir;
}

void BM_QuotedPrintable_PythonB2aQp(benchmark::State& state) {
    const fs::path file = ScratchDir() / "corpus.txt";
    // Writes the corpus to a file, since the Python script reads its input from a path.
    std::ofstream(file, std::ios::binary) << Corpus();
    const fs::path script = fs::path(MOX_BENCH_DIR) / "mail_qp_python.py";
    for (auto _ : state) {
        // The script prints a number of seconds on standard output, which becomes the iteration's
        // time.
        const std::string seconds = RunAndRead({"/usr/bin/python3", script.string(), file.string(), "20"});
        // Empty output, such as when Python cannot start, counts as zero seconds rather than
        // throwing from std::stod.
        state.SetIterationTime(std::stod(seconds.empty() ? "0" : seconds));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Corpus().size()));
}

BENCHMARK(BM_QuotedPrintable_Ours)->Unit(benchmark::kMillisecond);
// UseManualTime and Iterations(3) give the run the name
// BM_QuotedPrintable_PythonB2aQp/iterations:3/manual_time, which PrintRatios looks up; the time is
// what the script reported, not the time the process took.
BENCHMARK(BM_QuotedPrintable_PythonB2aQp)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- sending to smtp-sink --------------------------------------------------------------------

// False (and the benchmark skipped) when smtp-sink is not there: scripts/install-deps --bench.
bool SinkReady(benchmark::State& state) {
    if (SmtpSink::Instance().Ready()) return true;
    state.SkipWithError("postfix's smtp-sink did not start (scripts/install-deps --bench)");
    return false;
}

// The body repeats a 71-character line until it has at least 1800 characters: 26 lines, 1846
// characters, about 2 KB with the header.
CORXSMTPMessage TwoKilobyteMail() {
    CORXSMTPMessage message;
    message.m_From = CORXSMTPAddress(u"Alarm Server", u"alarms@localhost");
    message.AddRecipient(CORXSMTPAddress(u"Operator", u"operator@localhost"));
    message.m_sSubject = u"Door 4 forced";
    std::u16string body;
    while (body.size() < 1800) body += u"Door 4 of building A was forced open at 09:15. Please check camera 7.\r\n";
    message.AddTextBody(body);
    return message;
}

void BM_SmtpSink2KB_Ours(benchmark::State& state) {
    if (!SinkReady(state)) return;
    const std::uint16_t port = SmtpSink::Instance().Port();
    // The message is built once, so only connecting, sending and disconnecting are timed.
    const CORXSMTPMessage message = TwoKilobyteMail();
    for (auto _ : state) {
        try {
            // A new connection for each mail, as the curl benchmark makes a new easy handle for
            // each.
            CORXSMTPConnection connection;
            connection.SetSecurity(CORXSMTPConnection::Security::None);  // plain SMTP, as curl is run
            connection.Connect(u"127.0.0.1", CORXSMTPConnection::AUTH_NONE, u"", u"", port);
            connection.SendMessage(message);
            connection.Disconnect(true);
        } catch (const CORXSMTPException& e) {
            // One failed send skips the whole benchmark and leaves the loop, so no partial timing
            // is reported.
            state.SkipWithError(e.what());
            break;
        }
    }
}

// The state shared with ReadUpload: the bytes to send and how many have been handed to curl so
// far.
struct Upload {
    const std::string* bytes;
    std::size_t offset;
};

// Called by libcurl for the upload body; copies as much of the rest as fits into size * count
// bytes and returns that count, and returning 0 tells curl the body is finished.
std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    // offset never exceeds the size, so the rest is never negative; once everything is sent, n is
    // 0.
    const std::size_t n = std::min(size * count, upload->bytes->size() - upload->offset);
    std::memcpy(buffer, upload->bytes->data() + upload->offset, n);
    upload->offset += n;
    return n;
}

void BM_SmtpSink2KB_Curl(benchmark::State& state) {
    if (!SinkReady(state)) return;
    const std::uint16_t port = SmtpSink::Instance().Port();
    const CORXSMTPMessage message = TwoKilobyteMail();
    // The same bytes our connection sends after DATA, without the end-of-data line curl adds.
    const std::string data = message.GetHeader(u"localhost") + "\r\n" + korva::base::ToUtf8(message.m_RootPart.m_sText);
    const std::string url = "smtp://127.0.0.1:" + std::to_string(port) + "/localhost";
    for (auto _ : state) {
        // The handle, the recipient list and the upload position are all made and freed inside the
        // loop, so every mail pays for its own connection.
        CURL* curl = curl_easy_init();
        curl_slist* recipients = curl_slist_append(nullptr, "<operator@localhost>");
        Upload upload{&data, 0};
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, "<alarms@localhost>");
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
        curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
        // Uploading makes curl send the read callback's bytes as the mail data.
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        const CURLcode rc = curl_easy_perform(curl);
        curl_slist_free_all(recipients);
        curl_easy_cleanup(curl);
        if (rc != CURLE_OK) {
            state.SkipWithError(curl_easy_strerror(rc));
            break;
        }
    }
}

// Iterations(2000) puts /iterations:2000 in both names, which PrintRatios uses.
BENCHMARK(BM_SmtpSink2KB_Ours)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmtpSink2KB_Curl)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// ---- memory of a large attachment ------------------------------------------------------------

long PeakResidentKiB(const fs::path& file) {
    // Finds mail_send_file in the same directory as this benchmark's executable through the Linux
    // /proc/self/exe link.
    const fs::path sender = fs::read_symlink("/proc/self/exe").parent_path() / "mail_send_file";
    // GNU time -v runs the sender against the sink and reports its resource use on standard error,
    // hence the true for stderrToo.
    const std::string report =
        RunAndRead({"/usr/bin/time", "-v", sender.string(), "127.0.0.1", std::to_string(SmtpSink::Instance().Port()),
                    file.string()},
                   true);
    std::smatch match;
    // Takes the number from the report's maximum resident set size line; -1 when that line is
    // missing, for example when /usr/bin/time is not there.
    if (!std::regex_search(report, match, std::regex("Maximum resident set size \\(kbytes\\): (\\d+)"))) return -1;
    return std::stol(match[1]);
}

// Measures each file in its own process, so the large attachment's memory cannot stay in the
// benchmark process and affect the small one.
void BM_Attachment50MiB_PeakRss(benchmark::State& state) {
    if (!SinkReady(state)) return;
    const fs::path big = ScratchDir() / "big.bin";
    const fs::path small = ScratchDir() / "small.bin";
    // The two files use different seeds and are written anew each time this benchmark runs.
    std::ofstream(big, std::ios::binary) << RandomBytes(50 * kMiB, 1);
    std::ofstream(small, std::ios::binary) << RandomBytes(1024, 2);
    long bigKiB = 0, smallKiB = 0;
    for (auto _ : state) {
        bigKiB = PeakResidentKiB(big);
        smallKiB = PeakResidentKiB(small);
    }
    // Counters hold the last iteration's values; with Iterations(1) that is the only one.
    state.counters["rss_50MiB_KiB"] = static_cast<double>(bigKiB);
    state.counters["rss_1KiB_KiB"] = static_cast<double>(smallKiB);
    // PrintRatios picks this counter up by name and shows it in MiB.
    state.counters["difference_KiB"] = static_cast<double>(bigKiB - smallKiB);
}

BENCHMARK(BM_Attachment50MiB_PeakRss)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- the ratios ------------------------------------------------------------------------------

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keeps each run's adjusted real and CPU time, which are in the benchmark's own unit, and
    // every counter value, then prints the usual console table.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
            m_cpuTimes[run.benchmark_name()] = run.GetAdjustedCPUTime();
            // Counters are keyed by their name alone, so a later run with the same counter name
            // replaces an earlier one.
            for (const auto& [name, counter] : run.counters) m_counters[name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const {
        std::printf("\nRatios (baseline time / our time; >= 1.0 means ours is as fast or faster):\n");
        // Prints baseline / ours; a pair is left out when either run is missing, as under
        // --benchmark_filter, or when our time is zero.
        const auto ratioOf = [](const char* label, const std::map<std::string, double>& baselines,
                                const std::string& baseline, const std::map<std::string, double>& ours,
                                const std::string& our) {
            const auto b = baselines.find(baseline);
            const auto o = ours.find(our);
            if (b == baselines.end() || o == ours.end() || o->second == 0) return;
            std::printf("  %-52s %6.2f\n", label, b->second / o->second);
        };
        // The usual case: both sides compared on real time.
        const auto ratio = [&](const char* label, const std::string& baseline, const std::string& ours) {
            ratioOf(label, m_times, baseline, m_times, ours);
        };
        // These strings match the Arg values, so the names built here are those the benchmark
        // library gave the runs.
        for (const char* size : {"1048576", "52428800"}) {
            const std::string mib = std::string(size) == "1048576" ? "1 MiB" : "50 MiB";
            ratio(("Encode vs EVP_EncodeBlock, " + mib).c_str(), std::string("BM_Encode_EVP/") + size,
                  std::string("BM_Encode_Ours/") + size);
            ratio(("Decode vs EVP_DecodeBlock, " + mib).c_str(), std::string("BM_Decode_EVP/") + size,
                  std::string("BM_Decode_Ours/") + size);
        }
        // Python reports the processor time of its calls: compared with ours, the machine's other
        // load counts for neither.
        ratioOf("Quoted-printable vs binascii.b2a_qp (CPU time)", m_times,
                "BM_QuotedPrintable_PythonB2aQp/iterations:3/manual_time", m_cpuTimes, "BM_QuotedPrintable_Ours");
        ratio("2,000 mails to smtp-sink vs libcurl", "BM_SmtpSink2KB_Curl/iterations:2000",
              "BM_SmtpSink2KB_Ours/iterations:2000");
        // Present only when BM_Attachment50MiB_PeakRss ran; otherwise no memory line is printed.
        const auto difference = m_counters.find("difference_KiB");
        if (difference != m_counters.end()) {
            // The difference in KiB divided by 1024, e.g. 51200 KiB prints as 50.00 MiB.
            std::printf("  %-52s %6.2f MiB\n", "Peak RSS, 50 MiB minus 1 KB attachment", difference->second / 1024.0);
        }
    }

private:
    std::map<std::string, double> m_times;
    std::map<std::string, double> m_cpuTimes;
    std::map<std::string, double> m_counters;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // libcurl's global setup comes before any easy handle is made and is undone only after every
    // run.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Printed after all runs, when the reporter has seen every time it compares.
    reporter.PrintRatios();
    curl_global_cleanup();
    // Calls ScratchDir, which creates the directory if no benchmark did, and then removes it with
    // its files.
    fs::remove_all(ScratchDir());
    benchmark::Shutdown();
    return 0;
}
