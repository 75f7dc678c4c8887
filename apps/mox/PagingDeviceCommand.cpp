// mox paging-device: list, add, modify and delete the paging devices.

#include <cstdio>
#include <optional>
#include <string>

#include "Command.h"
#include "Options.h"
#include "Printing.h"
#include "base/WideString.h"
#include "devices/moxPagingDeviceSettings.h"
#include "host/app/AcsUser.h"
#include "host/app/QelApp.h"
#include "host/data/DBException.h"
#include "MOXResources.h"

namespace {

using korva::base::FromUtf8;
using korva::base::ToUtf8;
using Result = CmoxPagingDeviceSettings::Result;

// The command name used in the prefixes of Fail, UsageError and Validate messages.
const char kCommand[] = "paging-device";

// The help text, handed to MOX_REGISTER_COMMAND below.
const char kHelp[] =
    "usage: mox paging-device list [--json]\n"
    "       mox paging-device add --name NAME --workstation WS --spool-dir DIR\n"
    "       mox paging-device modify DEVICE [--name NAME] [--workstation WS] [--spool-dir DIR]\n"
    "       mox paging-device delete DEVICE\n"
    "\n"
    "A paging device hands pager messages to a paging service through a spooler directory on the\n"
    "workstation that runs it. 'list' shows the paging devices of every installation that shares\n"
    "the database ('own' marks this installation's); only those may be modified or deleted.\n"
    "DEVICE is a device's identifier or its name (letters compared without case).\n"
    "\n"
    "  --name NAME         the device's name, unique among paging devices regardless of case\n"
    "  --workstation WS    the computer that runs the device (at most 15 characters; created\n"
    "                      when it does not exist yet)\n"
    "  --spool-dir DIR     the spooler directory the paging service reads\n"
    "  --json              list as a JSON array of {id, name, workstation, spoolDir, installation, own}\n"
    "\n"
    "Adding, modifying and deleting need the configuration permissions to add, modify or delete;\n"
    "every change is written together with its audit entry, or not at all.\n";

// Names the option that supplied a field, so each validation failure points to what the user
// typed. The trailing "" covers a value outside the three listed enumerators.
const char* OptionOf(CmoxPagingDeviceSettings::Field field) {
    switch (field) {
        case CmoxPagingDeviceSettings::Field::Name: return "--name";
        case CmoxPagingDeviceSettings::Field::Workstation: return "--workstation";
        case CmoxPagingDeviceSettings::Field::SpoolerDir: return "--spool-dir";
    }
    return "";
}

// Prints a runtime failure and returns exit status 1, which keeps it apart from usage errors
// (status 2).
int Fail(const std::string& text) {
    std::fprintf(stderr, "mox %s: %s\n", kCommand, text.c_str());
    return 1;
}

// The exit status of a write's result; 0 for a done one.
int Report(Result result, const std::string& what) {
    // Maps a write's result to an exit status. Only Done gives 0; every other case prints a
    // message and gives 1. NotFound and NotPermitted messages include `what`. NoIdentifier prints
    // resource string 41218. The final return covers a value outside the enumerators.
    switch (result) {
        case Result::Done: return 0;
        case Result::NotFound: return Fail(what + " no longer exists");
        case Result::NotPermitted:
            return Fail("the login '" + ToUtf8(CAcsUser::CurrentLoginName()) +
                        "' may not change " + what + " (a permission is missing, or it belongs to another installation)");
        case Result::NoIdentifier: return Fail(ToUtf8(korva::resources::LoadString(41218)));
    }
    return 1;
}

// `installation` is this installation's QelDBID. Devices with the same qelDBID are marked own, and
// the rest show their installation number.
int List(const CmoxPagingDeviceSettings& settings, std::int32_t installation, bool json) {
    const auto devices = settings.List();
    if (json) {
        // The JSON array is written by hand. Each element is preceded by "," (except the first), a
        // newline and two blanks. The closing newline is written only when there were elements, so
        // two devices give "[\n  {...},\n  {...}\n]" and none gives "[]".
        std::printf("[");
        for (std::size_t i = 0; i < devices.size(); ++i) {
            const auto& d = devices[i];
            std::printf("%s\n  {\"id\": %d, \"name\": %s, \"workstation\": %s, \"spoolDir\": %s, \"installation\": %d, "
                        "\"own\": %s}",
                        i == 0 ? "" : ",", d.id, mox::JsonString(d.name).c_str(),
                        mox::JsonString(d.workstation).c_str(), mox::JsonString(d.spoolerDir).c_str(), d.qelDBID,
                        d.qelDBID == installation ? "true" : "false");
        }
        std::printf("%s]\n", devices.empty() ? "" : "\n");
        return 0;
    }
    // An empty list in text mode prints a hint instead of a table with only a header.
    if (devices.empty()) {
        std::printf("No paging devices. Add one with 'mox paging-device add --name NAME --workstation WS --spool-dir DIR'.\n");
        return 0;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& d : devices)
        rows.push_back({std::to_string(d.id), ToUtf8(d.name), ToUtf8(d.workstation), ToUtf8(d.spoolerDir),
                        d.qelDBID == installation ? "own" : std::to_string(d.qelDBID)});
    mox::PrintTable(stdout, {"ID", "NAME", "WORKSTATION", "SPOOLER DIRECTORY", "INSTALLATION"}, rows);
    return 0;
}

// The listed device that DEVICE names: by identifier, or by name without case.
std::optional<CmoxPagingDeviceRow> FindDevice(const std::vector<CmoxPagingDeviceRow>& devices, const std::string& operand) {
    // An operand made only of digits is matched against identifiers only, so a device whose name
    // is all digits can be named only by its identifier. Any other operand is compared with each
    // trimmed name, ignoring case. The first match in List order is returned, and it may belong to
    // another installation.
    const bool isNumber = !operand.empty() && operand.find_first_not_of("0123456789") == std::string::npos;
    for (const auto& d : devices) {
        if (isNumber ? std::to_string(d.id) == operand
                     : korva::base::EqualsNoCase(korva::base::Trim(d.name), korva::base::Trim(FromUtf8(operand))))
            return d;
    }
    return std::nullopt;
}

// Validates `fields` and prints every failure; false when there was one.
bool Validate(CmoxPagingDeviceFields& fields, const std::vector<CmoxPagingDeviceRow>& listed,
              std::optional<std::int32_t> modifiedId) {
    // Validate takes `fields` by reference and may change the workstation. Keeping the given value
    // lets the code below report a shortening.
    const std::u16string workstationAsGiven = fields.workstation;
    // `listed` is the full device list. `modifiedId` is nullopt when adding and the device's
    // identifier when modifying.
    const auto failures = CmoxPagingDeviceSettings::Validate(fields, listed, modifiedId);
    // Every failure is printed, not just the first, each followed by the option it concerns.
    for (const auto& failure : failures)
        std::fprintf(stderr, "mox %s: %s (%s)\n", kCommand, ToUtf8(korva::resources::LoadString(failure.stringId)).c_str(),
                     OptionOf(failure.field));
    // The shortening note is printed only when validation passed, because otherwise nothing is
    // written.
    if (failures.empty() && fields.workstation != workstationAsGiven)
        std::fprintf(stderr, "mox %s: the workstation name was shortened to '%s'\n", kCommand,
                     ToUtf8(fields.workstation).c_str());
    return failures.empty();
}

// `done` is the verb that starts the line, such as "Added".
void PrintDevice(const char* done, const CmoxPagingDeviceRow& d) {
    std::printf("%s paging device %d: %s on %s, spooler directory %s\n", done, d.id, ToUtf8(d.name).c_str(),
                ToUtf8(d.workstation).c_str(), ToUtf8(d.spoolerDir).c_str());
}

// All usage checks run before the database is touched, so a malformed command exits 2 without
// needing an installation.
int Run(const std::vector<std::string>& args) {
    mox::Options options;
    std::string error;
    if (!options.Parse(args, {{"name", true}, {"workstation", true}, {"spool-dir", true}, {"json", false}}, error))
        return mox::UsageError(kCommand, error);
    const auto& operands = options.Operands();
    // With no operands the action is "", which the next check rejects.
    const std::string action = operands.empty() ? "" : operands[0];
    const bool needsDevice = action == "modify" || action == "delete";
    if (action != "list" && action != "add" && !needsDevice)
        return mox::UsageError(kCommand, "say 'list', 'add', 'modify' or 'delete'");
    // modify and delete take the action plus one device; list and add take the action alone.
    if (operands.size() != (needsDevice ? 2u : 1u))
        return mox::UsageError(kCommand, needsDevice ? "name the device to " + action + " (its identifier or name)"
                                                     : "'" + action + "' takes no further operands");
    if (options.Has("json") && action != "list") return mox::UsageError(kCommand, "--json belongs to 'list'");
    // Field options are refused where they would be ignored. modify accepts any subset of them,
    // and add needs all three.
    if ((action == "list" || action == "delete") && (options.Has("name") || options.Has("workstation") || options.Has("spool-dir")))
        return mox::UsageError(kCommand, "'" + action + "' takes no device fields");

    try {
        CQelApp* app = CQelApp::GetApp();
        CAcsUser* user = app->GetUser();
        CmoxPagingDeviceSettings settings(app->GetAppDatabase(), user);
        // The current user's installation identifier, used to mark own devices and passed to List.
        const std::int32_t installation = user->SystemOptions().QelDBID();
        if (action == "list") return List(settings, installation, options.Has("json"));

        // Listed once, then used both to find DEVICE and to validate.
        const auto devices = settings.List();
        // Overwrites a field only when its option was given. This is what lets modify keep current
        // values for the options left out.
        auto take = [&](const char* option, std::u16string& field) {
            if (auto value = options.Get(option)) field = FromUtf8(*value);
        };
        if (action == "add") {
            // add has no current values to fall back on, so each of the three options is required.
            for (const char* option : {"name", "workstation", "spool-dir"})
                if (!options.Has(option)) return mox::UsageError(kCommand, std::string("'add' needs --") + option);
            CmoxPagingDeviceFields fields;
            take("name", fields.name);
            take("workstation", fields.workstation);
            take("spool-dir", fields.spoolerDir);
            // Validation failures exit with status 2, like usage errors. Their messages were
            // already printed by Validate.
            if (!Validate(fields, devices, std::nullopt)) return 2;
            CmoxPagingDeviceRow added;
            // A non-zero status from Report ends the command; its message is already printed. On
            // Done, `added` holds the stored row, including its new identifier.
            if (const int status = Report(settings.Add(fields, &added), "paging devices")) return status;
            PrintDevice("Added", added);
            return 0;
        }

        // operands[1] exists because the operand count was checked above.
        const auto device = FindDevice(devices, operands[1]);
        if (!device) return Fail("no paging device '" + operands[1] + "'; 'mox paging-device list' shows them");
        const std::string what = "the paging device '" + ToUtf8(device->name) + "'";
        if (action == "delete") {
            // CanDelete is asked first, so a missing permission or a device of another
            // installation gets the permission message without an attempt to delete. Delete's own
            // result is still reported.
            if (!settings.CanDelete(device->id)) return Report(Result::NotPermitted, what);
            if (const int status = Report(settings.Delete(device->id), what)) return status;
            PrintDevice("Deleted", *device);
            return 0;
        }
        if (!settings.CanModify(device->id)) return Report(Result::NotPermitted, what);
        // The fields start from the device's current values; take then replaces only the ones
        // given.
        CmoxPagingDeviceFields fields{device->name, device->workstation, device->spoolerDir};
        take("name", fields.name);
        take("workstation", fields.workstation);
        take("spool-dir", fields.spoolerDir);
        // Passing the device's own identifier as `modifiedId` tells Validate which device is being
        // modified.
        if (!Validate(fields, devices, device->id)) return 2;
        CmoxPagingDeviceRow modified;
        if (const int status = Report(settings.Modify(device->id, fields, &modified), what)) return status;
        PrintDevice("Modified", modified);
        return 0;
    } catch (const CDBException& e) {
        return Fail(std::string(e.what()) + "\nNothing was changed. (Is the installation set up? Run 'mox init'.)");
    } catch (const CException& e) {
        return Fail(std::string(e.what()) + "\n(Is the installation set up? Run 'mox init'.)");
    }
}

}  // namespace

// Registers the command under "paging-device" with its summary, its help and Run.
MOX_REGISTER_COMMAND(PagingDevice, "paging-device", "list, add, modify or delete paging devices", kHelp, Run);
