// mox alarm: records one alarm event; its notifications go into the outbox for the servers.

#include <cstdio>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "Command.h"
#include "CommandText.h"
#include "Options.h"
#include "base/WideString.h"
#include "host/app/QelApp.h"
#include "server/moxAlarmEvent.h"
#include "server/moxOutboxWakeup.h"
#include "server/moxServerRegistry.h"

namespace {

using korva::base::FromUtf8;
using korva::base::ToUtf8;

constexpr const char* kCommand = "alarm";

const char kHelp[] =
    "usage: mox alarm ALARMID [--when CODE] [--text TEXT] [--json]\n"
    "\n"
    "Records one event of the alarm ALARMID: for every message linked to the alarm for that\n"
    "state (see 'mox alarm-link'), one notification per recipient address of the message goes\n"
    "into the outbox, with the link's priority and time-out and the message's text with its\n"
    "inserts filled (%1 the text given here, %2 the alarm identifier, %3 the time). All\n"
    "notifications of the event are stored together, or none. It returns as soon as they are\n"
    "stored; 'mox serve' delivers them. It warns when no live server serves a workstation that\n"
    "the event needs.\n"
    "\n"
    "  --when CODE   1 or raised (the default), 2 or acknowledged, 3 or cleared\n"
    "  --text TEXT   the alarm's text, for %1\n"
    "  --json        the stored notifications as JSON, one object per line\n"
    "\n"
    "Exit status 0 when the event is stored, 1 when it could not be (nothing is stored then),\n"
    "2 for wrong arguments.\n";

// Parses the options and the single alarm operand, raises the event, wakes the local servers, and
// prints either one JSON line per entry or a summary line. It then warns once for each workstation
// without a live server. Usage errors return UsageError's status; a failure during storing returns
// 1.
int Run(const std::vector<std::string>& args) {
    mox::Options options;
    std::string error;
    if (!options.Parse(args, {{"when", true}, {"text", true}, {"json", false}}, error))
        return mox::UsageError(kCommand, error);
    long long alarmId = 0;
    // The range 0 to 2147483647 keeps the value within std::int32_t for the cast below; "-1",
    // "12x" or a second operand are usage errors.
    if (options.Operands().size() != 1 || !mox::ParseInteger(options.Operands()[0], 0, 2147483647, alarmId))
        return mox::UsageError(kCommand, "give one alarm identifier, a number: mox alarm ALARMID");
    std::int32_t when = moxSendWhenRaised;
    if (auto code = options.Get("when")) {
        when = moxSendWhenFromText(*code);
        // moxSendWhenFromText gives 0 for text that is neither a known number nor a known name.
        if (when == 0)
            return mox::UsageError(kCommand, "'" + *code + "' is not raised (1), acknowledged (2) or cleared (3) (--when)");
    }
    // Without --text the alarm text is empty, so the %1 insert gets nothing.
    const std::u16string text = FromUtf8(options.Get("text").value_or(""));

    try {
        CQelApp* app = CQelApp::GetApp();
        CQelDatabase* db = app->GetAppDatabase();
        // The event works on the application database with the QelDBID of the user's system
        // options.
        CmoxAlarmEvent event(*db, app->GetUser()->SystemOptions().QelDBID());
        // The current time is passed as the event's time, which feeds the %3 insert.
        const auto entries = event.Raise(static_cast<std::int32_t>(alarmId), when, text, std::time(nullptr));
        // Local servers are woken only after the entries are stored, so they can find them in the
        // outbox.
        CmoxOutboxWakeup::WakeLocalServers();

        // The set holds each workstation once, so a workstation with many notifications is checked
        // and warned about once, in sorted order.
        std::set<std::u16string> workstations;
        for (const auto& e : entries) {
            workstations.insert(e.workstation);
            if (options.Has("json"))
                std::printf("%s\n", mox::JsonObject()
                                        .Add("event", ToUtf8(e.eventId))
                                        .Add("message", std::int64_t{e.messageId})
                                        .Add("recipient", ToUtf8(e.recipient))
                                        .Add("address", ToUtf8(e.address))
                                        .Add("workstation", ToUtf8(e.workstation))
                                        .Add("priority", std::int64_t{e.priority})
                                        .Add("timeout", std::int64_t{e.timeout})
                                        .Text()
                                        .c_str());
        }
        // The plural follows the count: 1 entry prints "1 notification", 3 entries print "3
        // notifications".
        if (!options.Has("json"))
            std::printf("Alarm %lld %s: %zu notification%s queued (event %s).\n", alarmId, moxSendWhenName(when).c_str(),
                        entries.size(), entries.size() == 1 ? "" : "s", ToUtf8(entries.front().eventId).c_str());
        // Warnings about unserved workstations go to standard error after the stored output and do
        // not change exit status 0.
        CmoxServerRegistry servers(*db);
        for (const auto& workstation : workstations) {
            if (!servers.IsServed(workstation))
                std::fprintf(stderr,
                             "mox alarm: warning: no live server serves the workstation '%s'; its notifications "
                             "wait until 'mox serve --workstation %s' runs\n",
                             ToUtf8(workstation).c_str(), ToUtf8(workstation).c_str());
        }
        return 0;
    } catch (const CmoxAlarmEventException& e) {
        std::fprintf(stderr, "mox alarm: %s; nothing was queued\n", e.what());
        return 1;
    } catch (const CException& e) {
        std::fprintf(stderr, "mox alarm: %s; nothing was queued\n(Is the installation set up? Run 'mox init'.)\n",
                     e.what());
        return 1;
    }
}

}  // namespace

MOX_REGISTER_COMMAND(Alarm, "alarm", "record an alarm event: its notifications go to the outbox", kHelp, Run);
