// mox init: creates the installation in KORVA_HOME (see host/app/InstallationSetup.h).

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "Command.h"
#include "Options.h"
#include "host/app/Installation.h"
#include "host/app/InstallationSetup.h"

namespace {

// The usage text for 'mox init', handed with Run to MOX_REGISTER_COMMAND at the end of this file.
const char kHelp[] =
    "usage: mox init\n"
    "       mox init --postgres --host HOST [--port PORT] --database NAME --user ROLE  < password\n"
    "\n"
    "Creates the installation in $KORVA_HOME (default ~/.local/share/korva): the ODBC data source\n"
    "\"Korva\" (odbc.ini and odbcinst.ini in that folder), the database schema, the settings store\n"
    "with the installation identifier, the key file for device passwords, and a user for this\n"
    "account with every permission of the configuration pages.\n"
    "\n"
    "Without options the database is the embedded SQLite file $KORVA_HOME/korva.db. With\n"
    "--postgres it is an existing database on a PostgreSQL server; the role's password is read\n"
    "from the first line of standard input (never from the command line) and kept in\n"
    "$KORVA_HOME/pgpass, mode 0600.\n"
    "\n"
    "Running it again completes what is missing and otherwise changes nothing. An installation\n"
    "keeps its data source: remove $KORVA_HOME/odbc.ini first to point it at another database.\n"
    "It never replaces the keys of an existing installation: when its key file is missing or\n"
    "unreadable, it stops and names the file (new keys only with 'mox keys create --force').\n"
    "Files are made with mode 0600 and folders 0700; a warning tells when the installation\n"
    "folder itself is open to other accounts.\n";

constexpr const char* kCommand = "init";

// The first line of standard input, without echo when it is a terminal.
std::string ReadPassword() {
    // Only a terminal gets a prompt and loses its echo; input piped or redirected from a file is
    // read silently, so nothing extra lands on stderr in scripts.
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    // Zero-initialised so that it is only read back when tcgetattr has filled it, that is, when
    // stdin is a terminal.
    termios saved{};
    if (terminal) {
        std::fputs("PostgreSQL password: ", stderr);
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        // Only ECHO is cleared: canonical mode stays on, so getline still returns when Enter is
        // pressed.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    // At end of input getline leaves `line` empty, so an empty password is returned rather than an
    // error.
    std::getline(std::cin, line);
    // A password file with CRLF line ends gives the same password as one with LF: "secret\r"
    // becomes "secret".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The saved terminal settings are restored before returning; the newline on stderr stands in
    // for the Enter key that was not echoed.
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputs("\n", stderr);
    }
    return line;
}

// Reports a failure of the setup itself with exit status 1, which is distinct from the status that
// mox::UsageError returns for bad arguments.
int Fail(std::string reason) {
    // Drivers break their texts into lines; the reason stays on one.
    for (auto& c : reason) {
        // Newlines, carriage returns and tabs become spaces, so the whole reason prints on the
        // single "mox init:" line.
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    std::fprintf(stderr, "mox init: %s\n", reason.c_str());
    return 1;
}

int Run(const std::vector<std::string>& args) {
    using korva::host::data::DataSource;
    korva::host::InitOptions options;
    mox::Options parsed;
    std::string error;
    // Every option except --postgres takes a value.
    if (!parsed.Parse(args, {{"postgres", false}, {"host", true}, {"port", true}, {"database", true}, {"user", true}},
                      error))
        return mox::UsageError(kCommand, error);
    // 'mox init' takes no operands, so the first stray word is named in the error.
    if (!parsed.Operands().empty()) return mox::UsageError(kCommand, "unexpected '" + parsed.Operands()[0] + "'");
    const bool postgres = parsed.Has("postgres");
    // An option that is absent, or given with an empty value, leaves an empty string, and the
    // checks below treat both cases the same way.
    options.source.host = parsed.Get("host").value_or("");
    options.source.database = parsed.Get("database").value_or("");
    options.source.user = parsed.Get("user").value_or("");
    if (const auto port = parsed.Get("port")) {
        char* end = nullptr;
        const long number = std::strtol(port->c_str(), &end, 10);
        // The end pointer rejects trailing text, for example "5432x" stops at 'x'. The range check
        // rejects "0" and "70000", and an empty value is rejected outright.
        if (port->empty() || *end != '\0' || number < 1 || number > 65535) return mox::UsageError(kCommand, "--port takes 1 to 65535, not '" + *port + "'");
        options.source.port = static_cast<int>(number);
    }
    const bool serverOptions = !options.source.host.empty() || !options.source.database.empty() ||
                               !options.source.user.empty();
    // The server options are only allowed together with --postgres.
    if (serverOptions && !postgres) return mox::UsageError(kCommand, "--host, --database and --user belong to --postgres");
    if (postgres) {
        options.source.backend = DataSource::Backend::PostgreSQL;
        if (options.source.host.empty() || options.source.database.empty() || options.source.user.empty())
            return mox::UsageError(kCommand, "--postgres needs --host, --database and --user");
        // The password is read only after every argument check has passed, so a usage error never
        // prompts for it or consumes standard input.
        options.password = ReadPassword();
    }
    try {
        // InitInstallation does all the work; its result carries the warnings and one line for
        // each thing it created.
        const auto result = korva::host::InitInstallation(options);
        const std::string home = korva::host::Installation::Home().string();
        for (const auto& warning : result.warnings) std::fprintf(stderr, "mox init: warning: %s\n", warning.c_str());
        // An empty `created` list means a repeated run found everything already in place.
        if (result.created.empty()) {
            std::printf("mox init: the installation in %s is complete; nothing changed\n", home.c_str());
        } else {
            for (const auto& line : result.created) std::printf("mox init: %s\n", line.c_str());
            std::printf("mox init: the installation in %s is ready\n", home.c_str());
        }
        return 0;
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}

}  // namespace

MOX_REGISTER_COMMAND(init, "init", "create the installation: database, data source, settings, keys, user", kHelp,
                     Run);
