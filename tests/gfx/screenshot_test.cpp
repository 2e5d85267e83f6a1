// What the reader sees, as RGB and as a PNG file.
#include <cstring>

#include "gfx/png.h"
#include "tests/gfx/gfx_fixture.h"
#include "tests/support/png_read.h"

namespace {

using namespace gfx;
using fixtures::decodeRgbPng;
using fixtures::readRgbPng;
using gfxtest::DisplayTest;

// Turns video memory and palette into RGB bytes and PNG files and reads the files back with the
// tests' own decoder. That decoder is tested here too, on PNGs assembled byte by byte with one
// chosen defect each, since the other checks rest on it. The last test covers the flag that tells
// a caller whether the picture has changed, which is cleared by reading it.
class ScreenshotTest : public DisplayTest {
 protected:
  void SetUp() override { enterGraphics(0); }
  gfxtest::TempDir dir;
};

TEST_F(ScreenshotTest, SixBitComponentsWidenToEightBits) {
  Palette palette{};
  const std::uint8_t components[] = {0, 1, 16, 32, 62, 63};
  // Entries 1 to 6 become greys, one for each component value.
  for (int i = 0; i < 6; ++i)
    palette[3 * (i + 1)] = palette[3 * (i + 1) + 1] = palette[3 * (i + 1) + 2] = components[i];
  palette[3 * 9] = 63;  // pure red
  ASSERT_EQ(gfxSetPalette(d(), palette, 0, 255), 1);
  for (int i = 0; i < 6; ++i)
    gfxFillBox(d(), 1, static_cast<std::int16_t>(i + 1), static_cast<std::int16_t>(i), 0, static_cast<std::int16_t>(i),
               0);
  // A single pixel in the bottom right corner, to check the far end of the buffer.
  gfxFillBox(d(), 1, 9, 639, 479, 639, 479);
  // 921600 bytes, kept on the heap because they could exhaust a small stack.
  auto rgb = std::make_unique<std::array<std::uint8_t, kScreenWidth * kScreenHeight * 3>>();
  screenRgb(d(), *rgb);
  // Each value is v << 2 | v >> 4: 16 gives 64 + 1 and 62 gives 248 + 3. A plain shift would take
  // 63 only to 252, so white would not be full white.
  const int want[] = {0, 4, 65, 130, 251, 255};
  for (int i = 0; i < 6; ++i) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ((*rgb)[3 * i + c], want[i]) << components[i];
  }
  const std::size_t last = 3 * (kScreenWidth * kScreenHeight - 1);
  EXPECT_EQ((*rgb)[last], 255);
  EXPECT_EQ((*rgb)[last + 1], 0);
  EXPECT_EQ((*rgb)[last + 2], 0);
}

TEST_F(ScreenshotTest, WritesTheScreenAsAnRgbPng) {
  Palette palette{};
  // Components stay in the six-bit range 0 to 63, and the three of one entry differ, so swapped
  // channels would show.
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(i % 64);
  ASSERT_EQ(gfxSetPalette(d(), palette, 0, 255), 1);
  for (int y = 0; y < kScreenHeight; y += 3)
    gfxFillBox(d(), 1, static_cast<std::int16_t>(y % 256), 0, static_cast<std::int16_t>(y), 639,
               static_cast<std::int16_t>(y));
  const std::string path = dir.file("shot.png");
  ASSERT_TRUE(writeScreenshot(d(), path));
  int width = 0, height = 0;
  std::vector<std::uint8_t> read;
  std::string problem;
  ASSERT_TRUE(readRgbPng(path, width, height, read, &problem)) << problem;
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  auto rgb = std::make_unique<std::array<std::uint8_t, kScreenWidth * kScreenHeight * 3>>();
  screenRgb(d(), *rgb);
  // With both end iterators given, a difference in length fails as well.
  EXPECT_TRUE(std::equal(read.begin(), read.end(), rgb->begin(), rgb->end()));
}

TEST_F(ScreenshotTest, FailuresAreReported) {
  EXPECT_FALSE(writeScreenshot(d(), dir.file("no/such/folder/shot.png")));
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  EXPECT_FALSE(readRgbPng(dir.file("missing.png"), width, height, rgb));
  // 4 * 4 * 3 is 48, so this buffer is one byte short.
  EXPECT_FALSE(writeRgbPng(dir.file("small.png"), 4, 4, std::vector<std::uint8_t>(47)));
}

// What a hand-made PNG gets wrong, for the reader to refuse.
enum class Breakage {
  kNone,
  kHeaderCrc,        // IHDR's CRC one bit off
  kCrcWithoutType,   // IDAT's CRC taken over its data alone
  kAdler,            // the zlib stream's Adler-32 one off
  kAfterZlibStream,  // a byte after the zlib stream, inside IDAT
  kUnknownCritical,  // a critical chunk no reader knows, before IDAT
  kNoEnd,            // IEND left out
  kAfterEnd,         // a byte after IEND
};

// A PNG of any colour type and bit depth, its rows (each with its filter byte) in a stored,
// uncompressed deflate block, so that the test needs no PNG library of its own.
std::vector<std::uint8_t> pngFile(int width, int height, std::uint8_t colourType, std::uint8_t bitDepth,
                                  const std::vector<std::uint8_t>& rows, Breakage breakage = Breakage::kNone) {
  // The CRC-32 that PNG chunks use, taken bit by bit from the low end, with the register inverted
  // at the start and at the end.
  auto crc = [](const std::uint8_t* data, std::size_t size) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
      c ^= data[i];
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
  };
  // PNG stores its numbers with the high byte first.
  auto be32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Appends one chunk: length, type, data, CRC. The length counts the data alone, while the CRC
  // covers the type as well, so the two are joined in one buffer first.
  auto chunk = [&](const std::string& type, const std::vector<std::uint8_t>& data) {
    be32(png, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> typed(type.begin(), type.end());
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    std::uint32_t sum = crc(typed.data(), typed.size());
    if (type == "IHDR" && breakage == Breakage::kHeaderCrc) sum ^= 1;
    // The sum is correct for the data by itself, so only a reader that includes the type notices.
    if (type == "IDAT" && breakage == Breakage::kCrcWithoutType) sum = crc(data.data(), data.size());
    be32(png, sum);
  };
  std::vector<std::uint8_t> header;
  be32(header, static_cast<std::uint32_t>(width));
  be32(header, static_cast<std::uint32_t>(height));
  // The three zeros are the compression method, the filter method and no interlacing.
  header.insert(header.end(), {bitDepth, colourType, 0, 0, 0});
  chunk("IHDR", header);
  // Adler-32 over the uncompressed rows. For 0, 7, 8, 9, a goes 1, 8, 16, 25 and b goes 1, 9, 25,
  // 50, which gives 0x00320019.
  std::uint32_t a = 1, b = 0;
  for (const std::uint8_t byte : rows) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block has a 16-bit length, so the rows may take at most 65535 bytes.
  const auto size = static_cast<std::uint16_t>(rows.size());
  // Two bytes of zlib header, a byte marking the last block as stored, then the length and its
  // complement, low byte first. Four bytes of rows give 04 00 FB FF.
  std::vector<std::uint8_t> zlib = {0x78,
                                    0x01,
                                    0x01,
                                    static_cast<std::uint8_t>(size & 0xFF),
                                    static_cast<std::uint8_t>(size >> 8),
                                    static_cast<std::uint8_t>(~size & 0xFF),
                                    static_cast<std::uint8_t>((~size >> 8) & 0xFF)};
  zlib.insert(zlib.end(), rows.begin(), rows.end());
  be32(zlib, ((b << 16) | a) + (breakage == Breakage::kAdler ? 1 : 0));
  // Added before the chunk is written, so the chunk's length and CRC still match and only the end
  // of the zlib stream is wrong.
  if (breakage == Breakage::kAfterZlibStream) zlib.push_back(0);
  // The capital first letter is what marks a chunk as critical; a reader may skip an unknown one
  // only if that letter is small.
  if (breakage == Breakage::kUnknownCritical) chunk("QUUX", {1});
  chunk("tEXt", {'a', 0, 'b'});  // ancillary: read past
  chunk("IDAT", zlib);
  if (breakage != Breakage::kNoEnd) chunk("IEND", {});
  if (breakage == Breakage::kAfterEnd) png.push_back(0);
  return png;
}

// In the 1x1 RGB file that the test cuts, IEND starts at byte 75: 8 of signature, 25 of IHDR, 15
// of tEXt and 27 of IDAT. The reader's message names that offset.
std::vector<std::uint8_t> cutShort(std::vector<std::uint8_t> png) {
  png.resize(png.size() - 4);  // IEND's CRC
  return png;
}

TEST_F(ScreenshotTest, TheTestsPngReaderUndoesEveryFilterAndRefusesBrokenFiles) {
  int width = 0, height = 0;
  std::vector<std::uint8_t> read;
  std::string problem;
  // Colour type 6 has four bytes per pixel; the reader drops the alpha, so 8 bytes of pixels come
  // back as 6.
  ASSERT_TRUE(decodeRgbPng(pngFile(2, 1, 6, 8, {0, 10, 20, 30, 255, 40, 50, 60, 255}), width, height, read, &problem))
      << problem;
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 1);
  EXPECT_EQ(read, (std::vector<std::uint8_t>{10, 20, 30, 40, 50, 60}));

  // The same file read with a plain RGB one beside it: the reader really decodes them.
  ASSERT_TRUE(decodeRgbPng(pngFile(1, 1, 2, 8, {0, 7, 8, 9}), width, height, read, &problem)) << problem;
  EXPECT_EQ(read, (std::vector<std::uint8_t>{7, 8, 9}));

  // Each filter undone: sub, up, average, and Paeth picking the left, upper and upper-left
  // byte in turn, on four rows of two pixels.
  const std::vector<std::uint8_t> filtered = {1, 10,  20, 30,  5, 5, 5,  // sub
                                              2, 1,   1,  1,   1, 1, 1,  // up
                                              3, 0,   0,  0,   0, 0, 0,  // average
                                              4, 200, 0,  246, 0, 0, 0};
  // Row 3 predicts half the sum of left and upper, rounded down: (0 + 11) / 2 = 5, then (5 + 16) /
  // 2 = 10. In row 4 the first pixel has nothing to its left and takes the upper byte: 200 + 5 =
  // 205, and 246 + 15 wraps to 5. Its second pixel adds 0 to each prediction, so it shows the
  // choice itself: 205 from the left, 18 from above, 15 from the upper left.
  ASSERT_TRUE(decodeRgbPng(pngFile(2, 4, 2, 8, filtered), width, height, read, &problem)) << problem;
  EXPECT_EQ(read, (std::vector<std::uint8_t>{10, 20, 30, 15, 25, 35, 11,  21, 31, 16,  26, 36,  //
                                             5,  10, 15, 10, 18, 25, 205, 10, 5,  205, 18, 15}));

  // The messages are compared word for word, so each file must fail for its own reason and not an
  // earlier one. Sizes count the filter bytes: a 1x2 RGB picture needs 2 * (1 + 3) = 8.
  const struct {
    const char* what;
    std::vector<std::uint8_t> png;
    const char* problem;
  } kRefused[] = {
      {"grey", pngFile(2, 1, 0, 8, {0, 10, 20}), "bit depth 8 and colour type 0 (only 8-bit RGB and RGBA are read)"},
      {"16-bit", pngFile(1, 1, 2, 16, {0, 1, 2, 3, 4, 5, 6}),
       "bit depth 16 and colour type 2 (only 8-bit RGB and RGBA are read)"},
      {"no pixels", pngFile(0, 1, 2, 8, {0}), "a picture of 0x1"},
      {"IHDR's CRC", pngFile(1, 1, 2, 8, {0, 7, 8, 9}, Breakage::kHeaderCrc), "chunk IHDR: its CRC does not match"},
      {"a CRC without the type", pngFile(1, 1, 2, 8, {0, 7, 8, 9}, Breakage::kCrcWithoutType),
       "chunk IDAT: its CRC does not match"},
      {"the Adler-32", pngFile(1, 1, 2, 8, {0, 7, 8, 9}, Breakage::kAdler), "zlib: incorrect data check"},
      {"after the zlib stream", pngFile(1, 1, 2, 8, {0, 7, 8, 9}, Breakage::kAfterZlibStream),
       "1 bytes after the zlib stream"},
      {"short rows", pngFile(1, 2, 2, 8, {0, 7, 8, 9, 0, 1}), "image data of 6 bytes, not 8"},
      {"long rows", pngFile(1, 1, 2, 8, {0, 7, 8, 9, 10}), "image data of 5 bytes, not 4"},
      {"filter 5", pngFile(1, 1, 2, 8, {5, 7, 8, 9}), "filter type 5 on row 0"},
      {"unknown critical chunk", pngFile(1, 1, 2, 8, {0, 7, 8, 9}, Breakage::kUnknownCritical),
       "an unknown critical chunk QUUX"},
      {"no IEND", pngFile(1, 1, 2, 8, {0, 7, 8, 9}, Breakage::kNoEnd), "no IEND chunk"},
      {"after IEND", pngFile(1, 1, 2, 8, {0, 7, 8, 9}, Breakage::kAfterEnd), "1 bytes after IEND"},
      {"cut short", cutShort(pngFile(1, 1, 2, 8, {0, 7, 8, 9})), "a chunk cut short at byte 75"},
      {"not a picture", {'n', 'o', 't'}, "not a PNG file"},
  };
  for (const auto& c : kRefused) {
    // Otherwise the message of the case before could stand in for one that was not set.
    problem.clear();
    EXPECT_FALSE(decodeRgbPng(c.png, width, height, read, &problem)) << c.what;
    EXPECT_EQ(problem, c.problem) << c.what;
  }
}

TEST_F(ScreenshotTest, FrameChangesAreReportedOnce) {
  // Reading the flag clears it, which discards the changes made by the set-up.
  takeFrameChanged(d());
  EXPECT_FALSE(takeFrameChanged(d()));
  gfxFillBox(d(), 1, 3, 0, 0, 1, 1);
  EXPECT_TRUE(takeFrameChanged(d()));
  EXPECT_FALSE(takeFrameChanged(d()));
  Palette palette{};
  palette[0] = 5;
  // First and last entry are both 0, so only one colour is set; that alone counts as a change to
  // the picture.
  gfxSetPalette(d(), palette, 0, 0);
  EXPECT_TRUE(takeFrameChanged(d()));
  gfxSetPalette(d(), palette, 0, 0);  // the same colours again: nothing new to show
  EXPECT_FALSE(takeFrameChanged(d()));
}

}  // namespace
