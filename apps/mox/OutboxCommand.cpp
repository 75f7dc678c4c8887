// mox outbox: the notifications on their way, and another try for those that failed.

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

namespace {

using korva::base::ToUtf8;

// The command name used as the prefix of usage errors.
constexpr const char* kCommand = "outbox";

// The help text, handed to MOX_REGISTER_COMMAND below.
const char kHelp[] =
    "usage: mox outbox list [--status STATE] [--alarm ID] [--limit N] [--json]\n"
    "       mox outbox show ID [--json]\n"
    "       mox outbox retry ID\n"
    "\n"
    "The outbox holds one row per notification: queued, sending (claimed by a server), sent,\n"
    "failed or timed-out. list shows the newest first (at most --limit, default 50), show one\n"
    "with its text and the reason of its last failure, and retry queues a failed or timed-out\n"
    "notification again, with a fresh time-out.\n"
    "\n"
    "  --status STATE   queued, sending, sent, failed or timed-out\n"
    "  --alarm ID       only the notifications of that alarm\n";

// Converts milliseconds to local time with whole seconds only; integer division drops the rest, so
// 1999 ms becomes second 1. A zero stamp prints as "-" to show it is unset. If localtime_r fails,
// the result is an empty string. No time zone is written.
std::string Time(std::int64_t ms) {
    if (ms == 0) return "-";
    const std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    char text[32] = {};
    if (localtime_r(&t, &local) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Builds one JSON object per entry. Timestamps go through Time, so they are local-time text or
// "-", not numbers. The status appears by its name.
std::string Json(const CmoxOutboxEntry& e) {
    return mox::JsonObject()
        .Add("id", std::int64_t{e.id})
        .Add("event", ToUtf8(e.eventId))
        .Add("alarm", std::int64_t{e.alarmId})
        .Add("message", std::int64_t{e.messageId})
        .Add("recipient", ToUtf8(e.recipient))
        .Add("address", ToUtf8(e.address))
        .Add("addressType", std::int64_t{e.addressType})
        .Add("workstation", ToUtf8(e.workstation))
        .Add("priority", std::int64_t{e.priority})
        .Add("timeout", std::int64_t{e.timeout})
        .Add("status", moxOutboxStatusName(e.status))
        .Add("attempts", std::int64_t{e.attempts})
        .Add("created", Time(e.createdAt))
        .Add("deadline", Time(e.deadline))
        .Add("done", Time(e.doneAt))
        .Add("server", ToUtf8(e.claimedBy))
        .Add("reason", ToUtf8(e.reason))
        .Add("data", ToUtf8(e.data))
        .Text();
}

// Exit statuses: 0 on success, 2 for usage errors (from UsageError), and 1 for a missing
// notification, a refused retry or a CException.
int Run(const std::vector<std::string>& args) {
    mox::Options options;
    std::string error;
    // No spec is repeatable, so giving an option twice is refused. No option has a short form.
    if (!options.Parse(args, {{"status", true}, {"alarm", true}, {"limit", true}, {"json", false}}, error))
        return mox::UsageError(kCommand, error);
    const auto& operands = options.Operands();
    if (operands.empty()) return mox::UsageError(kCommand, "say list, show or retry");
    const std::string& action = operands[0];
    const bool json = options.Has("json");
    // Receives every ParseInteger result below. Each use reads it immediately after its own parse.
    long long value = 0;
    try {
        // Opened inside the try so that a failure to reach the application database lands in the
        // CException handler.
        CmoxOutbox outbox(*CQelApp::GetApp()->GetAppDatabase());
        if (action == "list") {
            std::optional<std::int32_t> status;
            if (auto text = options.Get("status")) {
                // Tries every status code from moxOutboxQueued through moxOutboxTimedOut and
                // compares the given text with each code's name. The name "timed out" is matched
                // as "timed-out" so the command-line value needs no quoting.
                for (std::int32_t s = moxOutboxQueued; s <= moxOutboxTimedOut; ++s) {
                    std::string name = moxOutboxStatusName(s);
                    if (name == "timed out") name = "timed-out";
                    if (*text == name) status = s;
                }
                // A name that matched no code is a usage error (exit 2).
                if (!status) return mox::UsageError(kCommand, "'" + *text + "' is not a state (--status)");
            }
            // The default is 50. The accepted range of 1 to 1000000 fits an int, so the cast
            // cannot overflow.
            int limit = 50;
            if (auto text = options.Get("limit")) {
                if (!mox::ParseInteger(*text, 1, 1000000, value))
                    return mox::UsageError(kCommand, "'" + *text + "' is not a number from 1 (--limit)");
                limit = static_cast<int>(value);
            }
            std::optional<std::int32_t> alarm;
            if (auto text = options.Get("alarm")) {
                // The range 0 to 2147483647 is the non-negative range of int32, so the cast is
                // exact.
                if (!mox::ParseInteger(*text, 0, 2147483647, value))
                    return mox::UsageError(kCommand, "'" + *text + "' is not an alarm identifier (--alarm)");
                alarm = static_cast<std::int32_t>(value);
            }
            for (const auto& e : outbox.List(status, limit, alarm)) {
                // In JSON mode each notification is one object on its own line. Otherwise the line
                // is tab-separated: id, status, created, priority, alarm, address and reason.
                if (json)
                    std::printf("%s\n", Json(e).c_str());
                else
                    std::printf("%d\t%s\t%s\tpriority %d\talarm %d\t%s\t%s\n", e.id, moxOutboxStatusName(e.status),
                                Time(e.createdAt).c_str(), e.priority, e.alarmId, ToUtf8(e.address).c_str(),
                                ToUtf8(e.reason).c_str());
            }
            return 0;
        }
        // An unknown action is reported before the identifier is checked.
        if (action != "show" && action != "retry") return mox::UsageError(kCommand, "unknown action '" + action + "'");
        // Exactly one identifier from 1 to 2147483647 must follow the action; extra operands are
        // refused.
        if (operands.size() != 2 || !mox::ParseInteger(operands[1], 1, 2147483647, value))
            return mox::UsageError(kCommand, "give the notification's number: mox outbox " + action + " ID");
        const auto id = static_cast<std::int32_t>(value);
        // The entry is read before Retry. This lets a missing identifier report "no notification",
        // and lets a refused retry name the status as it was read here.
        const auto entry = outbox.Get(id);
        if (!entry) {
            std::fprintf(stderr, "mox outbox: there is no notification %d\n", id);
            return 1;
        }
        if (action == "retry") {
            // A false result means Retry did not requeue the notification. The message gives the
            // status taken from the earlier Get.
            if (!outbox.Retry(id)) {
                std::fprintf(stderr, "mox outbox: notification %d is %s; only failed or timed-out ones are retried\n",
                             id, moxOutboxStatusName(entry->status));
                return 1;
            }
            std::printf("Notification %d is queued again.\n", id);
            return 0;
        }
        if (json) {
            std::printf("%s\n", Json(*entry).c_str());
            return 0;
        }
        const auto& e = *entry;
        // The text field comes last because it may span several lines.
        std::printf("id:          %d\nstatus:      %s\nalarm:       %d (event %s)\nmessage:     %d\n"
                    "recipient:   %s <%s>\nworkstation: %s\npriority:    %d\ntime-out:    %d s\ncreated:     %s\n"
                    "deadline:    %s\nattempts:    %d\nserver:      %s\ndone:        %s\nreason:      %s\ntext:\n%s\n",
                    e.id, moxOutboxStatusName(e.status), e.alarmId, ToUtf8(e.eventId).c_str(), e.messageId,
                    ToUtf8(e.recipient).c_str(), ToUtf8(e.address).c_str(), ToUtf8(e.workstation).c_str(), e.priority,
                    e.timeout, Time(e.createdAt).c_str(), Time(e.deadline).c_str(), e.attempts,
                    ToUtf8(e.claimedBy).c_str(), Time(e.doneAt).c_str(), ToUtf8(e.reason).c_str(),
                    ToUtf8(e.data).c_str());
        return 0;
    } catch (const CException& e) {
        std::fprintf(stderr, "mox outbox: %s\n(Is the installation set up? Run 'mox init'.)\n", e.what());
        return 1;
    }
}

}  // namespace

// Registers the command under "outbox" with its one-line summary, its help and Run.
MOX_REGISTER_COMMAND(Outbox, "outbox", "list, show and retry the notifications of the outbox", kHelp, Run);
