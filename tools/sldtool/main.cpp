// sldtool: inspect, check, unpack, pack and render SLD.DAT magazine archives.
#include <algorithm>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "gfx/platform.h"
#include "tools/magazine_sources/source_tree.h"
#include "tools/magazine_sources/text_format.h"
#include "tools/sldtool/commands.h"

namespace {

using sldtool::Arguments;
using sldtool::Command;
using sldtool::UsageError;

// Sorts the words after the command's name into options and positional arguments. An option the
// command does not take falls through the tests to the error at the end. Asking for help does not
// stop the parsing, so a bad option after --help still throws. A lone "-" and an empty word are
// positional, and so is everything after "--".
Arguments parseArguments(const Command& command, const std::vector<std::string>& words, bool& help) {
  Arguments args;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (optionsEnded || word.empty() || word[0] != '-' || word == "-") {
      args.positional.push_back(word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (word == "--help" || word == "-h") {
      help = true;
    } else if (word == "--json" && command.takesJson) {
      args.json = true;
    } else if (word == "--all" && command.takesAll) {
      args.all = true;
    } else if (command.takesSwitch(word)) {
      args.switches.insert(word);
    } else if (word.size() > 2 && word[1] != '-' && std::all_of(word.begin() + 1, word.end(), [&](char c) {
                 return command.takesSwitch(std::string{'-', c});
               })) {
      // Single-letter switches given together, as in "-iw".
      for (std::size_t c = 1; c < word.size(); ++c) args.switches.insert(std::string{'-', word[c]});
    } else if (command.takesValue(word.substr(0, word.find('=')))) {
      const std::size_t equals = word.find('=');
      const std::string name = word.substr(0, equals);
      if (equals == std::string::npos && i + 1 >= words.size()) throw UsageError{name + " needs a value"};
      // Taking the next word moves the index on, so the loop does not read it again as an
      // argument. It is taken even if it starts with a dash. Only the first equals sign splits the
      // word: "--a=b=c" gives the value "b=c". A repeated option keeps its last value.
      const std::string value = equals == std::string::npos ? words[++i] : word.substr(equals + 1);
      if (value.empty()) throw UsageError{name + " needs a value"};
      args.values[name] = value;
    } else if ((word == "-o" || word == "--output") && command.takesOutput) {
      if (i + 1 >= words.size()) throw UsageError{word + " needs a value"};
      args.output = words[++i];
      if (args.output.empty()) throw UsageError{word + " needs a value"};
    } else if (word.rfind("--output=", 0) == 0 && command.takesOutput) {
      // "--output=" is 9 characters long, so "--output=out" leaves "out".
      args.output = word.substr(9);
      if (args.output.empty()) throw UsageError{"--output needs a value"};
    } else {
      throw UsageError{"unknown option '" + word + "'"};
    }
  }
  return args;
}

void printHelp(const Command& command) { std::cout << "Usage: " << sldtool::synopsis(command) << "\n" << command.help; }

// Runs the command that `words` name, reporting a failure as one line on standard error.
int runCommand(const Command& command, const std::vector<std::string>& words) {
  const std::string name(command.name);
  try {
    bool help = false;
    const Arguments args = parseArguments(command, std::vector<std::string>(words.begin() + 1, words.end()), help);
    // Tested after parsing and before the command runs, so help never starts the work itself.
    if (help) {
      printHelp(command);
      return 0;
    }
    return command.run(args);
  } catch (const UsageError& error) {
    std::cerr << "sldtool " << name << ": " << error.message << " (usage: " << sldtool::synopsis(command) << ")\n";
    return sldtool::kExitUsage;
  } catch (const sldtool::SourceError& error) {
    // Printed without the tool and command name that the other failures get. Handlers are tried in
    // order, which is why the general std::exception comes last.
    std::cerr << error.text() << '\n';
    return sldtool::kExitBad;
  } catch (const sldtool::ToolError& error) {
    std::cerr << "sldtool " << name << ": " << error.what() << '\n';
    return sldtool::kExitBad;
  } catch (const std::exception& error) {
    std::cerr << "sldtool " << name << ": " << error.what() << '\n';
    return sldtool::kExitBad;
  }
}

int runTool(const std::vector<std::string>& words) {
  if (words.empty()) {
    std::cerr << "sldtool: missing command (\"sldtool --help\" lists them)\n";
    return sldtool::kExitUsage;
  }
  const std::string& name = words[0];
  if (name == "--help" || name == "-h" || name == "help") {
    // Only the word "help" looks at a second word; "--help" and "-h" ignore it. An unknown name
    // after "help" gives the overview and status 0, not an error.
    const Command* command = name == "help" && words.size() > 1 ? sldtool::findCommand(words[1]) : nullptr;
    if (command != nullptr) {
      printHelp(*command);
    } else {
      std::cout << sldtool::overview();
    }
    return 0;
  }
  if (name == "--version") {
    std::cout << "sldtool " << SOLMIRADA_VERSION << "\n";
    return 0;
  }
  const Command* command = sldtool::findCommand(name);
  if (command == nullptr) {
    std::cerr << "sldtool: unknown command '" << name << "' (\"sldtool --help\" lists them)\n";
    return sldtool::kExitUsage;
  }
  return runCommand(*command, words);
}
}  // namespace

int main(int argc, char** argv) {
  gfx::platform::prepareConsole();
  // The program's own name is skipped. If argc is 0 there is nothing to skip, and the empty list
  // is reported as a missing command. Failures caught in runCommand come back as a status, so
  // finishConsole still runs after them.
  const int status = runTool(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  gfx::platform::finishConsole();
  return status;
}
