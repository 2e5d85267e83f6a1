// What a terminal types, as the PC's keys and mouse reports: cursor and function keys in
// their CSI and SS3 forms (normal and application cursor mode alike), keypad Enter, UTF-8
// characters in code page 437, SGR mouse reports (and the older X10 form), and Esc told
// apart from the start of a sequence by the time that follows it. No terminal here: bytes
// in, events out, so it is tested on its own.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "gfx/keys.h"

namespace gfx::terminal {

using InputClock = std::chrono::steady_clock;
// A lone Esc is Esc once this long has passed with nothing after it; a terminal sends the
// bytes of one sequence together.
inline constexpr auto kEscapeWait = std::chrono::milliseconds(30);

struct MouseReport {
  enum class Button { kLeft, kMiddle, kRight, kNone };
  int column = 0;  // the terminal's cell, counted from 0
  int row = 0;
  Button button = Button::kNone;
  bool pressed = false;  // a press, or motion with the button held; false: a release
  bool motion = false;
};

struct TypedEvent {
  enum class Kind { kKey, kMouse };
  Kind kind = Kind::kKey;
  Key key;
  MouseReport mouse;
};

class InputParser {
 public:
  void feed(std::string_view bytes, InputClock::time_point now);
  // The next whole event; false when there is none yet. Bytes that may begin a longer
  // sequence wait until kEscapeWait after their arrival, then count alone.
  bool next(InputClock::time_point now, TypedEvent& event);
  // When the bytes held back will count alone; none when nothing is held.
  std::optional<InputClock::time_point> deadline() const;

 private:
  enum class Step { kEvent, kIgnored, kWait };
  Step escape(bool late, TypedEvent& event);
  Step controlSequence(bool late, TypedEvent& event);
  Step x10Mouse(bool late, TypedEvent& event);
  Step character(bool late, TypedEvent& event);

  std::string pending_;
  InputClock::time_point arrival_{};
};

}  // namespace gfx::terminal
