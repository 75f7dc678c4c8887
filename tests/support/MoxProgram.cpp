/*
 * Starts project programs as child processes with posix_spawn and collects what they print. Run
 * gives a program a scratch folder beside the installation for its standard input, output and
 * error, waits for it, reads both outputs back and removes the folder. RunMox, RunProgram and
 * RunMoxAsNobodyIfRoot only build the argument list for Run. BackgroundMox uses the same Spawn
 * without waiting and keeps the process identifier. It reaps the process either in Wait or, after
 * SIGKILL, in its destructor.
 */
#include "support/MoxProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace korva::test {
namespace {

namespace fs = std::filesystem;

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Starts `argv` (the program first) in the installation `home` with its standard streams on the
// given files; the process identifier, or -1 when it could not start.
pid_t Spawn(const fs::path& home, std::vector<std::string> argv, const fs::path& in, const fs::path& out,
            const fs::path& err) {
    // Copies this environment but drops any inherited KORVA_HOME, every variable starting with
    // ODBC, and PGPASSFILE, so the child sees only the installation given here.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        if (!StartsWith(entry, "KORVA_HOME=") && !StartsWith(entry, "ODBC") && !StartsWith(entry, "PGPASSFILE="))
            env.push_back(entry);
    }
    env.push_back("KORVA_HOME=" + home.string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argp;
    for (auto& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input reads the file; output and error are created or truncated with mode 0600.
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // The program is taken as a path, not looked up in PATH; a start that fails gives -1.
    if (posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs `argv` (the program first) in the installation `home` to its end.
Outcome Run(const fs::path& home, std::vector<std::string> argv, const std::string& input) {
    // A sibling of the installation: home /tmp/a/korva gives /tmp/a/korva.io.
    const fs::path scratch = home.parent_path() / (home.filename().string() + ".io");
    fs::create_directories(scratch);
    // The temporary stream is closed at the end of this statement, so the input is on disk before
    // the child starts.
    std::ofstream(scratch / "in") << input;
    Outcome outcome;
    const pid_t pid = Spawn(home, std::move(argv), scratch / "in", scratch / "out", scratch / "err");
    if (pid > 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A start that failed keeps the default -1; a child ended by a signal also gives -1.
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    outcome.out = ReadAll(scratch / "out");
    outcome.err = ReadAll(scratch / "err");
    fs::remove_all(scratch);
    return outcome;
}

std::vector<std::string> Command(const fs::path& binary, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {binary.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

}  // namespace

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Outcome RunMox(const fs::path& home, const std::vector<std::string>& args, const std::string& input) {
    return RunProgram(MOX_BINARY, home, args, input);
}

Outcome RunProgram(const fs::path& binary, const fs::path& home, const std::vector<std::string>& args,
                   const std::string& input) {
    return Run(home, Command(binary, args), input);
}

// When the effective user is root, setpriv runs mox under uid and gid 65534 with no supplementary
// groups; otherwise argv holds just the mox command.
Outcome RunMoxAsNobodyIfRoot(const fs::path& home, const std::vector<std::string>& args) {
    std::vector<std::string> argv;
    if (::geteuid() == 0) argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    const auto mox = Command(MOX_BINARY, args);
    argv.insert(argv.end(), mox.begin(), mox.end());
    return Run(home, std::move(argv), {});
}

BackgroundMox::BackgroundMox(const fs::path& home, const std::vector<std::string>& args) {
    static int counter = 0;
    // The counter gives each instance its own error file within this process: the second one for
    // /t/korva writes /t/korva.bg-2.err.
    m_err = home.parent_path() / (home.filename().string() + ".bg-" + std::to_string(++counter) + ".err");
    m_pid = Spawn(home, Command(MOX_BINARY, args), "/dev/null", "/dev/null", m_err);
}

BackgroundMox::~BackgroundMox() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

void BackgroundMox::Signal(int signal) const {
    if (m_pid > 0) kill(m_pid, signal);
}

int BackgroundMox::Wait() {
    if (m_pid <= 0) return -1;
    int status = 0;
    waitpid(m_pid, &status, 0);
    // Marks the child as reaped, so Signal and the destructor leave that identifier alone
    // afterwards.
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string BackgroundMox::Err() const { return ReadAll(m_err); }

}  // namespace korva::test
