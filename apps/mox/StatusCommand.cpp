// mox status: the output servers and how many notifications are in each state.

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "Command.h"
#include "CommandText.h"
#include "Options.h"
#include "base/WideString.h"
#include "host/app/QelApp.h"
#include "server/moxOutbox.h"
#include "server/moxServerRegistry.h"

namespace {

using korva::base::ToUtf8;

// The text main prints for 'mox status --help'.
const char kHelp[] =
    "usage: mox status [--all] [--json]\n"
    "\n"
    "Shows the output servers that live (with --all also those that stopped or went silent):\n"
    "their workstation, computer, process and workers, and the outbox's notifications by state:\n"
    "queued, sending (claimed by a server), sent, failed and timed out.\n";

// Turns a millisecond timestamp into whole seconds elapsed, truncated: a heartbeat 2500 ms before
// now gives "2 s ago". A timestamp in the future gives a negative count.
std::string Ago(std::int64_t ms) {
    const std::int64_t seconds = (CmoxOutbox::NowMs() - ms) / 1000;
    return std::to_string(seconds) + " s ago";
}

int Run(const std::vector<std::string>& args) {
    mox::Options options;
    std::string error;
    // Both options are flags that take no value.
    if (!options.Parse(args, {{"all", false}, {"json", false}}, error)) return mox::UsageError("status", error);
    if (!options.Operands().empty()) return mox::UsageError("status", "unexpected '" + options.Operands()[0] + "'");
    const bool json = options.Has("json");
    try {
        // Both reads happen before anything is printed, so a database error prints only the error
        // line, not a partial list.
        CQelDatabase& db = *CQelApp::GetApp()->GetAppDatabase();
        const auto servers = CmoxServerRegistry(db).List();
        const auto counts = CmoxOutbox(db).Counts();
        // The servers' JSON array is built by hand as text: "[" now, the objects joined by ", ",
        // and the closing "]" added when it is printed.
        std::string serverList = "[";
        // Counts the listed servers that are alive; the text output uses it to warn when there are
        // none.
        int alive = 0;
        for (const auto& s : servers) {
            // Without --all, servers that are not alive are skipped and appear in neither the
            // count nor the output.
            if (!s.alive && !options.Has("all")) continue;
            alive += s.alive ? 1 : 0;
            if (json) {
                // The separator is added only once the text holds more than the opening "[", that
                // is, from the second object on.
                serverList += (serverList.size() > 1 ? ", " : "") + mox::JsonObject()
                                                                         .Add("server", ToUtf8(s.serverId))
                                                                         .Add("workstation", ToUtf8(s.workstation))
                                                                         .Add("host", ToUtf8(s.hostName))
                                                                         .Add("pid", std::int64_t{s.processId})
                                                                         .Add("workers", std::int64_t{s.workers})
                                                                         .Add("alive", s.alive)
                                                                         .Add("heartbeat", s.heartbeat)
                                                                         .Text();
            } else {
                // In text mode, each server gets one line, and its heartbeat is shown as an age.
                std::printf("server %s  workstation %s  on %s (pid %d, %d workers)  %s, heartbeat %s\n",
                            ToUtf8(s.serverId).c_str(), ToUtf8(s.workstation).c_str(), ToUtf8(s.hostName).c_str(),
                            s.processId, s.workers, s.alive ? "alive" : "not alive", Ago(s.heartbeat).c_str());
            }
        }
        if (json) {
            // Raw inserts the array text as it is, so the servers become a JSON array rather than
            // a quoted string.
            std::printf("%s\n", mox::JsonObject()
                                    .Raw("servers", serverList + "]")
                                    .Add("queued", counts.queued)
                                    .Add("sending", counts.sending)
                                    .Add("sent", counts.sent)
                                    .Add("failed", counts.failed)
                                    .Add("timedOut", counts.timedOut)
                                    .Text()
                                    .c_str());
        } else {
            // The warning appears only in text mode, and the counts follow it anyway.
            if (alive == 0) std::printf("No output server is alive. Start one with 'mox serve'.\n");
            // Each count is cast to long long so that it matches %lld whatever type the counts
            // have.
            std::printf("notifications: %lld queued, %lld sending, %lld sent, %lld failed, %lld timed out\n",
                        static_cast<long long>(counts.queued), static_cast<long long>(counts.sending),
                        static_cast<long long>(counts.sent), static_cast<long long>(counts.failed),
                        static_cast<long long>(counts.timedOut));
        }
        return 0;
    } catch (const CException& e) {
        std::fprintf(stderr, "mox status: %s\n(Is the installation set up? Run 'mox init'.)\n", e.what());
        return 1;
    }
}

}  // namespace

MOX_REGISTER_COMMAND(Status, "status", "the output servers and the outbox's counts", kHelp, Run);
