#pragma once
// The subcommands of the mox program. Each lives in its own file and registers itself at start-up
// with a static MOX_REGISTER_COMMAND, so that main.cpp never changes when a command is added.

#include <string>
#include <vector>

namespace mox {

struct Command {
    const char* name;     // "reg", "init", "send" ...
    const char* summary;  // one line for `mox --help`
    const char* help;     // the whole text of `mox NAME --help`
    // Runs with the arguments after the command name; returns the exit status.
    int (*run)(const std::vector<std::string>& args);
};

bool RegisterCommand(const Command& command);
const std::vector<Command>& Commands();

// True when the first argument is "--help" or "-h". Help asked for further on is found by
// mox::Options::Parse, which knows the command's options and so never takes a value for it.
bool WantsHelp(const std::vector<std::string>& args);

}  // namespace mox

#define MOX_REGISTER_COMMAND(identifier, ...) \
    [[maybe_unused]] static const bool identifier##Registered = ::mox::RegisterCommand(::mox::Command{__VA_ARGS__})
