// The programs' PNG writer, read back by the tests' strict reader.
#include "gfx/png_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "tests/support/png_read.h"

namespace {

// Encodes small and screen-sized pictures with gfx::encodeRgbPng and compares what the strict
// reader decodes with the bytes that went in. The helpers supply three kinds of data for the
// compressor: one repeated byte, noise and a long-range pattern. The other tests check that a flat
// screen packs well and that an empty result marks a refused size.
struct Picture {
  const char* name;
  int width;
  int height;
  std::vector<std::uint8_t> rgb;
};

std::vector<std::uint8_t> flat(int width, int height) {
  return std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3, 0x2A);
}

std::vector<std::uint8_t> noise(int width, int height) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(1);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (auto& byte : rgb) byte = static_cast<std::uint8_t>(random());
  return rgb;
}

// Stripes and repeats at many distances, up to and past deflate's 32 KB window.
std::vector<std::uint8_t> pattern(int width, int height) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  // The colours repeat every 37 pixels (111 bytes), and each 40000 bytes the values shift by one,
  // so matches break there.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>((i / 3 % 37) * 7 + (i / 40000));
  return rgb;
}

TEST(PngWriter, WhatAStrictReaderReadsBackIsThePicture) {
  const Picture pictures[] = {
      {"one pixel", 1, 1, {1, 2, 3}},
      {"flat screen", 640, 480, flat(640, 480)},
      {"noise", 97, 61, noise(97, 61)},
      {"patterned screen", 640, 480, pattern(640, 480)},
  };
  for (const Picture& picture : pictures) {
    SCOPED_TRACE(picture.name);
    const std::vector<std::uint8_t> png = gfx::encodeRgbPng(picture.width, picture.height, picture.rgb);
    ASSERT_FALSE(png.empty());
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    std::string problem;
    ASSERT_TRUE(fixtures::decodeRgbPng(png, width, height, rgb, &problem)) << problem;
    EXPECT_EQ(width, picture.width);
    EXPECT_EQ(height, picture.height);
    EXPECT_EQ(rgb, picture.rgb);
  }
}

// The raw picture is 921600 bytes, so this fails if repeats are not compressed.
TEST(PngWriter, AFlatScreenIsSmall) { EXPECT_LT(gfx::encodeRgbPng(640, 480, flat(640, 480)).size(), 20'000u); }

TEST(PngWriter, RefusesSizesItCannotWrite) {
  // 12 bytes are exactly a 2x2 picture, the one size accepted below.
  const std::vector<std::uint8_t> rgb(12);
  EXPECT_TRUE(gfx::encodeRgbPng(0, 1, rgb).empty());
  EXPECT_TRUE(gfx::encodeRgbPng(1, -1, rgb).empty());
  EXPECT_TRUE(gfx::encodeRgbPng(3, 2, rgb).empty());  // 18 bytes needed
  EXPECT_TRUE(gfx::encodeRgbPng(1 << 15, 1, rgb).empty());
  EXPECT_FALSE(gfx::encodeRgbPng(2, 2, rgb).empty());
}

}  // namespace
