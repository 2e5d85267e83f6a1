// Broken PCX files: every header field out of range or inconsistent, runs that overrun
// a line or the picture, data that ends early, a palette marker missing or misplaced,
// files shorter than a header. The library reads each by name: a file it cannot read
// draws nothing and leaves the caller's palette alone, and no file draws outside the
// picture's own rectangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "gfx/backends/headless.h"
#include "gfx/gfx.h"
#include "gfx/pcx.h"
#include "tests/corpus/corpus_support.h"

namespace {

using corpus::Bytes;

constexpr int kWidth = 10;
constexpr int kHeight = 4;
constexpr std::size_t kHeaderSize = 128;
// The marker byte and the 768 palette bytes at the end of the file.
constexpr std::size_t kTrailer = 769;
// Fills the screen before each put, and a pixel that still has this value counts as not drawn. It
// must therefore differ from the picture's colour 9.
constexpr std::uint8_t kUntouched = 0xA5;

// A 10x4 picture whose every pixel is 9, in runs, with its palette.
Bytes basePicture() {
  const std::vector<std::uint8_t> pixels(kWidth * kHeight, 9);
  std::array<std::uint8_t, 768> palette{};
  // The value wraps at 256 (entry 37 gives 259, stored as 3), so the palette varies and cannot be
  // mistaken for the single value the test puts in the caller's palette.
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i * 7);
  return gfx::encodePcx(kWidth, kHeight, pixels, palette);
}

// Both helpers need a file of at least 128 + 769 = 897 bytes; on a shorter one the iterators would
// leave the buffer.
Bytes dataOf(const Bytes& pcx) { return Bytes(pcx.begin() + kHeaderSize, pcx.end() - kTrailer); }
Bytes trailerOf(const Bytes& pcx) { return Bytes(pcx.end() - kTrailer, pcx.end()); }

// Keeps header and trailer and swaps only the run data, so a case built this way tests the decoder
// and not the header checks. The result is a new buffer, which lets a case assign it back to the
// picture it was made from.
Bytes withData(const Bytes& pcx, const Bytes& data) {
  Bytes out(pcx.begin(), pcx.begin() + kHeaderSize);
  out.insert(out.end(), data.begin(), data.end());
  const Bytes trailer = trailerOf(pcx);
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

std::function<void(Bytes&)> setByte(std::size_t at, std::uint8_t value) {
  return [=](Bytes& p) { p[at] = value; };
}
// Stores 16 bits, low byte first. A value of -1 becomes FF FF, which read without a sign is 65535;
// the case with scan lines of 65 thousand bytes relies on this.
std::function<void(Bytes&)> setWord(std::size_t at, std::int16_t value) {
  return [=](Bytes& p) { corpus::putLE16(p, at, value); };
}

// Of the 40 pixels in the rectangle, kPart stands for 1 to 39.
enum class Drawn { kNothing, kPart, kWhole };

// The two results are separate because they fail separately: a missing palette marker stops
// gfxPcxInfo but not gfxPcxPut, while data that ends early does the reverse.
struct BrokenPicture {
  const char* name;
  std::function<void(Bytes&)> breakIt;
  bool infoReads;  // gfxPcxInfo gives 1 and the palette
  bool putsAll;    // gfxPcxPut gives 1: every scan line was filled
  Drawn drawn;     // how much of the 10x4 rectangle at (0, 0) shows the picture's colour 9
};

// Size is maximum minus minimum plus one, so with a minimum of 0 a right edge of -1 gives width 0.
// A bottom edge of 32766 gives 32767 rows, the most a signed 16-bit height can hold: the header is
// accepted and the four rows present are drawn, but the put gives 0 for the rest. One row more is
// refused.
const std::vector<BrokenPicture>& brokenPictures() {
  static const std::vector<BrokenPicture> cases = {
      {"Sound", [](Bytes&) {}, true, true, Drawn::kWhole},
      {"Empty", [](Bytes& p) { p.clear(); }, false, false, Drawn::kNothing},
      {"OneByte", [](Bytes& p) { p.resize(1); }, false, false, Drawn::kNothing},
      {"ShorterThanAHeader", [](Bytes& p) { p.resize(kHeaderSize - 1); }, false, false, Drawn::kNothing},
      {"HeaderOnly", [](Bytes& p) { p.resize(kHeaderSize); }, false, false, Drawn::kNothing},
      {"ManufacturerNotTen", setByte(0, 11), false, false, Drawn::kNothing},
      {"VersionThree", setByte(1, 3), false, false, Drawn::kNothing},
      {"NotRunLengthEncoded", setByte(2, 0), false, false, Drawn::kNothing},
      {"OneBitPerPixel", setByte(3, 1), false, false, Drawn::kNothing},
      {"TwentyFourBitsPerPixel", setByte(3, 24), false, false, Drawn::kNothing},
      {"ZeroBitsPerPixel", setByte(3, 0), false, false, Drawn::kNothing},
      {"NoPlanes", setByte(65, 0), false, false, Drawn::kNothing},
      {"ThreePlanes", setByte(65, 3), false, false, Drawn::kNothing},
      {"ZeroWidth", setWord(8, -1), false, false, Drawn::kNothing},
      {"NegativeWidth", setWord(8, -20), false, false, Drawn::kNothing},
      {"NegativeHeight", setWord(10, -2), false, false, Drawn::kNothing},
      {"WidthAcrossTheSixteenBitRange",
       [](Bytes& p) {
         // The width is 32767 + 32768 + 1 = 65536, which would wrap to 0 in 16 bits.
         corpus::putLE16(p, 4, INT16_MIN);
         corpus::putLE16(p, 8, INT16_MAX);
       },
       false, false, Drawn::kNothing},
      {"MinimumsNegative",
       [](Bytes& p) {
         // Still a 10x4 picture: 4 + 5 + 1 = 10 columns and -97 + 100 + 1 = 4 rows. Only the
         // differences count, so it is drawn whole at the place asked for.
         corpus::putLE16(p, 4, -5);
         corpus::putLE16(p, 8, 4);
         corpus::putLE16(p, 6, -100);
         corpus::putLE16(p, 10, -97);
       },
       true, true, Drawn::kWhole},
      {"WiderThanItsScanLines", setWord(66, kWidth - 1), false, false, Drawn::kNothing},
      {"ScanLinesOfZeroBytes", setWord(66, 0), false, false, Drawn::kNothing},
      {"ScanLinesOfSixtyFiveThousandBytes", setWord(66, -1), true, false, Drawn::kPart},
      {"HeightOf32767Rows", setWord(10, INT16_MAX - 1), true, false, Drawn::kWhole},
      {"HeightOf32768Rows", setWord(10, INT16_MAX), false, false, Drawn::kNothing},
      {"RunOverrunsTheLine",
       [](Bytes& p) {
         // The low six bits of 0xFF give a run of 63. It must carry on over the line ends to fill
         // all 40 pixels, and the 23 left over must go nowhere.
         p = withData(p, {0xFF, 9});
       },
       true, true, Drawn::kWhole},
      {"RunOverrunsThePicture",
       [](Bytes& p) {
         // Three runs of 63 make 189 pixels for a picture of 40.
         p = withData(p, {0xFF, 9, 0xFF, 9, 0xFF, 9});
       },
       true, true, Drawn::kWhole},
      {"RunsOfZeroPixels",
       [](Bytes& p) {
         // 0xC0 is a run of length 0: the data is used up without giving a pixel, so no line is
         // filled and the put must still come to an end.
         p = withData(p, {0xC0, 9, 0xC0, 9, 0xC0, 9});
       },
       true, false, Drawn::kNothing},
      {"DataEndsEarly",
       [](Bytes& p) {
         // Cutting the run data and not the file leaves the palette in place, so gfxPcxInfo still
         // succeeds.
         Bytes d = dataOf(p);
         d.resize(d.size() / 2);
         p = withData(p, d);
       },
       true, false, Drawn::kPart},
      {"DataEndsAfterARunMarker",
       [](Bytes& p) {
         // 0xC5 is a run of 5, which fills half of the first line. The second marker has no value
         // byte after it in the data.
         p = withData(p, {0xC5, 9, 0xC5});
       },
       true, false, Drawn::kPart},
      {"NoDataAtAll", [](Bytes& p) { p = withData(p, {}); }, true, false, Drawn::kNothing},
      {"PaletteMarkerMissing", [](Bytes& p) { p[p.size() - kTrailer] = 0; }, false, true, Drawn::kWhole},
      {"PaletteMarkerOneByteEarly", [](Bytes& p) { p.push_back(0); }, false, true, Drawn::kWhole},
      {"PaletteCutShort", [](Bytes& p) { p.resize(p.size() - 100); }, false, true, Drawn::kWhole},
  };
  return cases;
}

// Shown by name in the test log.
void PrintTo(const BrokenPicture& c, std::ostream* out) { *out << c.name; }

class BrokenPictureTest : public testing::TestWithParam<BrokenPicture> {};

TEST_P(BrokenPictureTest, DrawsOnlyWhatTheRulesGive) {
  Bytes picture = basePicture();
  GetParam().breakIt(picture);
  const fixtures::ReaderFolder folder;
  folder.write("PCX.PCX", picture);
  const std::string path = folder.file("PCX.PCX");

  const auto display = gfx::makeDisplay({}, gfx::makeHeadlessBackend());
  gfx::Display& d = *display;
  gfx::gfxDetectAdapter(d);
  gfx::gfxSetMode640x480(d);

  gfx::Palette palette;
  // A known value in every byte, so that even a partial write by a failed gfxPcxInfo shows up.
  palette.fill(0x3C);
  std::int16_t width = 0;
  std::int16_t height = 0;
  std::int16_t colours = 0;
  const std::int16_t info = gfx::gfxPcxInfo(d, path.c_str(), width, height, colours, palette);
  EXPECT_EQ(info, GetParam().infoReads ? 1 : 0);
  if (GetParam().infoReads) {
    // Compared with the file after it was broken. The expression stays in this branch because some
    // broken files are shorter than 768 bytes.
    EXPECT_TRUE(std::equal(palette.begin(), palette.end(), picture.end() - 768))
        << "the palette is the file's last 768 bytes";
  } else {
    EXPECT_TRUE(std::all_of(palette.begin(), palette.end(), [](std::uint8_t c) { return c == 0x3C; }))
        << "a picture that cannot be read changed the caller's palette";
  }

  // The first position shows the whole picture. At (635, 478) only 5 columns and 2 rows are on the
  // screen, and at (-4, -2) only 6 columns and 2 rows, so these two test clipping at the edges.
  for (const auto& [x, y] : {std::pair<std::int16_t, std::int16_t>{0, 0}, {635, 478}, {-4, -2}}) {
    // Refilled for each position; otherwise the pixels of the previous put would count as drawn
    // outside.
    gfx::gfxFillScreen(d, kUntouched);
    const std::int16_t put = gfx::gfxPcxPut(d, 1, x, y, path.c_str());
    const auto& video = gfx::videoMemory(d);
    int insideDrawn = 0;
    int outsideDrawn = 0;
    for (int sy = 0; sy < gfx::kScreenHeight; ++sy) {
      for (int sx = 0; sx < gfx::kScreenWidth; ++sx) {
        const bool drawn = video[static_cast<std::size_t>(sy) * gfx::kScreenWidth + sx] != kUntouched;
        const bool inside = sx >= x && sx < x + kWidth && sy >= y && sy < y + kHeight;
        (inside ? insideDrawn : outsideDrawn) += drawn ? 1 : 0;
      }
    }
    EXPECT_EQ(outsideDrawn, 0) << "drawn outside the picture at (" << x << ", " << y << ")";
    // The table's results hold for a picture wholly on the screen; the clipped positions check
    // only that nothing is drawn outside.
    if (x != 0 || y != 0) continue;
    EXPECT_EQ(put, GetParam().putsAll ? 1 : 0);
    switch (GetParam().drawn) {
      case Drawn::kNothing: EXPECT_EQ(insideDrawn, 0); break;
      case Drawn::kPart:
        EXPECT_GT(insideDrawn, 0);
        EXPECT_LT(insideDrawn, kWidth * kHeight);
        break;
      case Drawn::kWhole:
        EXPECT_EQ(insideDrawn, kWidth * kHeight);
        EXPECT_EQ(video[0], 9);
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, BrokenPictureTest, testing::ValuesIn(brokenPictures()),
                         [](const testing::TestParamInfo<BrokenPicture>& info) {
                           return std::string(info.param.name);
                         });

// In the reader: a background and a picture the library cannot read leave a black screen
// behind the text, and a picture page that shows nothing but still ends on a key.
TEST(BrokenPictureInTheReader, UnreadableBackgroundAndPicture) {
  fixtures::Magazine magazine = corpus::soundMagazine();
  magazine.background[1] = 3;  // version 3
  // One byte short of a header. Both changes are made before build, so the archive itself is sound
  // and only the pictures in it cannot be read.
  magazine.pictures[0].resize(kHeaderSize - 1);
  const auto run = corpus::runReader(magazine.build(), "key down\nkey enter\nchar x\n");
  corpus::expectOrderlyEnd(run, "unreadable pictures");
  EXPECT_EQ(corpus::traceLines(run, "gfxPcxPut 1 0 0 \"IMAGE.PCX\" -> 0").size(), 2u)
      << "at start-up and after the picture";
  EXPECT_EQ(corpus::traceLines(run, "gfxPcxPut 1 0 0 \"PCX.PCX\" -> 0").size(), 1u);
}

}  // namespace
