#pragma once
// Runs the real mox program as a user does, in an installation of the test's own.

#include <filesystem>
#include <string>
#include <vector>

namespace korva::test {

struct Outcome {
    int status = -1;  // exit status; -1 when the program could not start or was killed
    std::string out;
    std::string err;
};

// Runs `mox ARGS...` with `input` on standard input, in this process's environment with
// KORVA_HOME set to `home` (and the ODBC and PostgreSQL variables left for the program to set).
Outcome RunMox(const std::filesystem::path& home, const std::vector<std::string>& args, const std::string& input = {});
// The same for another program of the project (mox-admin).
Outcome RunProgram(const std::filesystem::path& binary, const std::filesystem::path& home,
                   const std::vector<std::string>& args, const std::string& input = {});

// The same, as the account "nobody" (through util-linux's setpriv) when this process is root,
// and as this account otherwise: for installations that another account owns.
Outcome RunMoxAsNobodyIfRoot(const std::filesystem::path& home, const std::vector<std::string>& args);

// A mox program left running (mox serve), with standard error in a file. The destructor kills
// it if it still runs.
class BackgroundMox {
public:
    BackgroundMox(const std::filesystem::path& home, const std::vector<std::string>& args);
    ~BackgroundMox();
    BackgroundMox(const BackgroundMox&) = delete;
    BackgroundMox& operator=(const BackgroundMox&) = delete;

    bool Started() const { return m_pid > 0; }
    void Signal(int signal) const;
    // Waits for the end; the exit status, or -1 when a signal ended it.
    int Wait();
    // What it wrote to standard error so far.
    std::string Err() const;

private:
    int m_pid = -1;
    std::filesystem::path m_err;
};

// The whole content of a file (empty when it cannot be read).
std::string ReadAll(const std::filesystem::path& path);

}  // namespace korva::test
