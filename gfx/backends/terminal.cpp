// The reader in the terminal of standard input and output, on the pacer: the text the
// display holds as the terminal's own characters, the rest as half blocks, only the cells
// that changed written, in one write per frame. The terminal is taken when the reader
// enters graphics mode and given back when the backend ends, on every path.
#include "gfx/backends/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "gfx/backends/pacer.h"
#include "gfx/backends/terminal_cells.h"
#include "gfx/backends/terminal_input.h"
#include "gfx/backends/terminal_output.h"
#include "gfx/backends/terminal_tty.h"

namespace gfx {

namespace {

using terminal::MouseReport;
using terminal::TypedEvent;

// What the terminal is sent is held to a budget, so that a fade over SSH does not flood the
// line: at most kBurstBytes at once, and kBytesPerSecond on average (1 KB a tick). A frame
// that finds the budget spent waits, and the frames after it are merged into one; a fade
// then shows fewer of its steps.
constexpr std::int64_t kBurstBytes = 16 * 1024;
constexpr std::int64_t kBytesPerSecond = 60 * 1024;

// What the terminal's environment says of its colours: 24-bit when COLORTERM says so,
// otherwise the 256-colour table; NO_COLOR (set and not empty) keeps text in the
// terminal's own colours.
terminal::OutputStyle styleFromEnvironment() {
  terminal::OutputStyle style;
  const char* colourTerm = std::getenv("COLORTERM");
  const std::string depth = colourTerm != nullptr ? colourTerm : "";
  style.depth =
      depth == "truecolor" || depth == "24bit" ? terminal::ColourDepth::kTrueColour : terminal::ColourDepth::kCube256;
  const char* noColour = std::getenv("NO_COLOR");
  style.textColours = noColour == nullptr || *noColour == '\0';
  return style;
}

PointerButton libraryButton(MouseReport::Button button) {
  switch (button) {
    case MouseReport::Button::kRight: return kButtonRight;
    case MouseReport::Button::kMiddle: return kButtonMiddle;
    default: return kButtonLeft;
  }
}

class TerminalBackend final : public PacedBackend {
 public:
  explicit TerminalBackend(const TerminalConfig& config)
      : PacedBackend(Focus::kAlways, IdleSleep::kBounded), config_(config), writer_(styleFromEnvironment()) {}

 protected:
  void collectEvents(const Display& display) override;
  void sleepUntil(Clock::time_point when, bool wakeOnInput) override;
  void present(const Display& display) override;

 private:
  void sendFrame(const Display& display);
  void postTyped(const TypedEvent& typed);
  void postMouse(const MouseReport& mouse);
  void fitScreen(std::string& out);
  void lose();

  TerminalConfig config_;
  const Display* display_ = nullptr;  // the one this backend shows, once it has been handed over
  terminal::Tty tty_{STDIN_FILENO, STDOUT_FILENO};
  terminal::InputParser parser_;
  terminal::ScreenWriter writer_;
  std::unique_ptr<terminal::ScreenCells> cells_ = std::make_unique<terminal::ScreenCells>();
  std::unique_ptr<VideoMemory> scratch_ = std::make_unique<VideoMemory>();
  std::string typed_;
  std::string out_;
  bool lost_ = false;
  bool sizeChanged_ = true;  // the size is to be asked again before the next frame
  bool tooSmall_ = false;    // the screen does not fit: one line says so, input waits
  int originColumn_ = 0;     // where the screen's top left cell is, from 0
  int originRow_ = 0;
  std::int64_t budget_ = kBurstBytes;
  Clock::time_point budgetTime_{};
};

void TerminalBackend::lose() {
  if (lost_) return;
  lost_ = true;
  post(InputEvent::of(InputEvent::Kind::kQuit));  // the orderly end, though nobody sees it
}

void TerminalBackend::collectEvents(const Display& display) {
  display_ = &display;
  if (!tty_.taken() || lost_) return;
  if (terminal::Tty::takeResized()) {
    sizeChanged_ = true;
    screenOutOfDate();
  }
  terminal::Tty::drainWake();
  pollfd input{tty_.inputFd(), POLLIN, 0};
  typed_.clear();
  if (poll(&input, 1, 0) > 0) {
    if ((input.revents & POLLIN) != 0 ? !tty_.read(typed_) : (input.revents & (POLLHUP | POLLERR)) != 0) lose();
  }
  const auto now = terminal::InputClock::now();
  parser_.feed(typed_, now);
  TypedEvent typed;
  while (parser_.next(now, typed)) {
    // While the screen does not fit, nothing typed can be seen to do anything: it is dropped.
    if (!tooSmall_) postTyped(typed);
  }
}

void TerminalBackend::postTyped(const TypedEvent& typed) {
  if (typed.kind == TypedEvent::Kind::kMouse) {
    postMouse(typed.mouse);
  } else if (typed.key.kind == KeyKind::kExtended) {
    post(InputEvent::extendedKey(typed.key.code));
  } else {
    post(InputEvent::key(typed.key.code));
  }
}

void TerminalBackend::postMouse(const MouseReport& mouse) {
  // The centre of the cell in screen pixels; the first and last columns are the screen's
  // edges, which turn pages when touched.
  const int column = mouse.column - originColumn_;
  const int row = std::clamp(mouse.row - originRow_, 0, kTextRows - 1);
  const int x = column <= 0 ? 0 : column >= kTextColumns - 1 ? kScreenWidth - 1 : column * kCellWidth + kCellWidth / 2;
  post(InputEvent::pointerTo(x, row * kCellHeight + kCellHeight / 2));
  if (mouse.motion) return;
  if (mouse.button == MouseReport::Button::kNone) {
    post(InputEvent::of(InputEvent::Kind::kReleaseButtons));  // the old form names no button
  } else {
    post(InputEvent::buttonChange(libraryButton(mouse.button), mouse.pressed));
  }
}

void TerminalBackend::sleepUntil(Clock::time_point when, bool wakeOnInput) {
  // A wait for the retrace sends what the program drew before it at once, not after it:
  // the terminal shows each frame a tick sooner than a window, and a key's answer with it.
  if (!wakeOnInput && display_ != nullptr) sendFrame(*display_);
  // An Esc held back to see whether a sequence follows is let go at its time.
  if (const auto deadline = parser_.deadline(); wakeOnInput && deadline) when = std::min(when, *deadline);
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
  if (left <= 0) return;
  const int timeout = static_cast<int>(std::min<std::int64_t>(left, 60'000));
  pollfd wait[2] = {{terminal::Tty::wakeFd(), POLLIN, 0}, {tty_.inputFd(), POLLIN, 0}};
  const bool input = wakeOnInput && tty_.taken() && !lost_;
  poll(wait, input ? 2 : 1, timeout);
}

void TerminalBackend::fitScreen(std::string& out) {
  sizeChanged_ = false;
  int columns = kTextColumns;
  int rows = kTextRows;
  if (!tty_.size(columns, rows)) {
    columns = kTextColumns;
    rows = kTextRows;
  }
  writer_.forget();
  out += "\x1b[0m\x1b[2J";
  tooSmall_ = columns < kTextColumns || rows < kTextRows;
  if (tooSmall_) {
    std::string line = "solmirada needs a terminal of " + std::to_string(kTextColumns) + "x" +
                       std::to_string(kTextRows) + "; this one is " + std::to_string(columns) + "x" +
                       std::to_string(rows);
    line.resize(std::min<std::size_t>(line.size(), static_cast<std::size_t>(columns)));
    out += "\x1b[H" + line;
    return;
  }
  originColumn_ = (columns - kTextColumns) / 2;
  originRow_ = (rows - kTextRows) / 2;
}

void TerminalBackend::present(const Display& display) { sendFrame(display); }

void TerminalBackend::sendFrame(const Display& display) {
  display_ = &display;
  if (lost_) return;
  if (!tty_.taken()) {
    // The text the program prints before its graphics mode stays on the main screen.
    if (!inGraphicsMode(display)) return;
    std::string error;
    if (!tty_.take(config_.mouse, error)) {
      lose();
      return;
    }
  }
  const Clock::time_point at = now();
  if (budgetTime_ != Clock::time_point{}) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(at - budgetTime_).count();
    budget_ = std::min(kBurstBytes, budget_ + elapsed * kBytesPerSecond / 1'000'000);
  }
  budgetTime_ = at;
  out_.clear();
  if (sizeChanged_) fitScreen(out_);
  if (!tooSmall_) {
    if (budget_ > 0) {
      terminal::screenCells(display, *cells_, *scratch_);
      writer_.update(*cells_, originColumn_, originRow_, out_);
    } else {
      screenOutOfDate();  // shown at a later tick, with whatever has changed by then
    }
  }
  if (out_.empty()) return;
  budget_ -= static_cast<std::int64_t>(out_.size());
  if (!tty_.write(out_)) lose();
}

}  // namespace

std::unique_ptr<Backend> makeTerminalBackend(const TerminalConfig& config, std::string& error) {
  if (!terminal::Tty::usable(STDIN_FILENO, STDOUT_FILENO, error)) return nullptr;
  return std::make_unique<TerminalBackend>(config);
}

bool terminalAtHand() {
  std::string ignored;
  return terminal::Tty::usable(STDIN_FILENO, STDOUT_FILENO, ignored);
}

}  // namespace gfx
