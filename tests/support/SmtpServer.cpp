/*
 * Runs a Python SMTP server script as a child process and reads what it leaves in a temporary
 * folder. The constructor checks that Python can import aiosmtpd, starts the script in the
 * background, waits for it to write its listener ports and parses them. MessageCount and
 * ReadSummary read the per-message files the script writes there. The destructor stops the process
 * and removes the folder.
 */
#include "support/SmtpServer.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace korva::test {
namespace {

namespace fs = std::filesystem;
constexpr const char* kPython = "/usr/bin/python3";

// Without background, waits and returns the exit status (-1 on a failed start or a signal); with
// it, stores the identifier and returns 0 at once.
int Spawn(const std::vector<std::string>& args, pid_t* background = nullptr) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    if (background) {
        *background = pid;
        return 0;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

SmtpServer::SmtpServer(const std::string& user, const std::string& password, const std::string& excluded) {
    // When the check fails, m_dir stays empty and no ports are read, so Running() is false.
    if (::access(kPython, X_OK) != 0 || Spawn({kPython, "-c", "import aiosmtpd"}) != 0) {
        m_skip = "aiosmtpd is not installed (scripts/install-deps)";
        return;
    }
    char pattern[] = "/tmp/mox-aiosmtpd-XXXXXX";
    m_dir = ::mkdtemp(pattern);
    Spawn({kPython, MOX_SMTP_SERVER_SCRIPT, m_dir, user, password, excluded}, &m_pid);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every 50 ms for up to 30 s; a file that never appears leaves m_ports empty.
    while (!fs::exists(m_dir + "/ports") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream ports(m_dir + "/ports");
    // Tokens are "name=port": "starttls=2525" maps "starttls" to 2525.
    for (std::string entry; ports >> entry;) {
        const auto eq = entry.find('=');
        m_ports[entry.substr(0, eq)] = static_cast<std::uint16_t>(std::stoi(entry.substr(eq + 1)));
    }
}

SmtpServer::~SmtpServer() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    // MOX_KEEP_TEST_FILES keeps what the server received, for a look after a failure.
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!m_dir.empty() && std::getenv("MOX_KEEP_TEST_FILES") == nullptr) fs::remove_all(m_dir, ec);
}

std::size_t SmtpServer::MessageCount() const {
    std::size_t n = 0;
    while (fs::exists(m_dir + "/msg-" + std::to_string(n + 1) + ".txt")) ++n;
    return n;
}

SmtpServer::Summary SmtpServer::ReadSummary(std::size_t n) const {
    Summary summary;
    std::ifstream in(m_dir + "/msg-" + std::to_string(n) + ".txt");
    for (std::string line; std::getline(in, line);) {
        const auto tab = line.find('\t');
        // Splits at the first tab; the multimap keeps repeated keys in file order, which Values
        // relies on.
        summary.emplace(line.substr(0, tab), line.substr(tab + 1));
    }
    return summary;
}

std::vector<std::string> Values(const SmtpServer::Summary& summary, const std::string& key) {
    std::vector<std::string> values;
    for (auto [it, end] = summary.equal_range(key); it != end; ++it) values.push_back(it->second);
    return values;
}

std::string Escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace korva::test
