// mox serve: the output server of one workstation (see server/moxOutputServer.h).

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "CommandText.h"
#include "Options.h"
#include "base/WideString.h"
#include "server/moxOutputServer.h"

namespace {

// The command name used in usage errors; it matches the name given to MOX_REGISTER_COMMAND at the
// bottom of this file.
constexpr const char* kCommand = "serve";

// The text main prints for 'mox serve --help' and 'mox help serve'.
const char kHelp[] =
    "usage: mox serve [--workstation NAME] [--workers N] [--lease SECONDS]\n"
    "\n"
    "Delivers the notifications that 'mox alarm' (and the operator program) put into the outbox,\n"
    "for the devices of one workstation: e-mail through the workstation's e-mail devices, pager\n"
    "messages as files in the paging devices' spooler directories. The most urgent go first.\n"
    "\n"
    "  --workstation NAME   the workstation served (default: this computer's name)\n"
    "  --workers N          deliveries at the same time, 1 to 256 (default 4)\n"
    "  --lease SECONDS      how long a claimed notification stays this server's without a sign of\n"
    "                       life; after that another server of the workstation takes it (default 30)\n"
    "\n"
    "Several servers may serve one workstation (on PostgreSQL, also from several computers): they\n"
    "share its notifications, and none is sent twice while both live. A server that dies leaves\n"
    "its notifications to the others when its lease ends, or to itself when started again on the\n"
    "same computer. Temporary failures (a reply 4xx, no connection, a time-out) are tried again\n"
    "with growing pauses until the notification's time-out; a reply 5xx, a refused login or a\n"
    "missing device fail it. See 'mox status' and 'mox outbox'.\n"
    "\n"
    "A pager notification is a file 'mox-NNNNNNNNNN.page' (the outbox number) in the spooler\n"
    "directory: UTF-8, the pager address on the first line, then the text. It is written under a\n"
    "name beginning with '.' and renamed when complete.\n"
    "\n"
    "Signals: SIGTERM or SIGINT stop it (deliveries in flight are finished, the rest handed back;\n"
    "exit status 0); SIGHUP rereads the devices. One line per outcome goes to standard error.\n";

// Points at the server while Run's local server object exists and is null otherwise, so a signal
// that arrives before or after that window does nothing.
CmoxOutputServer* g_server = nullptr;

// Only forwards the request to the server: SIGHUP asks for a reload, and every other signal
// installed here (SIGTERM, SIGINT) asks for a stop.
void OnSignal(int signal) {
    if (g_server == nullptr) return;
    if (signal == SIGHUP)
        g_server->RequestReload();
    else
        g_server->RequestStop();
}

// The default workstation name is the host name cut at its first dot, e.g. "pc7.lan" gives "pc7".
std::u16string LocalWorkstation() {
    char name[256] = {};
    // Passing one byte less than the buffer keeps its zeroed last byte, so the text stays
    // terminated even if the name is truncated; if the call fails, the name is "localhost".
    if (gethostname(name, sizeof name - 1) != 0) return u"localhost";
    std::string text(name);
    if (const auto dot = text.find('.'); dot != std::string::npos) text.resize(dot);
    return korva::base::FromUtf8(text);
}

int Run(const std::vector<std::string>& args) {
    mox::Options options;
    std::string error;
    // Each of the three options is marked true, like the value-taking options of the user command,
    // as opposed to the status command's --all and --json flags.
    if (!options.Parse(args, {{"workstation", true}, {"workers", true}, {"lease", true}}, error))
        return mox::UsageError(kCommand, error);
    if (!options.Operands().empty()) return mox::UsageError(kCommand, "unexpected '" + options.Operands()[0] + "'");
    CmoxOutputServerOptions serverOptions;
    serverOptions.workstation = korva::base::FromUtf8(options.Get("workstation").value_or(""));
    // An absent, empty or blank --workstation falls back to the host name; the trimmed text is
    // used only for this test, and a non-blank value is kept as given.
    if (korva::base::Trim(serverOptions.workstation).empty()) serverOptions.workstation = LocalWorkstation();
    long long value = 0;
    // An option that is not given leaves the field at its default in CmoxOutputServerOptions.
    if (auto workers = options.Get("workers")) {
        if (!mox::ParseInteger(*workers, 1, 256, value))
            return mox::UsageError(kCommand, "'" + *workers + "' is not a number from 1 to 256 (--workers)");
        serverOptions.workers = static_cast<int>(value);
    }
    if (auto lease = options.Get("lease")) {
        if (!mox::ParseInteger(*lease, 1, 86400, value))
            return mox::UsageError(kCommand, "'" + *lease + "' is not a number of seconds from 1 to 86400 (--lease)");
        // Seconds become milliseconds: 30 gives 30000, and the largest, 86400, gives 86400000.
        serverOptions.leaseMs = value * 1000;
    }

    CmoxOutputServer server(serverOptions);
    // g_server is set before any handler is installed, so an installed handler always finds a
    // server.
    g_server = &server;
    // Value-initialised, so sa_flags is 0: no SA_RESTART and no other flag.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
    try {
        // Whatever makes Run return, the exit status is 0.
        server.Run();
        // Cleared before the server object is destroyed at the end of this scope, so a later
        // signal cannot reach it; the handlers stay installed.
        g_server = nullptr;
        return 0;
    } catch (const std::exception& e) {
        g_server = nullptr;
        // Any std::exception, including one from the server's constructor, ends the command with
        // status 1 and a hint to run 'mox init'.
        std::fprintf(stderr, "mox serve: %s\n(Is the installation set up? Run 'mox init'.)\n", e.what());
        return 1;
    }
}

}  // namespace

MOX_REGISTER_COMMAND(Serve, "serve", "the output server: deliver the outbox's notifications", kHelp, Run);
