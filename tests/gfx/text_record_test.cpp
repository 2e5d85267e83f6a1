// The record of the text the display holds: where strings are kept, and what forgets them.
#include <array>
#include <string>

#include "gfx/pcx.h"
#include "gfx/text_record.h"
#include "tests/gfx/gfx_fixture.h"

namespace {

using namespace gfx;

DisplayConfig keepingText() {
  DisplayConfig config;
  config.keepTextRecord = true;
  return config;
}

FontRecord fontOfWidth(int width) {
  FontRecord font{};
  font[0] = static_cast<std::uint8_t>(width);
  font[1] = 16;
  for (int i = 2; i < kFontRecordSize; ++i) font[i] = static_cast<std::uint8_t>(i * 37);
  return font;
}

class TextRecordTest : public gfxtest::DisplayTest {
 protected:
  explicit TextRecordTest(DisplayConfig config = keepingText()) : DisplayTest(config) {}
  void SetUp() override {
    enterGraphics(0);
    gfxSetFont(d(), fontOfWidth(8));
  }
  void draw(const char* text, int x, int y, int fg = 2, int bg = 0) {
    gfxDrawString(d(), kModeReplace, static_cast<std::int16_t>(fg), static_cast<std::int16_t>(bg), text,
                  static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
  }
  // The characters held in a row's columns first..last, '.' where none is.
  std::string held(int row, int first = 0, int last = kTextColumns - 1) const {
    std::string text;
    for (int column = first; column <= last; ++column) {
      const TextCell& cell = textCellAt(*display, column, row);
      text += cell.held ? static_cast<char>(cell.code) : '.';
    }
    return text;
  }
};

TEST_F(TextRecordTest, StringsAreHeldInTheCellsTheirPixelsMostlyFill) {
  struct Case {
    int x;
    int y;
    int row;
    int column;
  };
  // The reader's rows at 100 + 16 r, its right column at 352, and strings off the grid.
  for (const Case c : {Case{0, 100, 6, 0}, Case{352, 116, 7, 44}, Case{352, 372, 23, 44}, Case{0, 0, 0, 0},
                       Case{3, 7, 0, 0}, Case{4, 8, 1, 1}, Case{620, 464, 29, 78}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    gfxFillScreen(d(), 0);
    draw("Ab", c.x, c.y, 4, 9);
    EXPECT_EQ(held(c.row, c.column, c.column + 1), "Ab");
    const TextCell& cell = textCellAt(d(), c.column, c.row);
    EXPECT_EQ(cell.foreground, 4);
    EXPECT_EQ(cell.background, 9);
    EXPECT_EQ(cell.x, c.x);
    EXPECT_EQ(cell.y, c.y);
    int count = 0;
    for (int row = 0; row < kTextRows; ++row) {
      for (int column = 0; column < kTextColumns; ++column) count += textCellAt(d(), column, row).held ? 1 : 0;
    }
    EXPECT_EQ(count, 2);
  }
}

TEST_F(TextRecordTest, ACellHoldsOnlyAWholeGlyphOfACellWideFont) {
  draw("edge", 632 - 8, 200);  // the last two glyphs lie partly or wholly past the right edge
  EXPECT_EQ(held(13, 77, 79), ".ed");
  draw("top", 0, -4);
  EXPECT_EQ(held(0, 0, 2), "...");
  gfxSetFont(d(), fontOfWidth(6));
  draw("narrow", 0, 300);
  EXPECT_EQ(held(19, 0, 5), "......");
}

TEST_F(TextRecordTest, WhateverDrawsOverAGlyphForgetsIt) {
  gfxtest::TempDir dir;
  std::array<std::uint8_t, 768> palette{};
  const std::array<std::uint8_t, 4> pixels{1, 1, 1, 1};
  const std::string picture = dir.write("p.pcx", encodePcx(2, 2, pixels, palette));

  draw("abcdefgh", 0, 100);
  draw("ABCDEFGH", 0, 116);
  gfxFillBox(d(), kModeReplace, 5, 17, 115, 17, 115);  // the last pixel row of "c", column 2
  EXPECT_EQ(held(6, 0, 7), "ab.defgh");
  EXPECT_EQ(held(7, 0, 7), "ABCDEFGH");
  gfxPcxPut(d(), kModeReplace, 39, 131, picture.c_str());  // the lowest row of "E" and "F"
  EXPECT_EQ(held(7, 0, 7), "ABCD..GH");
  draw("xy", 44, 118);  // over parts of F, G and H, held in the same cell row
  EXPECT_EQ(held(7, 0, 7), "ABCD..xy");
  draw("zz", 8, 103);  // three pixel rows below row 6's text: held there, drawn over both rows
  EXPECT_EQ(held(6, 0, 7), "azzdefgh");
  EXPECT_EQ(held(7, 0, 7), "A..D..xy");
  ASSERT_EQ(gfxSetMode640x480(d()), 1);
  EXPECT_EQ(held(6), std::string(kTextColumns, '.'));
  draw("again", 0, 100);
  gfxFillScreen(d(), 3);
  EXPECT_EQ(held(6, 0, 4), ".....");
}

TEST_F(TextRecordTest, ThePointerLeavesTheTextUnderItHeld) {
  ASSERT_EQ(ptrDetect(d()), 1);
  ASSERT_EQ(ptrEnable(d()), 1);
  ptrMoveTo(d(), 4, 104);
  draw("under", 0, 100);
  ptrShow(d());
  ptrMoveTo(d(), 20, 104);
  ptrHide(d());
  EXPECT_EQ(held(6, 0, 4), "under");
}

class UnkeptTextRecordTest : public TextRecordTest {
 protected:
  UnkeptTextRecordTest() : TextRecordTest(DisplayConfig{}) {}
};

TEST_F(UnkeptTextRecordTest, NothingIsHeldUnlessTheRecordIsKept) {
  draw("words", 0, 100);
  EXPECT_EQ(held(6, 0, 4), ".....");
  int inked = 0;  // the string itself was drawn
  for (int y = 100; y < 116; ++y) {
    for (int x = 0; x < 40; ++x) inked += pixel(x, y) == 2 ? 1 : 0;
  }
  EXPECT_GT(inked, 0);
}

}  // namespace
