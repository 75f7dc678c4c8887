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

// The whole content of a file (empty when it cannot be read).
std::string ReadAll(const std::filesystem::path& path);

}  // namespace korva::test
