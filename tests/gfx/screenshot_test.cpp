// What the reader sees, as RGB and as a PNG file.
#include <png.h>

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

// A PNG in any of libpng's simple formats.
bool writePng(const std::string& path, int width, int height, png_uint_32 format,
              const std::vector<std::uint8_t>& data) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = format;
  return png_image_write_to_file(&image, path.c_str(), 0, data.data(), 0, nullptr) != 0;
}

TEST_F(ScreenshotTest, ReadsRgbaAsRgbAndRefusesOtherKinds) {
  const std::string rgba = dir.file("rgba.png");
  ASSERT_TRUE(writePng(rgba, 2, 1, PNG_FORMAT_RGBA, {10, 20, 30, 255, 40, 50, 60, 255}));
  int width = 0, height = 0;
  std::vector<std::uint8_t> read;
  ASSERT_TRUE(readRgbPng(rgba, width, height, read));
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 1);
  EXPECT_EQ(read, (std::vector<std::uint8_t>{10, 20, 30, 40, 50, 60}));

  const std::string grey = dir.file("grey.png");
  ASSERT_TRUE(writePng(grey, 2, 1, PNG_FORMAT_GRAY, {10, 20}));
  EXPECT_FALSE(readRgbPng(grey, width, height, read));
  const std::string deep = dir.file("deep.png");
  ASSERT_TRUE(writePng(deep, 1, 1, PNG_FORMAT_LINEAR_RGB, {1, 2, 3, 4, 5, 6}));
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
