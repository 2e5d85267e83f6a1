// The software pointer, the driver's motion arithmetic and the buttons.
#include <vector>

#include "tests/gfx/gfx_fixture.h"
#include "tests/support/pointer_motion.h"

namespace {

using namespace gfx;
using gfxtest::DisplayTest;

// A 3x2 image: ink 1 except a transparent pixel, with the hotspot at (hx, hy).
PointerImage smallImage(int hx, int hy, std::uint8_t ink = 1) {
  PointerImage image{};
  // 255 marks a transparent pixel, so whatever is not inked below lets the screen through.
  image.fill(255);
  // The first two bytes are the hotspot. Pixels start at byte 2, with kPointerWidth bytes to a
  // row.
  image[0] = static_cast<std::uint8_t>(hx);
  image[1] = static_cast<std::uint8_t>(hy);
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 3; ++column) image[2 + row * kPointerWidth + column] = ink;
  image[2 + 1 * kPointerWidth + 1] = 255;
  return image;
}

// Starts each test with a striped screen, a copy of it, and a pointer that is enabled but not yet
// shown. Tests draw or hide the pointer and compare video memory with the copy, so a pixel that is
// not put back is noticed.
class PointerTest : public DisplayTest {
 protected:
  void SetUp() override {
    enterGraphics();
    // A pattern, so that a wrong restore shows.
    for (int y = 0; y < kScreenHeight; y += 2)
      gfxFillBox(d(), 1, static_cast<std::int16_t>(y % 250), 0, static_cast<std::int16_t>(y), 639,
                 static_cast<std::int16_t>(y));
    // Copied after the stripes and before the pointer is enabled, so the copy holds no pointer
    // pixels.
    screenBefore = videoMemory(d());
    ASSERT_EQ(ptrDetect(d()), 1);
    ASSERT_EQ(ptrEnable(d()), 1);
  }
  // Widens the 16-bit results to int, so that tests can compare them with plain numbers.
  void status(int& x, int& y, int& buttons) {
    std::int16_t sx = 0, sy = 0, sb = 0;
    ptrStatus(d(), sx, sy, sb);
    x = sx;
    y = sy;
    buttons = sb;
  }
  // Lists the pixels row by row from the top, left to right, so an expected list must be in that
  // order too.
  std::vector<std::pair<int, int>> changedPixels() const {
    std::vector<std::pair<int, int>> changed;
    const VideoMemory& now = videoMemory(*display);
    for (int i = 0; i < kScreenWidth * kScreenHeight; ++i)
      if (now[i] != screenBefore[i]) changed.emplace_back(i % kScreenWidth, i / kScreenWidth);
    return changed;
  }
  VideoMemory screenBefore{};
};

// The centre is (640 - 1) / 2 and (480 - 1) / 2, rounded down: 319 and 239.
TEST_F(PointerTest, EnableStartsHiddenAtTheCentre) {
  int x, y, b;
  status(x, y, b);
  EXPECT_EQ(x, 319);
  EXPECT_EQ(y, 239);
  EXPECT_EQ(b, 0);
  EXPECT_TRUE(changedPixels().empty());
  EXPECT_TRUE(mouseDetected(d()));
  ptrShow(d());
  EXPECT_FALSE(changedPixels().empty());  // the library's own image
}

TEST_F(PointerTest, ShowDrawsAtTheHotspotAndHideRestores) {
  ptrSetImage(d(), smallImage(2, 1));
  ptrMoveTo(d(), 100, 50);
  ptrShow(d());
  // With hotspot (2, 1) at (100, 50) the image's top left lands on (98, 49). The transparent pixel
  // in its second row falls on (99, 50), which is therefore missing here.
  const std::vector<std::pair<int, int>> inked{{98, 49}, {99, 49}, {100, 49}, {98, 50}, {100, 50}};
  EXPECT_EQ(changedPixels(), inked);
  for (const auto& [x, y] : inked) EXPECT_EQ(pixel(x, y), 1);
  ptrHide(d());
  EXPECT_EQ(videoMemory(d()), screenBefore);
}

TEST_F(PointerTest, ShowAndHideAreAFlagNotACount) {
  ptrSetImage(d(), smallImage(0, 0));
  ptrShow(d());
  ptrShow(d());
  ptrShow(d());
  const VideoMemory shown = videoMemory(d());
  // One hide undoes three shows; a second hide must not write the saved block again in a way that
  // changes the screen.
  ptrHide(d());
  EXPECT_EQ(videoMemory(d()), screenBefore);
  ptrHide(d());
  EXPECT_EQ(videoMemory(d()), screenBefore);
  ptrShow(d());
  EXPECT_EQ(videoMemory(d()), shown);
}

// Puts a fully inked pointer over each corner and checks the whole screen. Of its 16x24 pixels, 1,
// 1, 14 and 23 stay visible in the four cases: in the third, x runs from -2 to 13 and only row 479
// is on the screen, which leaves 14.
TEST_F(PointerTest, PartsOffTheScreenAreNeitherSavedNorDrawn) {
  for (const auto& [x, y, hx, hy] :
       {std::array{0, 0, 15, 23}, std::array{639, 479, 0, 0}, std::array{0, 479, 2, 0}, std::array{639, 0, 0, 1}}) {
    PointerImage full{};
    // The stripes on even rows use even colours, so ink 3 cannot be mistaken for them.
    full.fill(3);
    full[0] = static_cast<std::uint8_t>(hx);
    full[1] = static_cast<std::uint8_t>(hy);
    ptrSetImage(d(), full);
    ptrMoveTo(d(), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
    ptrShow(d());
    // The image covers 16 columns and 24 rows from the position less the hotspot; the limits cut
    // that to the screen.
    const int left = std::max(0, x - hx), right = std::min(639, x - hx + 15);
    const int top = std::max(0, y - hy), bottom = std::min(479, y - hy + 23);
    int inked = 0;
    for (int py = 0; py < kScreenHeight; ++py)
      for (int px = 0; px < kScreenWidth; ++px)
        if (px >= left && px <= right && py >= top && py <= bottom) {
          ASSERT_EQ(pixel(px, py), 3);
          ++inked;
        } else {
          ASSERT_EQ(pixel(px, py), screenBefore[py * kScreenWidth + px]) << px << "," << py << " beside the pointer";
        }
    EXPECT_EQ(inked, (right - left + 1) * (bottom - top + 1));
    ptrHide(d());
    ASSERT_EQ(videoMemory(d()), screenBefore) << x << "," << y;
  }
}

TEST_F(PointerTest, NewImageRedrawsAShownPointerAndBadHotspotsKeepTheOld) {
  ptrSetImage(d(), smallImage(0, 0, 1));
  ptrMoveTo(d(), 10, 10);
  ptrShow(d());
  ptrSetImage(d(), smallImage(0, 0, 2));
  EXPECT_EQ(pixel(10, 10), 2);
  // A hotspot must lie inside the image, x 0 to 15 and y 0 to 23. Each of these two is one past a
  // limit, so the whole image is refused and ink 2 stays, also after the next hide and show.
  ptrSetImage(d(), smallImage(16, 0, 5));
  ptrSetImage(d(), smallImage(0, 24, 5));
  EXPECT_EQ(pixel(10, 10), 2);
  ptrHide(d());
  ptrShow(d());
  EXPECT_EQ(pixel(10, 10), 2);
  ptrSetImage(d(), smallImage(15, 23, 6));  // the largest hotspot is taken: the ink is now off the screen
  EXPECT_EQ(pixel(10, 10), screenBefore[10 * kScreenWidth + 10]);
  ptrMoveTo(d(), 30, 40);
  // The top left is now (30 - 15, 40 - 23), which is (15, 17).
  EXPECT_EQ(pixel(15, 17), 6);
  ptrHide(d());
  EXPECT_EQ(videoMemory(d()), screenBefore);
}

// Positions from the program and from the host are both held to 0..639 and 0..479. With the
// hotspot at (0, 0) the pixel at the reported position is inked, which shows that the image moved
// along.
TEST_F(PointerTest, MovesAreClampedAndRedrawAShownPointer) {
  ptrSetImage(d(), smallImage(0, 0));
  ptrShow(d());
  int x, y, b;
  for (const auto& [toX, toY, atX, atY] : {std::array{-5, 1000, 0, 479}, std::array{700, -1, 639, 0},
                                           std::array{-32768, 32767, 0, 479}, std::array{320, 240, 320, 240}}) {
    ptrMoveTo(d(), static_cast<std::int16_t>(toX), static_cast<std::int16_t>(toY));
    status(x, y, b);
    EXPECT_EQ(x, atX);
    EXPECT_EQ(y, atY);
    EXPECT_EQ(pixel(atX, atY), 1);
  }
  hostPointerTo(d(), 5000, -5000);
  status(x, y, b);
  EXPECT_EQ(x, 639);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(pixel(639, 0), 1);
  ptrHide(d());
  EXPECT_EQ(videoMemory(d()), screenBefore);
}

TEST_F(PointerTest, DrawingOverAShownPointerIsPutBackOnHide) {
  // The library does not look after what is drawn under a shown pointer: its saved
  // block wins, which is why the program hides it before drawing.
  ptrSetImage(d(), smallImage(0, 0));
  ptrMoveTo(d(), 10, 10);
  ptrShow(d());
  gfxFillBox(d(), 1, 9, 0, 0, 20, 20);
  ptrHide(d());
  // The whole 16x24 block comes back, transparent pixels included.
  EXPECT_EQ(pixel(10, 10), screenBefore[10 * kScreenWidth + 10]);
  // Transparent in the image, but inside the block that was saved when the pointer was shown.
  EXPECT_EQ(pixel(20, 20), screenBefore[20 * kScreenWidth + 20]);
  // The block starts at column 10, so the box drawn in column 9 stays.
  EXPECT_EQ(pixel(9, 20), 9);
}

TEST_F(PointerTest, DisableHidesAndStopsFollowing) {
  ptrShow(d());
  ptrDisable(d());
  EXPECT_EQ(videoMemory(d()), screenBefore);
  // Host input after the disable must leave no trace: the status below reads zero for position and
  // buttons alike.
  hostPointerTo(d(), 5, 5);
  hostButton(d(), kButtonLeft, true);
  int x, y, b;
  status(x, y, b);
  EXPECT_EQ((std::array{x, y, b}), (std::array{0, 0, 0}));
  // Showing has no effect until the pointer is enabled again.
  ptrShow(d());
  EXPECT_EQ(videoMemory(d()), screenBefore);
  EXPECT_FALSE(mouseDetected(d()));
}

TEST_F(PointerTest, ButtonsAreBits) {
  int x, y, b;
  hostButton(d(), kButtonLeft, true);
  hostButton(d(), kButtonMiddle, true);
  status(x, y, b);
  // Left is 1, right is 2 and middle is 4, so left with middle reads 5 and, below, middle with
  // right reads 6.
  EXPECT_EQ(b, 5);
  hostButton(d(), kButtonLeft, false);
  hostButton(d(), kButtonRight, true);
  status(x, y, b);
  EXPECT_EQ(b, 6);
  hostReleaseAllButtons(d());
  status(x, y, b);
  EXPECT_EQ(b, 0);
}

TEST_F(PointerTest, HostMotionMovesAShownPointerAtOnce) {
  ptrSetImage(d(), smallImage(0, 0));
  ptrShow(d());
  fixtures::hostPointerMotion(d(), 10, 20);  // default settings: 1 count per pixel across, 2 down
  int x, y;
  hostPointerPosition(d(), x, y);
  EXPECT_EQ(x, 329);
  EXPECT_EQ(y, 249);
  EXPECT_EQ(pixel(329, 249), 1);
  // The pointer's old place has its stripes back, so the move restored before it drew.
  EXPECT_EQ(pixel(319, 239), screenBefore[239 * kScreenWidth + 319]);
}

// ---- The sensitivity arithmetic ----

struct Motion {
  // The counts reported by the mouse in one motion, across and down.
  int mx, my;
  int x, y;  // where the pointer is afterwards
};

// The settings are counts per pixel for each axis and the count at which motion speeds up. The
// motions run in order on one pointer, so each expected position includes the remainders left by
// those before it.
struct SensitivityCase {
  const char* name;
  int horizontal, vertical, threshold;
  std::vector<Motion> motions;
};

// GoogleTest finds this by argument lookup and prints the settings when a case fails.
void PrintTo(const SensitivityCase& c, std::ostream* os) {
  *os << c.horizontal << " " << c.vertical << " " << c.threshold;
}

class SensitivityTest : public PointerTest, public ::testing::WithParamInterface<SensitivityCase> {};

// Each axis adds its counts, times the speed factor, to its remainder, and divides by its setting
// towards zero. At 2 counts per pixel, a motion of 3 with nothing carried moves 1 pixel and keeps
// 1 count; the next motion of 1 makes 2 and moves another.
TEST_P(SensitivityTest, MovesByCountsWithRemaindersCarried) {
  const SensitivityCase& c = GetParam();
  ptrSetSensitivity(d(), static_cast<std::int16_t>(c.horizontal), static_cast<std::int16_t>(c.vertical),
                    static_cast<std::int16_t>(c.threshold));
  for (std::size_t i = 0; i < c.motions.size(); ++i) {
    const Motion& m = c.motions[i];
    fixtures::hostPointerMotion(d(), m.mx, m.my);
    int x, y;
    hostPointerPosition(d(), x, y);
    EXPECT_EQ(x, m.x) << "motion " << i;
    EXPECT_EQ(y, m.y) << "motion " << i;
  }
}

// An axis reaching the threshold doubles the counts of both: at threshold 10, (1, 10) moves 2
// across and 20 down at one count per pixel. Counts are taken four times when one axis reaches
// twice the threshold or both reach it: (10, 10) at 4 counts per pixel moves 10 each way, while
// (-10, 9) is only doubled, giving -5 and 18 / 4 = 4. Overshoot at an edge is dropped, so 1 count
// back from 0 gives 1. A refused setting leaves the defaults in force.
INSTANTIATE_TEST_SUITE_P(
    Reports, SensitivityTest,
    ::testing::Values(
        SensitivityCase{
            "HalfSpeed", 2, 2, 128, {{1, 1, 319, 239}, {1, 1, 320, 240}, {3, -3, 321, 239}, {1, -1, 322, 238}}},
        SensitivityCase{
            "NegativeRemainders",
            2,
            3,
            128,
            {{-1, -1, 319, 239}, {-2, -1, 318, 239}, {-1, -1, 317, 238}, {1, 1, 317, 238}, {1, 1, 318, 238}}},
        SensitivityCase{
            "DoubledAtTheThreshold", 2, 2, 128, {{128, 0, 447, 239}, {-127, 0, 384, 239}, {-1, 0, 383, 239}}},
        SensitivityCase{"DoubledByEitherAxis", 1, 1, 10, {{0, -10, 319, 219}, {1, 10, 321, 239}}},
        SensitivityCase{"FourTimesAtTwiceTheThreshold", 4, 4, 10, {{20, 1, 339, 240}, {-1, -20, 338, 220}}},
        SensitivityCase{"FourTimesWhenBothReachIt", 4, 4, 10, {{10, 10, 329, 249}, {-10, 9, 324, 253}}},
        SensitivityCase{
            "LimitsStopTheMotion", 1, 1, 255, {{-1000, -1000, 0, 0}, {1, 1, 1, 1}, {100000, 100000, 639, 479}}},
        SensitivityCase{"HugeReportsDoNotOverflow", 255, 255, 255, {{2147483647, -2147483647 - 1, 639, 0}}},
        SensitivityCase{"OutOfRangeSettingsAreRefused", 0, 2, 128, {{4, 4, 323, 241}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
