// sldtool's commands as data: each one's name, the forms it is written in with a few words
// on what each does, its help, the switches it takes and the function that runs it. The
// overview, the usage lines and the command line's parser all read this one table.
#pragma once

#include <array>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sldtool {

inline constexpr int kExitBad = 1;    // a bad archive or source, or problems found
inline constexpr int kExitUsage = 2;  // the command line itself is wrong

// A command line that does not fit its command, reported with the command's usage line.
struct UsageError {
  std::string message;
};

struct Arguments {
  std::vector<std::string> positional;
  std::string output;
  bool json = false;
  bool all = false;
  std::set<std::string> switches;             // the command's own switches that were given
  std::map<std::string, std::string> values;  // the command's own options with a value that were given
  bool has(const char* name) const { return switches.contains(name); }
  // The value of option `name`, or null when it was not given.
  const std::string* value(const char* name) const {
    const auto found = values.find(name);
    return found == values.end() ? nullptr : &found->second;
  }
};

// One way of writing a command: its arguments after its name, and what it gives.
struct CommandForm {
  std::string_view arguments;  // empty for a form the command does not have
  std::string_view summary;
};

struct Command {
  std::string_view name;
  std::array<CommandForm, 2> forms;
  std::string_view help;  // the lines after the usage line of "sldtool NAME --help"
  bool takesJson = false;
  bool takesOutput = false;  // -o FILE, --output FILE, --output=FILE
  bool takesAll = false;
  std::array<std::string_view, 3> switches = {};  // further switches of this command alone
  // Options of this command alone with a value, as "--name VALUE" or "--name=VALUE".
  std::array<std::string_view, 2> valueOptions = {};
  int (*run)(const Arguments&) = nullptr;  // throws UsageError, SourceError, ToolError

  bool takesSwitch(std::string_view word) const;
  bool takesValue(std::string_view name) const;
};

// Every command, in the order the overview lists them.
std::span<const Command> commands();
// The command named `name`, or null.
const Command* findCommand(std::string_view name);

// "sldtool NAME ARGUMENTS"; a command's forms that begin with the same words are written
// once, their differing rest as "(FIRST | SECOND)".
std::string synopsis(const Command& command);
// "sldtool --help": the usage, one line per form of every command, the exit statuses.
std::string overview();

}  // namespace sldtool
