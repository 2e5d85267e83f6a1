// Loading, reading and fading the colour table.
#include <vector>

#include "tests/gfx/gfx_fixture.h"

namespace {

using namespace gfx;
using gfxtest::DisplayTest;

// Components that show both the 6-bit mask and the rounding of a fade.
Palette probePalette() {
  Palette p{};
  for (int i = 0; i < 768; ++i) p[i] = static_cast<std::uint8_t>((i * 7 + 1) % 64);
  p[0] = 63;
  p[1] = 1;
  p[2] = 0;
  return p;
}

class PaletteTest : public DisplayTest {
 protected:
  void SetUp() override { enterGraphics(); }
  // Every entry set to one value, without counting it as part of a test's retraces.
  void loadUniform(std::uint8_t value) {
    Palette p{};
    p.fill(value);
    ASSERT_EQ(gfxSetPalette(d(), p, 0, 255), 1);
    backend->tablesAtRetrace.clear();
  }
};

TEST_F(PaletteTest, SetKeepsTheLowSixBitsOfTheRangeOnly) {
  loadUniform(5);
  Palette p{};
  p.fill(0xFF);
  p[3 * 10] = 0x40;
  p[3 * 10 + 1] = 0x7F;
  p[3 * 10 + 2] = 0x81;
  ASSERT_EQ(gfxSetPalette(d(), p, 10, 12), 1);
  const Palette& table = colourTable(d());
  for (int i = 0; i < 768; ++i) {
    const int entry = i / 3;
    int want = 5;
    if (entry == 10) want = std::array{0, 63, 1}[i % 3];
    if (entry == 11 || entry == 12) want = 63;
    ASSERT_EQ(table[i], want) << i;
  }
}

TEST_F(PaletteTest, SetWaitsForARetraceBeforeEachHalf) {
  // The first half of an odd range is the larger one.
  const struct {
    std::int16_t first;
    std::int16_t last;
    int firstHalfEnd;  // the entry after the first half
  } ranges[] = {{0, 255, 128}, {2, 4, 4}, {10, 13, 12}, {7, 7, 8}, {0, 254, 128}};
  const Palette p = probePalette();
  for (const auto& range : ranges) {
    loadUniform(0);
    const std::uint64_t before = retraceCount(d());
    ASSERT_EQ(gfxSetPalette(d(), p, range.first, range.last), 1);
    EXPECT_EQ(retraceCount(d()) - before, 2u);
    ASSERT_EQ(backend->tablesAtRetrace.size(), 2u);
    EXPECT_EQ(backend->tablesAtRetrace[0], Palette{}) << "nothing loaded before the first wait";
    const Palette& half = backend->tablesAtRetrace[1];
    for (int i = 0; i < 768; ++i) {
      const int entry = i / 3;
      ASSERT_EQ(half[i], entry >= range.first && entry < range.firstHalfEnd ? p[i] : 0)
          << range.first << ".." << range.last << ", component " << i;
      ASSERT_EQ(colourTable(d())[i], entry >= range.first && entry <= range.last ? p[i] : 0)
          << range.first << ".." << range.last << ", component " << i;
    }
  }
}

TEST_F(PaletteTest, BadRangesAreRejectedWithoutEffect) {
  loadUniform(7);
  const Palette p = probePalette();
  Palette read{};
  read.fill(99);
  const std::uint64_t before = retraceCount(d());
  for (const auto& [first, last] :
       {std::pair{-1, 10}, std::pair{0, 256}, std::pair{5, 4}, std::pair{256, 256}, std::pair{-32768, 32767}}) {
    const auto f = static_cast<std::int16_t>(first);
    const auto l = static_cast<std::int16_t>(last);
    EXPECT_EQ(gfxSetPalette(d(), p, f, l), 0) << first << ".." << last;
    EXPECT_EQ(gfxGetPalette(d(), read, f, l), 0) << first << ".." << last;
    gfxFadePalette(d(), p, f, l, 5);
  }
  EXPECT_EQ(retraceCount(d()), before);
  for (const std::uint8_t c : colourTable(d())) ASSERT_EQ(c, 7);
  for (const std::uint8_t c : read) ASSERT_EQ(c, 99);
}

TEST_F(PaletteTest, GetFillsOnlyTheRangeAtItsOwnOffset) {
  ASSERT_EQ(gfxSetPalette(d(), probePalette(), 0, 255), 1);
  Palette read{};
  read.fill(200);
  ASSERT_EQ(gfxGetPalette(d(), read, 254, 255), 1);
  for (int i = 0; i < 762; ++i) ASSERT_EQ(read[i], 200) << i;
  for (int i = 762; i < 768; ++i) ASSERT_EQ(read[i], colourTable(d())[i]) << i;
  ASSERT_EQ(gfxGetPalette(d(), read, 0, 0), 1);
  EXPECT_EQ(read[0], 63);
  EXPECT_EQ(read[3], 200);
}

// ---- Fades ----

struct FadeCase {
  std::int16_t speed;
  std::vector<int> intensities;  // k of every step, 256 = unscaled
};

std::vector<int> every(int from, int step, int count, int last) {
  std::vector<int> ks;
  for (int i = 0; i < count; ++i) ks.push_back(from + i * step);
  ks.push_back(last);
  return ks;
}

void PrintTo(const FadeCase& c, std::ostream* os) { *os << "speed " << c.speed; }

class FadeTest : public PaletteTest, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(FadeTest, StepsThroughTheIntensitiesTwoRetracesEach) {
  const FadeCase& c = GetParam();
  // 8-bit values on purpose: the fade scales what it is given, the display masks.
  Palette p = probePalette();
  p[4] = 255;
  p[5] = 128;
  loadUniform(33);  // what the screen showed before must not matter
  const Palette original = p;
  gfxFadePalette(d(), p, 0, 255, c.speed);
  EXPECT_EQ(p, original);

  const auto& seen = backend->tablesAtRetrace;
  ASSERT_EQ(seen.size(), 2 * c.intensities.size());
  for (std::size_t step = 0; step < c.intensities.size(); ++step) {
    // A step is whole at the first wait of the next one, or at the end.
    const Palette& table = step + 1 < c.intensities.size() ? seen[2 * step + 2] : colourTable(d());
    const int k = c.intensities[step];
    for (int i = 0; i < 768; ++i) {
      ASSERT_EQ(table[i], (p[i] * k / 256) & 63) << "step " << step << " k " << k << " component " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Speeds, FadeTest,
                         ::testing::Values(FadeCase{5, every(5, 5, 51, 256)},  // 52 steps
                                           FadeCase{28, {28, 56, 84, 112, 140, 168, 196, 224, 252, 256}},
                                           FadeCase{128, {128, 256}}, FadeCase{1, every(1, 1, 255, 256)},
                                           FadeCase{-8, every(248, -8, 31, 0)},  // 32 steps
                                           FadeCase{-28, {228, 200, 172, 144, 116, 88, 60, 32, 4, 0}},
                                           FadeCase{-128, {128, 0}}, FadeCase{-1, every(255, -1, 255, 0)}),
                         [](const auto& info) {
                           const int s = info.param.speed;
                           return (s < 0 ? "out" : "in") + std::to_string(s < 0 ? -s : s);
                         });

TEST_F(PaletteTest, FadeStepCountsMatchTheSpeed) {
  const Palette p = probePalette();
  for (const auto& [speed, steps] : {std::pair{5, 52}, std::pair{28, 10}, std::pair{-8, 32}, std::pair{-28, 10},
                                     std::pair{-128, 2}, std::pair{128, 2}, std::pair{3, 86}}) {
    const std::uint64_t before = retraceCount(d());
    gfxFadePalette(d(), p, 0, 255, static_cast<std::int16_t>(speed));
    EXPECT_EQ(retraceCount(d()) - before, 2u * steps) << speed;
  }
}

TEST_F(PaletteTest, FadesOutsideTheSpeedRangeDoNothing) {
  loadUniform(21);
  const Palette p = probePalette();
  const std::uint64_t before = retraceCount(d());
  for (const std::int16_t speed : {0, 129, -129, 32767, -32768}) gfxFadePalette(d(), p, 0, 255, speed);
  EXPECT_EQ(retraceCount(d()), before);
  EXPECT_TRUE(backend->tablesAtRetrace.empty());
  for (const std::uint8_t c : colourTable(d())) ASSERT_EQ(c, 21);
}

TEST_F(PaletteTest, FadeLeavesEntriesOutsideItsRange) {
  loadUniform(21);
  const Palette p = probePalette();
  gfxFadePalette(d(), p, 2, 4, -128);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(colourTable(d())[i], (i >= 6 && i < 15) ? 0 : 21) << i;
  gfxFadePalette(d(), p, 2, 4, 128);
  for (int i = 6; i < 15; ++i) ASSERT_EQ(colourTable(d())[i], p[i]) << i;
}

}  // namespace
