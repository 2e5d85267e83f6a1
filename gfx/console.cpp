// The text console: 80x25 cells written at a cursor, and its rendering for a terminal.
#include "gfx/console.h"

#include <algorithm>

#include "gfx/text.h"

namespace gfx {

namespace {

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;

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
