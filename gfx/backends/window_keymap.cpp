/*
 * Turns the desktop's or page's keys and typed text into what the PC's keyboard would give. Named
 * keys go through translateHostKey, which looks up their codes with pcKey and tries the keypad
 * last. Typed text takes the other path, through typedCharacterByte, one code point at a time.
 * Nothing is kept between calls, so the caller passes in Alt, Num Lock and repeat each time.
 */
#include "gfx/backends/window_keymap.h"

#include <cstddef>

#include "gfx/keys.h"
#include "gfx/text.h"

namespace gfx::window {

namespace {

using Kind = KeyAction::Kind;

constexpr KeyAction pcKey(NamedKey name) {
  const Key key = keyOf(name);
  return KeyAction{key.kind == KeyKind::kAscii ? Kind::kCharacter : Kind::kExtended, key.code};
}

// The keypad's cursor keys, which type digits instead while Num Lock is on.
KeyAction keypadCursorKey(HostKey key) {
  // A key not listed here gives the empty action, so translateHostKey can hand over whatever it
  // has left, F11 included.
  switch (key) {
    case HostKey::kKeypad8: return pcKey(NamedKey::kUp);
    case HostKey::kKeypad2: return pcKey(NamedKey::kDown);
    case HostKey::kKeypad4: return pcKey(NamedKey::kLeft);
    case HostKey::kKeypad6: return pcKey(NamedKey::kRight);
    case HostKey::kKeypad7: return pcKey(NamedKey::kHome);
    case HostKey::kKeypad1: return pcKey(NamedKey::kEnd);
    case HostKey::kKeypad9: return pcKey(NamedKey::kPageUp);
    case HostKey::kKeypad3: return pcKey(NamedKey::kPageDown);
    case HostKey::kKeypad0: return pcKey(NamedKey::kInsert);
    case HostKey::kKeypadPeriod: return pcKey(NamedKey::kDelete);
    default: return KeyAction{};
  }
}

}  // namespace

KeyAction translateHostKey(HostKey key, bool alt, bool numLock, bool repeat) {
  switch (key) {
    case HostKey::kEnter:
    case HostKey::kKeypadEnter:
      // Alt+Enter belongs to the window; a held Alt+Enter toggles once.
      if (alt) return repeat ? KeyAction{} : KeyAction{Kind::kToggleFullscreen, 0};
      return pcKey(NamedKey::kEnter);
    case HostKey::kPrintScreen:
    // A held key takes one screenshot, as its repeats give nothing.
    case HostKey::kF12: return repeat ? KeyAction{} : KeyAction{Kind::kScreenshot, 0};
    case HostKey::kEscape: return pcKey(NamedKey::kEsc);
    case HostKey::kBackspace: return pcKey(NamedKey::kBackspace);
    case HostKey::kTab: return pcKey(NamedKey::kTab);
    case HostKey::kUp: return pcKey(NamedKey::kUp);
    case HostKey::kDown: return pcKey(NamedKey::kDown);
    case HostKey::kLeft: return pcKey(NamedKey::kLeft);
    case HostKey::kRight: return pcKey(NamedKey::kRight);
    case HostKey::kHome: return pcKey(NamedKey::kHome);
    case HostKey::kEnd: return pcKey(NamedKey::kEnd);
    case HostKey::kPageUp: return pcKey(NamedKey::kPageUp);
    case HostKey::kPageDown: return pcKey(NamedKey::kPageDown);
    case HostKey::kInsert: return pcKey(NamedKey::kInsert);
    case HostKey::kDelete: return pcKey(NamedKey::kDelete);
    default: break;
  }
  // F11 gives nothing, as with the old run time's keyboard reading.
  if (key >= HostKey::kF1 && key <= HostKey::kF10) {
    // Both enums must keep F1 to F10 consecutive and in the same order: F5 is 4 past the host's
    // F1, so it becomes NamedKey::kF1 + 4.
    const int n = static_cast<int>(key) - static_cast<int>(HostKey::kF1);
    return pcKey(static_cast<NamedKey>(static_cast<int>(NamedKey::kF1) + n));
  }
  if (!numLock) return keypadCursorKey(key);
  return KeyAction{};
}

std::uint8_t typedCharacterByte(char32_t point) {
  // The control symbols are what the PC shows for control bytes, never typed characters.
  const int byte = unicodeToCp437(point);
  // Compared as an int before narrowing, so a negative value would give 0 too. 0 means no
  // character: 0x41 passes, 0x1F and 0x7F do not.
  return byte >= 0x20 && byte != 0x7F ? static_cast<std::uint8_t>(byte) : 0;
}

std::string textToCodePage437(std::string_view utf8) {
  std::string bytes;
  std::size_t at = 0;
  // The loop itself steps only over malformed bytes, so it relies on decodeUtf8 to move `at` past
  // each character it reads.
  while (at < utf8.size()) {
    char32_t point = 0;
    if (!decodeUtf8(utf8, at, point)) {
      ++at;  // a malformed byte types nothing
      continue;
    }
    // A character without a usable byte is dropped without a substitute, so the result can be
    // shorter than the text.
    if (const std::uint8_t byte = typedCharacterByte(point); byte != 0) bytes.push_back(static_cast<char>(byte));
  }
  return bytes;
}

}  // namespace gfx::window
