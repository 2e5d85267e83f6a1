// The record of the text the display holds: every character drawn with an 8-pixel-wide
// font, kept in the 80x30 grid of 8x16 cells that the screen divides into, until something
// else is drawn over it. A front end that shows text as text (the terminal) reads the words
// from here, never from the pixels. Kept only when DisplayConfig::keepTextRecord is set.
#pragma once

#include <array>
#include <cstdint>

#include "gfx/gfx.h"

namespace gfx {

inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 16;
inline constexpr int kTextColumns = kScreenWidth / kCellWidth;  // 80
inline constexpr int kTextRows = kScreenHeight / kCellHeight;   // 30

// The cell a character drawn with its top left corner at (x, y) is held in: the one that
// holds the most of its pixels, a tie going to the later cell. Text rows at y = 100 + 16 r,
// which lie 4 pixels below the cell grid, are cell rows 6 + r; every one stays in one row.
constexpr int cellDown(int pixel, int size) {
  const int shifted = pixel + size / 2;
  return shifted >= 0 ? shifted / size : -((-shifted + size - 1) / size);
}
constexpr int textColumnOf(int x) { return cellDown(x, kCellWidth); }
constexpr int textRowOf(int y) { return cellDown(y, kCellHeight); }

struct TextCell {
  bool held = false;
  std::uint8_t code = 0;        // the font's character, a code page 437 byte
  std::uint8_t foreground = 0;  // palette indexes
  std::uint8_t background = 0;
  std::uint8_t height = 0;  // of the font it was drawn with: its box is 8 x height from (x, y)
  std::int16_t x = 0;
  std::int16_t y = 0;
};

struct TextRecord {
  std::array<TextCell, kTextColumns * kTextRows> cells{};
  int held = 0;  // how many cells hold a character, so that clearing an empty record is free
};

// What the display holds as text in cell (column, row), 0 <= column < 80, 0 <= row < 30.
const TextCell& textCellAt(const Display& d, int column, int row);

}  // namespace gfx
