#include "gfx/backends/window_keymap.h"

#include <array>
#include <cstddef>

#include "gfx/console.h"

namespace gfx::window {

namespace {

using Kind = KeyAction::Kind;

constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kTab = 9;

// The BIOS scan codes of the keys that read as 0 and then a code.
constexpr std::uint8_t kScanHome = 71;
constexpr std::uint8_t kScanUp = 72;
constexpr std::uint8_t kScanPageUp = 73;
constexpr std::uint8_t kScanLeft = 75;
constexpr std::uint8_t kScanRight = 77;
constexpr std::uint8_t kScanEnd = 79;
constexpr std::uint8_t kScanDown = 80;
constexpr std::uint8_t kScanPageDown = 81;
constexpr std::uint8_t kScanInsert = 82;
constexpr std::uint8_t kScanDelete = 83;
constexpr std::uint8_t kScanF1 = 59;

constexpr KeyAction character(std::uint8_t code) { return KeyAction{Kind::kCharacter, code}; }
constexpr KeyAction extended(std::uint8_t scanCode) { return KeyAction{Kind::kExtended, scanCode}; }

// The keypad's cursor keys, which type digits instead while Num Lock is on.
KeyAction keypadCursorKey(HostKey key) {
  switch (key) {
    case HostKey::kKeypad8: return extended(kScanUp);
    case HostKey::kKeypad2: return extended(kScanDown);
    case HostKey::kKeypad4: return extended(kScanLeft);
    case HostKey::kKeypad6: return extended(kScanRight);
    case HostKey::kKeypad7: return extended(kScanHome);
    case HostKey::kKeypad1: return extended(kScanEnd);
    case HostKey::kKeypad9: return extended(kScanPageUp);
    case HostKey::kKeypad3: return extended(kScanPageDown);
    case HostKey::kKeypad0: return extended(kScanInsert);
    case HostKey::kKeypadPeriod: return extended(kScanDelete);
    default: return KeyAction{};
  }
}

// Decodes one UTF-8 sequence at `text`; false at the end. A malformed byte gives
// U+FFFD and moves on by one byte.
bool nextCodePoint(const unsigned char*& text, char32_t& codePoint) {
  const unsigned char lead = *text;
  if (lead == 0) return false;
  int length = 0;
  char32_t value = 0;
  if (lead < 0x80) {
    length = 1;
    value = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    ++text;
    codePoint = 0xFFFD;
    return true;
  }
  for (int i = 1; i < length; ++i) {
    if ((text[i] & 0xC0) != 0x80) {  // also stops at the terminating 0
      ++text;
      codePoint = 0xFFFD;
      return true;
    }
    value = (value << 6) | (text[i] & 0x3F);
  }
  text += length;
  codePoint = value;
  return true;
}

// Code points of code page 437's upper half, read off the console's own table so that
// what is typed and what is shown agree.
const std::array<char32_t, 128>& upperHalfCodePoints() {
  static const std::array<char32_t, 128> kTable = [] {
    std::array<char32_t, 128> points{};
    for (int code = 128; code < 256; ++code) {
      const auto* text = reinterpret_cast<const unsigned char*>(cp437ToUtf8(static_cast<std::uint8_t>(code)));
      char32_t point = 0;
      if (text != nullptr && nextCodePoint(text, point)) points[code - 128] = point;
    }
    return points;
  }();
  return kTable;
}

}  // namespace

KeyAction translateHostKey(HostKey key, bool alt, bool numLock, bool repeat) {
  switch (key) {
    case HostKey::kEnter:
    case HostKey::kKeypadEnter:
      // Alt+Enter belongs to the window; a held Alt+Enter toggles once.
      if (alt) return repeat ? KeyAction{} : KeyAction{Kind::kToggleFullscreen, 0};
      return character(kEnter);
    case HostKey::kPrintScreen:
    case HostKey::kF12: return repeat ? KeyAction{} : KeyAction{Kind::kScreenshot, 0};
    case HostKey::kEscape: return character(kEscape);
    case HostKey::kBackspace: return character(kBackspace);
    case HostKey::kTab: return character(kTab);
    case HostKey::kUp: return extended(kScanUp);
    case HostKey::kDown: return extended(kScanDown);
    case HostKey::kLeft: return extended(kScanLeft);
    case HostKey::kRight: return extended(kScanRight);
    case HostKey::kHome: return extended(kScanHome);
    case HostKey::kEnd: return extended(kScanEnd);
    case HostKey::kPageUp: return extended(kScanPageUp);
    case HostKey::kPageDown: return extended(kScanPageDown);
    case HostKey::kInsert: return extended(kScanInsert);
    case HostKey::kDelete: return extended(kScanDelete);
    default: break;
  }
  // F11 gives nothing, as with the old run time's keyboard reading.
  if (key >= HostKey::kF1 && key <= HostKey::kF10) {
    return extended(static_cast<std::uint8_t>(kScanF1 + (static_cast<int>(key) - static_cast<int>(HostKey::kF1))));
  }
  if (!numLock) return keypadCursorKey(key);
  return KeyAction{};
}

std::string textToCodePage437(const char* utf8) {
  std::string bytes;
  if (utf8 == nullptr) return bytes;
  const auto* text = reinterpret_cast<const unsigned char*>(utf8);
  char32_t point = 0;
  while (nextCodePoint(text, point)) {
    if (point >= 0x20 && point < 0x7F) {
      bytes.push_back(static_cast<char>(point));
      continue;
    }
    const auto& upper = upperHalfCodePoints();
    for (std::size_t i = 0; i < upper.size(); ++i) {
      if (upper[i] == point && point >= 0x80) {
        bytes.push_back(static_cast<char>(0x80 + i));
        break;
      }
    }
  }
  return bytes;
}

}  // namespace gfx::window
