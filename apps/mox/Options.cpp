/*
 * Parses a command's arguments against a list of OptionSpec entries into operands and named
 * values, and gives UsageError to report misuse. Parse walks the arguments once: plain words and a
 * lone '-' become operands, '--' makes the rest operands, '--help' or '-h' throws HelpRequested,
 * and each option takes its value either attached or from the next argument. Each value is stored
 * both under its name and in the order of appearance, and Get returns the last value for a name.
 */
#include "Options.h"

#include <cstdio>

namespace mox {

namespace {

// The returned pointer points into the caller's specs list and is only valid while Parse is
// running.
const OptionSpec* FindLong(std::initializer_list<OptionSpec> specs, const std::string& name) {
    for (const auto& spec : specs) {
        if (name == spec.name) return &spec;
    }
    return nullptr;
}

const OptionSpec* FindShort(std::initializer_list<OptionSpec> specs, char letter) {
    for (const auto& spec : specs) {
        // A shortName of '\0' means the option has no short form, so it never matches.
        if (spec.shortName != '\0' && spec.shortName == letter) return &spec;
    }
    return nullptr;
}

}  // namespace

bool Options::Parse(const std::vector<std::string>& args, std::initializer_list<OptionSpec> specs,
                    std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            m_operands.insert(m_operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        // A lone "-" is shorter than two characters and is therefore an operand.
        if (arg.size() < 2 || arg[0] != '-') {
            m_operands.push_back(arg);
            continue;
        }
        if (arg == "--help" || arg == "-h") throw HelpRequested{};

        // "--name[=value]" or "-x[value]"; `shown` is how the user wrote the option.
        const OptionSpec* spec = nullptr;
        std::string shown;
        std::optional<std::string> attached;
        if (arg[1] == '-') {
            std::string name = arg.substr(2);
            // "--port=5432" gives the name "port" and the value "5432"; "--port=" gives an empty
            // value that counts as given.
            if (const auto eq = name.find('='); eq != std::string::npos) {
                attached = name.substr(eq + 1);
                name.resize(eq);
            }
            spec = FindLong(specs, name);
            shown = "--" + name;
        } else {
            spec = FindShort(specs, arg[1]);
            shown = arg.substr(0, 2);
            // "-p5432" gives the letter 'p' and the attached value "5432".
            if (arg.size() > 2) attached = arg.substr(2);
        }
        if (spec == nullptr) {
            error = "unknown option '" + (arg[1] == '-' ? shown : arg) + "' (an operand that begins with '-' goes after '--')";
            return false;
        }
        std::string value;
        if (!spec->takesValue) {
            if (attached) {
                error = "option '" + shown + "' takes no value";
                return false;
            }
        } else if (attached) {
            value = *attached;
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value even when it starts with '-': "--host
            // --user" sets host to "--user".
            value = args[++i];
        } else {
            error = "option '" + shown + "' needs a value";
            return false;
        }
        auto& values = m_values[spec->name];
        // A second occurrence of an option is refused unless its spec is marked repeatable.
        if (!values.empty() && !spec->repeatable) {
            error = "option '" + shown + "' is given more than once";
            return false;
        }
        m_sequence.emplace_back(spec->name, value);
        values.push_back(std::move(value));
    }
    return true;
}

std::optional<std::string> Options::Get(const std::string& name) const {
    const auto it = m_values.find(name);
    if (it == m_values.end()) return std::nullopt;
    return it->second.back();
}

std::vector<std::string> Options::GetAll(const std::string& name) const {
    const auto it = m_values.find(name);
    return it == m_values.end() ? std::vector<std::string>() : it->second;
}

// Prints the error on stderr with a pointer to the command's help and returns exit status 2.
int UsageError(const char* command, const std::string& text) {
    std::fprintf(stderr, "mox %s: %s\nRun 'mox %s --help' for the arguments.\n", command, text.c_str(), command);
    return 2;
}

}  // namespace mox
