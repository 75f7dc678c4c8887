// mox email-device: show or set the installation's e-mail device (its SMTP server).

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "Command.h"
#include "InstallationAdvice.h"
#include "Options.h"
#include "base/SecureWipe.h"
#include "base/WideString.h"
#include "devices/moxEmailDeviceSettings.h"
#include "host/app/AcsUser.h"
#include "host/app/QelApp.h"
#include "host/data/DBException.h"
#include "MOXResources.h"

namespace {

using korva::base::FromUtf8;
using korva::base::ToUtf8;

const char kHelp[] =
    "usage: mox email-device show\n"
    "       mox email-device set [--name TEXT] [--host HOST] [--port N] [--workstation NAME]\n"
    "                            [--user NAME] [--password-stdin] [--sender-address ADDRESS]\n"
    "                            [--sender-name TEXT]\n"
    "\n"
    "Each installation has one e-mail device: the SMTP server through which notifications go out.\n"
    "'show' prints it (never the password). 'set' changes the values given and keeps the others;\n"
    "the first 'set' creates the device with the defaults (port 25, this computer as workstation).\n"
    "Setting the device needs the configuration permission to modify; every change is audited.\n"
    "\n"
    "  --name TEXT               the device's name\n"
    "  --host HOST               host name or address of the SMTP server\n"
    "  --port N                  its port, 1 to 32767 (465 means implicit TLS)\n"
    "  --workstation NAME        the computer that sends the mail (at most 15 characters;\n"
    "                            created when it does not exist yet)\n"
    "  --user NAME               login name on the server; empty sends without logging in\n"
    "  --password-stdin          read the login password from the first line of standard input\n"
    "                            (an empty line removes it; at most 20 characters)\n"
    "  --sender-address ADDRESS  the From address, for example alarms@example.com\n"
    "  --sender-name TEXT        the From display name\n"
    "\n"
    "Connection security is a setting: 'mox reg set SMTPSecurity none|starttls-if-offered|starttls|tls',\n"
    "'SMTPVerifyCertificate' (1 or 0) and 'SMTPCAFile' (a PEM file of trusted authorities).\n";

// The option that edits each field, to name in an error.
const char* OptionOf(CmoxEmailDeviceSettings::Field field) {
    // Maps the field that Validate names in a failure to the option that sets it; any field value
    // not listed falls through to an empty text.
    switch (field) {
        case CmoxEmailDeviceSettings::Field::Name: return "--name";
        case CmoxEmailDeviceSettings::Field::Host: return "--host";
        case CmoxEmailDeviceSettings::Field::Port: return "--port";
        case CmoxEmailDeviceSettings::Field::Workstation: return "--workstation";
        case CmoxEmailDeviceSettings::Field::Password: return "--password-stdin";
        case CmoxEmailDeviceSettings::Field::SenderAddress: return "--sender-address";
    }
    return "";
}

// Passing sizeof name - 1 keeps the last byte of the zeroed buffer as a terminator even if the
// name is truncated.
std::u16string LocalHostName() {
    char name[256] = {};
    // When gethostname fails, the workstation defaults to "localhost".
    if (gethostname(name, sizeof name - 1) != 0) return u"localhost";
    std::string text(name);
    // Only the part before the first dot is kept, so "mail.example.org" gives "mail".
    if (const auto dot = text.find('.'); dot != std::string::npos) text.resize(dot);
    return FromUtf8(text);
}

// Load returns an empty optional when no device is stored, and the command then exits 1. The
// password is never printed.
int Show(CmoxEmailDeviceSettings& settings) {
    const auto fields = settings.Load();
    if (!fields) {
        std::printf("No e-mail device is configured. Create it with 'mox email-device set --host HOST ...'.\n");
        return 1;
    }
    std::printf("name:           %s\n", ToUtf8(fields->name).c_str());
    std::printf("host:           %s\n", ToUtf8(fields->host).c_str());
    std::printf("port:           %s\n", ToUtf8(fields->port).c_str());
    std::printf("workstation:    %s\n", ToUtf8(fields->workstation).c_str());
    std::printf("user:           %s\n", ToUtf8(fields->userName).c_str());
    std::printf("sender address: %s\n", ToUtf8(fields->senderAddress).c_str());
    std::printf("sender name:    %s\n", ToUtf8(fields->senderName).c_str());
    return 0;
}

int Set(CmoxEmailDeviceSettings& settings, const CAcsUser& user, const mox::Options& options) {
    // Permission is checked before anything is loaded or read from standard input, so a refused
    // run leaves the device unchanged.
    if (!user.HasPermission(CAcsUser::kPermissionModify)) {
        std::fprintf(stderr, "mox email-device: the login '%s' may not modify devices (permission 0x%08x)\n",
                     ToUtf8(user.GetLoginName()).c_str(), CAcsUser::kPermissionModify);
        return 1;
    }
    CmoxEmailDeviceFields fields;
    // The stored values are the starting point, so options not given keep them. The first set uses
    // SetDefaults and this computer's short host name as the workstation.
    if (auto stored = settings.Load()) {
        fields = *stored;
    } else {
        CmoxEmailDeviceSettings::SetDefaults(fields);
        fields.workstation = LocalHostName();
    }
    // An option that is given overwrites its field even when it is empty, so --user "" clears the
    // login name.
    auto take = [&](const char* option, std::u16string& field) {
        if (auto value = options.Get(option)) field = FromUtf8(*value);
    };
    take("name", fields.name);
    take("host", fields.host);
    // The port is taken as text; its range is checked by Validate.
    take("port", fields.port);
    take("workstation", fields.workstation);
    take("user", fields.userName);
    take("sender-address", fields.senderAddress);
    take("sender-name", fields.senderName);
    if (options.Has("password-stdin")) {
        std::string line;
        // Only the first line of standard input is read, and a trailing '\r' is dropped so that
        // input with CRLF line ends works.
        std::getline(std::cin, line);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        fields.password = FromUtf8(line);
        // The UTF-8 copy is wiped as soon as it has been converted.
        korva::base::SecureWipe(line);
        // The limit is compared with the length in UTF-16 code units. An over-long password is
        // wiped and the command exits 2 before validation.
        if (fields.password.size() > CmoxEmailDeviceSettings::kMaxPasswordLength) {
            korva::base::SecureWipe(fields.password);
            std::fprintf(stderr, "mox email-device: the password is longer than %zu characters (--password-stdin)\n",
                         CmoxEmailDeviceSettings::kMaxPasswordLength);
            return 2;
        }
        // Without --password-stdin, both the password and its confirmation keep their stored or
        // default values.
        fields.passwordConfirmation = fields.password;
    }
    // Validate may change fields. Comparing against this copy afterwards shows whether the
    // workstation name was shortened, which is reported as a warning while the shortened name is
    // saved.
    const std::u16string workstationAsGiven = fields.workstation;
    // On a failure, both password copies are wiped before the message, loaded by its string
    // identifier, is printed with the option at fault and exit status 2.
    if (auto failure = CmoxEmailDeviceSettings::Validate(fields)) {
        korva::base::SecureWipe(fields.password);
        korva::base::SecureWipe(fields.passwordConfirmation);
        std::fprintf(stderr, "mox email-device: %s (%s)\n",
                     ToUtf8(korva::resources::LoadString(failure->stringId)).c_str(), OptionOf(failure->field));
        return 2;
    }
    if (fields.workstation != workstationAsGiven)
        std::fprintf(stderr, "mox email-device: the workstation name was shortened to '%s'\n",
                     ToUtf8(fields.workstation).c_str());
    // Both password copies are wiped whether or not saving worked; a zero result means no device
    // identifier could be generated.
    const int saved = settings.Save(fields);
    korva::base::SecureWipe(fields.password);
    korva::base::SecureWipe(fields.passwordConfirmation);
    if (!saved) {
        std::fprintf(stderr, "mox email-device: no device identifier could be generated; nothing was saved\n");
        return 1;
    }
    std::printf("The e-mail device is saved.\n");
    // After saving, the stored device is printed again, so the exit status is Show's.
    return Show(settings);
}

int Run(const std::vector<std::string>& args) {
    mox::Options options;
    std::string error;
    if (!options.Parse(args,
                       {{"name", true}, {"host", true}, {"port", true}, {"workstation", true}, {"user", true},
                        {"password-stdin", false}, {"sender-address", true}, {"sender-name", true}},
                       error))
        return mox::UsageError("email-device", error);
    if (options.Operands().empty()) return mox::UsageError("email-device", "say 'show' or 'set'");
    if (options.Operands()[0] != "show" && options.Operands()[0] != "set")
        return mox::UsageError("email-device", "unknown action '" + options.Operands()[0] + "'");
    if (options.Operands().size() > 1) return mox::UsageError("email-device", "unexpected '" + options.Operands()[1] + "'");
    const bool set = options.Operands()[0] == "set";
    // Any option given with show is a usage error, while set with no options still saves and
    // creates the device with defaults the first time.
    if (!set && options.HasAny()) return mox::UsageError("email-device", "'show' takes no options");
    try {
        CQelApp* app = CQelApp::GetApp();
        CAcsUser* user = app->GetUser();
        CmoxEmailDeviceSettings settings(app->GetAppDatabase(), user);
        return set ? Set(settings, *user, options) : Show(settings);
    } catch (const CException& e) {
        // The installation advice is added on its own line only when it is not empty.
        const std::string advice = mox::InstallationAdvice();
        std::fprintf(stderr, "mox email-device: %s\n%s", e.what(), advice.empty() ? "" : (advice + "\n").c_str());
        return 1;
    }
}

}  // namespace

MOX_REGISTER_COMMAND(EmailDevice, "email-device", "show or set the installation's SMTP server", kHelp, Run);
