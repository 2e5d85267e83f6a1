// PCX pictures: the encoder, header and palette reading, decoding and drawing.
#include <functional>
#include <string>
#include <vector>

#include "gfx/pcx.h"
#include "tests/gfx/gfx_fixture.h"

namespace {

using namespace gfx;
using gfxtest::DisplayTest;

// The screen is filled with this before each draw, and expectDrawnAt wants it back wherever no
// picture pixel lands.
constexpr std::uint8_t kBackground = 77;

// Falls from 255 to 0 three times over. Values above 63 matter: a reader that kept only six bits
// of each component would not return the same table.
std::array<std::uint8_t, 768> rampPalette() {
  std::array<std::uint8_t, 768> p{};
  for (int i = 0; i < 768; ++i) p[i] = static_cast<std::uint8_t>(255 - i % 256);
  return p;
}

// Values across the whole byte range, with runs of every length (and over 63).
std::vector<std::uint8_t> picturePixels(int width, int height) {
  // Every third row is one flat value, starting at 200, which gives long runs of bytes above 0xC0.
  // In the other rows the value changes every y + 1 pixels, so row 1 has runs of 2 and row 2 runs
  // of 3. Sums over 255 wrap to a byte.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[y * width + x] = static_cast<std::uint8_t>(y % 3 == 0 ? 200 + y : (x / (y + 1)) * 37 + y);
  return pixels;
}

// Stores the low byte first. Negative values come out as two's complement, so -1 becomes FF FF,
// which the damaged headers below rely on.
void putLe16(std::vector<std::uint8_t>& bytes, std::size_t at, int value) {
  bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// A header and data of our own making, for files the encoder would never write.
std::vector<std::uint8_t> handmadePcx(int width, int height, int bytesPerLine, const std::vector<std::uint8_t>& data,
                                      bool palette = true) {
  std::vector<std::uint8_t> bytes(128, 0);
  bytes[0] = 10;
  bytes[1] = 5;
  bytes[2] = 1;
  bytes[3] = 8;
  // The header holds the last column and row, not the size. The minimums at 4 and 6 stay 0, so a
  // width of 3 is stored as 2.
  putLe16(bytes, 8, width - 1);
  putLe16(bytes, 10, height - 1);
  bytes[65] = 1;
  putLe16(bytes, 66, bytesPerLine);
  // One byte at a time: gcc 12 sees a false overflow in a range insert here.
  for (const std::uint8_t v : data) bytes.push_back(v);
  if (palette) {
    // The marker 12 and the 768 palette bytes make up the last 769 bytes, which is why the tests
    // look for the marker at size - 769.
    bytes.push_back(12);
    for (const std::uint8_t v : rampPalette()) bytes.push_back(v);
  }
  return bytes;
}

TEST(PcxEncoder, RunsStayWithinALineAndHighBytesAreAlwaysRuns) {
  const int width = 131;  // odd: one byte of padding per line
  const int height = 9;
  const auto pixels = picturePixels(width, height);
  const auto bytes = encodePcx(width, height, pixels, rampPalette());
  PcxHeader header;
  ASSERT_TRUE(parsePcxHeader(bytes, header));
  // 131 is rounded up to an even line length.
  EXPECT_EQ(header.bytesPerLine, 132);
  EXPECT_EQ(header.xMax, width - 1);
  EXPECT_EQ(header.yMax, height - 1);
  ASSERT_EQ(bytes[bytes.size() - 769], 12);

  std::size_t at = 128;
  for (int row = 0; row < height; ++row) {
    std::vector<std::uint8_t> line;
    // Decodes one line at a time and demands exactly 132 bytes, so a run that spills into the next
    // row is caught at the row where it starts.
    while (line.size() < 132) {
      ASSERT_LT(at, bytes.size() - 769);
      const std::uint8_t b = bytes[at++];
      // Two set top bits mark a run: 0xC3 means three of the byte that follows. A pixel of 0xC0 or
      // more would itself look like a count, so even a single one has to be written as a run of 1.
      if ((b & 0xC0) == 0xC0) {
        const int count = b & 0x3F;
        ASSERT_GE(count, 1);
        line.insert(line.end(), count, bytes[at++]);
      } else {
        line.push_back(b);
      }
      ASSERT_LE(line.size(), 132u) << "a run crossed the end of row " << row;
    }
    for (int x = 0; x < width; ++x) ASSERT_EQ(line[x], pixels[row * width + x]) << x << "," << row;
    EXPECT_EQ(line[131], 0);
  }
  // After the last row the position must be exactly at the palette marker, with no data left over.
  EXPECT_EQ(at, bytes.size() - 769);
  EXPECT_THROW(encodePcx(0, 1, pixels, rampPalette()), std::invalid_argument);
  // 99 pixels cannot fill a 10 x 10 picture.
  EXPECT_THROW(encodePcx(10, 10, std::vector<std::uint8_t>(99), rampPalette()), std::invalid_argument);
}

class PcxTest : public DisplayTest {
 protected:
  void SetUp() override { enterGraphics(kBackground); }
  // Every call writes under the same name, so finish with one picture before making the next.
  std::string file(const std::vector<std::uint8_t>& bytes) { return dir.write("picture.pcx", bytes); }
  std::int16_t put(int x, int y, const std::string& path) {
    return gfxPcxPut(d(), 1, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), path.c_str());
  }
  // Every pixel of the screen: the picture's where it lands, the background elsewhere.
  void expectDrawnAt(int x, int y, int width, int height, const std::vector<std::uint8_t>& pixels, int rows) {
    // rows is how many picture rows must have been drawn; from there down the background is
    // expected, which lets a cut-off file be checked. The whole screen is compared, so stray
    // pixels outside the picture fail too.
    for (int sy = 0; sy < kScreenHeight; ++sy) {
      for (int sx = 0; sx < kScreenWidth; ++sx) {
        const int px = sx - x;
        const int py = sy - y;
        const bool inside = px >= 0 && px < width && py >= 0 && py < rows && py < height;
        // A picture 64 wide drawn at -30,-20 shows its pixel 30,20 at screen 0,0, which is index
        // 20 * 64 + 30 = 1310.
        ASSERT_EQ(pixel(sx, sy), inside ? pixels[py * width + px] : kBackground) << sx << "," << sy;
      }
    }
  }
  gfxtest::TempDir dir;
};

TEST_F(PcxTest, InfoReadsSizesAndThePaletteAsStored) {
  const auto path = file(encodePcx(33, 7, picturePixels(33, 7), rampPalette()));
  std::int16_t w = 0, h = 0, colours = 0;
  Palette palette{};
  ASSERT_EQ(gfxPcxInfo(d(), path.c_str(), w, h, colours, palette), 1);
  EXPECT_EQ(w, 33);
  EXPECT_EQ(h, 7);
  EXPECT_EQ(colours, 256);
  EXPECT_EQ(palette, rampPalette());
  EXPECT_EQ(colourTable(d()), Palette{});  // reading is not loading
}

// x and y are where the top left corner goes and may be negative or past the screen.
struct Placement {
  int width, height, x, y;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter when a case
// fails.
void PrintTo(const Placement& p, std::ostream* os) { *os << p.width << "x" << p.height << " at " << p.x << "," << p.y; }

// The parameter interface is added on its own because PcxTest already brings in the test base
// class; TestWithParam would bring in a second one.
class PcxPlacementTest : public PcxTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(PcxPlacementTest, DrawsEveryRowClippedToTheScreen) {
  const Placement& p = GetParam();
  const auto pixels = picturePixels(p.width, p.height);
  const auto path = file(encodePcx(p.width, p.height, pixels, rampPalette()));
  // The result is 1 even for pictures wholly off the screen: clipping is not a failure.
  EXPECT_EQ(put(p.x, p.y, path), 1);
  expectDrawnAt(p.x, p.y, p.width, p.height, pixels, p.height);
  EXPECT_EQ(colourTable(d()), Palette{});  // drawing never touches the palette
}

// The 700 x 500 picture at -10,-10 overhangs all four edges, showing columns 10 to 649 and rows 10
// to 489. The one at 639,479 leaves a single pixel, and the last two lie just past the right and
// left edges.
INSTANTIATE_TEST_SUITE_P(Pictures, PcxPlacementTest,
                         ::testing::Values(Placement{640, 480, 0, 0},
                                           Placement{7, 5, 0, 0},  // odd width: padding unseen
                                           Placement{64, 40, 100, 50}, Placement{64, 40, 600, 460},
                                           Placement{64, 40, -30, -20}, Placement{700, 500, -10, -10},
                                           Placement{3, 3, 639, 479}, Placement{20, 20, 640, 0},
                                           Placement{20, 20, -20, 0}));

TEST_F(PcxTest, ThePositionInTheHeaderIsNotWhereItIsDrawn) {
  auto bytes = encodePcx(8, 4, picturePixels(8, 4), rampPalette());
  putLe16(bytes, 4, 100);  // xMin, xMax moved together: the same size
  putLe16(bytes, 8, 107);
  const auto path = file(bytes);
  // If the header's minimum were added, the picture would land at 110,10 instead.
  EXPECT_EQ(put(10, 10, path), 1);
  expectDrawnAt(10, 10, 8, 4, picturePixels(8, 4), 4);
}

// damage edits a good 16 x 16 file in place. Info and put have separate results because a missing
// palette stops the first but not the second. The name becomes part of the test's name, so it must
// be unique and hold only letters and digits.
struct BrokenCase {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> damage;
  bool infoFails;
  bool putFails;
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenPcxTest : public PcxTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenPcxTest, IsRefusedWithNothingChanged) {
  const BrokenCase& c = GetParam();
  auto bytes = encodePcx(16, 16, picturePixels(16, 16), rampPalette());
  c.damage(bytes);
  const auto path = file(bytes);

  std::int16_t w = -1, h = -1, colours = -1;
  Palette palette{};
  // Filled with a value that the palette check below can recognise as untouched.
  palette.fill(5);
  const std::int16_t info = gfxPcxInfo(d(), path.c_str(), w, h, colours, palette);
  if (c.infoFails) {
    EXPECT_EQ(info, 0);
    EXPECT_EQ((std::array{w, h, colours}), (std::array<std::int16_t, 3>{-1, -1, -1}));
    for (const std::uint8_t v : palette) ASSERT_EQ(v, 5);
  } else {
    EXPECT_EQ(info, 1);
  }
  const std::int16_t drawn = put(0, 0, path);
  if (c.putFails) {
    EXPECT_EQ(drawn, 0);
    for (const std::uint8_t v : videoMemory(d())) ASSERT_EQ(v, kBackground);
  } else {
    EXPECT_EQ(drawn, 1);
  }
  // checkPcx must agree with what drawing did, and it must name a problem even where only the
  // palette is missing.
  EXPECT_EQ(checkPcx(bytes).readable, !c.putFails);
  EXPECT_FALSE(checkPcx(bytes).problem.empty());
}

// ZeroWidth sets the last column to -1, so the width is -1 - 0 + 1 = 0. NegativeHeight puts the
// first row at 20 and the last at 15, giving -4. PaletteCutShort drops one byte, so the marker is
// no longer 769 bytes from the end; the pixel data is still whole and the picture draws.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenPcxTest,
    ::testing::Values(BrokenCase{"Empty", [](auto& b) { b.clear(); }, true, true},
                      BrokenCase{"ShortHeader", [](auto& b) { b.resize(127); }, true, true},
                      BrokenCase{"Manufacturer", [](auto& b) { b[0] = 11; }, true, true},
                      BrokenCase{"Version", [](auto& b) { b[1] = 3; }, true, true},
                      BrokenCase{"Encoding", [](auto& b) { b[2] = 0; }, true, true},
                      BrokenCase{"FourBits", [](auto& b) { b[3] = 4; }, true, true},
                      BrokenCase{"ThreePlanes", [](auto& b) { b[65] = 3; }, true, true},
                      BrokenCase{"ZeroWidth", [](auto& b) { putLe16(b, 8, -1); }, true, true},
                      BrokenCase{"NegativeHeight", [](auto& b) { putLe16(b, 6, 20); }, true, true},
                      BrokenCase{"WiderThanItsLines", [](auto& b) { putLe16(b, 66, 15); }, true, true},
                      BrokenCase{"NoLinesAtAll", [](auto& b) { putLe16(b, 66, 0); }, true, true},
                      BrokenCase{"TooWideForSixteenBits",
                                 [](auto& b) {
                                   // 32765 - (-2) + 1 = 32768, one more than a signed 16-bit size
                                   // can hold. The line length is raised to 65535 so that the file
                                   // is not refused for short lines instead.
                                   putLe16(b, 4, -2);
                                   putLe16(b, 8, 32765);
                                   putLe16(b, 66, 65535);
                                 },
                                 true, true},
                      BrokenCase{"NoPaletteMarker", [](auto& b) { b[b.size() - 769] = 0; }, true, false},
                      BrokenCase{"PaletteCutShort", [](auto& b) { b.pop_back(); }, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PcxTest, AMissingFileIsRefused) {
  std::int16_t w = -1, h = -1, colours = -1;
  Palette palette{};
  EXPECT_EQ(gfxPcxInfo(d(), dir.file("none.pcx").c_str(), w, h, colours, palette), 0);
  EXPECT_EQ(put(0, 0, dir.file("none.pcx")), 0);
  // A null path is refused in the same way as a missing file.
  EXPECT_EQ(gfxPcxPut(d(), 1, 0, 0, nullptr), 0);
  EXPECT_EQ(w, -1);
}

TEST_F(PcxTest, DataEndingEarlyKeepsTheRowsDecoded) {
  const int width = 40, height = 30;
  const auto pixels = picturePixels(width, height);
  const auto whole = encodePcx(width, height, pixels, rampPalette());
  // The data of the first 11 rows and a run count without its value, then the palette,
  // whose bytes must not be taken for pixels.
  std::size_t at = 128;
  for (int row = 0; row < 11; ++row) {
    // Steps over one encoded row. A run counts for its length and skips its value byte. The sum
    // lands exactly on 40 because the encoder ends its runs at the line's end and an even width
    // has no padding.
    for (int n = 0; n < 40;) {
      const std::uint8_t b = whole[at++];
      n += (b & 0xC0) == 0xC0 ? (++at, b & 0x3F) : 1;
    }
  }
  std::vector<std::uint8_t> data(whole.begin() + 128, whole.begin() + static_cast<std::ptrdiff_t>(at));
  // A run of 5 with nothing after it but the palette marker. A decoder that read on would draw
  // five pixels of 12 in row 11, where the background is expected.
  data.push_back(0xC5);
  const auto cut = handmadePcx(width, height, width, data);
  // The result is 0 although rows 0 to 10 stay on the screen: a failed put may still have drawn
  // something.
  EXPECT_EQ(put(0, 0, file(cut)), 0);
  expectDrawnAt(0, 0, width, height, pixels, 11);
  const PcxCheck check = checkPcx(cut);
  EXPECT_TRUE(check.readable);
  EXPECT_TRUE(check.hasPalette);
  EXPECT_FALSE(check.complete);
}

TEST_F(PcxTest, RunsCarryOnAcrossLinesAndStopAtTheLastOne) {
  // 3 pixels a line, 4 bytes a line: a run of 6 fills line 0 and most of line 1.
  const std::vector<std::uint8_t> data = {0xC6, 9, 1, 2, 0xFF, 8};  // the last run overshoots line 2
  const auto path = file(handmadePcx(3, 3, 4, data));
  EXPECT_EQ(put(637, 477, path), 1);
  const std::vector<std::uint8_t> want = {9, 9, 9, 9, 9, 1, 8, 8, 8};
  expectDrawnAt(637, 477, 3, 3, want, 3);
}

TEST_F(PcxTest, ZeroLengthRunsAndHugeClaimsAreHarmless) {
  // A picture that claims 32767 x 32767 pixels but holds a few bytes.
  const std::vector<std::uint8_t> data = {0xC0, 5, 7, 0xC3, 6};
  const auto path = file(handmadePcx(32767, 32767, 65535, data));
  // The claimed size is over two billion bytes, so the data runs out in the first line and the
  // result is 0. The run of length 0 uses up its value 5 and draws nothing, 7 goes to column 0,
  // and the run of three 6s fills columns 1 to 3.
  EXPECT_EQ(put(0, 0, path), 0);
  EXPECT_EQ(pixel(0, 0), 7);
  EXPECT_EQ(pixel(3, 0), 6);
  EXPECT_EQ(pixel(4, 0), kBackground);
  const PcxCheck check = checkPcx(handmadePcx(32767, 32767, 65535, data));
  EXPECT_TRUE(check.readable);
  EXPECT_FALSE(check.complete);
}

TEST_F(PcxTest, NothingIsDrawnOutsideGraphicsModeOrInOtherModes) {
  const auto path = file(encodePcx(4, 4, picturePixels(4, 4), rampPalette()));
  // The file is good and graphics mode is on, so only the mode argument 0 can cause this refusal.
  EXPECT_EQ(gfxPcxPut(d(), 0, 0, 0, path.c_str()), 0);
  gfxSetVideoMode(d(), kTextMode);
  EXPECT_EQ(gfxPcxPut(d(), 1, 0, 0, path.c_str()), 0);
  // Video memory must be all 0 here, not the background: neither the old screen nor any of the
  // picture shows after the switch to text mode.
  for (const std::uint8_t v : videoMemory(d())) ASSERT_EQ(v, 0);
}

TEST(PcxCheck, ADrawableFileWithItsPalette) {
  // Each flat line of 640 is longer than the 63 a run can count, so it has to be split and still
  // add up to a complete picture.
  const PcxCheck check = checkPcx(encodePcx(640, 480, std::vector<std::uint8_t>(640 * 480, 3), rampPalette()));
  EXPECT_TRUE(check.readable);
  EXPECT_TRUE(check.hasPalette);
  EXPECT_TRUE(check.complete);
  EXPECT_EQ(check.width, 640);
  EXPECT_EQ(check.height, 480);
  EXPECT_EQ(check.problem, "");
}

}  // namespace
