// What the terminal tests need from tmux: a private server, a window per case under a shell
// that stays when the program ends, keys and raw bytes typed into it, its screen read back
// as cells with their colours, its modes, and the bytes the program writes recorded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace terminaltest {

class Tmux {
 public:
  Tmux();
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // Runs the shell command `command` in a new window `name` of columns x rows; when it ends
  // the shell prints "[exit STATUS]" and stays, so that its screen and modes can be read.
  bool start(const std::string& name, const std::string& command, int columns = 80, int rows = 30);
  bool resize(const std::string& name, int columns, int rows);
  // The screen as text, or with -e's colour sequences and every trailing blank kept.
  std::string capture(const std::string& name, bool escapes = false);
  // tmux's names of keys (send-keys), and bytes as they are.
  bool keys(const std::string& name, const std::vector<std::string>& keys);
  bool bytes(const std::string& name, std::string_view bytes);
  // A format of `display -p`, such as "#{alternate_on}".
  std::string query(const std::string& name, const std::string& format);
  // The process the window's shell started (its program), or -1.
  pid_t program(const std::string& name);
  bool killPane(const std::string& name);
  // Every byte the program writes from now on is appended to `file`.
  bool record(const std::string& name, const std::string& file);

  // Captures until `done` holds for a capture or `timeout` passes; the last capture.
  std::string waitFor(const std::string& name, const std::function<bool(const std::string&)>& done,
                      std::chrono::milliseconds timeout, bool escapes = false);

 private:
  bool run(const std::vector<std::string>& args, std::string* out = nullptr);

  std::string folder_;
  std::string socket_;
  std::string error_;
};

// A colour as the terminal shows it: its default, or 24-bit, or an entry of its table.
struct CellColour {
  enum class Kind : std::uint8_t { kDefault, kRgb, kIndexed };
  Kind kind = Kind::kDefault;
  std::uint32_t value = 0;  // 0xRRGGBB, or the entry
  bool operator==(const CellColour&) const = default;
  static CellColour rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return {Kind::kRgb, std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b};
  }
};

struct ScreenCell {
  std::string glyph = " ";  // one character in UTF-8
  CellColour foreground;
  CellColour background;
  bool reverse = false;
  bool underline = false;
};

struct TerminalScreen {
  int columns = 0;
  int rows = 0;
  std::vector<ScreenCell> cells;
  const ScreenCell& at(int column, int row) const { return cells[static_cast<std::size_t>(row * columns + column)]; }
};

// A capture with -e -N read back into cells. False when it holds something else than
// characters, line ends and SGR sequences.
bool parseCapture(const std::string& capture, int columns, int rows, TerminalScreen& screen);

}  // namespace terminaltest
