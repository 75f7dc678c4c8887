#include "Options.h"

#include <cstdio>

namespace mox {

bool Options::Parse(const std::vector<std::string>& args, std::initializer_list<OptionSpec> specs,
                    std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            m_operands.push_back(arg);
            continue;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> inlineValue;
        if (const auto eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        const OptionSpec* spec = nullptr;
        for (const auto& s : specs) {
            if (name == s.name) spec = &s;
        }
        if (spec == nullptr) {
            error = "unknown option '--" + name + "'";
            return false;
        }
        if (!spec->takesValue) {
            if (inlineValue) {
                error = "option '--" + name + "' takes no value";
                return false;
            }
            m_values[name] = "";
        } else if (inlineValue) {
            m_values[name] = *inlineValue;
        } else if (i + 1 < args.size()) {
            m_values[name] = args[++i];
        } else {
            error = "option '--" + name + "' needs a value";
            return false;
        }
        m_sequence.emplace_back(name, m_values[name]);
    }
    return true;
}

std::optional<std::string> Options::Get(const std::string& name) const {
    const auto it = m_values.find(name);
    if (it == m_values.end()) return std::nullopt;
    return it->second;
}

int UsageError(const char* command, const std::string& text) {
    std::fprintf(stderr, "mox %s: %s\nRun 'mox %s --help' for the arguments.\n", command, text.c_str(), command);
    return 2;
}

}  // namespace mox
