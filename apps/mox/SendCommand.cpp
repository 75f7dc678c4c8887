// mox send: queue notifications by priority and send them through the installation's e-mail
// device, most urgent first.

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Command.h"
#include "CommandText.h"
#include "Options.h"
#include "base/Format.h"
#include "base/WideString.h"
#include "host/app/AcsUser.h"
#include "host/app/Installation.h"
#include "host/app/QelApp.h"
#include "mail/agent/moxEmailAgent.h"
#include "mail/transport/ORXSMTPMessage.h"
#include "messages/moxMessage.h"
#include "messages/moxMessagePriorityQueue.h"
#include "ui/compose/moxRecipientSelection.h"

namespace {

using korva::base::FromUtf8;
using korva::base::ToUtf8;

// The option and key names listed here must match the option tables in Run and the keys Apply
// accepts.
const char kHelp[] =
    "usage: mox send (--to LIST | --address-id LIST | --recipient LIST) --subject TEXT\n"
    "                (--body TEXT | --body-file FILE)\n"
    "                [--attach LIST] [--html [--image FILE]] [--priority N] [--timeout SECONDS]\n"
    "       mox send --batch FILE\n"
    "\n"
    "Sends notifications by e-mail through the installation's e-mail device (see\n"
    "'mox email-device'). Every recipient gets one message; the messages go through the priority\n"
    "queue and are sent most urgent first, one connection each. A message whose time-out has run\n"
    "out before its turn is not sent and is reported.\n"
    "\n"
    "  --to LIST          recipients, separated by commas or semicolons: a@x.org, Ann <b@y.org>\n"
    "  --address-id LIST  stored e-mail addresses by identifier (MOX_RECIPIENTADDRESSID)\n"
    "  --recipient LIST   every stored e-mail address of the recipient so named: its last name,\n"
    "                     'First Last' or 'First Middle Last' (case ignored); a name that fits\n"
    "                     several recipients is refused. Names and identifiers are resolved as\n"
    "                     the operator's recipient selection resolves them; the address's own\n"
    "                     device does not matter here. The three may be combined.\n"
    "  --subject TEXT     the subject\n"
    "  --body TEXT        the text (\\n in it stands for a line break)\n"
    "  --body-file FILE   the text, read from FILE (UTF-8)\n"
    "  --attach LIST      files to attach, separated by commas or semicolons (also with --html)\n"
    "  --html             the body is HTML-ready text: line breaks become <br>\n"
    "  --image FILE       with --html: one picture (.bmp, .jpg, .jpeg or .png) shown above each\n"
    "                     line \"VISIT TIME IN\"\n"
    "  --priority N       larger is more urgent (default 0)\n"
    "  --timeout SECONDS  give up on a message not sent within this time (default 0: never)\n"
    "  --batch FILE       several notifications at once, queued together: blocks of 'key: value'\n"
    "                     lines separated by blank lines, with the keys to, address-id,\n"
    "                     recipient, subject, body, body-file, attach, html (yes/no), image,\n"
    "                     priority and timeout\n"
    "\n"
    "Exit status 0 when every message was sent; otherwise each failure is reported on one line\n"
    "and the details are in the log $KORVA_HOME/log/MOXEmailAgent.log.\n";

constexpr const char* kCommand = "send";

// Holds one notification as given by the options or by one batch block. Apply fills the typed
// fields and CheckAndLoad validates them and loads the picture. ResolveStoredAddresses later fills
// storedTo, and Run makes one message per recipient, each mapped back to this notification for
// sending.
struct Notification {
    std::u16string to;
    std::vector<std::int32_t> storedIds;     // stored addresses, resolved when the database is open
    std::vector<std::u16string> storedNames;
    std::vector<CORXSMTPAddress> storedTo;  // what they resolved to
    std::u16string subject;
    std::u16string body;
    std::u16string attachments;
    bool html = false;
    std::string imagePath;
    std::string image;  // the picture's bytes, read once when the notification is checked
    std::int16_t imageType = 0;
    std::uint32_t priority = 0;
    std::uint32_t timeout = 0;
};

// A failure in the arguments or the batch file, with what to correct.
struct InputError {
    std::string text;
};

// what names the file's role in the error message, as in: cannot read the body file 'b.txt'.
std::string ReadFile(const std::string& path, const char* what) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError{std::string("cannot read the ") + what + " '" + path + "'"};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Rejects empty text, trailing characters as in '42x', values above 4294967295, and text starting
// with '-', which strtoull would otherwise accept by negating it.
std::uint32_t ParseNumber(const std::string& text, const char* option) {
    char* end = nullptr;
    // errno is cleared so that an ERANGE left by an earlier call is not taken for this one.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value > 0xFFFFFFFFull || text[0] == '-')
        throw InputError{std::string("'") + text + "' is not a number from 0 to 4294967295 (" + option + ")"};
    return static_cast<std::uint32_t>(value);
}

// Splits on commas or semicolons and keeps only values from 1 to 2147483647, so that they fit
// int32. Both '0' and '2147483648' are refused.
std::vector<std::int32_t> ParseIdentifiers(const std::string& text) {
    std::vector<std::int32_t> ids;
    for (const std::u16string& piece : CORXSMTPMessage::SplitList(FromUtf8(text))) {
        const std::uint32_t id = ParseNumber(ToUtf8(piece), "--address-id");
        if (id == 0 || id > 0x7FFFFFFF) throw InputError{"'" + ToUtf8(piece) + "' is not an address identifier (--address-id)"};
        ids.push_back(static_cast<std::int32_t>(id));
    }
    return ids;
}

// The extension is compared without case, so 'A.JPG' is accepted. The number returned travels with
// the picture's bytes to SendWithEmbededImages.
std::int16_t ImageTypeOf(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".bmp") return 9;
    if (ext == ".jpg" || ext == ".jpeg") return 10;
    if (ext == ".png") return 75;
    throw InputError{"the image '" + path + "' is not a .bmp, .jpg or .png file (--image)"};
}

// Applies one option or batch key to a notification.
void Apply(Notification& n, const std::string& key, const std::string& value) {
    // Each key replaces its field, so in a batch block a repeated key keeps its last value, and
    // body and body-file overwrite each other. For html, an empty value, yes, 1 or true means on,
    // and anything else, 'no' included, means off. Unknown keys are refused.
    if (key == "to") n.to = FromUtf8(value);
    else if (key == "address-id") n.storedIds = ParseIdentifiers(value);
    else if (key == "recipient") n.storedNames = CORXSMTPMessage::SplitList(FromUtf8(value));
    else if (key == "subject") n.subject = FromUtf8(value);
    else if (key == "body") n.body = mox::UnescapeLineBreaks(value);
    else if (key == "body-file") n.body = FromUtf8(ReadFile(value, "body file"));
    else if (key == "attach") n.attachments = FromUtf8(value);
    else if (key == "html") n.html = value.empty() || value == "yes" || value == "1" || value == "true";
    else if (key == "image") n.imagePath = value;
    else if (key == "priority") n.priority = ParseNumber(value, "--priority");
    else if (key == "timeout") n.timeout = ParseNumber(value, "--timeout");
    else throw InputError{"unknown key '" + key + "'"};
}

// Checks a notification that has all its keys and reads its picture.
void CheckAndLoad(Notification& n, const std::string& where) {
    // A recipient must come from --to or from stored identifiers or names. Stored ones are only
    // looked up later, in ResolveStoredAddresses.
    const bool stored = !n.storedIds.empty() || !n.storedNames.empty();
    if (korva::base::Trim(n.to).empty() && !stored)
        throw InputError{where + "no recipient (--to, --address-id or --recipient)"};
    // A non-blank --to must yield at least one address, so 'to: ,;' is refused here instead of
    // producing no message.
    if (!korva::base::Trim(n.to).empty() && CORXSMTPMessage::ParseRecipientList(n.to).empty())
        throw InputError{where + "no address in '" + ToUtf8(n.to) + "' (--to)"};
    if (!n.imagePath.empty() && !n.html) throw InputError{where + "--image needs --html"};
    // The picture is read once here, and every message of this notification reuses the same bytes.
    if (!n.imagePath.empty()) {
        n.imageType = ImageTypeOf(n.imagePath);
        n.image = ReadFile(n.imagePath, "image");
    }
    // Attachments are only checked to be regular files; an error from the check counts as not a
    // file. Empty pieces of the list are skipped.
    for (const std::u16string& path : CORXSMTPMessage::SplitList(n.attachments)) {
        std::error_code ec;
        if (!path.empty() && !std::filesystem::is_regular_file(ToUtf8(path), ec))
            throw InputError{where + "the attachment '" + ToUtf8(path) + "' is not a readable file (--attach)"};
    }
}

std::vector<Notification> ReadBatch(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw InputError{"cannot read the batch file '" + path + "' (--batch)"};
    std::vector<Notification> notifications;
    Notification current;
    bool open = false;
    int lineNumber = 0;
    // A block is checked before it is stored, so one bad block refuses the whole batch. Its line
    // number is the blank line that closed it, or the file's last line.
    auto finish = [&] {
        if (open) CheckAndLoad(current, path + " (block ending at line " + std::to_string(lineNumber) + "): ");
        if (open) notifications.push_back(current);
        current = Notification();
        open = false;
    };
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        // Lines of CR LF files lose their CR before they are parsed.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (korva::base::Trim(FromUtf8(line)).empty()) {
            finish();
            continue;
        }
        // A comment does not set open, so a block of comments alone adds no notification.
        if (line[0] == '#') continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            throw InputError{path + ":" + std::to_string(lineNumber) + ": expected 'key: value'"};
        const std::string key = ToUtf8(korva::base::Trim(FromUtf8(line.substr(0, colon))));
        const std::string value = ToUtf8(korva::base::Trim(FromUtf8(line.substr(colon + 1))));
        try {
            Apply(current, key, value);
        } catch (const InputError& e) {
            // Apply's message gets the file and line in front, as in 'b.txt:7: unknown key ...'.
            throw InputError{path + ":" + std::to_string(lineNumber) + ": " + e.text};
        }
        open = true;
    }
    finish();
    // A file of only blank lines or comments is refused rather than sending nothing.
    if (notifications.empty()) throw InputError{"the batch file '" + path + "' holds no notification (--batch)"};
    return notifications;
}

// Adds the stored addresses that a notification names to its recipients, resolved as the
// operator's recipient selection resolves them; returns what to correct, or an empty text.
std::u16string ResolveStoredAddresses(Notification& n) {
    // With nothing stored to resolve, no selection is built.
    if (n.storedIds.empty() && n.storedNames.empty()) return {};
    CmoxSelectRecipientsData data(u"ODBC;DSN=Korva;", {moxAddressEmail}, {}, 1, 1, u"");
    CmoxRecipientSelection selection(data);
    std::vector<CmoxSelectableAddress> resolved;
    std::u16string error;
    // mox send delivers through the installation's e-mail device, so an address needs no server.
    if (!selection.ResolveStoredAddresses(n.storedIds, n.storedNames, CmoxRecipientSelection::ServerCheck::NotNeeded,
                                          resolved, error))
        return error;
    // Each stored row must parse to exactly one address. A row holding a list, or nothing, is
    // refused rather than mailed in part.
    for (const CmoxSelectableAddress& row : resolved) {
        const auto addresses = CORXSMTPMessage::ParseRecipientList(row.address);
        if (addresses.size() != 1)
            return korva::base::Format(u"the stored address %d ('%s') is not one e-mail address", row.id, row.address);
        n.storedTo.push_back(addresses.front());
    }
    return {};
}

// The addresses typed with --to, then the stored ones.
std::vector<CORXSMTPAddress> Recipients(const Notification& n) {
    std::vector<CORXSMTPAddress> recipients = CORXSMTPMessage::ParseRecipientList(n.to);
    recipients.insert(recipients.end(), n.storedTo.begin(), n.storedTo.end());
    return recipients;
}

// A bar on standard error while a large mail goes out, when standard error is a terminal.
class ProgressBar {
public:
    // The bar is enabled only when standard error is a terminal, so a redirected error stream gets
    // no carriage-return lines.
    ProgressBar() : m_enabled(isatty(STDERR_FILENO) == 1) {}
    void Update(std::uint64_t sent, std::uint64_t total) {
        // Mails under 256 KiB show no bar, and the bar is redrawn only when the whole percent
        // changes. For example, 300000 of 600000 bytes gives 50%, which fills 15 of the 30 cells.
        if (!m_enabled || total < kWorthShowing) return;
        const int percent = static_cast<int>(sent * 100 / total);
        if (percent == m_lastPercent) return;
        m_lastPercent = percent;
        const int filled = percent * kWidth / 100;
        std::fprintf(stderr, "\r  [%s%s] %3d%%  %.1f of %.1f MiB", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                     std::string(static_cast<std::size_t>(kWidth - filled), '.').c_str(), percent, sent / 1048576.0,
                     total / 1048576.0);
        m_shown = true;
    }
    void Finish() {
        // Blanks 72 columns and returns the cursor, then resets the percent so the next mail draws
        // again from the start.
        if (m_shown) std::fprintf(stderr, "\r%*s\r", 72, "");
        m_shown = false;
        m_lastPercent = -1;
    }

private:
    static constexpr std::uint64_t kWorthShowing = 256 * 1024;
    static constexpr int kWidth = 30;
    bool m_enabled;
    bool m_shown = false;
    int m_lastPercent = -1;
};

// Sends the queued messages most urgent first; returns how many failed.
int SendQueued(CmoxMessagePriorityQueue& queue, const std::map<const CmoxMessage*, const Notification*>& kinds,
               CmoxEmailAgent& agent, ProgressBar& progress) {
    int failed = 0;
    CmoxMessage* message = nullptr;
    // RemoveTop hands out the most urgent message until the queue is empty. kinds maps each
    // message back to its notification for the subject, body, picture and attachments.
    while (queue.RemoveTop(message)) {
        const Notification& n = *kinds.at(message);
        const std::string to = ToUtf8(message->GetRecipientAddress().GetAddress());
        const std::string subject = ToUtf8(n.subject);
        // The time-out is checked when the message reaches the top, before any attempt to send it.
        if (message->HasTimedOut()) {
            std::fprintf(stderr, "not sent: \"%s\" to %s: its time-out of %u s ran out before its turn\n",
                         subject.c_str(), to.c_str(), message->GetTimeout());
            ++failed;
            continue;
        }
        const std::u16string address = message->GetRecipientAddress().GetAddress();
        int sent = 0;
        // HTML mail goes with the optional picture and attachments, and plain text with
        // attachments has its own call. Only the last branch hands the agent the message itself,
        // whose data Run built.
        if (n.html) {
            // Without a picture, a null pointer goes with size 0, since image stays empty.
            const BYTE* image = n.imagePath.empty() ? nullptr : reinterpret_cast<const BYTE*>(n.image.data());
            sent = agent.SendWithEmbededImages(address.c_str(), n.subject.c_str(), n.body.c_str(), image,
                                               static_cast<std::uint32_t>(n.image.size()), n.imageType,
                                               n.attachments.c_str());
        } else if (!n.attachments.empty()) {
            sent = agent.SendWithAttachments(address.c_str(), n.subject.c_str(), n.body.c_str(), n.attachments.c_str());
        } else {
            sent = agent.Send(message);
        }
        // The bar is cleared before the result line so that the two never share a line.
        progress.Finish();
        if (sent) {
            std::printf("sent: \"%s\" to %s (priority %u)\n", subject.c_str(), to.c_str(), message->GetPriority());
        } else {
            std::fprintf(stderr, "not sent: \"%s\" to %s: %s\n", subject.c_str(), to.c_str(),
                         ToUtf8(agent.GetLastError()).c_str());
            ++failed;
        }
    }
    return failed;
}

// Every option and batch check happens before the application or the database is touched. Stored
// addresses are then resolved, each recipient gets its own queued message, and SendQueued sends
// them. The exit status is 1 if any message was not queued or not sent.
int Run(const std::vector<std::string>& args) {
    mox::Options options;
    std::string error;
    if (!options.Parse(args,
                       {{"to", true}, {"address-id", true}, {"recipient", true}, {"subject", true}, {"body", true}, {"body-file", true}, {"attach", true},
                        {"html", false}, {"image", true}, {"priority", true}, {"timeout", true}, {"batch", true}},
                       error))
        return mox::UsageError(kCommand, error);
    if (!options.Operands().empty()) return mox::UsageError(kCommand, "unexpected '" + options.Operands()[0] + "'");

    std::vector<Notification> notifications;
    try {
        if (auto batch = options.Get("batch")) {
            // These options describe a notification, which --batch takes from its blocks, so they
            // are refused alongside it.
            for (const char* other : {"to", "subject", "body", "body-file", "attach", "html", "image", "priority", "timeout"}) {
                if (options.Has(other)) return mox::UsageError(kCommand, std::string("--batch takes no --") + other);
            }
            notifications = ReadBatch(*batch);
        } else {
            if (!options.Has("subject")) return mox::UsageError(kCommand, "a subject is needed (--subject)");
            // Exactly one of --body and --body-file is required, so both or neither is refused.
            if (options.Has("body") == options.Has("body-file"))
                return mox::UsageError(kCommand, "give the text with either --body or --body-file");
            Notification n;
            for (const char* key : {"to", "address-id", "recipient", "subject", "body", "body-file", "attach", "image", "priority", "timeout"}) {
                if (auto value = options.Get(key)) Apply(n, key, *value);
            }
            // --html is a flag with no value, so it is set here instead of through Apply's text
            // check.
            n.html = options.Has("html");
            // An empty where gives messages with no block prefix.
            CheckAndLoad(n, "");
            notifications.push_back(n);
        }
    } catch (const InputError& e) {
        return mox::UsageError(kCommand, e.text);
    }

    const auto logPath = korva::host::Installation::LogFolder() / "MOXEmailAgent.log";
    try {
        CQelApp* app = CQelApp::GetApp();
        CmoxEmailAgent agent(app->GetUser());
        // All notifications are resolved before anything is queued, so one bad stored address
        // stops the run before any message goes out.
        for (auto& n : notifications) {
            if (const std::u16string problem = ResolveStoredAddresses(n); !problem.empty())
                return mox::UsageError(kCommand, ToUtf8(problem));
        }
        ProgressBar progress;
        agent.SetProgressCallback([&](std::uint64_t sent, std::uint64_t total) { progress.Update(sent, total); });

        // A deque keeps earlier elements in place on emplace_back, so the pointers held by queue
        // and kinds stay valid; a vector could move them.
        std::deque<CmoxMessage> messages;  // owned here; the queue holds pointers
        std::map<const CmoxMessage*, const Notification*> kinds;
        CmoxMessagePriorityQueue queue;
        int failed = 0;
        for (const auto& n : notifications) {
            for (const CORXSMTPAddress& recipient : Recipients(n)) {
                CmoxMessage& m = messages.emplace_back();
                CmoxRecipientAddress address;
                address.SetAddress(recipient.FormatAddress(false, u"utf-8"));
                m.SetRecipientAddress(address);
                m.SetDescription(n.subject);
                // The message data is the subject, a CR LF and the body. This is what Send gets
                // for plain messages without attachments.
                m.SetData(n.subject + u"\r\n" + n.body);
                m.SetPriority(n.priority);
                m.SetTimeout(n.timeout);
                m.SetSentTime(COleDateTime::GetCurrentTime());
                kinds[&m] = &n;
                // A message that cannot be queued counts as a failure, but the others are still
                // sent.
                if (!queue.Put(&m)) {
                    std::fprintf(stderr, "not sent: \"%s\" to %s: it could not be queued\n", ToUtf8(n.subject).c_str(),
                                 ToUtf8(address.GetAddress()).c_str());
                    ++failed;
                }
            }
        }
        failed += SendQueued(queue, kinds, agent, progress);
        if (failed > 0) {
            // The total counts every message created, whether it was queued or not.
            std::fprintf(stderr, "%d of %zu messages were not sent; details in %s\n", failed, messages.size(),
                         logPath.c_str());
            return 1;
        }
        return 0;
    } catch (const CException& e) {
        // A CException is reported with a hint to run 'mox init'.
        std::fprintf(stderr, "mox send: %s\n(Is the installation set up? Run 'mox init'.)\n", e.what());
        return 1;
    } catch (const InputError& e) {
        std::fprintf(stderr, "mox send: %s\n", e.text.c_str());
        return 1;
    }
}

}  // namespace

// Registers the command as "send" with its summary, help text and entry point.
MOX_REGISTER_COMMAND(Send, "send", "send notifications by e-mail, most urgent first", kHelp, Run);
