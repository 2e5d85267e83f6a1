/*
 * Turns the argument list into a CommandLine: either a run with filled-in options or an exit with
 * its texts and status. Each argument is split at its first '=' and looked up in a table, whose
 * row either names a switch to set or a function that checks and stores the value. Such a function
 * can also end the reading with a finished result, so the first error, help or version request met
 * decides the outcome. Nothing is printed here; the texts go back to the caller.
 */
#include "shell/options.h"

#include <charconv>
#include <limits>
#include <optional>

#ifndef SOLMIRADA_VERSION
// Stands in when the build defines no version. A definition must be a string literal or another
// string, since versionText appends it to one.
#define SOLMIRADA_VERSION "unknown"
#endif

namespace shell {

namespace {

constexpr std::string_view kProgram = "solmirada";

// A whole decimal number, optionally signed, with nothing after it.
bool parseInteger(std::string_view text, long long low, long long high, long long& value) {
  // On failure `value` is left untouched.
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  long long parsed = 0;
  const auto [end, error] = std::from_chars(first, last, parsed);
  // The conversion stops at the first character that does not fit, so "12x" leaves `end` before
  // the x and is refused. A number too large for long long sets `error`. A leading minus is read,
  // but a plus sign or a blank is not.
  if (error != std::errc() || end != last || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// `run` keeps its default of false, which makes main write the texts and exit instead of starting
// the reader.
CommandLine usageError(const std::string& problem) {
  CommandLine result;
  result.status = 2;
  result.err = std::string(kProgram) + ": " + problem + "\n" + usageText();
  return result;
}

CommandLine exitWith(std::string out) {
  CommandLine result;
  result.status = 0;
  result.out = std::move(out);
  return result;
}

// An option's effect on the options, given its name and value: nothing (the reading goes
// on) or the outcome of the whole command line (a usage error, the help, the version).
using Outcome = std::optional<CommandLine>;
using OptionEffect = Outcome (*)(std::string_view name, std::string_view value, Options& options);

// An empty name can arrive through "--script=" or an empty argument. Whether the file can be
// opened is not checked here.
Outcome setFile(std::string_view name, std::string_view value, std::optional<std::string>& path) {
  if (value.empty()) return usageError("option " + quoted(name) + " needs a file name");
  path = std::string(value);
  return std::nullopt;
}

Outcome setVideoMemory(std::string_view, std::string_view value, Options& options) {
  long long number = 0;
  // The range is tested on the wide number, so the cast below cannot change the value. Negative
  // sizes are accepted.
  if (!parseInteger(value, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max(),
                    number)) {
    return usageError("--video-memory needs a whole number from -32768 to 32767, not " + quoted(value));
  }
  options.videoMemoryKb = static_cast<std::int16_t>(number);
  return std::nullopt;
}

// The words must match exactly, in lower case. A match replaces the default chosen from the
// terminal test.
Outcome setConsole(std::string_view, std::string_view value, Options& options) {
  if (value == "ansi") {
    options.console = ConsoleFormat::kAnsi;
  } else if (value == "text") {
    options.console = ConsoleFormat::kText;
  } else {
    return usageError("--console needs 'ansi' or 'text', not " + quoted(value));
  }
  return std::nullopt;
}

Outcome setScale(std::string_view, std::string_view value, Options& options) {
  long long number = 0;
  // The message spells out 1 and 16, so it must change together with kMinScale and kMaxScale. Zero
  // is refused, although the field's default of 0 leaves the choice to the window backend.
  if (!parseInteger(value, kMinScale, kMaxScale, number)) {
    return usageError("--scale needs a whole number from 1 to 16, not " + quoted(value));
  }
  options.scale = static_cast<int>(number);
  return std::nullopt;
}

Outcome setPage(std::string_view, std::string_view value, Options& options) {
  long long number = 0;
  // Only the number's range is checked, not whether the magazine has such a page.
  if (!parseInteger(value, 0, std::numeric_limits<std::int16_t>::max(), number)) {
    return usageError("--page needs a page number from 0 to 32767, not " + quoted(value));
  }
  options.startPage = static_cast<std::int16_t>(number);
  return std::nullopt;
}

// This and setTrace give setFile the signature the table needs, each binding it to its own path.
Outcome setScript(std::string_view name, std::string_view value, Options& options) {
  return setFile(name, value, options.scriptPath);
}
Outcome setTrace(std::string_view name, std::string_view value, Options& options) {
  return setFile(name, value, options.tracePath);
}
// Options read before the request are dropped, because exitWith builds a new CommandLine.
Outcome showHelp(std::string_view, std::string_view, Options&) { return exitWith(usageText()); }
Outcome showVersion(std::string_view, std::string_view, Options&) { return exitWith(versionText()); }

// An option without a value sets its switch; one with a value, or that ends the reading,
// has an effect.
struct KnownOption {
  std::string_view name;
  bool takesValue;
  // The member of Options to set to true, or null when `effect` does the work.
  bool Options::*flag;
  OptionEffect effect;
};

// Each row needs a flag or an effect, since the parser calls the effect unchecked when the flag is
// null. A row with a flag must not take a value, because the value would be ignored.
constexpr KnownOption kKnownOptions[] = {
    {"--headless", false, &Options::headless, nullptr},
    {"--script", true, nullptr, setScript},
    {"--trace", true, nullptr, setTrace},
    {"--no-mouse", false, &Options::noMouse, nullptr},
    {"--video-memory", true, nullptr, setVideoMemory},
    {"--no-adapter", false, &Options::noAdapter, nullptr},
    {"--console", true, nullptr, setConsole},
    {"--fullscreen", false, &Options::fullscreen, nullptr},
    {"--scale", true, nullptr, setScale},
    {"--page", true, nullptr, setPage},
    {"--terminal", false, &Options::terminal, nullptr},
    {"--help", false, nullptr, showHelp},
    {"-h", false, nullptr, showHelp},
    {"--version", false, nullptr, showVersion},
};

// Only the full name matches; abbreviations are unknown options. The result points into the
// constant table, so it stays valid.
const KnownOption* findOption(std::string_view name) {
  for (const auto& known : kKnownOptions) {
    if (known.name == name) return &known;
  }
  return nullptr;
}

}  // namespace

// Written by hand, apart from the table, so a new option must be added in both places. The text
// serves --help and also follows each usage error.
std::string usageText() {
  return "Usage: solmirada [OPTION]...\n"
         "Reads the magazine SLD.DAT in the current directory.\n"
         "\n"
         "  --headless           run without a window, on a virtual display\n"
         "  --script FILE        take keys and mouse input from FILE\n"
         "  --trace FILE         write one line per graphics library call to FILE\n"
         "  --no-mouse           run as if no pointing device were found\n"
         "  --video-memory KB    the video memory the display reports (default 1024)\n"
         "  --no-adapter         run as if no usable display adapter were found\n"
         "  --console ansi|text  how the closing screen is written (default: ansi\n"
         "                       when standard output is a terminal, text otherwise)\n"
         "  --fullscreen         open the window in desktop fullscreen\n"
         "  --scale N            show the window at N times 640x480, N from 1 to 16\n"
         "  --page N             after start-up, open page N as if followed from the\n"
         "                       contents page (going back returns there)\n"
         "  --terminal           show the reader in this terminal: the words as text,\n"
         "                       the pictures as coloured cells\n"
         "  -h, --help           show this help and exit\n"
         "  --version            show the version and exit\n"
         "\n"
         "Options with a value take it as the next argument or after '=' (--scale=2).\n";
}

std::string versionText() { return std::string(kProgram) + " " + SOLMIRADA_VERSION + "\n"; }

CommandLine parseCommandLine(std::span<const std::string_view> args, bool stdoutIsTerminal) {
  CommandLine result;
  result.run = true;
  // Set before the loop, so that --console can override it.
  result.options.console = stdoutIsTerminal ? ConsoleFormat::kAnsi : ConsoleFormat::kText;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // The length test comes first because an empty argument has no first character. A lone "-" is
    // refused here too.
    if (arg.size() < 2 || arg[0] != '-') return usageError("unexpected argument " + quoted(arg));

    // Only the first '=' splits, so "--trace=a=b" names the file a=b. Without one, substr takes
    // the whole argument as the name.
    const std::size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    const KnownOption* known = findOption(name);
    if (known == nullptr) return usageError("unknown option " + quoted(name));

    std::string_view value;
    if (equals != std::string_view::npos) {
      // The test is for the '=' itself, so "--headless=" is refused even though its value is
      // empty.
      if (!known->takesValue) return usageError("option " + quoted(name) + " takes no value");
      value = arg.substr(equals + 1);
    } else if (known->takesValue) {
      // The next argument is the value unless it is itself an option; "--script=--x"
      // still names a file called --x.
      if (i + 1 >= args.size() || args[i + 1].starts_with("--")) {
        return usageError("option " + quoted(name) + " needs a value");
      }
      // Steps past the value so that the loop does not read it as an option. Only a leading "--"
      // was ruled out, which lets "--video-memory -5" pass -5 on.
      value = args[++i];
    }
    if (known->flag != nullptr) {
      // Repeating a switch changes nothing, while a repeated option with a value keeps the last
      // one.
      result.options.*known->flag = true;
    } else if (Outcome outcome = known->effect(name, value, result.options)) {
      // Later arguments are not looked at: "--help --bogus" shows the help, and "--bogus --help"
      // is an error.
      return std::move(*outcome);
    }
  }
  // Tested after the loop so that the order of the two switches does not matter.
  if (result.options.headless && result.options.terminal) {
    return usageError("--headless and --terminal cannot be used together");
  }
  return result;
}

}  // namespace shell
