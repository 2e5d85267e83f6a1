// The host's keys as the PC's keyboard gave them to the program (gfx/keys.h), plus the
// window's own keys. Shared by every backend; each names its system's keys as HostKeys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gfx::window {

struct KeyAction {
  enum class Kind { kNothing, kCharacter, kExtended, kToggleFullscreen, kScreenshot };
  Kind kind = Kind::kNothing;
  std::uint8_t code = 0;  // the character, or the scan code of an extended key
  bool operator==(const KeyAction&) const = default;
};

// The keys that mean something to the reader or the window, whatever the system calls them.
enum class HostKey {
  kOther,
  kEnter,
  kKeypadEnter,
  kEscape,
  kBackspace,
  kTab,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kF1,  // kF1 + n is F(n + 1), up to F12
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kPrintScreen,
  // The keypad's digit keys and its point, which are cursor keys while Num Lock is off.
  kKeypad0,
  kKeypad1,
  kKeypad2,
  kKeypad3,
  kKeypad4,
  kKeypad5,
  kKeypad6,
  kKeypad7,
  kKeypad8,
  kKeypad9,
  kKeypadPeriod,
};

// What a key press means. Printable characters give nothing here: they arrive as text
// (textToCodePage437), so that the layout and dead keys are the desktop's and no key
// is delivered twice.
KeyAction translateHostKey(HostKey key, bool alt, bool numLock, bool repeat);

// A typed character as its code page 437 byte; 0 for one that the code page lacks and
// for control characters (Enter, Esc, Backspace and Tab come as keys).
std::uint8_t typedCharacterByte(char32_t point);
// The characters of a piece of UTF-8 text input as code page 437 bytes, in order;
// characters that code page 437 does not have, and malformed bytes, are left out.
std::string textToCodePage437(std::string_view utf8);

}  // namespace gfx::window
