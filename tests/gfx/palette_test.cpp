// Loading, reading and fading the colour table.
#include <string>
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

// A fade steps the intensity k by its speed, from the speed up to 256 (in) or from 256 plus
// the speed down to 0 (out), two retraces a step; each step shows every component c of the
// range as c k / 256, of which the display keeps the low 6 bits.
struct FadeStep {
  std::int16_t speed;
  int step;  // from 0
  std::uint8_t component;
  std::uint8_t shown;
};

const FadeStep kFadeSteps[] = {
    {28, 0, 63, 6},     // k 28
    {28, 2, 255, 19},   // k 84: 83, whose low 6 bits are 19
    {28, 8, 63, 62},    // k 252
    {28, 9, 63, 63},    // the last step, k 256
    {-28, 0, 255, 35},  // k 228: 227
    {-28, 8, 63, 0},    // k 4
    {-28, 9, 255, 0},   // k 0
    {5, 0, 255, 4},     // k 5
    {5, 12, 255, 0},    // k 65: 64
    {5, 51, 255, 63},   // k 256
    {-8, 7, 255, 63},   // k 192: 191
    {-8, 31, 255, 0},   // k 0
    {1, 0, 255, 0},     // k 1
    {1, 254, 255, 62},  // k 255: 254
    {1, 255, 255, 63},  // k 256
    {-1, 0, 255, 62},   // k 255
    {-1, 255, 200, 0},  // k 0
    {128, 0, 200, 36},  // k 128: 100
    {128, 1, 200, 8},   // k 256: 200
    {-128, 0, 128, 0},  // k 128: 64
    {3, 84, 250, 57},   // k 255: 249
    {3, 85, 250, 58},   // k 256: 250
};

TEST_F(PaletteTest, FadeStepsShowTheScaledComponents) {
  for (const FadeStep& c : kFadeSteps) {
    const std::string what = "speed " + std::to_string(c.speed) + ", step " + std::to_string(c.step);
    loadUniform(33);  // what the screen showed before must not matter
    Palette p{};
    for (std::size_t i = 0; i < p.size(); i += 2) p[i] = c.component;  // every other component, the rest 0
    const Palette original = p;
    gfxFadePalette(d(), p, 0, 255, c.speed);
    EXPECT_EQ(p, original) << what << ": the fade left its palette as it was";
    const auto& seen = backend->tablesAtRetrace;
    // A step is whole at the first wait of the next one, or at the end.
    const std::size_t next = 2 * static_cast<std::size_t>(c.step) + 2;
    ASSERT_LE(next, seen.size()) << what;
    const Palette& table = next < seen.size() ? seen[next] : colourTable(d());
    for (std::size_t i = 0; i < table.size(); ++i) ASSERT_EQ(table[i], i % 2 == 0 ? c.shown : 0) << what << ", " << i;
  }
}

TEST_F(PaletteTest, FadeStepCountsMatchTheSpeed) {
  const Palette p = probePalette();
  for (const auto& [speed, steps] :
       {std::pair{5, 52}, std::pair{28, 10}, std::pair{-8, 32}, std::pair{-28, 10}, std::pair{-128, 2},
        std::pair{128, 2}, std::pair{3, 86}, std::pair{1, 256}, std::pair{-1, 256}}) {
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
