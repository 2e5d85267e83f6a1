#include "gfx/backends/terminal_input.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "gfx/text.h"

namespace gfx::terminal {

namespace {

constexpr char kEsc = '\x1b';
constexpr std::size_t kLongestSequence = 32;  // a CSI longer than this is noise

using Kind = TypedEvent::Kind;

TypedEvent keyEvent(Key key) {
  TypedEvent event;
  event.kind = Kind::kKey;
  event.key = key;
  return event;
}

TypedEvent namedKey(NamedKey key) { return keyEvent(keyOf(key)); }

TypedEvent ascii(std::uint8_t code) { return keyEvent(Key{KeyKind::kAscii, code}); }

// The key a CSI or SS3 sequence's final byte names by itself (cursor keys, Home, End, F1-F4).
std::optional<NamedKey> finalByteKey(char final) {
  switch (final) {
    case 'A': return NamedKey::kUp;
    case 'B': return NamedKey::kDown;
    case 'C': return NamedKey::kRight;
    case 'D': return NamedKey::kLeft;
    case 'H': return NamedKey::kHome;
    case 'F': return NamedKey::kEnd;
    case 'P': return NamedKey::kF1;
    case 'Q': return NamedKey::kF2;
    case 'R': return NamedKey::kF3;
    case 'S': return NamedKey::kF4;
    default: return std::nullopt;
  }
}

// The key of "CSI n ~".
std::optional<NamedKey> tildeKey(int n) {
  switch (n) {
    case 1:
    case 7: return NamedKey::kHome;
    case 2: return NamedKey::kInsert;
    case 3: return NamedKey::kDelete;
    case 4:
    case 8: return NamedKey::kEnd;
    case 5: return NamedKey::kPageUp;
    case 6: return NamedKey::kPageDown;
    default: break;
  }
  // F1-F5 are 11-15, F6-F10 17-21 (16 is skipped).
  if (n >= 11 && n <= 15) return static_cast<NamedKey>(static_cast<int>(NamedKey::kF1) + n - 11);
  if (n >= 17 && n <= 21) return static_cast<NamedKey>(static_cast<int>(NamedKey::kF6) + n - 17);
  return std::nullopt;
}

// The numbers of a parameter string "n;n;n" (a missing one is 0; sub-parameters after ':'
// are left out). False when it holds anything else or more than `out` holds.
template <std::size_t N>
bool parameters(std::string_view text, std::array<int, N>& out, std::size_t& count) {
  count = 0;
  out.fill(0);
  if (text.empty()) return true;
  std::size_t at = 0;
  for (;;) {
    if (count == N) return false;
    std::size_t end = text.find(';', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view field = text.substr(at, end - at);
    field = field.substr(0, field.find(':'));
    int value = 0;
    if (!field.empty()) {
      const auto [stop, error] = std::from_chars(field.data(), field.data() + field.size(), value);
      if (error != std::errc() || stop != field.data() + field.size()) return false;
    }
    out[count++] = value;
    if (end == text.size()) return true;
    at = end + 1;
  }
}

MouseReport mouseReport(int code, int column, int row, bool pressed) {
  MouseReport report;
  report.column = column - 1;
  report.row = row - 1;
  report.motion = (code & 32) != 0;
  report.pressed = pressed;
  switch (code & 3) {
    case 0: report.button = MouseReport::Button::kLeft; break;
    case 1: report.button = MouseReport::Button::kMiddle; break;
    case 2: report.button = MouseReport::Button::kRight; break;
    default: report.button = MouseReport::Button::kNone; break;
  }
  return report;
}

TypedEvent mouseEvent(const MouseReport& report) {
  TypedEvent event;
  event.kind = Kind::kMouse;
  event.mouse = report;
  return event;
}

// A key of the application keypad's SS3 form "ESC O x" for the keys that are characters.
std::optional<std::uint8_t> keypadCharacter(char final) {
  constexpr std::string_view kFinals = "jklmnopqrstuvwxy";
  constexpr std::string_view kCharacters = "*+,-./0123456789";
  const std::size_t at = kFinals.find(final);
  if (at == std::string_view::npos) return std::nullopt;
  return static_cast<std::uint8_t>(kCharacters[at]);
}

// What a whole control sequence other than the X10 mouse form means; false for nothing.
bool sequenceEvent(char final, std::string_view body, TypedEvent& event) {
  std::array<int, 4> numbers{};
  std::size_t count = 0;
  if (!body.empty() && body[0] == '<' && (final == 'M' || final == 'm')) {
    if (!parameters(body.substr(1), numbers, count) || count != 3) return false;
    if ((numbers[0] & 64) != 0) return false;  // the wheel
    event = mouseEvent(mouseReport(numbers[0], numbers[1], numbers[2], final == 'M'));
    return true;
  }
  // Answers to queries and private forms carry a marker first: none is a key.
  if (!parameters(body, numbers, count)) return false;
  // "CSI 1 ; modifiers X" is the same key with Shift, Alt or Ctrl.
  const std::optional<NamedKey> key = final == '~'                  ? tildeKey(numbers[0])
                                      : count > 0 && numbers[0] > 1 ? std::nullopt
                                                                    : finalByteKey(final);
  if (!key) return false;
  event = namedKey(*key);
  return true;
}

}  // namespace

void InputParser::feed(std::string_view bytes, InputClock::time_point now) {
  if (bytes.empty()) return;
  pending_.append(bytes);
  arrival_ = now;
}

std::optional<InputClock::time_point> InputParser::deadline() const {
  if (pending_.empty()) return std::nullopt;
  return arrival_ + kEscapeWait;
}

bool InputParser::next(InputClock::time_point now, TypedEvent& event) {
  const bool late = now >= arrival_ + kEscapeWait;
  while (!pending_.empty()) {
    const auto lead = static_cast<unsigned char>(pending_[0]);
    Step step = Step::kIgnored;
    if (lead == static_cast<unsigned char>(kEsc)) {
      step = escape(late, event);
    } else if (lead >= 0x80) {
      step = character(late, event);
    } else {
      pending_.erase(0, 1);
      // Enter is CR (keypad Enter too, outside the application keypad); the terminal's
      // Backspace is DEL, the PC's is 8. A NUL (Ctrl-Space) has no key of its own.
      if (lead == '\r' || lead == '\n') {
        event = namedKey(NamedKey::kEnter);
      } else if (lead == 0x7F) {
        event = namedKey(NamedKey::kBackspace);
      } else if (lead != 0) {
        event = ascii(lead);
      }
      step = lead == 0 ? Step::kIgnored : Step::kEvent;
    }
    if (step == Step::kEvent) return true;
    if (step == Step::kWait) return false;
  }
  return false;
}

InputParser::Step InputParser::escape(bool late, TypedEvent& event) {
  const auto alone = [&] {
    pending_.erase(0, 1);
    event = namedKey(NamedKey::kEsc);
    return Step::kEvent;
  };
  if (pending_.size() == 1) return late ? alone() : Step::kWait;
  if (pending_[1] == '[') return controlSequence(late, event);
  if (pending_[1] != 'O') return alone();  // Esc, then a key of its own
  if (pending_.size() == 2) return late ? alone() : Step::kWait;
  const char final = pending_[2];
  pending_.erase(0, 3);
  if (final == 'M') {
    event = namedKey(NamedKey::kEnter);  // keypad Enter in the application keypad
  } else if (const auto key = finalByteKey(final)) {
    event = namedKey(*key);
  } else if (const auto c = keypadCharacter(final)) {
    event = ascii(*c);
  } else {
    return Step::kIgnored;
  }
  return Step::kEvent;
}

InputParser::Step InputParser::controlSequence(bool late, TypedEvent& event) {
  // ESC [ parameters (0x30-0x3F) intermediates (0x20-0x2F) final (0x40-0x7E).
  std::size_t end = 2;
  while (end < pending_.size() && end < kLongestSequence) {
    const auto c = static_cast<unsigned char>(pending_[end]);
    if (c >= 0x40 && c <= 0x7E) break;
    if (c < 0x20 || c > 0x3F) {
      // Not a sequence after all: Esc, and the rest as typed.
      pending_.erase(0, 1);
      event = namedKey(NamedKey::kEsc);
      return Step::kEvent;
    }
    ++end;
  }
  if (end >= kLongestSequence) {
    pending_.erase(0, end);
    return Step::kIgnored;
  }
  if (end == pending_.size()) {
    if (!late) return Step::kWait;
    pending_.erase(0, 1);
    event = namedKey(NamedKey::kEsc);
    return Step::kEvent;
  }
  const char final = pending_[end];
  if (final == 'M' && end == 2) return x10Mouse(late, event);
  const std::string body = pending_.substr(2, end - 2);
  pending_.erase(0, end + 1);
  return sequenceEvent(final, body, event) ? Step::kEvent : Step::kIgnored;
}

InputParser::Step InputParser::x10Mouse(bool late, TypedEvent& event) {
  // "ESC [ M" and three bytes of button, column and row, each plus 32.
  if (pending_.size() < 6) {
    if (late) pending_.erase(0, 3);
    return late ? Step::kIgnored : Step::kWait;
  }
  const int code = static_cast<unsigned char>(pending_[3]) - 32;
  const int column = static_cast<unsigned char>(pending_[4]) - 32;
  const int row = static_cast<unsigned char>(pending_[5]) - 32;
  pending_.erase(0, 6);
  // The X10 form has no release of its own button: button 3 is "released".
  event = mouseEvent(mouseReport(code, column, row, (code & 3) != 3));
  return (code & 64) != 0 ? Step::kIgnored : Step::kEvent;
}

InputParser::Step InputParser::character(bool late, TypedEvent& event) {
  std::size_t at = 0;
  char32_t c = 0;
  if (!decodeUtf8(pending_, at, c)) {
    // The rest of a character may be on its way; otherwise the byte is noise.
    if (!late && pending_.size() < 4) return Step::kWait;
    pending_.erase(0, 1);
    return Step::kIgnored;
  }
  pending_.erase(0, at);
  const int code = unicodeToCp437(c);
  // Characters of code page 437's upper half only: the lower half arrives as ASCII.
  if (code < 0x80) return Step::kIgnored;
  event = ascii(static_cast<std::uint8_t>(code));
  return Step::kEvent;
}

}  // namespace gfx::terminal
