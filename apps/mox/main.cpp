// mox: the command-line face of the library, for set-up, settings, devices and sending.

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Command.h"
#include "host/data/OdbcSetup.h"

namespace mox {

std::vector<Command>& MutableCommands() {
    static std::vector<Command> commands;
    return commands;
}

bool RegisterCommand(const Command& command) {
    MutableCommands().push_back(command);
    return true;
}

const std::vector<Command>& Commands() {
    auto& commands = MutableCommands();
    std::sort(commands.begin(), commands.end(),
              [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
    return commands;
}

bool WantsHelp(const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
}

}  // namespace mox

namespace {

void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: mox COMMAND [ARGS...]\n"
                 "\n"
                 "The command line of the alarm-notification output library: set up an installation,\n"
                 "edit its settings, configure the e-mail device and send notifications, store the\n"
                 "messages that alarms send, record alarms and run the output server.\n"
                 "The installation is the folder named by KORVA_HOME (default ~/.local/share/korva).\n"
                 "\n"
                 "commands:\n");
    for (const auto& command : mox::Commands()) std::fprintf(out, "  %-14s %s\n", command.name, command.summary);
    std::fprintf(out, "\nRun 'mox COMMAND --help' for the arguments of a command.\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // Before any thread and any ODBC call: unixODBC reads the installation's own files.
    korva::host::data::UseInstallationOdbcFiles();
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
        std::strcmp(argv[1], "help") == 0) {
        PrintUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const std::string name = argv[1];
    for (const auto& command : mox::Commands()) {
        if (name == command.name) {
            const std::vector<std::string> args(argv + 2, argv + argc);
            if (mox::WantsHelp(args)) {
                std::fputs(command.help, stdout);
                return 0;
            }
            return command.run(args);
        }
    }
    std::fprintf(stderr, "mox: unknown command '%s'\n\n", name.c_str());
    PrintUsage(stderr);
    return 2;
}
