#include "support/MoxProgram.h"

#include <fcntl.h>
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

}  // namespace

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

// Runs `argv` (the program first) in the installation `home`.
Outcome Run(const fs::path& home, std::vector<std::string> argv, const std::string& input) {
    const fs::path scratch = home.parent_path() / (home.filename().string() + ".io");
    fs::create_directories(scratch);
    std::ofstream(scratch / "in") << input;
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
    posix_spawn_file_actions_addopen(&actions, 0, (scratch / "in").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (scratch / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (scratch / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    Outcome outcome;
    if (posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    outcome.out = ReadAll(scratch / "out");
    outcome.err = ReadAll(scratch / "err");
    fs::remove_all(scratch);
    return outcome;
}

}  // namespace

Outcome RunMox(const fs::path& home, const std::vector<std::string>& args, const std::string& input) {
    return RunProgram(MOX_BINARY, home, args, input);
}

Outcome RunProgram(const fs::path& binary, const fs::path& home, const std::vector<std::string>& args,
                   const std::string& input) {
    std::vector<std::string> argv = {binary.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(home, std::move(argv), input);
}

Outcome RunMoxAsNobodyIfRoot(const fs::path& home, const std::vector<std::string>& args) {
    std::vector<std::string> argv;
    if (::geteuid() == 0) argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    argv.push_back(MOX_BINARY);
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(home, std::move(argv), {});
}

}  // namespace korva::test
