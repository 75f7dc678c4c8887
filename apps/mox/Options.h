#pragma once
// Parsing of a subcommand's "--name value" and "--flag" options and its operands.

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mox {

struct OptionSpec {
    const char* name;  // without the leading "--"
    bool takesValue;
};

class Options {
public:
    // Parses `args`; on an unknown option or a missing value, `error` says which and false results.
    bool Parse(const std::vector<std::string>& args, std::initializer_list<OptionSpec> specs, std::string& error);

    bool Has(const std::string& name) const { return m_values.count(name) != 0; }
    std::optional<std::string> Get(const std::string& name) const;
    const std::vector<std::string>& Operands() const { return m_operands; }
    // Every option as given, in order (name, value; the value is empty for a flag): for options
    // that may be repeated, or that refer to the option before them.
    const std::vector<std::pair<std::string, std::string>>& Sequence() const { return m_sequence; }

private:
    std::map<std::string, std::string> m_values;
    std::vector<std::pair<std::string, std::string>> m_sequence;
    std::vector<std::string> m_operands;
};

// Prints "mox COMMAND: text" to standard error and returns 2, the exit status of a usage error.
int UsageError(const char* command, const std::string& text);

}  // namespace mox
