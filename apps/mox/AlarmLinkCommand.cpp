// mox alarm-link: which stored message is sent for which alarm, when, how urgently and for how long.

#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "CommandText.h"
#include "Options.h"
#include "host/app/QelApp.h"
#include "messages/moxMessageSettings.h"
#include "server/moxAlarmEvent.h"

namespace {

constexpr const char* kCommand = "alarm-link";

const char kHelp[] =
    "usage: mox alarm-link add --alarm ID --message ID [--when CODE] [--priority N] [--timeout SECONDS]\n"
    "       mox alarm-link list [--alarm ID] [--json]\n"
    "       mox alarm-link delete --alarm ID --message ID [--when CODE]\n"
    "\n"
    "Links a stored message (see 'mox message') to an alarm: when the alarm reaches the state\n"
    "CODE, 'mox alarm' queues the message for each of its recipient addresses. The states are\n"
    "  1  raised        (the default)\n"
    "  2  acknowledged\n"
    "  3  cleared\n"
    "given by number or by name. Adding a link that exists replaces its priority and time-out.\n"
    "\n"
    "  --priority N        0 to 255, larger is more urgent (default 0)\n"
    "  --timeout SECONDS   a notification not delivered within this time after the alarm is\n"
    "                      recorded as timed out instead (default 0: never)\n"
    "  --json              one JSON object per link\n";

// An absent option leaves out untouched and succeeds. A present one must parse within min to max;
// otherwise status receives UsageError's result and false is returned. For example, --priority 300
// reports "'300' is not a number from 0 to 255 (--priority)".
bool Number(const mox::Options& options, const char* name, long long min, long long max, std::int32_t& out,
            int& status) {
    const auto text = options.Get(name);
    if (!text) return true;
    long long value = 0;
    if (!mox::ParseInteger(*text, min, max, value)) {
        status = mox::UsageError(kCommand, "'" + *text + "' is not a number from " + std::to_string(min) + " to " +
                                               std::to_string(max) + " (--" + name + ")");
        return false;
    }
    out = static_cast<std::int32_t>(value);
    return true;
}

int Run(const std::vector<std::string>& args) {
    mox::Options options;
    std::string error;
    if (!options.Parse(args,
                       {{"alarm", true}, {"message", true}, {"when", true}, {"priority", true}, {"timeout", true},
                        {"json", false}},
                       error))
        return mox::UsageError(kCommand, error);
    const auto& operands = options.Operands();
    // Exactly one operand, the action, is accepted; "add list" or no operand is a usage error.
    if (operands.size() != 1) return mox::UsageError(kCommand, "say add, list or delete");
    const std::string& action = operands[0];
    if (action != "add" && action != "list" && action != "delete")
        return mox::UsageError(kCommand, "unknown action '" + action + "'");

    // status changes only when Number fails, and it is then returned as the exit status.
    int status = 0;
    // Fields not given on the command line keep CmoxAlarmLink's own initial values.
    CmoxAlarmLink link;
    // The checks stop at the first bad option, so only that one is reported. The message
    // identifier starts at 1, while an alarm identifier may be 0.
    if (!Number(options, "alarm", 0, 2147483647, link.alarmId, status) ||
        !Number(options, "message", 1, 2147483647, link.messageId, status) ||
        !Number(options, "priority", 0, 255, link.priority, status) ||
        !Number(options, "timeout", 0, 2147483647, link.timeout, status))
        return status;
    if (auto when = options.Get("when")) {
        link.sendWhen = moxSendWhenFromText(*when);
        if (link.sendWhen == 0)
            return mox::UsageError(kCommand, "'" + *when + "' is not raised (1), acknowledged (2) or cleared (3) (--when)");
    }
    // Adding or deleting needs both identifiers; list uses --alarm only as an optional filter.
    if (action != "list" && (!options.Has("alarm") || !options.Has("message")))
        return mox::UsageError(kCommand, action + " needs --alarm and --message");

    try {
        CQelApp* app = CQelApp::GetApp();
        CmoxMessageSettings settings(app->GetAppDatabase(), app->GetUser());
        if (action == "add") {
            // AddLink takes the whole link, with --when, priority and time-out as parsed above.
            settings.AddLink(link);
            std::printf("Alarm %d sends message %d when %s, priority %d, time-out %d s.\n", link.alarmId,
                        link.messageId, moxSendWhenName(link.sendWhen).c_str(), link.priority, link.timeout);
            return 0;
        }
        if (action == "delete") {
            // A link is matched by alarm, message and send-when together. When no such link
            // exists, this prints to standard error and exits 1.
            if (!settings.DeleteLink(link.alarmId, link.messageId, link.sendWhen)) {
                std::fprintf(stderr, "mox alarm-link: alarm %d has no link to message %d when %s\n", link.alarmId,
                             link.messageId, moxSendWhenName(link.sendWhen).c_str());
                return 1;
            }
            std::printf("The link is deleted.\n");
            return 0;
        }
        // The optional tells "no filter" apart from alarm 0, which is a valid identifier here.
        std::optional<std::int32_t> alarm;
        if (options.Has("alarm")) alarm = link.alarmId;
        // With --json, each link prints as one JSON object per line; otherwise each prints as one
        // tab-separated line.
        for (const auto& l : settings.ListLinks(alarm)) {
            if (options.Has("json"))
                std::printf("%s\n", mox::JsonObject()
                                        .Add("alarm", std::int64_t{l.alarmId})
                                        .Add("message", std::int64_t{l.messageId})
                                        .Add("when", moxSendWhenName(l.sendWhen))
                                        .Add("priority", std::int64_t{l.priority})
                                        .Add("timeout", std::int64_t{l.timeout})
                                        .Text()
                                        .c_str());
            else
                std::printf("alarm %d\tmessage %d\twhen %s\tpriority %d\ttime-out %d s\n", l.alarmId, l.messageId,
                            moxSendWhenName(l.sendWhen).c_str(), l.priority, l.timeout);
        }
        return 0;
    } catch (const CmoxMessageSettingsException& e) {
        std::fprintf(stderr, "mox alarm-link: %s\n", e.what());
        return 1;
    } catch (const CException& e) {
        std::fprintf(stderr, "mox alarm-link: %s\n(Is the installation set up? Run 'mox init'.)\n", e.what());
        return 1;
    }
}

}  // namespace

MOX_REGISTER_COMMAND(AlarmLink, "alarm-link", "which message is sent for which alarm", kHelp, Run);
