// What the reader sees, pixel for pixel: screenshots against a screen computed from the
// fixture's font, palette and background.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/png_read.h"
#include "tests/support/reader_trace.h"

namespace {

using reading::numberedMagazine;
using reading::runReader;
using reading::setChain;
using reading::setItem;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

using Indices = std::vector<std::uint8_t>;  // one palette index per pixel

// The fixture background: a pattern above and below the text area, colour 0 inside it.
Indices background() {
  Indices screen(kWidth * kHeight, 0);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Indices here run from 5 to 143, the latter at (639, 479) from 5 + 79 + 59, so the pattern
      // never uses 0 to 4, the colours the tests draw with.
      if (y < 100 || y > 390) screen[y * kWidth + x] = static_cast<std::uint8_t>(5 + ((x / 8 + y / 8) % 200));
    }
  }
  return screen;
}

// Both corners are inclusive. Only x is clipped at the right edge, so callers must keep y2 below
// kHeight and the other coordinates non-negative.
void fill(Indices& screen, int x1, int y1, int x2, int y2, std::uint8_t colour) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2 && x < kWidth; ++x) screen[y * kWidth + x] = colour;
}

// 8x16 glyphs of the test font, bit 7 leftmost, background colour 0, cut at the right edge.
void text(Indices& screen, const std::string& s, int x, int y, std::uint8_t colour) {
  const gfx::FontRecord font = fixtures::testFont();
  for (std::size_t k = 0; k < s.size(); ++k) {
    // The cast keeps codes above 127 from becoming negative offsets where char is signed: 0xB0
    // must index glyph 176.
    const auto code = static_cast<std::uint8_t>(s[k]);
    for (int r = 0; r < 16; ++r) {
      // Glyph rows start after two leading bytes, 16 bytes to a glyph, so row 0 of 'A' (65) is
      // byte 2 + 16 * 65 = 1042.
      const std::uint8_t bits = font[2 + 16 * code + r];
      for (int i = 0; i < 8; ++i) {
        const int px = x + 8 * static_cast<int>(k) + i;
        // Clear bits write 0 instead of leaving the pixel alone, so a string replaces whatever lay
        // under its cells.
        if (px < kWidth) screen[(y + r) * kWidth + px] = ((bits >> (7 - i)) & 1) ? colour : 0;
      }
    }
  }
}

std::vector<std::uint8_t> toRgb(const Indices& screen, const std::array<std::uint8_t, 768>& palette8) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(screen.size() * 3);
  for (const std::uint8_t index : screen) {
    for (int c = 0; c < 3; ++c) {
      // Each 8-bit component loses its low two bits, then the six left are widened by repeating
      // their top two: 255 gives 63 and back 255, 100 gives 25 and then 101, 3 gives 0.
      const int six = palette8[3 * index + c] >> 2;
      rgb.push_back(static_cast<std::uint8_t>((six << 2) | (six >> 4)));
    }
  }
  return rgb;
}

void expectScreen(const std::string& file, const std::vector<std::uint8_t>& expected) {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  ASSERT_TRUE(fixtures::readRgbPng(file, width, height, rgb)) << file;
  ASSERT_EQ(width, kWidth);
  ASSERT_EQ(height, kHeight);
  // The loop indexes both buffers by the size of rgb, so the sizes must agree first. A failed
  // ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(rgb.size(), expected.size());
  int differing = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    if (rgb[i] != expected[i] || rgb[i + 1] != expected[i + 1] || rgb[i + 2] != expected[i + 2]) {
      // Pixels are counted whole and only the first position is kept, so a wrong screen yields one
      // message, not one per pixel.
      if (differing++ == 0) first = i / 3;
    }
  }
  EXPECT_EQ(differing, 0) << file << ": first at x " << first % kWidth << " y " << first / kWidth;
}

TEST(Screen, TextPageAndAMovedSelection) {
  const std::string full44(44, 'L');
  const std::string full36 = "right column, thirty-six characters!";
  ASSERT_EQ(full36.size(), 36u);

  fixtures::Magazine magazine = numberedMagazine(2);
  setChain(magazine, 0, 2, 3, 0, 0);
  setItem(magazine, 0, 0, "Contents", 1);
  setItem(magazine, 0, 18, "Next article", 1);
  setItem(magazine, 0, 5, "\xB0\xDB\xFF high codes", 0);
  // 44 glyphs of 8 pixels fill x 0 to 351, right up to the second column; the 36 of item 35 fill
  // 352 to 639. Both sit in the last row, at y 100 + 16 * 17 = 372.
  setItem(magazine, 0, 17, full44, 0);
  setItem(magazine, 0, 35, full36, 0);

  const fixtures::ReaderFolder folder;
  const auto run = runReader(folder, magazine, "shot first.png\nkey down\nshot second.png\n", {"--no-mouse"});
  ASSERT_EQ(run.result.status, 0) << run.result.err;

  Indices screen = background();
  // The strip is cleared of the background pattern before the bar is drawn; the other order would
  // erase the bar.
  fill(screen, 6, 416, 633, 421, 0);
  text(screen, "Contents", 0, 100, 4);
  text(screen, "Next article", 352, 100, 2);
  text(screen, "\xB0\xDB\xFF high codes", 0, 180, 3);
  text(screen, full44, 0, 372, 3);
  text(screen, full36, 352, 372, 3);
  fill(screen, 215, 416, 424, 421, 2);  // page 2 of 3
  expectScreen(folder.file("first.png"), toRgb(screen, fixtures::testPalette8()));

  // The first screen is reused with just the two links recoloured, so the second shot also proves
  // that nothing else changed.
  text(screen, "Contents", 0, 100, 2);
  text(screen, "Next article", 352, 100, 4);
  expectScreen(folder.file("second.png"), toRgb(screen, fixtures::testPalette8()));
}

TEST(Screen, PicturePageDuringItsWait) {
  fixtures::Magazine magazine = numberedMagazine(2);
  setItem(magazine, 0, 0, "picture", 1);
  magazine.pages[1] = fixtures::picturePage(1);
  magazine.pictures.push_back(fixtures::testPicture(80, 60, 3));

  const fixtures::ReaderFolder folder;
  // The shot must come before the character, which ends the wait and leaves the picture.
  const auto run = runReader(folder, magazine, "key enter\nshot picture.png\nchar x\n", {"--no-mouse"});
  ASSERT_EQ(run.result.status, 0) << run.result.err;

  // The picture at (0, 0) on a screen filled with colour 0, in the picture's own palette.
  Indices screen(kWidth * kHeight, 0);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) screen[y * kWidth + x] = static_cast<std::uint8_t>(x + y + 3);
  std::array<std::uint8_t, 768> palette{};
  for (int i = 0; i < 256; ++i) {
    // Index 0 comes out as pure green here, not black, so the area around the picture also shows
    // whether the picture's palette is in force.
    palette[3 * i] = static_cast<std::uint8_t>(i);
    palette[3 * i + 1] = static_cast<std::uint8_t>(255 - i);
    palette[3 * i + 2] = 3;
  }
  expectScreen(folder.file("picture.png"), toRgb(screen, palette));
}

}  // namespace
