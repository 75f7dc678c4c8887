#pragma once
// The one option parser of every mox command, so that all of them follow the same rules:
//
//   --name VALUE, --name=VALUE   an option with a value (the value may begin with "-")
//   --flag                       an option without one
//   -k VALUE, -kVALUE            the short form, where a command gives its option one
//   --                           ends the options: everything after it is an operand
//   -                            an operand (standard input or output, by the command's convention)
//   --help, -h                   the command's help (main.cpp prints it; see HelpRequested)
//
// Options and operands may be mixed. Any other argument that begins with "-" is an unknown
// option, never an operand: a name or data that begins with "-" goes after "--". An option given
// twice is refused unless its spec says it repeats, so that no value is silently dropped.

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
    char shortName = '\0';    // 'k' for "-k"; none when '\0'
    bool repeatable = false;  // may be given several times; GetAll returns every value
};

// Thrown by Options::Parse when "--help" or "-h" stands where an option may; main.cpp catches it
// and prints the help of the command. It is no std::exception, so that a command's own catch of
// std::exception does not swallow it.
struct HelpRequested {};

class Options {
public:
    // Parses `args`; on an unknown option, a missing or unexpected value or a repeated option,
    // `error` names the argument and false results.
    bool Parse(const std::vector<std::string>& args, std::initializer_list<OptionSpec> specs, std::string& error);

    bool Has(const std::string& name) const { return m_values.count(name) != 0; }
    // True when any option was given.
    bool HasAny() const { return !m_values.empty(); }
    // The value of an option (the last one of a repeatable option); "" for a flag that is set.
    std::optional<std::string> Get(const std::string& name) const;
    // Every value of an option in the order given; empty when it was not given.
    std::vector<std::string> GetAll(const std::string& name) const;
    const std::vector<std::string>& Operands() const { return m_operands; }
    // Every option as given, in order (name, value; "" for a flag): for options that refer to
    // the option before them.
    const std::vector<std::pair<std::string, std::string>>& Sequence() const { return m_sequence; }

private:
    std::map<std::string, std::vector<std::string>> m_values;
    std::vector<std::pair<std::string, std::string>> m_sequence;
    std::vector<std::string> m_operands;
};

// Prints "mox COMMAND: text" and a hint to the command's help to standard error and returns 2,
// the exit status of every usage error.
int UsageError(const char* command, const std::string& text);

}  // namespace mox
