// Modes, the order of use, filled boxes and bitmap strings.
#include <array>
#include <cstring>
#include <string>

#include "tests/gfx/gfx_fixture.h"

namespace {

using namespace gfx;
using gfxtest::DisplayTest;

// Drives the display from creation through adapter detection, mode setting, box filling and string
// drawing on a headless backend, and inspects video memory after each step. Detection must come
// first and the graphics mode second; calls made too early, or after a return to text mode, have
// to leave the screen alone. Drawing tests start from a screen full of this colour, so that a
// pixel wrongly touched stands out. The box and string tests compare all 640x480 pixels with a
// rule worked out in the test itself.
constexpr std::uint8_t kBackground = 77;

TEST(DisplayStart, EveryOperationWaitsForTheAdapter) {
  auto display = makeDisplay({}, makeHeadlessBackend());
  Display& d = *display;
  Palette palette{};
  palette.fill(9);
  EXPECT_EQ(gfxVideoMemoryKb(d), 0);
  EXPECT_EQ(gfxGetVideoMode(d), 0);
  EXPECT_EQ(gfxSetMode640x480(d), 0);
  EXPECT_EQ(gfxSetPalette(d, palette, 0, 255), 0);
  EXPECT_EQ(gfxGetPalette(d, palette, 0, 255), 0);
  // Returns without stepping through the fade: the retrace count below is still 0.
  gfxFadePalette(d, palette, 0, 255, 5);
  EXPECT_FALSE(inGraphicsMode(d));
  EXPECT_EQ(colourTable(d), Palette{});
  EXPECT_EQ(retraceCount(d), 0u);
  // The failed read left the caller's palette as it was.
  EXPECT_EQ(palette[0], 9);

  FontRecord font{};
  // Every glyph pixel is set, so this font would paint the first pixel of any character in the
  // foreground colour.
  font.fill(0xFF);
  font[0] = 8;
  font[1] = 16;
  gfxSetFont(d, font);  // no font storage yet: forgotten

  EXPECT_EQ(gfxDetectAdapter(d), 16);
  EXPECT_EQ(gfxVideoMemoryKb(d), 1024);
  EXPECT_EQ(gfxGetVideoMode(d), kTextMode);
  ASSERT_EQ(gfxSetMode640x480(d), 1);
  // Had the early font been kept, the pixel at (0, 0) would be 4.
  gfxDrawString(d, 1, 4, 0, "A", 0, 0);
  EXPECT_EQ(videoMemory(d)[0], 0);
}

TEST(DisplayStart, NoAdapterIsNotDetectedAndStaysUnusable) {
  DisplayConfig config;
  config.adapterPresent = false;
  auto display = makeDisplay(config, makeHeadlessBackend());
  EXPECT_EQ(gfxDetectAdapter(*display), 0);
  // Setting the mode fails because detection found nothing, not because detection was skipped.
  EXPECT_EQ(gfxSetMode640x480(*display), 0);
  EXPECT_FALSE(inGraphicsMode(*display));
}

TEST(DisplayStart, DetectionClearsTheTextScreen) {
  auto display = makeDisplay({}, makeHeadlessBackend());
  console(*display).putChar('Q');
  ASSERT_EQ(gfxDetectAdapter(*display), 16);
  EXPECT_EQ(console(*display).cell(0, 0).character, ' ');
  // -1 says that no row has been written since the screen was cleared.
  EXPECT_EQ(console(*display).lastRowWritten(), -1);
}

// Changes state in each part of a display, resets it, and checks that only the backend object
// survives.
TEST(DisplayStart, AResetDisplayIsANewOneWithItsBackendKept) {
  auto display = makeDisplay({}, makeHeadlessBackend());
  Display& d = *display;
  // The address is compared after the reset, so a new backend of the same kind would fail the
  // test.
  Backend* const kept = &backend(d);
  // Used every way: screen, colours, font, pointer, keys, text console, quit.
  ASSERT_EQ(gfxDetectAdapter(d), 16);
  ASSERT_EQ(gfxSetMode640x480(d), 1);
  gfxFillScreen(d, 9);
  Palette palette{};
  palette.fill(40);
  gfxSetPalette(d, palette, 0, 255);
  ptrDetect(d);
  ptrEnable(d);
  ptrShow(d);
  hostKey(d, 'k');
  console(d).putChar('Q');
  hostRequestQuit(d);

  // Differs from the first configuration in mouse and memory, so that leftovers of the old one
  // show.
  DisplayConfig config;
  config.mousePresent = false;
  config.videoMemoryKb = 511;
  resetDisplay(d, config);
  EXPECT_EQ(&backend(d), kept);
  EXPECT_EQ(videoMemory(d), VideoMemory{});
  EXPECT_EQ(colourTable(d), Palette{});
  EXPECT_FALSE(inGraphicsMode(d));
  EXPECT_FALSE(mouseDetected(d));
  EXPECT_TRUE(keyBufferEmpty(d));
  EXPECT_FALSE(hostQuitRequested(d));
  EXPECT_EQ(retraceCount(d), 0u);
  EXPECT_EQ(console(d).lastRowWritten(), -1);
  EXPECT_EQ(gfxVideoMemoryKb(d), 0);  // undetected again
  EXPECT_EQ(gfxDetectAdapter(d), 16);
  EXPECT_EQ(gfxVideoMemoryKb(d), 511);  // the new configuration
  EXPECT_EQ(ptrDetect(d), 0);
}

// The limit is 512 KB, although the picture itself takes 640 * 480 = 307200 bytes. With less,
// detection still succeeds, the text mode stays, and the configured size is reported unchanged,
// even -1.
TEST(DisplayStart, GraphicsModeNeedsHalfAMegabyte) {
  for (const std::int16_t kb : {std::int16_t{512}, std::int16_t{511}, std::int16_t{0}, std::int16_t{-1}}) {
    DisplayConfig config;
    config.videoMemoryKb = kb;
    auto display = makeDisplay(config, makeHeadlessBackend());
    ASSERT_EQ(gfxDetectAdapter(*display), 16);
    const bool enough = kb >= 512;
    EXPECT_EQ(gfxSetMode640x480(*display), enough ? 1 : 0) << kb;
    EXPECT_EQ(gfxGetVideoMode(*display), enough ? kGraphicsMode : kTextMode) << kb;
    EXPECT_EQ(gfxVideoMemoryKb(*display), kb);
  }
}

// Enters graphics mode on a screen of kBackground, so the tests can tell painted pixels from
// untouched ones.
class ScreenTest : public DisplayTest {
 protected:
  void SetUp() override { enterGraphics(kBackground); }
  // Counts the pixels that differ from the background.
  int changedPixels() const {
    int n = 0;
    for (const std::uint8_t p : videoMemory(*display)) n += p != kBackground;
    return n;
  }
};

TEST_F(ScreenTest, ModeSetClearsTheScreenAndLeavingGraphicsStopsDrawing) {
  gfxFillBox(d(), 1, 5, 0, 0, 9, 9);
  // Setting the mode that is already active still clears the screen to 0, removing the box.
  ASSERT_EQ(gfxSetMode640x480(d()), 1);
  EXPECT_EQ(pixel(0, 0), 0);
  EXPECT_TRUE(takeFrameChanged(d()));

  console(d()).putChar('z');
  // Going back to text mode clears the console as well: the z is gone and the cursor is at column
  // 0.
  gfxSetVideoMode(d(), kTextMode);
  EXPECT_FALSE(inGraphicsMode(d()));
  EXPECT_EQ(gfxGetVideoMode(d()), kTextMode);
  EXPECT_EQ(console(d()).cell(0, 0).character, ' ');
  EXPECT_EQ(console(d()).cursorColumn(), 0);

  // Outside graphics mode these three are ignored, so video memory keeps the zeros from the last
  // mode set.
  gfxFillScreen(d(), 3);
  gfxFillBox(d(), 1, 3, 0, 0, 639, 479);
  gfxDrawString(d(), 1, 3, 3, "x", 0, 0);
  for (const std::uint8_t p : videoMemory(d())) ASSERT_EQ(p, 0);
}

struct BoxCase {
  int x1, y1, x2, y2;
  int left, top, right, bottom;  // what is filled; left > right: nothing
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2; }

class FillBoxTest : public ScreenTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(FillBoxTest, FillsBothCornersClippedToTheScreen) {
  const BoxCase& c = GetParam();
  // Only the low byte of the colour counts: 0x1203 fills with 3.
  gfxFillBox(d(), 1, 0x1203, static_cast<std::int16_t>(c.x1), static_cast<std::int16_t>(c.y1),
             static_cast<std::int16_t>(c.x2), static_cast<std::int16_t>(c.y2));
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      // With left 1 and right 0 no x passes, which is how a case says that nothing is filled.
      const bool inside = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
      ASSERT_EQ(pixel(x, y), inside ? 3 : kBackground) << x << "," << y;
    }
  }
}

// Corners may come in either order and reach the ends of the 16-bit range. Clipping must not move
// a corner that is on the screen: (-30, -2) to (3, 479) fills columns 0 to 3 and every row.
INSTANTIATE_TEST_SUITE_P(Boxes, FillBoxTest,
                         ::testing::Values(BoxCase{10, 20, 12, 21, 10, 20, 12, 21},  // corners included
                                           BoxCase{12, 21, 10, 20, 10, 20, 12, 21},  // either order
                                           BoxCase{5, 5, 5, 5, 5, 5, 5, 5},          // one pixel
                                           BoxCase{0, 100, 640, 390, 0, 100, 639, 390},
                                           BoxCase{-30, -2, 3, 479, 0, 0, 3, 479},
                                           BoxCase{630, 470, 32767, 32767, 630, 470, 639, 479},
                                           BoxCase{-32768, -32768, 32767, 32767, 0, 0, 639, 479},
                                           BoxCase{640, 0, 700, 10, 1, 0, 0, 0},  // right of the screen
                                           BoxCase{0, -9, 10, -1, 1, 0, 0, 0}));  // above it

// The first argument after the display is the drawing mode. 1 draws in the other tests; 0 and 2
// must leave the screen untouched.
TEST_F(ScreenTest, OnlyReplaceModeDraws) {
  gfxFillBox(d(), 0, 3, 0, 0, 639, 479);
  gfxFillBox(d(), 2, 3, 0, 0, 639, 479);
  gfxDrawString(d(), 0, 3, 3, "abc", 0, 0);
  EXPECT_EQ(changedPixels(), 0);
}

TEST_F(ScreenTest, FillScreenUsesTheLowByte) {
  gfxFillScreen(d(), 0x0109);
  for (const std::uint8_t p : videoMemory(d())) ASSERT_EQ(p, 9);
}

// ---- Strings ----

// Glyph c: row r has bit (r + c) % 8 set, plus bit 7 on even rows, so every row and
// column differs and a shifted or mirrored glyph shows.
FontRecord patternFont(int width, int height) {
  FontRecord font{};
  // Byte 0 is the width and byte 1 the height; after them come 16 bytes for each of 256
  // characters, whatever the height.
  font[0] = static_cast<std::uint8_t>(width);
  font[1] = static_cast<std::uint8_t>(height);
  for (int c = 0; c < 256; ++c) {
    // All 16 rows are filled even for lower fonts, so a drawer that reads past the height paints
    // pixels that the test catches.
    for (int r = 0; r < 16; ++r) {
      // The top bit is the leftmost pixel. For A, code 65, row 0 is 0x40 | 0x80 = 0xC0 and row 1
      // is 0x20.
      font[2 + 16 * c + r] = static_cast<std::uint8_t>((0x80 >> ((r + c) % 8)) | (r % 2 == 0 ? 0x80 : 0));
    }
  }
  return font;
}

// The pixel that the string rule asks for at (px, py), or -1 for none.
int expectedStringPixel(const FontRecord& font, const std::string& text, int x, int y, int px, int py, int fg, int bg) {
  const int w = font[0];
  const int h = font[1];
  // Must come before the division, which rounds towards zero: 3 pixels left of the string would
  // otherwise count as glyph 0.
  if (px < x || py < y || py >= y + h) return -1;
  const int k = (px - x) / w;
  if (k >= static_cast<int>(text.size())) return -1;
  const int i = (px - x) % w;
  // char may be signed, and then code 0x80 would index before the font's cells.
  const auto code = static_cast<std::uint8_t>(text[k]);
  // Bit 7 - i belongs to column i. Background pixels are painted too, which is why no pixel needs
  // a value of its own, -1.
  return (font[2 + 16 * code + (py - y)] >> (7 - i)) & 1 ? fg : bg;
}

struct StringCase {
  int width, height;
  std::string text;
  int x, y;
};

// Prints size and place only; the case's text is left out.
void PrintTo(const StringCase& c, std::ostream* os) {
  *os << c.width << "x" << c.height << " at " << c.x << "," << c.y;
}

class DrawStringTest : public ScreenTest, public ::testing::WithParamInterface<StringCase> {};

TEST_P(DrawStringTest, DrawsEveryCellPixelInsideTheScreenAndNothingElse) {
  const StringCase& c = GetParam();
  const FontRecord font = patternFont(c.width, c.height);
  gfxSetFont(d(), font);
  // The high byte of 0x0104 is dropped, so set bits are expected in colour 4 and clear bits in 0.
  gfxDrawString(d(), 1, 0x0104, 0, c.text.c_str(), static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y));
  int drawn = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const int want = expectedStringPixel(font, c.text, c.x, c.y, x, y, 4, 0);
      ASSERT_EQ(pixel(x, y), want < 0 ? kBackground : want) << x << "," << y;
      drawn += want >= 0;
    }
  }
  // A case placed wholly off the screen would pass the loop without testing any glyph, so at least
  // one pixel must be drawn.
  EXPECT_GT(drawn, 0);
}

// Each cut is placed to fall inside a cell or one column from its edge. At x 620 there is room for
// 20 columns, two glyphs of 8 and 4 columns of the third. At x -13 the second glyph covers -5 to
// 2, so only its columns 5 to 7 show. At y 470 the last 6 of 16 rows are lost.
INSTANTIATE_TEST_SUITE_P(
    Placements, DrawStringTest,
    ::testing::Values(StringCase{8, 16, "Contents", 0, 100},
                      StringCase{8, 16, "ABCDE", 620, 10},           // cut at x 639 inside the third glyph
                      StringCase{8, 16, "ABCDE", 625, 10},           // only the second glyph's last column cut
                      StringCase{5, 16, "narrow", 627, 60},          // a narrow font cut at the right edge
                      StringCase{8, 16, "ABCDE", -13, 10},           // negative x: cut inside the second glyph
                      StringCase{8, 16, "ABC", -1, 10},              // only the first glyph's first column cut
                      StringCase{8, 16, "ABC", 5, -7},               // top rows cut
                      StringCase{8, 16, "ABC", 5, 470},              // bottom rows cut
                      StringCase{8, 16, "ABC", -4, -4},              // a corner
                      StringCase{8, 16, "\x80\xFF\x01~", 300, 200},  // codes above 127 index their cells
                      StringCase{8, 14, "row pitch", 40, 60},        // rows 14 and 15 of the cells unused
                      StringCase{5, 16, "narrow", 40, 60},           // bits beyond the width unused
                      StringCase{3, 16, "narrower still", 600, 30},  // cells painted over by the next ones
                      StringCase{5, 11, "narrow", -7, 473},          // narrow, cut left and below
                      StringCase{1, 1, "tiny", 0, 0}));

TEST_F(ScreenTest, StringsFarOutsideTheScreenDrawNothing) {
  gfxSetFont(d(), patternFont(8, 16));
  // Glyph 4096 is the first one visible, since 4096 * 8 = 32768 brings it to x 0. Positions must
  // be reckoned in more than 16 bits on the way.
  const std::string longText(5000, 'W');
  gfxDrawString(d(), 1, 4, 0, longText.c_str(), -32768, 10);  // ends at x 7232: crosses the screen
  EXPECT_GT(changedPixels(), 0);
  // Restores the background so that the count at the end covers only the calls below.
  gfxFillScreen(d(), kBackground);
  // The second glyph would start at 32775, beyond 16 bits; wrapped round, it could land in the
  // wrong place.
  gfxDrawString(d(), 1, 4, 0, "far", 32767, 10);
  gfxDrawString(d(), 1, 4, 0, "far", 10, -32768);
  gfxDrawString(d(), 1, 4, 0, "far", 10, 480);
  gfxDrawString(d(), 1, 4, 0, "", 10, 10);
  // A null string is accepted and draws nothing, like the empty one before it.
  gfxDrawString(d(), 1, 4, 0, nullptr, 10, 10);
  EXPECT_EQ(changedPixels(), 0);
}

// Widths run from 1 to 8 and heights from 1 to 16, as a cell has one byte per row and 16 rows. The
// sizes here are 0, one past the limit, and the largest a byte holds.
TEST_F(ScreenTest, FontsOfUnusableSizesDrawNothing) {
  for (const auto& [width, height] :
       {std::pair{0, 16}, std::pair{9, 16}, std::pair{255, 16}, std::pair{8, 0}, std::pair{8, 17}, std::pair{8, 255}}) {
    gfxSetFont(d(), patternFont(width, height));
    gfxDrawString(d(), 1, 4, 0, "Contents", 0, 100);
    EXPECT_EQ(changedPixels(), 0) << width << "x" << height;
  }
}

TEST_F(ScreenTest, TheFontIsCopiedAndRedrawingRecoloursEveryPixel) {
  FontRecord font = patternFont(8, 16);
  gfxSetFont(d(), font);
  font.fill(0xFF);  // the caller's bytes may change afterwards
  gfxDrawString(d(), 1, 2, 0, "Item", 0, 100);
  // Drawn over the first string with both colours changed, so a pixel left from the first pass
  // would show as 2 or 0.
  gfxDrawString(d(), 1, 4, 9, "Item", 0, 100);
  // Built afresh, because the caller's copy was overwritten above.
  const FontRecord installed = patternFont(8, 16);
  // Four glyphs of 8x16 cover columns 0 to 31 and rows 100 to 115.
  for (int y = 100; y < 116; ++y) {
    for (int x = 0; x < 32; ++x) ASSERT_EQ(pixel(x, y), expectedStringPixel(installed, "Item", 0, 100, x, y, 4, 9));
  }
}

}  // namespace
