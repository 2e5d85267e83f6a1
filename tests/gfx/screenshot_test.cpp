// What the reader sees, as RGB and as a PNG file.
#include <cstring>
#include <fstream>

#include "gfx/png.h"
#include "tests/gfx/gfx_fixture.h"

namespace {

using namespace gfx;
using gfxtest::DisplayTest;

class ScreenshotTest : public DisplayTest {
 protected:
  void SetUp() override { enterGraphics(0); }
  gfxtest::TempDir dir;
};

TEST_F(ScreenshotTest, SixBitComponentsWidenToEightBits) {
  Palette palette{};
  const std::uint8_t components[] = {0, 1, 16, 32, 62, 63};
  for (int i = 0; i < 6; ++i)
    palette[3 * (i + 1)] = palette[3 * (i + 1) + 1] = palette[3 * (i + 1) + 2] = components[i];
  palette[3 * 9] = 63;  // pure red
  ASSERT_EQ(gfxSetPalette(d(), palette, 0, 255), 1);
  for (int i = 0; i < 6; ++i)
    gfxFillBox(d(), 1, static_cast<std::int16_t>(i + 1), static_cast<std::int16_t>(i), 0, static_cast<std::int16_t>(i),
               0);
  gfxFillBox(d(), 1, 9, 639, 479, 639, 479);
  auto rgb = std::make_unique<std::array<std::uint8_t, kScreenWidth * kScreenHeight * 3>>();
  screenRgb(d(), *rgb);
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
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(i % 64);
  ASSERT_EQ(gfxSetPalette(d(), palette, 0, 255), 1);
  for (int y = 0; y < kScreenHeight; y += 3)
    gfxFillBox(d(), 1, static_cast<std::int16_t>(y % 256), 0, static_cast<std::int16_t>(y), 639,
               static_cast<std::int16_t>(y));
  const std::string path = dir.file("shot.png");
  ASSERT_TRUE(writeScreenshot(d(), path));
  int width = 0, height = 0;
  std::vector<std::uint8_t> read;
  ASSERT_TRUE(readRgbPng(path, width, height, read));
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  auto rgb = std::make_unique<std::array<std::uint8_t, kScreenWidth * kScreenHeight * 3>>();
  screenRgb(d(), *rgb);
  EXPECT_TRUE(std::equal(read.begin(), read.end(), rgb->begin(), rgb->end()));
}

TEST_F(ScreenshotTest, FailuresAreReported) {
  EXPECT_FALSE(writeScreenshot(d(), dir.file("no/such/folder/shot.png")));
  const std::string text = dir.file("not.png");
  std::ofstream(text) << "not a picture";
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  EXPECT_FALSE(readRgbPng(text, width, height, rgb));
  EXPECT_FALSE(readRgbPng(dir.file("missing.png"), width, height, rgb));
  EXPECT_FALSE(writeRgbPng(dir.file("small.png"), 4, 4, std::vector<std::uint8_t>(47)));
}

// A PNG of any colour type and bit depth, its rows (filter byte 0 each) in a stored,
// uncompressed deflate block, so that the test needs no PNG library of its own.
std::vector<std::uint8_t> pngFile(int width, int height, std::uint8_t colourType, std::uint8_t bitDepth,
                                  const std::vector<std::uint8_t>& rows) {
  auto crc = [](const std::uint8_t* data, std::size_t size) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
      c ^= data[i];
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
  };
  auto be32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
    be32(png, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    be32(png, crc(typed.data(), typed.size()));
  };
  std::vector<std::uint8_t> header;
  be32(header, static_cast<std::uint32_t>(width));
  be32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {bitDepth, colourType, 0, 0, 0});
  chunk("IHDR", header);
  std::uint32_t a = 1, b = 0;
  for (const std::uint8_t byte : rows) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  const auto size = static_cast<std::uint16_t>(rows.size());
  std::vector<std::uint8_t> zlib = {0x78,
                                    0x01,
                                    0x01,
                                    static_cast<std::uint8_t>(size & 0xFF),
                                    static_cast<std::uint8_t>(size >> 8),
                                    static_cast<std::uint8_t>(~size & 0xFF),
                                    static_cast<std::uint8_t>((~size >> 8) & 0xFF)};
  zlib.insert(zlib.end(), rows.begin(), rows.end());
  be32(zlib, (b << 16) | a);
  chunk("IDAT", zlib);
  chunk("IEND", {});
  return png;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(ScreenshotTest, ReadsRgbaAsRgbAndRefusesOtherKinds) {
  const std::string rgba = dir.file("rgba.png");
  writeFile(rgba, pngFile(2, 1, 6, 8, {0, 10, 20, 30, 255, 40, 50, 60, 255}));
  int width = 0, height = 0;
  std::vector<std::uint8_t> read;
  ASSERT_TRUE(readRgbPng(rgba, width, height, read));
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 1);
  EXPECT_EQ(read, (std::vector<std::uint8_t>{10, 20, 30, 40, 50, 60}));

  // The same file read with a plain RGB one beside it: the reader really decodes them.
  const std::string rgb = dir.file("rgb.png");
  writeFile(rgb, pngFile(1, 1, 2, 8, {0, 7, 8, 9}));
  ASSERT_TRUE(readRgbPng(rgb, width, height, read));
  EXPECT_EQ(read, (std::vector<std::uint8_t>{7, 8, 9}));

  const std::string grey = dir.file("grey.png");
  writeFile(grey, pngFile(2, 1, 0, 8, {0, 10, 20}));
  EXPECT_FALSE(readRgbPng(grey, width, height, read));
  const std::string deep = dir.file("deep.png");
  writeFile(deep, pngFile(1, 1, 2, 16, {0, 1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(readRgbPng(deep, width, height, read));
}

TEST_F(ScreenshotTest, FrameChangesAreReportedOnce) {
  takeFrameChanged(d());
  EXPECT_FALSE(takeFrameChanged(d()));
  gfxFillBox(d(), 1, 3, 0, 0, 1, 1);
  EXPECT_TRUE(takeFrameChanged(d()));
  EXPECT_FALSE(takeFrameChanged(d()));
  Palette palette{};
  palette[0] = 5;
  gfxSetPalette(d(), palette, 0, 0);
  EXPECT_TRUE(takeFrameChanged(d()));
  gfxSetPalette(d(), palette, 0, 0);  // the same colours again: nothing new to show
  EXPECT_FALSE(takeFrameChanged(d()));
}

}  // namespace
