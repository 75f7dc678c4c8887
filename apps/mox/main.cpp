// mox: the command-line face of the library, for set-up, settings, devices and sending.

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Command.h"
#include "Options.h"
#include "host/data/OdbcSetup.h"

namespace mox {

// A function-local static is built on first use, so RegisterCommand works even when it is called
// while other files are still being initialised.
std::vector<Command>& MutableCommands() {
    static std::vector<Command> commands;
    return commands;
}

bool RegisterCommand(const Command& command) {
    MutableCommands().push_back(command);
    return true;
}

// Sorts the registered commands by name in byte order on every call, so the help list and
// FindCommand both see them in alphabetical order.
const std::vector<Command>& Commands() {
    auto& commands = MutableCommands();
    std::sort(commands.begin(), commands.end(),
              [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
    return commands;
}

// Only the first argument counts, so 'mox user list --help' is passed to the command rather than
// treated as a help request.
bool WantsHelp(const std::vector<std::string>& args) {
    return !args.empty() && (args[0] == "--help" || args[0] == "-h");
}

}  // namespace mox

namespace {

void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: mox COMMAND [ARGS...]\n"
                 "       mox help [COMMAND]\n"
                 "\n"
                 "The command line of the alarm-notification output library: set up an installation,\n"
                 "edit its settings, manage its users, configure devices and recipients, store the\n"
                 "messages that alarms send, record alarms, run the output server and send notifications.\n"
                 "The installation is the folder named by KORVA_HOME (default ~/.local/share/korva).\n"
                 "\n"
                 "commands:\n");
    for (const auto& command : mox::Commands()) std::fprintf(out, "  %-14s %s\n", command.name, command.summary);
    std::fprintf(out,
                 "\n"
                 "Every command takes --name VALUE or --name=VALUE; '--' ends the options, so that a\n"
                 "name or data beginning with '-' can follow. A wrong argument is named on one line\n"
                 "and the exit status is 2.\n"
                 "Run 'mox COMMAND --help' (or 'mox help COMMAND') for the arguments of a command.\n");
}

// Looks for an exact, case-sensitive match by scanning the sorted list, and returns null when no
// command has that name.
const mox::Command* FindCommand(const std::string& name) {
    for (const auto& command : mox::Commands()) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

// rfind('-', 0) == 0 tests whether the name starts with '-', so '--verbose' is reported as an
// unknown option and 'frob' as an unknown command; both give status 2.
int UnknownCommand(const std::string& name) {
    std::fprintf(stderr, "mox: unknown %s '%s'\nRun 'mox --help' for the commands.\n",
                 name.rfind('-', 0) == 0 ? "option" : "command", name.c_str());
    return 2;
}

// `mox help [COMMAND]`: the same as `mox --help` and `mox COMMAND --help`.
int Help(const std::vector<std::string>& args) {
    if (args.empty()) {
        PrintUsage(stdout);
        return 0;
    }
    // 'mox help' takes at most one command name.
    if (args.size() > 1) {
        std::fprintf(stderr, "mox help: unexpected '%s'\nRun 'mox --help' for the commands.\n", args[1].c_str());
        return 2;
    }
    const mox::Command* command = FindCommand(args[0]);
    if (command == nullptr) return UnknownCommand(args[0]);
    std::fputs(command->help, stdout);
    return 0;
}

}  // namespace

// Runs the command named by the first argument with the remaining arguments.
int main(int argc, char** argv) {
    // Takes the locale from the environment instead of the default "C" locale.
    std::setlocale(LC_ALL, "");
    // Before any thread and any ODBC call: unixODBC reads the installation's own files.
    korva::host::data::UseInstallationOdbcFiles();
    // Without a command, the usage goes to standard error and the status is 2, while an explicit
    // request for help prints to standard output and gives 0.
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    const std::string name = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (name == "--help" || name == "-h") return Help({});
    if (name == "help") return Help(args);
    const mox::Command* command = FindCommand(name);
    if (command == nullptr) return UnknownCommand(name);
    try {
        // A leading --help is thrown as HelpRequested so that it shares one catch with any
        // HelpRequested thrown from inside the command's run, which likewise prints the command's
        // help and gives 0.
        if (mox::WantsHelp(args)) throw mox::HelpRequested{};
        return command->run(args);
    } catch (const mox::HelpRequested&) {
        std::fputs(command->help, stdout);
        return 0;
    }
}
