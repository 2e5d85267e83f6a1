// Code page 437 and UTF-8 in both directions, and bytes quoted as \xHH.
#include "gfx/text.h"

#include <array>
#include <utility>

namespace gfx {

namespace {

// Code page 437 as the PC's text mode shows it, control codes as their glyphs.
constexpr const char* kCp437[256] = {
    " ", "☺", "☻", "♥", "♦",  "♣", "♠", "•", "◘", "○", "◙", "♂", "♀",  "♪",      "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
    "▬", "↨", "↑", "↓", "→",  "←", "∟", "↔", "▲", "▼", " ", "!", "\"", "#",      "$", "%", "&", "'", "(", ")", "*", "+",
    ",", "-", ".", "/", "0",  "1", "2", "3", "4", "5", "6", "7", "8",  "9",      ":", ";", "<", "=", ">", "?", "@", "A",
    "B", "C", "D", "E", "F",  "G", "H", "I", "J", "K", "L", "M", "N",  "O",      "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "[", "\\", "]", "^", "_", "`", "a", "b", "c", "d",  "e",      "f", "g", "h", "i", "j", "k", "l", "m",
    "n", "o", "p", "q", "r",  "s", "t", "u", "v", "w", "x", "y", "z",  "{",      "|", "}", "~", "⌂", "Ç", "ü", "é", "â",
    "ä", "à", "å", "ç", "ê",  "ë", "è", "ï", "î", "ì", "Ä", "Å", "É",  "æ",      "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö",
    "Ü", "¢", "£", "¥", "₧",  "ƒ", "á", "í", "ó", "ú", "ñ", "Ñ", "ª",  "º",      "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤",  "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝",  "╜",      "╛", "┐", "└", "┴", "┬", "├", "─", "┼",
    "╞", "╟", "╚", "╔", "╩",  "╦", "╠", "═", "╬", "╧", "╨", "╤", "╥",  "╙",      "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█",
    "▄", "▌", "▐", "▀", "α",  "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ",  "Θ",      "Ω", "δ", "∞", "φ", "ε", "∩", "≡", "±",
    "≥", "≤", "⌠", "⌡", "÷",  "≈", "°", "∙", "·", "√", "ⁿ", "²", "■",  "\u00A0",
};

constexpr char32_t kLargestCharacter = 0x10FFFF;

// UTF-16 keeps these values for its pairs, so none is a character; decodeAt refuses them and
// appendUtf8 replaces them.
constexpr bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// decodeUtf8, usable at compile time for the tables below.
constexpr bool decodeAt(std::string_view text, std::size_t& at, char32_t& c) {
  // Also catches a position beyond the end, so the subtraction further down cannot wrap around.
  if (at >= text.size()) return false;
  const auto lead = static_cast<std::uint8_t>(text[at]);
  if (lead < 0x80) {
    ++at;
    c = lead;
    return true;
  }
  std::size_t extra = 0;
  char32_t value = 0;
  // The lead byte's high bits give the sequence length and its low bits the first part of the
  // value. A continuation byte (10xxxxxx) or anything from 0xF8 up matches no pattern and is
  // refused.
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    value = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    value = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    value = lead & 0x07u;
  } else {
    return false;
  }
  if (text.size() - at <= extra) return false;
  for (std::size_t i = 1; i <= extra; ++i) {
    const auto next = static_cast<std::uint8_t>(text[at + i]);
    if ((next & 0xC0) != 0x80) return false;
    // Each continuation byte adds six bits: for C3 A9 the value starts at 3 and becomes (3 << 6) |
    // 0x29 = 0xE9.
    value = (value << 6) | (next & 0x3Fu);
  }
  // The shortest form only: each length has its smallest value.
  constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  // C0 80 would decode to 0, below the 0x80 a two-byte form must reach, and is refused. Entry 0 of
  // kSmallest is never used, as ASCII has returned already.
  if (value < kSmallest[extra] || value > kLargestCharacter || isSurrogate(value)) return false;
  // The position and the character are written only once every check has passed, so a failure
  // leaves both as they were.
  at += extra + 1;
  c = value;
  return true;
}

// Each entry of the table is exactly one character.
constexpr bool entriesAreCharacters() {
  for (const std::string_view text : kCp437) {
    std::size_t at = 0;
    char32_t c = 0;
    // An empty entry fails to decode, and one with a second character leaves `at` short of the
    // end.
    if (!decodeAt(text, at, c) || at != text.size()) return false;
  }
  return true;
}
static_assert(entriesAreCharacters());

// The table's characters as code points; none for the byte 0.
constexpr std::array<char32_t, 256> kCodePoints = [] {
  std::array<char32_t, 256> points{};
  // Starting at 1 leaves entry 0 at zero, so the blank shown for byte 0 is not confused with the
  // space of byte 32.
  for (std::size_t byte = 1; byte < points.size(); ++byte) {
    std::size_t at = 0;
    // The result can be ignored: the assertion above has proved that every entry decodes.
    decodeAt(kCp437[byte], at, points[byte]);
  }
  return points;
}();

// The characters that are not printable ASCII (the control symbols and the upper half),
// sorted, each with its byte.
constexpr std::size_t kSymbolCount = 256 - 0x5F - 1;  // all but 32..126 and the byte 0
using SymbolTable = std::array<std::pair<char32_t, std::uint8_t>, kSymbolCount>;

// Ordered by code point because unicodeToCp437 searches it by halves.
constexpr SymbolTable kSymbols = [] {
  SymbolTable symbols{};
  std::size_t count = 0;
  for (std::size_t byte = 1; byte < kCodePoints.size(); ++byte) {
    // Leaves bytes 1 to 31 and 127 to 255, 31 + 129 = 160 entries, which fills kSymbolCount
    // exactly.
    if (byte >= 0x20 && byte < 0x7F) continue;
    // Insertion sort: the table is small and this runs only when compiling.
    std::size_t at = count++;
    while (at > 0 && symbols[at - 1].first > kCodePoints[byte]) {
      symbols[at] = symbols[at - 1];
      --at;
    }
    symbols[at] = {kCodePoints[byte], static_cast<std::uint8_t>(byte)};
  }
  return symbols;
}();

// Every byte shows a character of its own, so the code page reads back the way it is written.
constexpr bool symbolsReversible() {
  for (std::size_t i = 0; i < kSymbols.size(); ++i) {
    // An entry in this range would never be found, as unicodeToCp437 answers printable ASCII
    // before it searches.
    if (kSymbols[i].first >= 0x20 && kSymbols[i].first < 0x7F) return false;
    // The table is sorted, so duplicates would be neighbours.
    if (i > 0 && kSymbols[i - 1].first == kSymbols[i].first) return false;
  }
  return true;
}
static_assert(symbolsReversible());

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

void appendUtf8(std::string& out, char32_t c) {
  // Done first, so the branches below meet only values that have a valid encoding; the replacement
  // itself takes three bytes.
  if (c > kLargestCharacter || isSurrogate(c)) c = kReplacementCharacter;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // For example U+2592 gives E2 96 92: the top four bits, then two groups of six.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool decodeUtf8(std::string_view text, std::size_t& at, char32_t& c) { return decodeAt(text, at, c); }

const char* cp437ToUtf8(std::uint8_t byte) { return kCp437[byte]; }

char32_t cp437ToUnicode(std::uint8_t byte) { return kCodePoints[byte]; }

int unicodeToCp437(char32_t c) {
  // Printable ASCII is its own byte and is not in kSymbols.
  if (c >= 0x20 && c < 0x7F) return static_cast<int>(c);
  std::size_t low = 0;
  std::size_t high = kSymbols.size();
  // Entries before `low` are smaller than `c`, those from `high` on are not, so `low` ends at the
  // first entry not below `c`.
  while (low < high) {
    const std::size_t middle = (low + high) / 2;
    if (kSymbols[middle].first < c) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // `low` equals the size when `c` is above every entry, so the bound is tested first. Control
  // codes such as U+000A and U+007F give -1: those bytes show symbols, with code points of their
  // own.
  return low < kSymbols.size() && kSymbols[low].first == c ? kSymbols[low].second : -1;
}

void appendUtf8FromCp437(std::string& out, std::string_view bytes) {
  // One byte per character is only the least needed; symbols take two or three, so the string may
  // still grow.
  out.reserve(out.size() + bytes.size());
  // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed. A line
  // feed (10) comes out as ◙, not as a line break.
  for (const char c : bytes) out += kCp437[static_cast<std::uint8_t>(c)];
}

std::string utf8FromCp437(std::string_view bytes) {
  std::string out;
  appendUtf8FromCp437(out, bytes);
  return out;
}

void appendHexByte(std::string& out, std::uint8_t byte) {
  out += "\\x";
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0F];
}

void appendEscaped(std::string& out, std::string_view bytes, std::string_view alsoEscaped) {
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    // A backslash is printable, so it passes unchanged unless `alsoEscaped` lists it. UTF-8 text
    // is quoted byte by byte: é becomes \xC3\xA9.
    if (byte < 32 || byte > 126 || alsoEscaped.find(c) != std::string_view::npos) {
      appendHexByte(out, byte);
    } else {
      out += c;
    }
  }
}

}  // namespace gfx
