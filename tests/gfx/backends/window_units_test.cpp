// The window's arithmetic and tables, without a display: where the picture goes and how
// it is drawn into the window's pixels, which screen pixel a window point is, how motion
// is scaled, the retrace grid, the keys.
#include <gtest/gtest.h>

#include <SDL_keycode.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/backends/window_clock.h"
#include "gfx/backends/window_geometry.h"
#include "gfx/backends/window_keys.h"
#include "gfx/backends/window_picture.h"
#include "gfx/backends/window_screenshot.h"
#include "tests/support/run_reader.h"

namespace {

using gfx::window::KeyAction;
using gfx::window::Rect;
using gfx::window::WindowSize;

TEST(PictureViewport, LargestWholeFactorCentredBetweenBars) {
  struct Case {
    int width, height;
    Rect expected;
  };
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}},         {1280, 960, {0, 0, 1280, 960}},
      {1279, 960, {319, 240, 640, 480}},                                      // one pixel short of 2x
      {1400, 1000, {60, 20, 1280, 960}},                                      // bars on all sides
      {1920, 1080, {320, 60, 1280, 960}},                                     // a wide desktop: the height decides
      {3840, 2160, {640, 120, 2560, 1920}}, {640, 1440, {0, 480, 640, 480}},  // a tall one: the width decides
      {320, 240, {0, 0, 320, 240}},                                           // smaller than the screen: 4:3, not whole
      {400, 240, {40, 0, 320, 240}},        {0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gfx::window::pictureViewport(c.width, c.height), c.expected) << c.width << "x" << c.height;
  }
}

// A window's pixels in memory, every pixel first set to kUntouched.
struct TestPixels {
  static constexpr std::uint32_t kUntouched = 0xDEADBEEF;
  TestPixels(int width, int height, int bytesPerPixel)
      : bytes(static_cast<std::size_t>(width) * height * bytesPerPixel + 16),
        buffer{bytes.data(), width, height, width * bytesPerPixel, bytesPerPixel} {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) set(x, y, kUntouched);
    }
  }
  std::uint8_t* at(int x, int y) { return bytes.data() + y * buffer.pitch + x * buffer.bytesPerPixel; }
  void set(int x, int y, std::uint32_t value) { std::memcpy(at(x, y), &value, buffer.bytesPerPixel); }
  std::uint32_t get(int x, int y) {
    std::uint32_t value = 0;
    std::memcpy(&value, at(x, y), buffer.bytesPerPixel);
    return value;
  }
  // What an untouched pixel reads as.
  std::uint32_t untouched() const {
    return buffer.bytesPerPixel == 4 ? kUntouched : kUntouched & ((1u << (8 * buffer.bytesPerPixel)) - 1);
  }
  std::vector<std::uint8_t> bytes;
  gfx::window::PixelBuffer buffer;
};

TEST(PictureScaler, EveryScreenPixelBecomesASharpBlockInsideTheViewAndNothingElseIsTouched) {
  // Each screen pixel its own colour index; index i shows as pixel value 1000 + i.
  auto video = std::make_unique<gfx::VideoMemory>();
  for (std::size_t i = 0; i < video->size(); ++i) (*video)[i] = static_cast<std::uint8_t>((i * 7 + i / 640) % 256);
  gfx::window::PixelValues values{};
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::uint32_t>(1000 + i);
  const auto shown = [&](int screenX, int screenY) { return values[(*video)[screenY * 640 + screenX]]; };

  struct Case {
    int width, height, bytesPerPixel;
  };
  for (const Case c :
       {Case{640, 480, 4}, Case{1280, 960, 4}, Case{1400, 1000, 4}, Case{1927, 1445, 2}, Case{1280, 960, 3}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bytesPerPixel));
    TestPixels window(c.width, c.height, c.bytesPerPixel);
    const Rect view = gfx::window::pictureViewport(c.width, c.height);
    const int factor = view.w / 640;
    gfx::window::PictureScaler scaler;
    scaler.draw(*video, values, window.buffer, view);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const bool inside = x >= view.x && x < view.x + view.w && y >= view.y && y < view.y + view.h;
        const std::uint32_t want = inside ? shown((x - view.x) / factor, (y - view.y) / factor) : window.untouched();
        if (window.get(x, y) != want && wrong++ == 0) ADD_FAILURE() << "first wrong pixel (" << x << ", " << y << ")";
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(PictureScaler, ASmallerViewPicksScreenPixelsAndAViewPastTheBufferIsCut) {
  auto video = std::make_unique<gfx::VideoMemory>();
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) (*video)[y * 640 + x] = static_cast<std::uint8_t>(x / 64 + 10 * (y / 48));
  }
  gfx::window::PixelValues values{};
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::uint32_t>(i);

  // Half size: every other pixel of every other row.
  TestPixels half(320, 240, 4);
  gfx::window::PictureScaler scaler;
  scaler.draw(*video, values, half.buffer, Rect{0, 0, 320, 240});
  EXPECT_EQ(half.get(0, 0), 0u);
  EXPECT_EQ(half.get(319, 239), 99u);
  EXPECT_EQ(half.get(32, 24), 11u);  // screen (64, 48)
  EXPECT_EQ(half.get(31, 23), 0u);   // screen (62, 46)

  // A 2x view that starts left of and above the buffer: the visible part lands where it
  // belongs, nothing is written outside the buffer.
  TestPixels cut(100, 100, 4);
  scaler.draw(*video, values, cut.buffer, Rect{-1180, -860, 1280, 960});
  EXPECT_EQ(cut.get(0, 0), 89u);  // screen (590, 430)
  EXPECT_EQ(cut.get(99, 99), 99u);
  for (std::size_t i = cut.bytes.size() - 16; i < cut.bytes.size(); ++i) EXPECT_EQ(cut.bytes[i], 0u) << i;

  gfx::window::fillPixels(cut.buffer, Rect{90, 90, 50, 50}, 7);
  EXPECT_EQ(cut.get(89, 89), 99u);
  EXPECT_EQ(cut.get(90, 90), 7u);
  EXPECT_EQ(cut.get(99, 99), 7u);
}

TEST(WindowToScreen, MapsPointsToScreenPixelsAtAnyScaleAndClampsTheBars) {
  struct Case {
    WindowSize size;
    int x, y;
    int screenX, screenY;
  };
  const WindowSize oneTimes{640, 480, 640, 480};
  const WindowSize twoTimes{1280, 960, 1280, 960};
  const WindowSize barred{1400, 1000, 1400, 1000};  // picture at (60, 20), 2x
  const WindowSize highDpi{640, 480, 1280, 960};    // two pixels a point
  const Case cases[] = {
      {oneTimes, 0, 0, 0, 0},          {oneTimes, 639, 479, 639, 479},
      {oneTimes, 700, 500, 639, 479},  // past the border while the mouse is held
      {oneTimes, -5, -1, 0, 0},        {twoTimes, 1, 1, 0, 0},
      {twoTimes, 2, 3, 1, 1},          {twoTimes, 1278, 958, 639, 479},
      {twoTimes, 1279, 959, 639, 479}, {barred, 0, 0, 0, 0},  // in the bars: the nearest edge pixel
      {barred, 59, 19, 0, 0},          {barred, 60, 20, 0, 0},
      {barred, 62, 22, 1, 1},          {barred, 1339, 979, 639, 479},
      {barred, 1399, 999, 639, 479},   {barred, 700, 10, 320, 0},
      {highDpi, 320, 240, 320, 240},   {highDpi, 639, 479, 639, 479},
  };
  for (const Case& c : cases) {
    int x = -1;
    int y = -1;
    gfx::window::windowToScreen(c.size, c.x, c.y, x, y);
    EXPECT_EQ(x, c.screenX) << c.size.width << "x" << c.size.height << " at (" << c.x << ", " << c.y << ")";
    EXPECT_EQ(y, c.screenY) << c.size.width << "x" << c.size.height << " at (" << c.x << ", " << c.y << ")";
  }
}

// Where the Windows build puts the desktop's pointer when the program moves its own: the
// middle of the pixel's block, which maps back to the same pixel at every whole factor.
TEST(ScreenToDrawable, TheMiddleOfThePixelsBlockMapsBackToThePixel) {
  const int sizes[][2] = {{640, 480}, {1280, 960}, {1400, 1000}, {1920, 1440}, {2560, 1440}, {3840, 2160}};
  for (const auto& [width, height] : sizes) {
    const WindowSize size{width, height, width, height};
    for (const auto& [screenX, screenY] : {std::pair{0, 0}, {5, 239}, {319, 100}, {634, 479}, {639, 0}}) {
      int x = -1;
      int y = -1;
      gfx::window::screenToDrawable(width, height, screenX, screenY, x, y);
      int backX = -1;
      int backY = -1;
      gfx::window::windowToScreen(size, x, y, backX, backY);
      EXPECT_EQ(backX, screenX) << width << "x" << height;
      EXPECT_EQ(backY, screenY) << width << "x" << height;
    }
  }
  // At 2x behind bars of 60 and 20 pixels: pixel (5, 239) is the block from (70, 498).
  int x = -1;
  int y = -1;
  gfx::window::screenToDrawable(1400, 1000, 5, 239, x, y);
  EXPECT_EQ(x, 71);
  EXPECT_EQ(y, 499);
}

TEST(MotionScaler, CarriesFractionsOfAPixelInBothDirections) {
  struct Move {
    int points;
    int pixels;
  };
  struct Case {
    const char* name;
    WindowSize size;
    std::vector<Move> moves;  // applied in order to x and y alike
  };
  const Case cases[] = {
      {"1x", {640, 480, 640, 480}, {{1, 1}, {-3, -3}, {200, 200}}},
      {"2x", {1280, 960, 1280, 960}, {{1, 0}, {1, 1}, {1, 0}, {-1, 0}, {-1, 0}, {-1, -1}, {5, 2}, {1, 1}}},
      {"3x", {1920, 1440, 1920, 1440}, {{1, 0}, {1, 0}, {1, 1}, {-2, 0}, {-1, -1}}},
      {"2x behind bars", {1400, 1000, 1400, 1000}, {{1, 0}, {1, 1}, {-4, -2}}},
      {"high DPI 2x", {640, 480, 1280, 960}, {{1, 1}, {-1, -1}}},  // a point is a screen pixel
  };
  for (const Case& c : cases) {
    gfx::window::MotionScaler scaler;
    for (std::size_t i = 0; i < c.moves.size(); ++i) {
      int dx = 99;
      int dy = 99;
      scaler.scale(c.size, c.moves[i].points, c.moves[i].points, dx, dy);
      EXPECT_EQ(dx, c.moves[i].pixels) << c.name << " move " << i;
      EXPECT_EQ(dy, c.moves[i].pixels) << c.name << " move " << i;
    }
  }
}

TEST(MotionScaler, ForgetsFractionsWhenTheWindowChangesSize) {
  gfx::window::MotionScaler scaler;
  int dx = 0;
  int dy = 0;
  scaler.scale({1280, 960, 1280, 960}, 1, 1, dx, dy);  // half a pixel at 2x, carried
  EXPECT_EQ(dx, 0);
  scaler.scale({640, 480, 640, 480}, 1, 1, dx, dy);  // now 1x: that half means nothing here
  EXPECT_EQ(dx, 1);
  EXPECT_EQ(dy, 1);
}

TEST(InitialScale, TwoTimesWhereTheDesktopHasRoomForItAndATitleBar) {
  struct Case {
    int requested, usableWidth, usableHeight, expected;
  };
  const Case cases[] = {
      {0, 1600, 1200, 2}, {0, 1920, 1050, 2}, {0, 1280, 1000, 2}, {0, 1280, 999, 1},
      {0, 1279, 1200, 1}, {0, 1366, 740, 1},  {0, 600, 400, 1},   {3, 1366, 740, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gfx::window::initialScale(c.requested, c.usableWidth, c.usableHeight), c.expected)
        << c.requested << " on " << c.usableWidth << "x" << c.usableHeight;
  }
}

using Clock = gfx::window::RetraceClock::Clock;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

TEST(RetraceClock, WaitsFollowTheSixtyHertzGridWithoutDrift) {
  const Clock::time_point start{};
  gfx::window::RetraceClock clock(start);
  // 106 fade steps of two retraces each, each wait begun a little after the last ended.
  Clock::time_point now = start;
  for (int wait = 1; wait <= 212; ++wait) {
    const Clock::time_point retrace = clock.nextRetrace(now + milliseconds(1));
    ASSERT_EQ(retrace, clock.tickTime(wait)) << "wait " << wait;
    now = retrace;
  }
  EXPECT_EQ(now - start, nanoseconds(3'533'333'333));
}

TEST(RetraceClock, ALateWaitKeepsTheGridAndALongGapWaitsForTheNextTick) {
  const Clock::time_point start{};
  gfx::window::RetraceClock clock(start);
  EXPECT_EQ(clock.nextRetrace(start), clock.tickTime(1));
  // A present that ran 10 ms over: the next retrace is already due, and is not skipped.
  EXPECT_EQ(clock.nextRetrace(clock.tickTime(1) + milliseconds(26)), clock.tickTime(2));
  EXPECT_EQ(clock.nextRetrace(clock.tickTime(2) + milliseconds(1)), clock.tickTime(3));
  // A second idle: the ticks missed are not rushed through.
  const Clock::time_point later = clock.tickTime(63) + milliseconds(5);
  EXPECT_EQ(clock.nextRetrace(later), clock.tickTime(64));
  EXPECT_EQ(clock.nextRetrace(later), clock.tickTime(65));
}

TEST(RetraceClock, TickAtIsTheLastTickNotAfterNow) {
  gfx::window::RetraceClock clock(Clock::time_point{});
  for (std::int64_t tick : {0, 1, 59, 60, 61, 3600 * 60 + 7}) {
    EXPECT_EQ(clock.tickAt(clock.tickTime(tick)), tick);
    EXPECT_EQ(clock.tickAt(clock.tickTime(tick + 1) - nanoseconds(1)), tick);
  }
}

TEST(TranslateKeyDown, GivesThePcsCodes) {
  struct Case {
    SDL_Keycode key;
    std::uint16_t modifiers;
    bool repeat;
    KeyAction expected;
  };
  using Kind = KeyAction::Kind;
  const KeyAction nothing{};
  const Case cases[] = {
      {SDLK_ESCAPE, 0, false, {Kind::kCharacter, 27}},
      {SDLK_RETURN, 0, false, {Kind::kCharacter, 13}},
      {SDLK_RETURN, 0, true, {Kind::kCharacter, 13}},  // the desktop's repeat is passed on
      {SDLK_KP_ENTER, KMOD_NUM, false, {Kind::kCharacter, 13}},
      {SDLK_RETURN, KMOD_LALT, false, {Kind::kToggleFullscreen, 0}},
      {SDLK_KP_ENTER, KMOD_RALT, false, {Kind::kToggleFullscreen, 0}},
      {SDLK_RETURN, KMOD_LALT, true, nothing},  // held: one toggle, and never an Enter
      {SDLK_BACKSPACE, 0, false, {Kind::kCharacter, 8}},
      {SDLK_TAB, 0, false, {Kind::kCharacter, 9}},
      {SDLK_UP, 0, false, {Kind::kExtended, 72}},
      {SDLK_DOWN, 0, false, {Kind::kExtended, 80}},
      {SDLK_LEFT, 0, false, {Kind::kExtended, 75}},
      {SDLK_RIGHT, KMOD_LSHIFT, false, {Kind::kExtended, 77}},
      {SDLK_KP_8, 0, false, {Kind::kExtended, 72}},
      {SDLK_KP_2, 0, false, {Kind::kExtended, 80}},
      {SDLK_KP_4, 0, false, {Kind::kExtended, 75}},
      {SDLK_KP_6, 0, false, {Kind::kExtended, 77}},
      {SDLK_KP_8, KMOD_NUM, false, nothing},  // Num Lock on: the digit comes as text
      {SDLK_KP_5, 0, false, nothing},
      {SDLK_HOME, 0, false, {Kind::kExtended, 71}},
      {SDLK_END, 0, false, {Kind::kExtended, 79}},
      {SDLK_PAGEUP, 0, false, {Kind::kExtended, 73}},
      {SDLK_PAGEDOWN, 0, false, {Kind::kExtended, 81}},
      {SDLK_INSERT, 0, false, {Kind::kExtended, 82}},
      {SDLK_DELETE, 0, false, {Kind::kExtended, 83}},
      {SDLK_KP_0, 0, false, {Kind::kExtended, 82}},
      {SDLK_KP_PERIOD, 0, false, {Kind::kExtended, 83}},
      {SDLK_F1, 0, false, {Kind::kExtended, 59}},
      {SDLK_F10, 0, false, {Kind::kExtended, 68}},
      {SDLK_F11, 0, false, nothing},
      {SDLK_F12, 0, false, {Kind::kScreenshot, 0}},
      {SDLK_PRINTSCREEN, 0, false, {Kind::kScreenshot, 0}},
      {SDLK_F12, 0, true, nothing},
      {SDLK_a, 0, false, nothing},  // printable: text input delivers it
      {SDLK_SPACE, 0, false, nothing},
      {SDLK_LALT, KMOD_LALT, false, nothing},
  };
  for (const Case& c : cases) {
    const KeyAction action = gfx::window::translateKeyDown(c.key, c.modifiers, c.repeat);
    EXPECT_EQ(action, c.expected) << "key " << c.key << " modifiers " << c.modifiers << " repeat " << c.repeat
                                  << ": kind " << static_cast<int>(action.kind) << " code " << int{action.code};
  }
}

TEST(TextToCodePage437, GivesTheBytesOfCharactersThePcHas) {
  struct Case {
    const char* utf8;
    std::string expected;
  };
  const Case cases[] = {
      {"a", "a"},
      {"~ Z", "~ Z"},
      {"\xC3\xA9", "\x82"},      // é
      {"\xC3\x9C", "\x9A"},      // Ü
      {"\xC2\xA3", "\x9C"},      // £
      {"\xC3\x9F", "\xE1"},      // ß
      {"\xE2\x96\x91", "\xB0"},  // ░, a three-byte sequence
      {"\xE2\x82\xAC", ""},      // € is not in code page 437
      {"a\xC3\xA9\xE2\x82\xAC"
       "b",
       "a\x82"
       "b"},
      {"\xF0\x9F\x98\x80", ""},  // an emoji
      {"\xFF", ""},              // malformed
      {"\xC1\x81", ""},          // an overlong 'A'
      {"\xE2\x98\xBA", ""},      // ☺ shows the byte 1, but types nothing
      {"\xE2\x8C\x82", ""},      // nor does ⌂, the byte 127
      {"\xC2\xA0", "\xFF"},      // the no-break space
      {"\xC3", ""},              // cut short
      {"\xC3"
       "a",
       "a"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(gfx::window::textToCodePage437(c.utf8), c.expected) << c.utf8;
}

TEST(ScreenshotName, NeverTakesAnExistingFile) {
  fixtures::ReaderFolder folder;
  folder.write("solmirada-0001.png", {'o', 'l', 'd'});
  folder.write("solmirada-0003.png", {'o', 'l', 'd'});
  EXPECT_EQ(gfx::window::reserveScreenshotName(folder.path()), folder.file("solmirada-0002.png"));
  EXPECT_TRUE(folder.exists("solmirada-0002.png"));
  EXPECT_EQ(gfx::window::reserveScreenshotName(folder.path()), folder.file("solmirada-0004.png"));
  EXPECT_EQ(folder.read("solmirada-0001.png"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(folder.read("solmirada-0003.png"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(gfx::window::reserveScreenshotName(folder.file("no-such-folder")), "");
}

}  // namespace
