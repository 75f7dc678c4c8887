// mox user: the installation's users and their configuration permissions.

#include <cstdio>
#include <string>

#include "Command.h"
#include "Options.h"
#include "base/WideString.h"
#include "host/app/AcsUser.h"
#include "host/app/AcsUserAdministration.h"
#include "host/app/QelApp.h"

namespace {

using korva::base::FromUtf8;
using korva::base::ToUtf8;
using Result = CAcsUserAdministration::Result;

// The text main prints for 'mox user --help'.
const char kHelp[] =
    "usage: mox user list\n"
    "       mox user add LOGIN [--full-name TEXT] [--grant PERMISSIONS]\n"
    "       mox user remove LOGIN\n"
    "       mox user grant LOGIN PERMISSIONS\n"
    "       mox user revoke LOGIN PERMISSIONS\n"
    "\n"
    "The users of the installation are operating-system accounts: the desktop programs (mox-admin)\n"
    "sign in the account that runs them and refuse one that is not a user here. Each user holds\n"
    "some of the three configuration permissions:\n"
    "\n"
    "  add       add devices and recipients                  (0x1000004a)\n"
    "  modify    modify them, and manage users               (0x1000004b)\n"
    "  delete    delete them                                 (0x1000004c)\n"
    "\n"
    "PERMISSIONS is a comma-separated list of these words, or 'all'. A user without 'modify' sees\n"
    "the pages read-only. 'mox init' makes the account that ran it a user with every permission.\n"
    "\n"
    "'list' needs no permission; every other command needs 'modify' and writes an audit entry.\n"
    "The last user holding 'modify' can be neither removed nor lose it.\n"
    "\n"
    "  --full-name TEXT    the person's name, for lists\n"
    "  --grant PERMISSIONS the permissions of the new user (none unless given)\n";

// Prints a runtime failure with the command's prefix and returns 1, unlike mox::UsageError, which
// the help text and main tie to status 2.
int Fail(const std::string& text) {
    std::fprintf(stderr, "mox user: %s\n", text.c_str());
    return 1;
}

// Turns an administration result into the command's output and exit status. Done and Unchanged
// print to standard output and give 0, and every other result goes through Fail and gives 1.
// NotPermitted names the acting login, not the target one.
int Report(Result result, const std::u16string& login, const CAcsUser& actor, const char* done) {
    const std::string name = ToUtf8(login);
    switch (result) {
        case Result::Done: std::printf("%s %s\n", name.c_str(), done); return 0;
        case Result::Unchanged: std::printf("%s: nothing to change\n", name.c_str()); return 0;
        case Result::NotPermitted:
            return Fail("the login '" + ToUtf8(actor.GetLoginName()) +
                        "' may not manage users: it needs the 'modify' permission");
        case Result::NoSuchUser: return Fail("'" + name + "' is not a user of this installation (see mox user list)");
        case Result::AlreadyAUser: return Fail("'" + name + "' is already a user; use 'mox user grant' to change it");
        case Result::InvalidLoginName: return Fail("'" + name + "' is not a login name (no blanks, at most 255 characters)");
        case Result::LastAdministrator:
            return Fail("'" + name + "' is the last user with the 'modify' permission; grant it to another user first");
    }
    // Reached only for a result value outside the cases above.
    return 1;
}

// Prints a table padded to fixed minimum widths, so a longer login or permission list pushes the
// later columns to the right; a user with no permissions shows "-".
int List(CAcsUserAdministration& users) {
    const auto all = users.List();
    std::printf("%-24s %-20s %s\n", "LOGIN", "PERMISSIONS", "FULL NAME");
    for (const auto& user : all) {
        const std::string permissions = ToUtf8(CAcsUserAdministration::PermissionNames(user.permissions));
        std::printf("%-24s %-20s %s\n", ToUtf8(user.loginName).c_str(), permissions.empty() ? "-" : permissions.c_str(),
                    ToUtf8(user.fullName).c_str());
    }
    return 0;
}

int Run(const std::vector<std::string>& args) {
    mox::Options options;
    std::string error;
    if (!options.Parse(args, {{"full-name", true}, {"grant", true}}, error)) return mox::UsageError("user", error);
    const auto& operands = options.Operands();
    if (operands.empty()) return mox::UsageError("user", "say list, add, remove, grant or revoke");
    const std::string& action = operands[0];
    // The number of operands the action needs, the action itself included: list 1, add and remove
    // 2, grant and revoke 3, and 0 for an unknown action. For example, 'grant bob add,modify'
    // needs 3.
    const std::size_t expected = action == "list" ? 1 : action == "add" || action == "remove" ? 2
                                 : action == "grant" || action == "revoke"                     ? 3
                                                                                               : 0;
    if (expected == 0) return mox::UsageError("user", "unknown action '" + action + "'");
    if (operands.size() != expected) return mox::UsageError("user", "wrong number of arguments for '" + action + "'");
    // --full-name and --grant are rejected with every action except add.
    if ((options.Has("full-name") || options.Has("grant")) && action != "add")
        return mox::UsageError("user", "--full-name and --grant belong to 'add'");

    // Stays empty when no list is given, so 'add' without --grant makes a user with no
    // permissions.
    std::vector<std::uint32_t> permissions;
    // The permission text comes from --grant for add, from the third operand for grant and revoke,
    // and from nowhere for list and remove. It is parsed before the database is opened, so an
    // unknown word is a usage error that never touches the database.
    if (const auto text = action == "add" ? options.Get("grant") : expected == 3 ? std::optional(operands[2]) : std::nullopt) {
        const auto parsed = CAcsUserAdministration::ParsePermissions(FromUtf8(*text));
        if (!parsed) return mox::UsageError("user", "unknown permission in '" + *text + "' (add, modify, delete, all)");
        permissions = *parsed;
    }
    try {
        CQelApp* app = CQelApp::GetApp();
        // The account running the program is passed to the administration object, and Report names
        // this login when the result is NotPermitted.
        const CAcsUser& actor = *app->GetUser();
        CAcsUserAdministration users(app->GetAppDatabase(), &actor);
        // List is handled before the login is read, because only the other actions are sure to
        // have a second operand.
        if (action == "list") return List(users);
        const std::u16string login = FromUtf8(operands[1]);
        if (action == "add")
            return Report(users.Add(login, FromUtf8(options.Get("full-name").value_or("")), permissions), login, actor,
                          "is a user now");
        if (action == "remove") return Report(users.Remove(login), login, actor, "is no longer a user");
        if (action == "grant") return Report(users.Grant(login, permissions), login, actor, "holds the permissions now");
        // Revoke is the only action left here, since the action was checked against the list
        // earlier.
        return Report(users.Revoke(login, permissions), login, actor, "no longer holds the permissions");
    } catch (const CException& e) {
        return Fail(std::string(e.what()) + "\n(Is the installation set up? Run 'mox init'.)");
    }
}

}  // namespace

MOX_REGISTER_COMMAND(User, "user", "list the installation's users and manage their permissions", kHelp, Run);
