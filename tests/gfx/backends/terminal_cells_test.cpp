// The screen as terminal cells: text the display holds as its characters, the rest as the
// averages of its 8x8 halves, both through the colour table as a screenshot shows it.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>

#include "gfx/backends/headless.h"
#include "gfx/backends/terminal_cells.h"

namespace {

using namespace gfx;
using terminal::Rgb;
using terminal::ScreenCell;
using terminal::ScreenCells;

using ScreenRgb = std::array<std::uint8_t, kScreenWidth * kScreenHeight * 3>;

struct Screen {
  std::unique_ptr<Display> display;
  Screen() {
    DisplayConfig config;
    config.keepTextRecord = true;
    display = makeDisplay(config, makeHeadlessBackend());
    gfxDetectAdapter(*display);
    gfxSetMode640x480(*display);
    Palette palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>((i * 53 + i / 3) % 64 * 4);
    gfxSetPalette(*display, palette, 0, 255);
    FontRecord font{};
    font[0] = 8;
    font[1] = 16;
    for (int i = 2; i < kFontRecordSize; ++i) font[i] = static_cast<std::uint8_t>(i * 29);
    gfxSetFont(*display, font);
  }
};

// The average of an 8x8 half of the screenshot, rounded to nearest.
Rgb halfAverage(const ScreenRgb& rgb, int column, int top) {
  std::array<int, 3> sum{};
  for (int y = top; y < top + 8; ++y) {
    for (int x = column * 8; x < column * 8 + 8; ++x) {
      for (int c = 0; c < 3; ++c) sum[c] += rgb[3 * (y * kScreenWidth + x) + c];
    }
  }
  const auto mean = [&](int c) { return static_cast<std::uint8_t>((sum[c] + 32) / 64); };
  return Rgb{mean(0), mean(1), mean(2)};
}

TEST(TerminalCells, CellsWithoutTextAreTheScreenshotsHalvesAveraged) {
  Screen screen;
  Display& d = *screen.display;
  std::mt19937 random(7);
  for (int i = 0; i < 400; ++i) {
    const auto at = [&](int limit) { return static_cast<std::int16_t>(random() % limit); };
    gfxFillBox(d, kModeReplace, at(256), at(640), at(480), at(640), at(480));
  }
  ptrDetect(d);
  ptrEnable(d);
  ptrShow(d);  // the pointer is part of the picture
  auto rgb = std::make_unique<ScreenRgb>();
  screenRgb(d, *rgb);
  auto cells = std::make_unique<ScreenCells>();
  auto scratch = std::make_unique<VideoMemory>();
  terminal::screenCells(d, *cells, *scratch);
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const ScreenCell& cell = (*cells)[row * kTextColumns + column];
      ASSERT_FALSE(cell.text);
      ASSERT_EQ(cell.upper, halfAverage(*rgb, column, row * 16)) << column << "," << row;
      ASSERT_EQ(cell.lower, halfAverage(*rgb, column, row * 16 + 8)) << column << "," << row;
    }
  }
}

TEST(TerminalCells, TextCellsAreTheirCharactersInTheColourTablesColours) {
  Screen screen;
  Display& d = *screen.display;
  gfxFillScreen(d, 9);
  gfxDrawString(d, kModeReplace, 4, 0, "\x1b\x9b\x07z", 352, 116);
  auto cells = std::make_unique<ScreenCells>();
  auto scratch = std::make_unique<VideoMemory>();
  terminal::screenCells(d, *cells, *scratch);
  const Palette& table = colourTable(d);
  const auto shown = [&](int i) {
    return Rgb{shownComponent(table[3 * i]), shownComponent(table[3 * i + 1]), shownComponent(table[3 * i + 2])};
  };
  const std::array<std::uint8_t, 4> codes = {0x1b, 0x9b, 0x07, 'z'};
  for (int k = 0; k < 4; ++k) {
    const ScreenCell& cell = (*cells)[7 * kTextColumns + 44 + k];
    EXPECT_TRUE(cell.text);
    EXPECT_EQ(cell.code, codes[k]);
    EXPECT_EQ(cell.foregroundIndex, 4);
    EXPECT_EQ(cell.upper, shown(4));
    EXPECT_EQ(cell.lower, shown(0));
  }
  EXPECT_FALSE((*cells)[7 * kTextColumns + 48].text);
  EXPECT_EQ((*cells)[7 * kTextColumns + 48].upper, shown(9));
  // The glyphs' last four pixel rows lie in the cells below, which show them as the text's
  // background: half of their upper halves.
  const Rgb background = shown(0);
  const Rgb around = shown(9);
  const auto half = [](int a, int b) { return static_cast<std::uint8_t>((4 * a + 4 * b + 4) / 8); };
  for (int k = 0; k < 4; ++k) {
    const ScreenCell& below = (*cells)[8 * kTextColumns + 44 + k];
    EXPECT_FALSE(below.text);
    EXPECT_EQ(below.upper,
              (Rgb{half(background.r, around.r), half(background.g, around.g), half(background.b, around.b)}));
    EXPECT_EQ(below.lower, around);
  }
  // A fade changes the colours, not the characters.
  Palette dark{};
  gfxSetPalette(d, dark, 4, 4);
  terminal::screenCells(d, *cells, *scratch);
  EXPECT_EQ((*cells)[7 * kTextColumns + 47].code, 'z');
  EXPECT_EQ((*cells)[7 * kTextColumns + 47].upper, Rgb{});
}

}  // namespace
