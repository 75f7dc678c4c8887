// mox recipient: list, show, add, modify and delete recipients with their addresses.

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "Command.h"
#include "Options.h"
#include "Printing.h"
#include "base/WideString.h"
#include "host/app/AcsUser.h"
#include "host/app/QelApp.h"
#include "host/data/DBException.h"
#include "recipients/moxRecipientSettings.h"
#include "MOXResources.h"

namespace {

using korva::base::FromUtf8;
using korva::base::ToUtf8;
using korva::base::Trim;
using Result = CmoxRecipientSettings::Result;

// The command name used in the prefixes of every message this file prints.
const char kCommand[] = "recipient";

// The help text, handed to MOX_REGISTER_COMMAND below.
const char kHelp[] =
    "usage: mox recipient list [--json]\n"
    "       mox recipient show RECIPIENT [--json]\n"
    "       mox recipient add --name NAME [--first-name TEXT] [--middle-name TEXT]\n"
    "                         [--device NAME] [--description TEXT] [ADDRESS]...\n"
    "       mox recipient modify RECIPIENT [--name NAME] [--first-name TEXT] [--middle-name TEXT]\n"
    "                         [--device NAME] [--description TEXT] [ADDRESS]...\n"
    "                         [--address ID [--to TEXT] [--device NAME] [--description TEXT]]...\n"
    "                         [--remove-address ID]...\n"
    "       mox recipient delete RECIPIENT\n"
    "\n"
    "A recipient is a person who receives notifications, at one or more pager or e-mail addresses.\n"
    "'list' shows the recipients of every installation that shares the database; only this\n"
    "installation's may be modified or deleted. RECIPIENT is an identifier or a (last) name.\n"
    "\n"
    "  --name NAME            the recipient's name (the last name; the list is sorted by it)\n"
    "  --first-name TEXT      the first name\n"
    "  --middle-name TEXT     the middle name\n"
    "  ADDRESS                --email TEXT or --pager TEXT: a new address; repeat for several\n"
    "  --device NAME          the device that delivers an address: an e-mail device for --email, a\n"
    "                         paging device for --pager, of this installation. Given after an\n"
    "                         address it applies to that address; given before the first address\n"
    "                         it applies to every address without its own. Without it an address\n"
    "                         goes through the default device, shown as \"(Default)\" (--device\n"
    "                         \"(Default)\" says so explicitly).\n"
    "  --description TEXT     the address's label, by the same rule as --device; without it the\n"
    "                         type's name (\"E-mail\", \"Pager\")\n"
    "  --address ID           (modify) a stored address to change, by its identifier ('show' lists\n"
    "                         them); --to TEXT, --device and --description after it change it\n"
    "  --remove-address ID    (modify) deletes a stored address; messages addressed to it lose it\n"
    "  --json                 (list, show) JSON instead of a table\n"
    "\n"
    "For example:\n"
    "  mox recipient add --name Lee --first-name Ann --email ann.lee@example.com \\\n"
    "      --pager 5551234 --device 'Pager North' --description 'On call'\n"
    "\n"
    "Each change (the recipient, its addresses and the audit entries) is written whole or not at\n"
    "all, and needs the configuration permission to add, modify or delete.\n";

// Prints a runtime failure and returns exit status 1; usage errors return 2 through UsageError.
int Fail(const std::string& text) {
    std::fprintf(stderr, "mox %s: %s\n", kCommand, text.c_str());
    return 1;
}

// Maps a write's result to an exit status; only Done gives 0. NotFound prints resource string
// 27417 followed by `what` in parentheses. The final return covers a value outside the
// enumerators.
int Report(Result result, const std::string& what) {
    switch (result) {
        case Result::Done: return 0;
        case Result::NotFound: return Fail(ToUtf8(korva::resources::LoadString(27417)) + " (" + what + ")");
        case Result::NotPermitted:
            return Fail("the login '" + ToUtf8(CAcsUser::CurrentLoginName()) + "' may not change " + what +
                        " (a permission is missing, or it belongs to another installation)");
        case Result::NoIdentifier: return Fail(ToUtf8(korva::resources::LoadString(41218)));
    }
    return 1;
}

// The "type" key of address JSON. Any type that is neither paging nor e-mail gives "other".
const char* TypeKey(int type) { return type == moxAddressPaging ? "pager" : type == moxAddressEmail ? "email" : "other"; }

// Builds "Last, First Middle" from trimmed parts. The comma appears only when a first or middle
// name exists: "Lee" with first name "Ann" gives "Lee, Ann", while "Lee" alone stays "Lee".
std::string FullName(const CmoxRecipientRow& r) {
    std::string name = ToUtf8(Trim(r.lastName));
    const std::string first = ToUtf8(Trim(r.firstName)), middle = ToUtf8(Trim(r.middleName));
    if (!first.empty() || !middle.empty()) name += ",";
    if (!first.empty()) name += " " + first;
    if (!middle.empty()) name += " " + middle;
    return name;
}

// A null `deviceName` leaves out the "device" key. List passes null and so makes no device
// lookups; Show passes the looked-up name.
std::string AddressJson(std::int32_t id, const CmoxRecipientAddress& a, const std::u16string* deviceName) {
    std::string json = "{\"id\": " + std::to_string(id) + ", \"type\": \"" + TypeKey(a.GetAddressType()) +
                       "\", \"address\": " + mox::JsonString(a.GetAddress()) +
                       ", \"deviceId\": " + std::to_string(a.GetDeviceID());
    if (deviceName) json += ", \"device\": " + mox::JsonString(*deviceName);
    return json + ", \"description\": " + mox::JsonString(a.GetDescription()) + "}";
}

// Returns the members without braces, so callers can append "addresses" inside the same object.
std::string RowJson(const CmoxRecipientRow& r, std::int32_t installation) {
    return "\"id\": " + std::to_string(r.id) + ", \"lastName\": " + mox::JsonString(Trim(r.lastName)) +
           ", \"firstName\": " + mox::JsonString(Trim(r.firstName)) + ", \"middleName\": " +
           mox::JsonString(Trim(r.middleName)) + ", \"installation\": " + std::to_string(r.qelDBID) +
           ", \"own\": " + (r.qelDBID == installation ? "true" : "false");
}

// Recipients are sorted by trimmed last name ignoring case. std::sort is not stable, so equal
// names may come in any order. Addresses come from one ListAddresses call and are grouped by
// recipient identifier, keeping the order that call returned. operator[] yields an empty group for
// a recipient with no addresses.
int List(const CmoxRecipientSettings& settings, std::int32_t installation, bool json) {
    auto recipients = settings.List();
    std::sort(recipients.begin(), recipients.end(), [](const auto& a, const auto& b) {
        return korva::base::CompareNoCase(Trim(a.lastName), Trim(b.lastName)) < 0;
    });
    std::map<std::int32_t, std::vector<std::pair<std::int32_t, CmoxRecipientAddress>>> addresses;
    for (auto& entry : settings.ListAddresses()) addresses[entry.second.GetRecipientID()].push_back(entry);
    if (json) {
        std::printf("[");
        for (std::size_t i = 0; i < recipients.size(); ++i) {
            std::string list;
            // The JSON form lists every address without the device name, since AddressJson gets
            // null.
            for (const auto& [id, a] : addresses[recipients[i].id]) list += (list.empty() ? "" : ", ") + AddressJson(id, a, nullptr);
            std::printf("%s\n  {%s, \"addresses\": [%s]}", i == 0 ? "" : ",", RowJson(recipients[i], installation).c_str(),
                        list.c_str());
        }
        std::printf("%s]\n", recipients.empty() ? "" : "\n");
        return 0;
    }
    if (recipients.empty()) {
        std::printf("No recipients. Add one with 'mox recipient add --name NAME --email ADDRESS'.\n");
        return 0;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& r : recipients) {
        std::string list;
        // The text table joins a recipient's address texts with ", " into one cell.
        for (const auto& entry : addresses[r.id]) list += (list.empty() ? "" : ", ") + ToUtf8(entry.second.GetAddress());
        rows.push_back({std::to_string(r.id), FullName(r), r.qelDBID == installation ? "own" : std::to_string(r.qelDBID),
                        list});
    }
    mox::PrintTable(stdout, {"ID", "NAME", "INSTALLATION", "ADDRESSES"}, rows);
    return 0;
}

// The stored addresses of a loaded recipient, by identifier.
std::vector<std::pair<std::int32_t, CmoxRecipientAddress>> AddressesOf(const CmoxRecipient& recipient) {
    std::vector<std::pair<std::int32_t, CmoxRecipientAddress>> result;
    for (POSITION p = recipient.GetStartAddressPosition(); p != nullptr;) {
        int key = 0;
        CmoxRecipientAddress address;
        recipient.GetNextAddressAssoc(p, key, address);
        result.emplace_back(key, address);
    }
    std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return result;
}

// The recipient is loaded again to get its addresses; a failed load reports NotFound. The
// identifier and installation come from `row`. The text output takes names from the loaded
// recipient, while JSON takes them from `row`.
int Show(const CmoxRecipientSettings& settings, const CmoxRecipientRow& row, std::int32_t installation, bool json) {
    CmoxRecipient recipient;
    if (!settings.Load(row.id, recipient)) return Report(Result::NotFound, "recipient " + std::to_string(row.id));
    const auto addresses = AddressesOf(recipient);
    if (json) {
        std::string list;
        for (const auto& [id, a] : addresses) {
            // Each address's device name is looked up separately, for JSON and table alike.
            const std::u16string device = settings.GetDeviceName(a.GetDeviceID());
            list += std::string(list.empty() ? "" : ", ") + AddressJson(id, a, &device);
        }
        std::printf("{%s, \"addresses\": [%s]}\n", RowJson(row, installation).c_str(), list.c_str());
        return 0;
    }
    std::printf("id:           %d\n", row.id);
    std::printf("last name:    %s\n", ToUtf8(recipient.GetLastName()).c_str());
    std::printf("first name:   %s\n", ToUtf8(recipient.GetFirstName()).c_str());
    std::printf("middle name:  %s\n", ToUtf8(recipient.GetMiddleName()).c_str());
    std::printf("installation: %s\n", row.qelDBID == installation ? "own" : std::to_string(row.qelDBID).c_str());
    if (addresses.empty()) {
        std::printf("addresses:    none\n");
        return 0;
    }
    std::printf("addresses:\n");
    std::vector<std::vector<std::string>> rows;
    for (const auto& [id, a] : addresses)
        rows.push_back({std::to_string(id), ToUtf8(CmoxRecipientSettings::TypeDisplayName(a.GetAddressType())),
                        ToUtf8(a.GetAddress()), ToUtf8(settings.GetDeviceName(a.GetDeviceID())),
                        ToUtf8(a.GetDescription())});
    mox::PrintTable(stdout, {"ID", "TYPE", "ADDRESS", "DEVICE", "DESCRIPTION"}, rows);
    return 0;
}

// The recipient RECIPIENT names: an identifier, or the one recipient of that last name.
std::optional<CmoxRecipientRow> FindRecipient(const std::vector<CmoxRecipientRow>& recipients, const std::string& operand,
                                              std::string& error) {
    // An operand made only of digits matches identifiers only. Any other operand is compared with
    // every trimmed last name, ignoring case. Exactly one match is needed: two recipients called
    // Lee with identifiers 3 and 7 give an error listing "3 (Lee, Ann) 7 (Lee, Bo)", so the user
    // can choose by identifier.
    const bool isNumber = !operand.empty() && operand.find_first_not_of("0123456789") == std::string::npos;
    std::vector<CmoxRecipientRow> found;
    for (const auto& r : recipients) {
        if (isNumber ? std::to_string(r.id) == operand
                     : korva::base::EqualsNoCase(Trim(r.lastName), Trim(FromUtf8(operand))))
            found.push_back(r);
    }
    if (found.size() == 1) return found[0];
    if (found.empty()) {
        error = "no recipient '" + operand + "'; 'mox recipient list' shows them";
    } else {
        error = "several recipients are called '" + operand + "'; name one by its identifier:";
        for (const auto& r : found) error += " " + std::to_string(r.id) + " (" + FullName(r) + ")";
    }
    return std::nullopt;
}

// One address option with the options that refer to it.
struct AddressEdit {
    std::string option;        // "--email", "--pager" or "--address"
    int type = 0;              // of a new address
    std::int32_t storedId = 0; // of a stored one (--address)
    std::optional<std::u16string> text;  // the address, or --to
    std::optional<std::string> device;
    std::optional<std::u16string> description;
};

// `defaultDevice` and `defaultDescription` hold --device and --description given before any
// address. `removed` holds the --remove-address identifiers in the order given.
struct Edits {
    std::optional<std::string> defaultDevice;
    std::optional<std::u16string> defaultDescription;
    std::vector<AddressEdit> addresses;
    std::vector<std::int32_t> removed;
};

// Accepts 1 to 9 digits, so stoi cannot overflow: 999999999 is below 2^31. An empty value, a sign
// or any other character is refused. Zero passes.
bool ParseId(const std::string& text, std::int32_t& id) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    id = std::stoi(text);
    return true;
}

// Groups the address options in their order; false with `error` on a misplaced one.
bool CollectEdits(const mox::Options& options, bool modifying, Edits& edits, std::string& error) {
    // Sequence keeps the command-line order, so --to, --device and --description attach to the
    // address entry made most recently. --remove-address creates no entry, so options after it
    // still refer to the address before it. Options unrelated to addresses are ignored here.
    for (const auto& [name, value] : options.Sequence()) {
        AddressEdit* last = edits.addresses.empty() ? nullptr : &edits.addresses.back();
        if (name == "email" || name == "pager") {
            edits.addresses.push_back({"--" + name, name == "email" ? moxAddressEmail : moxAddressPaging, 0,
                                       FromUtf8(value), std::nullopt, std::nullopt});
        } else if (name == "address" || name == "remove-address") {
            std::int32_t id = 0;
            // The comma expression stores the message in `error` and then returns false.
            if (!modifying) return error = "--" + name + " belongs to 'modify'", false;
            if (!ParseId(value, id)) return error = "--" + name + " takes an address identifier, not '" + value + "'", false;
            if (name == "remove-address") edits.removed.push_back(id);
            else edits.addresses.push_back({"--address", 0, id, std::nullopt, std::nullopt, std::nullopt});
        } else if (name == "to") {
            // --to is allowed only right after an --address entry, and only once for it.
            if (last == nullptr || last->option != "--address") return error = "--to follows an --address ID", false;
            if (last->text) return error = "--to given twice for one address", false;
            last->text = FromUtf8(value);
        } else if (name == "device") {
            // `target` is bound to the latest address's field, or to the default when no address
            // has come yet. In "--device A --email x --device B --device C", A becomes the
            // default, B belongs to x, and C is refused.
            auto& target = last ? last->device : edits.defaultDevice;
            if (target) return error = "--device given twice for one address", false;
            target = value;
        } else if (name == "description") {
            auto& target = last ? last->description : edits.defaultDescription;
            if (target) return error = "--description given twice for one address", false;
            target = FromUtf8(value);
        }
    }
    return true;
}

// The device of an address of `type` named `name`: 0 for the default device; nullopt (with the
// message printed) when this installation has no such device.
std::optional<std::int32_t> ResolveDevice(const CmoxRecipientSettings& settings, int type, const std::string& name) {
    const std::u16string wanted = Trim(FromUtf8(name));
    if (korva::base::EqualsNoCase(wanted, CmoxRecipientSettings::kDefaultDeviceName)) return 0;
    const auto devices = settings.ListDevices(type);
    for (const auto& d : devices)
        if (korva::base::EqualsNoCase(Trim(d.name), wanted)) return d.id;
    std::string known;
    for (const auto& d : devices) known += (known.empty() ? "" : ", ") + ToUtf8(Trim(d.name));
    std::fprintf(stderr, "mox %s: this installation has no %s device '%s' (--device); %s\n", kCommand,
                 type == moxAddressPaging ? "paging" : "e-mail", name.c_str(),
                 known.empty() ? "it has none of that kind" : ("it has: " + known).c_str());
    return std::nullopt;
}

// The option that supplies what a validation message asks for.
std::string OptionFor(std::uint32_t stringId, const AddressEdit& edit) {
    switch (stringId) {
        case 27351: return "--device";
        case 27353: return "--description";
        default: return edit.option == "--address" ? "--to" : edit.option;
    }
}

// Applies the address edits to `recipient`; prints every failure and returns false when there was one.
bool ApplyAddressEdits(const CmoxRecipientSettings& settings, const Edits& edits, CmoxRecipient& recipient) {
    // Removals run first, so an --address naming an identifier that is also removed is reported as
    // missing. The loop goes on after a failure so that one run prints every problem.
    bool ok = true;
    for (const std::int32_t id : edits.removed) {
        if (!recipient.RemoveAddress(id)) {
            std::fprintf(stderr, "mox %s: the recipient has no address %d (--remove-address)\n", kCommand, id);
            ok = false;
        }
    }
    for (const auto& edit : edits.addresses) {
        CmoxRecipientAddress address;
        const bool stored = edit.option == "--address";
        if (stored && !recipient.LookupAddress(edit.storedId, address)) {
            std::fprintf(stderr, "mox %s: the recipient has no address %d (--address)\n", kCommand, edit.storedId);
            ok = false;
            continue;
        }
        // A stored address keeps its type; no option changes it.
        const int type = stored ? address.GetAddressType() : edit.type;
        CmoxRecipientAddressFields fields;
        fields.type = type;
        // A new address always has text from its own option. A stored one keeps its text unless
        // --to was given.
        fields.address = edit.text.value_or(address.GetAddress());
        // Precedence for the description: the address's own --description, then the stored
        // description, then the default (for new addresses only), then the type's display name.
        fields.description = edit.description ? *edit.description
                             : stored         ? address.GetDescription()
                                              : edits.defaultDescription.value_or(CmoxRecipientSettings::TypeDisplayName(type));
        // The default device applies only to new addresses. With no device given, `address`'s
        // current device identifier is kept, which is the stored one for --address.
        const auto device = edit.device ? edit.device : stored ? std::nullopt : edits.defaultDevice;
        fields.deviceId = device ? ResolveDevice(settings, type, *device) : std::optional<std::int32_t>(address.GetDeviceID());
        // ResolveDevice has already printed why the name failed.
        if (!fields.deviceId) {
            ok = false;
            continue;
        }
        const auto failures = CmoxRecipientSettings::ValidateAddress(fields);
        // Each message names the option and the value it concerns: the given text, or the stored
        // identifier when no --to was given.
        for (const std::uint32_t id : failures)
            std::fprintf(stderr, "mox %s: %s (%s '%s')\n", kCommand, ToUtf8(korva::resources::LoadString(id)).c_str(),
                         OptionFor(id, edit).c_str(), edit.text ? ToUtf8(*edit.text).c_str() : std::to_string(edit.storedId).c_str());
        if (!failures.empty()) {
            ok = false;
            continue;
        }
        // Values are trimmed before they are stored, and the default flag is cleared on every
        // edited address.
        address.SetAddress(Trim(fields.address));
        address.SetAddressType(static_cast<moxAddressType>(type));
        address.SetDescription(Trim(fields.description));
        address.SetDeviceID(*fields.deviceId);
        address.SetIsDefault(0);
        // Edits only the in-memory recipient. A stored address is changed under its identifier and
        // a new one is added as not yet in the database. Nothing is written until settings.Add or
        // settings.Modify.
        if (stored) recipient.ModifyDBAddress(static_cast<unsigned int>(edit.storedId), address);
        else recipient.AddNonDBAddress(address);
    }
    return ok;
}

// Takes the names given; prints the failure and returns false when none is left.
bool ApplyNames(const mox::Options& options, CmoxRecipient& recipient) {
    if (auto v = options.Get("name")) recipient.SetLastName(Trim(FromUtf8(*v)));
    if (auto v = options.Get("first-name")) recipient.SetFirstName(Trim(FromUtf8(*v)));
    if (auto v = options.Get("middle-name")) recipient.SetMiddleName(Trim(FromUtf8(*v)));
    if (auto failure = CmoxRecipientSettings::ValidateNames(recipient.GetLastName(), recipient.GetFirstName(),
                                                            recipient.GetMiddleName())) {
        std::fprintf(stderr, "mox %s: %s (--name)\n", kCommand, ToUtf8(korva::resources::LoadString(*failure)).c_str());
        return false;
    }
    return true;
}

int Run(const std::vector<std::string>& args) {
    mox::Options options;
    std::string error;
    // Address-related options are repeatable because one command may add or edit several
    // addresses; the name options and --json are not.
    if (!options.Parse(args,
                       {{"name", true},
                        {"first-name", true},
                        {"middle-name", true},
                        {"email", true, '\0', true},
                        {"pager", true, '\0', true},
                        {"device", true, '\0', true},
                        {"description", true, '\0', true},
                        {"address", true, '\0', true},
                        {"to", true, '\0', true},
                        {"remove-address", true, '\0', true},
                        {"json", false}},
                       error))
        return mox::UsageError(kCommand, error);
    const auto& operands = options.Operands();
    const std::string action = operands.empty() ? "" : operands[0];
    const bool needsRecipient = action == "show" || action == "modify" || action == "delete";
    if (action != "list" && action != "add" && !needsRecipient)
        return mox::UsageError(kCommand, "say 'list', 'show', 'add', 'modify' or 'delete'");
    if (operands.size() != (needsRecipient ? 2u : 1u))
        return mox::UsageError(kCommand, needsRecipient ? "name the recipient to " + action + " (its identifier or name)"
                                                        : "'" + action + "' takes no further operands");
    const bool json = options.Has("json");
    if (json && action != "list" && action != "show") return mox::UsageError(kCommand, "--json belongs to 'list' and 'show'");
    const bool writes = action == "add" || action == "modify";
    // list, show and delete accept no option except one --json, which is allowed only for list and
    // show. Sequence holds every option given, so any field option makes the count wrong.
    if (!writes && options.Sequence().size() != (json ? 1u : 0u))
        return mox::UsageError(kCommand, "'" + action + "' takes no recipient fields");
    if (action == "add" && !options.Has("name")) return mox::UsageError(kCommand, "'add' needs --name");
    Edits edits;
    // Address options are grouped before the database is opened, so a misplaced one exits 2
    // without needing an installation.
    if (writes && !CollectEdits(options, action == "modify", edits, error)) return mox::UsageError(kCommand, error);

    try {
        CQelApp* app = CQelApp::GetApp();
        CAcsUser* user = app->GetUser();
        CmoxRecipientSettings settings(app->GetAppDatabase(), user);
        const std::int32_t installation = user->SystemOptions().QelDBID();
        if (action == "list") return List(settings, installation, json);

        if (action == "add") {
            CmoxRecipient recipient;
            // The name result is kept and address edits still run, so both kinds of failure are
            // printed before the exit with status 2.
            const bool namesOk = ApplyNames(options, recipient);
            if (!ApplyAddressEdits(settings, edits, recipient) || !namesOk) return 2;
            std::int32_t id = 0;
            if (const int status = Report(settings.Add(recipient, &id), "recipients")) return status;
            std::printf("Added recipient %d.\n", id);
            // Shows the new recipient from a row built out of the in-memory names and the new
            // identifier. It is marked as this installation's.
            return Show(settings, {id, recipient.GetLastName(), recipient.GetFirstName(), recipient.GetMiddleName(), installation},
                        installation, false);
        }

        // The search covers recipients of every installation. CanDelete and CanModify then refuse
        // those that are not this installation's.
        const auto row = FindRecipient(settings.List(), operands[1], error);
        if (!row) return Fail(error);
        if (action == "show") return Show(settings, *row, installation, json);
        const std::string what = "the recipient " + std::to_string(row->id) + " (" + FullName(*row) + ")";
        if (action == "delete") {
            if (!settings.CanDelete(row->id)) return Report(Result::NotPermitted, what);
            if (const int status = Report(settings.Delete(row->id), what)) return status;
            std::printf("Deleted %s with its addresses.\n", what.c_str());
            return 0;
        }
        if (!settings.CanModify(row->id)) return Report(Result::NotPermitted, what);
        CmoxRecipient recipient;
        // The recipient is loaded fresh, so names and addresses not mentioned on the command line
        // keep their stored values.
        if (!settings.Load(row->id, recipient)) return Report(Result::NotFound, what);
        const bool namesOk = ApplyNames(options, recipient);
        if (!ApplyAddressEdits(settings, edits, recipient) || !namesOk) return 2;
        if (const int status = Report(settings.Modify(row->id, recipient), what)) return status;
        std::printf("Modified recipient %d.\n", row->id);
        return Show(settings, {row->id, recipient.GetLastName(), recipient.GetFirstName(), recipient.GetMiddleName(), installation},
                    installation, false);
    } catch (const CDBException& e) {
        return Fail(std::string(e.what()) + "\nNothing was changed. (Is the installation set up? Run 'mox init'.)");
    } catch (const CException& e) {
        return Fail(std::string(e.what()) + "\n(Is the installation set up? Run 'mox init'.)");
    }
}

}  // namespace

// Registers the command under "recipient" with its summary, its help and Run.
MOX_REGISTER_COMMAND(Recipient, "recipient", "list, show, add, modify or delete recipients and their addresses", kHelp, Run);
