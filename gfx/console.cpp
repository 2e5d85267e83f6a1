// The text console: 80x25 cells written at a cursor, and its rendering for a terminal.
#include "gfx/console.h"

#include <algorithm>

namespace gfx {

namespace {

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;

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

// PC colour numbers (black, blue, green, cyan, red, magenta, brown, grey) to ANSI's
// (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string sgr(std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  std::string code = "\x1b[0;";
  code += std::to_string((foreground < 8 ? 30 : 90) + kAnsiColour[foreground & 7]);
  code += ';';
  code += std::to_string(40 + kAnsiColour[background]);
  if ((attribute & 0x80) != 0) code += ";5";
  code += 'm';
  return code;
}

}  // namespace

const char* cp437ToUtf8(std::uint8_t code) { return kCp437[code]; }

TextConsole::TextConsole() { clear(); }

void TextConsole::clear() {
  cells_.fill(Cell{});
  topRow_ = 0;
  cursorRow_ = 0;
  cursorColumn_ = 0;
  lastRowWritten_ = -1;
}

void TextConsole::setAttribute(std::uint8_t attribute) {
  attribute_ = attribute;
  ++attributeChanges_;
}

void TextConsole::newLine() {
  if (cursorRow_ < kRows - 1) {
    ++cursorRow_;
    return;
  }
  // Scrolling up one line; the new bottom line is blank in the current attribute.
  if (lastRowWritten_ >= 0) --lastRowWritten_;
  const auto oldTop = cells_.begin() + static_cast<std::ptrdiff_t>(cellIndex(0, 0));
  std::fill(oldTop, oldTop + kColumns, Cell{' ', attribute_});
  topRow_ = (topRow_ + 1) % kRows;
}

void TextConsole::putChar(std::uint8_t character) {
  switch (character) {
    case kBell: ++bells_; break;
    case kBackspace:
      if (cursorColumn_ > 0) --cursorColumn_;
      break;
    case kLineFeed: newLine(); break;
    case kCarriageReturn: cursorColumn_ = 0; break;
    default:
      cells_[cellIndex(cursorRow_, cursorColumn_)] = Cell{character, attribute_};
      if (cursorRow_ > lastRowWritten_) lastRowWritten_ = cursorRow_;
      if (++cursorColumn_ == kColumns) {
        cursorColumn_ = 0;
        newLine();
      }
      break;
  }
}

std::string TextConsole::renderAnsi() const {
  std::string out;
  for (int row = 0; row <= lastRowWritten_; ++row) {
    int current = -1;  // every row starts from the terminal's reset state
    for (int column = 0; column < kColumns; ++column) {
      const Cell& c = cell(row, column);
      if (c.attribute != current) {
        out += sgr(c.attribute);
        current = c.attribute;
      }
      out += cp437ToUtf8(c.character);
    }
    out += "\x1b[0m\n";
  }
  return out;
}

std::string TextConsole::renderText() const {
  std::string out;
  for (int row = 0; row <= lastRowWritten_; ++row) {
    int end = kColumns;
    while (end > 0 && (cell(row, end - 1).character == ' ' || cell(row, end - 1).character == 0)) --end;
    for (int column = 0; column < end; ++column) out += cp437ToUtf8(cell(row, column).character);
    out += '\n';
  }
  return out;
}

}  // namespace gfx
