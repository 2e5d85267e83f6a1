#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "pages/pages.h"

namespace {

struct BarCase {
  std::int16_t pageInChain;
  std::int16_t chainLength;
  std::int16_t x1;
  std::int16_t x2;
};

// Page K of a chain of L pages spans 6 + 627 (K - 1) / L to 6 + 627 K / L, each step
// rounded in extended precision and the ends truncated.
constexpr BarCase kBars[] = {
    {1, 1, 6, 633},
    {1, 2, 6, 319},
    {2, 2, 319, 633},
    {1, 3, 6, 215},
    {2, 3, 215, 424},
    {3, 3, 424, 633},
    {1, 4, 6, 162},
    {4, 4, 476, 633},
    {3, 7, 185, 274},
    {9, 9, 563, 633},
    // Double precision would give 501..534, 601..633 and 185..215 for these.
    {16, 19, 500, 534},
    {20, 20, 601, 632},
    {7, 21, 185, 214},
    // Where 627 K / L is whole, a step that is a tie decides the right end. Rounded to
    // even it comes out right here (ties rounded down would end the bar a pixel short)...
    {3, 9, 145, 215},
    {5, 55, 51, 63},
    {50, 75, 415, 424},
    // ...and a pixel short of the exact end here (ties rounded away from zero reach it).
    {2049, 2049, 632, 632},
    {103, 3399, 24, 24},
    {345, 3795, 62, 62},
    {-1539, 513, -1876, -1874},
    {8217, 513, 10047, 10048},
    // Pages outside their chain follow the arithmetic: page 0 of 2 lies one share to the
    // left, page 3 of 2 one to the right; for page -32768, P wraps to 32767 and only the
    // low 16 bits of the far-off ends are kept.
    {0, 2, -307, 6},
    {3, 2, 633, 946},
    {1, -2, 6, -307},
    {-32768, 1, 32147, -32762},
};

using BarFunction = bool (*)(std::int16_t, std::int16_t, pages::BarEnds&);

struct Path {
  const char* name;
  BarFunction compute;
  bool usable;
};

const Path kPaths[] = {
    {"positionBar", pages::positionBar, true},
    {"emulated", pages::positionBarEmulated, true},
    {"longDouble", pages::positionBarLongDouble, pages::kLongDoubleIsExtended},
};

void PrintTo(const Path& path, std::ostream* os) { *os << path.name; }

class PositionBarPath : public testing::TestWithParam<Path> {};

TEST_P(PositionBarPath, Ends) {
  const Path& path = GetParam();
  if (!path.usable) GTEST_SKIP() << "long double has no 64-bit significand here";
  for (const BarCase& c : kBars) {
    pages::BarEnds ends{};
    ASSERT_TRUE(path.compute(c.pageInChain, c.chainLength, ends));
    EXPECT_EQ(ends.x1, c.x1) << c.pageInChain << " of " << c.chainLength;
    EXPECT_EQ(ends.x2, c.x2) << c.pageInChain << " of " << c.chainLength;
  }
}

TEST_P(PositionBarPath, ChainLengthZeroHasNoBar) {
  const Path& path = GetParam();
  if (!path.usable) GTEST_SKIP() << "long double has no 64-bit significand here";
  for (const std::int16_t page : {0, 1, 2, -5}) {
    pages::BarEnds ends{123, 456};
    EXPECT_FALSE(path.compute(page, 0, ends));
    EXPECT_EQ(ends.x1, 123);  // left as they were: there is no bar to draw
    EXPECT_EQ(ends.x2, 456);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, PositionBarPath, testing::ValuesIn(kPaths),
                         [](const testing::TestParamInfo<Path>& info) { return std::string(info.param.name); });

void expectSameBars(std::int16_t pageInChain, std::int16_t chainLength) {
  pages::BarEnds hardware{};
  pages::BarEnds emulated{};
  ASSERT_EQ(pages::positionBarLongDouble(pageInChain, chainLength, hardware),
            pages::positionBarEmulated(pageInChain, chainLength, emulated));
  if (chainLength == 0) return;
  ASSERT_EQ(hardware.x1, emulated.x1) << pageInChain << " of " << chainLength;
  ASSERT_EQ(hardware.x2, emulated.x2) << pageInChain << " of " << chainLength;
}

// Where the hardware has the extended format, the emulation must agree with it everywhere:
// here every page of every chain of up to 2049 pages and a grid of the rest of the 16-bit
// square; bench/position_bar_sweep checks every page of every chain up to 32767.
TEST(PositionBarEmulation, AgreesWithExtendedHardware) {
  if (!pages::kLongDoubleIsExtended) GTEST_SKIP() << "long double has no 64-bit significand here";
  for (int length = 1; length <= 2049; ++length) {
    for (int page = 1; page <= length; ++page) {
      expectSameBars(static_cast<std::int16_t>(page), static_cast<std::int16_t>(length));
    }
  }
  for (int length = -60; length <= 300; ++length) {
    for (int page = -60; page <= 300; ++page) {
      expectSameBars(static_cast<std::int16_t>(page), static_cast<std::int16_t>(length));
    }
  }
  // The 16-bit extremes: P wraps at -32768, coordinates keep their low 16 bits.
  const int extremes[] = {-32768, -32767, -32766, -1000, -1, 0, 1, 2, 1000, 12345, 32766, 32767};
  for (const int length : extremes) {
    for (const int page : extremes) {
      expectSameBars(static_cast<std::int16_t>(page), static_cast<std::int16_t>(length));
    }
  }
  for (int length = 1; length <= 32767; length += 97) {
    for (int page = -32768; page <= 32767; page += 1021) {
      expectSameBars(static_cast<std::int16_t>(page), static_cast<std::int16_t>(length));
    }
  }
}

}  // namespace
