// The command line of solmirada.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace shell {

enum class ConsoleFormat { kAnsi, kText };

struct Options {
  bool headless = false;
  std::optional<std::string> scriptPath;
  std::optional<std::string> tracePath;
  bool noMouse = false;
  bool noAdapter = false;
  std::int16_t videoMemoryKb = 1024;
  ConsoleFormat console = ConsoleFormat::kText;
  bool fullscreen = false;
  bool terminal = false;  // --terminal: shown in the terminal of the standard streams
  int scale = 0;          // 0: the window backend chooses
  // --page: the page opened after start-up, as if followed from the contents page.
  std::optional<std::int16_t> startPage;
};

inline constexpr int kMinScale = 1;
inline constexpr int kMaxScale = 16;

// What the command line asks for: a run with `options`, or an exit with `status` after
// writing `out` to standard output and `err` to standard error (help, version, usage error).
struct CommandLine {
  bool run = false;
  Options options;
  int status = 0;
  std::string out;
  std::string err;
};

// `args` excludes the program name. `stdoutIsTerminal` picks the closing screen's
// default format: ansi on a terminal, plain text otherwise.
CommandLine parseCommandLine(std::span<const std::string_view> args, bool stdoutIsTerminal);

std::string usageText();
std::string versionText();

}  // namespace shell
