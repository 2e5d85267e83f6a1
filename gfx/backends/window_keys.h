// The desktop's keys as the PC's keyboard gave them to the program: an ordinary key as
// its character byte, the others as 0 and the BIOS scan code, plus the window's own keys.
#pragma once

#include <SDL_keycode.h>

#include <cstdint>
#include <string>

namespace gfx::window {

struct KeyAction {
  enum class Kind { kNothing, kCharacter, kExtended, kToggleFullscreen, kScreenshot };
  Kind kind = Kind::kNothing;
  std::uint8_t code = 0;  // the character, or the scan code of an extended key
  bool operator==(const KeyAction&) const = default;
};

// What a key press means. Printable characters give nothing here: they arrive as text
// (textToCodePage437), so that the layout and dead keys are the desktop's and no key
// is delivered twice.
KeyAction translateKeyDown(SDL_Keycode key, std::uint16_t modifiers, bool repeat);

// The characters of a piece of UTF-8 text input as code page 437 bytes, in order;
// characters that code page 437 does not have are left out.
std::string textToCodePage437(const char* utf8);

}  // namespace gfx::window
