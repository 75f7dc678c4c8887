// mox message: the stored messages that alarms send, and the recipient addresses they go to.

#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "CommandText.h"
#include "Options.h"
#include "base/WideString.h"
#include "host/app/QelApp.h"
#include "messages/moxMessageSettings.h"

namespace {

using korva::base::FromUtf8;
using korva::base::ToUtf8;

constexpr const char* kCommand = "message";

// The usage text for 'mox message', handed to MOX_REGISTER_COMMAND with Run.
const char kHelp[] =
    "usage: mox message add --description TEXT (--subject TEXT [--body TEXT] | --text TEXT)\n"
    "                       [--type N] --recipients LIST\n"
    "       mox message list [--json]\n"
    "       mox message show ID [--json]\n"
    "       mox message modify ID [--description TEXT] [--subject TEXT] [--body TEXT] [--text TEXT]\n"
    "                       [--type N] [--recipients LIST] [--add-recipients LIST]\n"
    "                       [--remove-recipients LIST]\n"
    "       mox message delete ID\n"
    "\n"
    "Stored messages are what an alarm sends (see 'mox alarm-link' and 'mox alarm'). An e-mail\n"
    "message has a subject and a body; a pager message is one text (--text). The text may hold\n"
    "the inserts %1 (the alarm's text), %2 (the alarm identifier) and %3 (the time of the event,\n"
    "local time, ISO 8601), filled in when the alarm is raised; %% is a percent sign, %n a line\n"
    "break. \\n in a text given here stands for a line break.\n"
    "\n"
    "  --description TEXT    the name shown in lists (and the mail's description)\n"
    "  --subject TEXT        the subject of an e-mail message\n"
    "  --body TEXT           the body of an e-mail message\n"
    "  --text TEXT           the whole text (a pager message)\n"
    "  --type N              the message type, a number kept for the operator programs (default 0)\n"
    "  --recipients LIST     the addresses it goes to, separated by commas: address identifiers,\n"
    "                        or recipient names ('Ann Lee' or 'Lee'), each meaning all addresses of\n"
    "                        that one recipient. modify replaces the list with it.\n"
    "  --add-recipients LIST, --remove-recipients LIST   change the list\n"
    "  --json                one JSON object per message\n"
    "\n"
    "Changes need the configuration permissions of the login and are audited. Deleting a message\n"
    "deletes its alarm links too.\n";

// The addresses of a comma-separated list of identifiers and recipient names.
std::vector<std::int32_t> Resolve(const CmoxMessageSettings& settings, const std::string& list) {
    // Splits the list on commas and trims each item. Items that are empty after trimming are
    // skipped. Each remaining item adds, in order, the addresses that settings.ResolveRecipients
    // returns for it, and duplicates are kept.
    std::vector<std::int32_t> ids;
    std::size_t start = 0;
    // Using <= lets the final item be read, even when it is empty. For example, "3,Lee," gives
    // "3", "Lee" and "", and then start becomes size+1 and the loop ends.
    while (start <= list.size()) {
        auto end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        const std::u16string item = korva::base::Trim(FromUtf8(list.substr(start, end - start)));
        if (!item.empty()) {
            for (const std::int32_t id : settings.ResolveRecipients(item)) ids.push_back(id);
        }
        start = end + 1;
    }
    return ids;
}

// Splits stored data at its first line feed into the subject (dropping a CR just before that LF)
// and the body.
std::pair<std::u16string, std::u16string> SplitSubject(const std::u16string& data) {
    const auto lf = data.find(u'\n');
    if (lf == std::u16string::npos) return {u"", data};
    // For "Hi\r\nBody", lf is 3 and data[2] is '\r', so the subject is "Hi" and the body is
    // "Body". Text without any LF is returned whole as the body, with an empty subject.
    const std::size_t subjectEnd = lf > 0 && data[lf - 1] == u'\r' ? lf - 1 : lf;
    return {data.substr(0, subjectEnd), data.substr(lf + 1)};
}

// Applies the text options to `message`; false (with a usage error printed) when they clash.
bool ApplyText(const mox::Options& options, CmoxStoredMessage& message, bool adding, int& status) {
    // The clash is checked before anything is applied, so a rejected call leaves `message`
    // untouched.
    if (options.Has("text") && (options.Has("subject") || options.Has("body"))) {
        status = mox::UsageError(kCommand, "give either --text or --subject and --body");
        return false;
    }
    // --text replaces the whole stored text, subject line included.
    if (auto text = options.Get("text")) message.data = mox::UnescapeLineBreaks(*text);
    // --subject and --body edit the current text: it is split, only the given part is replaced,
    // and the parts are joined again with CRLF. So 'modify --body' keeps the old subject.
    if (options.Has("subject") || options.Has("body")) {
        auto [subject, body] = SplitSubject(message.data);
        if (auto value = options.Get("subject")) subject = mox::UnescapeLineBreaks(*value);
        if (auto value = options.Get("body")) body = mox::UnescapeLineBreaks(*value);
        message.data = subject + u"\r\n" + body;
    }
    // When adding, --body alone is not enough; the message needs --subject or --text.
    if (adding && !options.Has("text") && !options.Has("subject")) {
        status = mox::UsageError(kCommand, "a message needs --subject (e-mail) or --text (pager)");
        return false;
    }
    if (auto type = options.Get("type")) {
        long long value = 0;
        // The type must be a whole number from 0 to 2147483647, so that it fits the int32 field.
        if (!mox::ParseInteger(*type, 0, 2147483647, value)) {
            status = mox::UsageError(kCommand, "'" + *type + "' is not a message type (--type)");
            return false;
        }
        message.messageType = static_cast<std::int32_t>(value);
    }
    // The description changes only when --description is given.
    if (auto description = options.Get("description")) message.description = FromUtf8(*description);
    return true;
}

// In JSON mode, one object per message; otherwise one tab-separated line with the identifier, the
// description and the comma-separated recipient addresses.
void Print(const CmoxStoredMessage& m, bool json) {
    if (json) {
        std::string ids = "[";
        // The address list is built by hand as JSON array text and then added unquoted through
        // Raw.
        for (std::size_t i = 0; i < m.addressIds.size(); ++i) ids += (i ? ", " : "") + std::to_string(m.addressIds[i]);
        std::printf("%s\n", mox::JsonObject()
                                .Add("id", std::int64_t{m.id})
                                .Add("description", ToUtf8(m.description))
                                .Add("dataType", std::int64_t{m.dataType})
                                .Add("messageType", std::int64_t{m.messageType})
                                .Add("data", ToUtf8(m.data))
                                .Raw("recipientAddressIds", ids + "]")
                                .Text()
                                .c_str());
        return;
    }
    std::string ids;
    for (const std::int32_t id : m.addressIds) ids += (ids.empty() ? "" : ",") + std::to_string(id);
    // An empty recipient list prints "none" rather than an empty column.
    std::printf("%d\t%s\trecipients: %s\n", m.id, ToUtf8(m.description).c_str(), ids.empty() ? "none" : ids.c_str());
}

// Requires exactly the action and one identifier from 1 to 2147483647. The error message repeats
// the action the user typed.
bool ParseId(const std::vector<std::string>& operands, std::int32_t& id, int& status) {
    long long value = 0;
    if (operands.size() != 2 || !mox::ParseInteger(operands[1], 1, 2147483647, value)) {
        status = mox::UsageError(kCommand, "give the message's identifier: mox message " + operands[0] + " ID");
        return false;
    }
    id = static_cast<std::int32_t>(value);
    return true;
}

int Run(const std::vector<std::string>& args) {
    mox::Options options;
    std::string error;
    if (!options.Parse(args,
                       {{"description", true}, {"subject", true}, {"body", true}, {"text", true}, {"type", true},
                        {"recipients", true}, {"add-recipients", true}, {"remove-recipients", true}, {"json", false}},
                       error))
        return mox::UsageError(kCommand, error);
    const auto& operands = options.Operands();
    if (operands.empty()) return mox::UsageError(kCommand, "say add, list, show, modify or delete");
    const std::string& action = operands[0];
    const bool json = options.Has("json");
    // Filled in by ApplyText and ParseId when they reject the arguments, and then returned as the
    // exit status.
    int status = 0;
    try {
        CQelApp* app = CQelApp::GetApp();
        // Every action goes through this settings object, built from the application's database
        // and its current user.
        CmoxMessageSettings settings(app->GetAppDatabase(), app->GetUser());
        if (action == "list") {
            for (const auto& m : settings.ListMessages()) Print(m, json);
            return 0;
        }
        if (action == "add") {
            // 'add' must be followed by no operand, because the identifier is assigned when the
            // message is stored.
            if (operands.size() != 1) return mox::UsageError(kCommand, "add takes no identifier");
            CmoxStoredMessage message;
            if (!ApplyText(options, message, true, status)) return status;
            if (!options.Has("recipients"))
                return mox::UsageError(kCommand, "say whom the message goes to (--recipients)");
            message.addressIds = Resolve(settings, *options.Get("recipients"));
            const std::int32_t id = settings.AddMessage(message);
            std::printf("Message %d is stored.\n", id);
            // The message is read back by its new identifier, so the output shows what was
            // actually stored.
            Print(*settings.GetMessage(id), json);
            return 0;
        }
        std::int32_t id = 0;
        // The action is validated before the identifier, so "mox message frob 3" is reported as an
        // unknown action.
        if (action != "show" && action != "modify" && action != "delete")
            return mox::UsageError(kCommand, "unknown action '" + action + "'");
        if (!ParseId(operands, id, status)) return status;
        // An identifier that matches no message is a plain failure (exit 1), not a usage error.
        auto message = settings.GetMessage(id);
        if (!message) {
            std::fprintf(stderr, "mox message: there is no message %d (see 'mox message list')\n", id);
            return 1;
        }
        if (action == "show") {
            if (json) {
                Print(*message, true);
            } else {
                // The human-readable form of show: one labelled field per line, with the text
                // printed last because it may span several lines.
                std::printf("id:           %d\ndescription:  %s\ntype:         %d\nrecipients:  ", message->id,
                            ToUtf8(message->description).c_str(), message->messageType);
                for (const std::int32_t a : message->addressIds) std::printf(" %d", a);
                std::printf("\ntext:\n%s\n", ToUtf8(message->data).c_str());
            }
            return 0;
        }
        if (action == "delete") {
            settings.DeleteMessage(id);
            std::printf("Message %d is deleted.\n", id);
            return 0;
        }
        // The changes are applied in order: the text first, then the recipients are replaced, then
        // ids are added, then ids are removed. As a result, '--add-recipients 5
        // --remove-recipients 5' ends with no 5, including one that was already in the list.
        if (!ApplyText(options, *message, false, status)) return status;
        if (auto list = options.Get("recipients")) message->addressIds = Resolve(settings, *list);
        if (auto list = options.Get("add-recipients")) {
            // The added ids are appended without checking for ids that are already in the list.
            for (const std::int32_t a : Resolve(settings, *list)) message->addressIds.push_back(a);
        }
        if (auto list = options.Get("remove-recipients")) {
            // std::erase drops every occurrence of the id, not just the first one.
            for (const std::int32_t a : Resolve(settings, *list)) std::erase(message->addressIds, a);
        }
        settings.ModifyMessage(*message);
        std::printf("Message %d is saved.\n", id);
        Print(*settings.GetMessage(id), json);
        return 0;
    } catch (const CmoxMessageSettingsException& e) {
        std::fprintf(stderr, "mox message: %s\n", e.what());
        return 1;
    } catch (const CException& e) {
        std::fprintf(stderr, "mox message: %s\n(Is the installation set up? Run 'mox init'.)\n", e.what());
        return 1;
    }
}

}  // namespace

// Registers Run under the name "message" with its summary and help text.
MOX_REGISTER_COMMAND(Message, "message", "stored messages that alarms send, and their recipients", kHelp, Run);
