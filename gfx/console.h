// The PC's 80x25 colour text screen, as the run time's console writes to it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace gfx {

class TextConsole {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr std::uint8_t kDefaultAttribute = 0x07;  // light grey on black

  struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = kDefaultAttribute;
  };

  TextConsole();
  // What a BIOS mode set does to the text screen: cleared, cursor at the top-left.
  void clear();
  void setAttribute(std::uint8_t attribute);
  std::uint8_t attribute() const { return attribute_; }
  // One character through the console's "%c" output: 7 bell, 8 back one column
  // (not past the left edge), 10 down one row, 13 to the left edge; every other byte
  // is shown, wrapping at column 80 and scrolling past the last row.
  void putChar(std::uint8_t character);

  const Cell& cell(int row, int column) const { return cells_[cellIndex(row, column)]; }
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  int bells() const { return bells_; }
  int attributeChanges() const { return attributeChanges_; }
  // The last row that holds a written character, -1 when nothing was written.
  int lastRowWritten() const { return lastRowWritten_; }

  // The rows up to the last one written, in escape sequences for the 16 text colours
  // (bit 7 as blink), characters from code page 437 to UTF-8, the cursor left below.
  std::string renderAnsi() const;
  // The same rows as plain UTF-8, one line each, trailing blanks dropped.
  std::string renderText() const;

 private:
  void newLine();
  // The rows are a ring: scrolling moves the top row on instead of moving every cell.
  std::size_t cellIndex(int row, int column) const {
    return static_cast<std::size_t>((topRow_ + row) % kRows * kColumns + column);
  }
  std::array<Cell, kColumns * kRows> cells_{};
  int topRow_ = 0;
  std::uint8_t attribute_ = kDefaultAttribute;
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  int bells_ = 0;
  int attributeChanges_ = 0;
  int lastRowWritten_ = -1;
};

}  // namespace gfx
