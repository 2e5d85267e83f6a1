// The screen as a terminal shows it: 80x30 cells of 8x16 pixels. A cell that the display
// holds as text is that character in its colours; any other cell is two 8x8 halves, each
// the average colour of its pixels (an upper half block over the lower half's colour). The
// pixels of a held character are its cell's alone: where its box reaches into the cell
// above or below (text rows lie off the cell grid), they count there as its background.
// Plain arithmetic on the display, no terminal, so it is tested on its own.
#pragma once

#include <array>
#include <cstdint>

#include "gfx/gfx.h"
#include "gfx/text_record.h"

namespace gfx::terminal {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

struct ScreenCell {
  bool text = false;
  std::uint8_t code = 0;             // text: the code page 437 byte
  std::uint8_t foregroundIndex = 0;  // text: the palette index it is drawn in
  Rgb upper;                         // text: its foreground; pixels: the upper half's average
  Rgb lower;                         // text: its background; pixels: the lower half's average
  bool operator==(const ScreenCell&) const = default;
};

inline constexpr int kCells = kTextColumns * kTextRows;
using ScreenCells = std::array<ScreenCell, kCells>;

// The cells of what the display shows now, through its colour table as screenRgb shows it.
// `scratch` is room for the screen with its text taken out.
void screenCells(const Display& d, ScreenCells& cells, VideoMemory& scratch);

}  // namespace gfx::terminal
