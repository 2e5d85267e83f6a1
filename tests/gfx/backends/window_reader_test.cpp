// The reader in a real window under a private Xvfb, driven by xdotool, against a headless
// run of the same steps: the same picture at every step, the same calls, the same end.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gfx/png.h"
#include "tests/gfx/backends/x_session.h"
#include "tests/support/fixtures.h"
#include "tests/support/png_read.h"
#include "tests/support/run_reader.h"

namespace {

using namespace std::chrono_literals;
using windowtest::Picture;

constexpr int kXWidth = 1600;
constexpr int kXHeight = 1200;
constexpr auto kStartTimeout = 20s;
constexpr auto kSettleTimeout = 15s;

struct Expected {
  std::vector<std::uint8_t> screen;  // 640x480 RGB
  fixtures::RunResult run;
};

// Script lines that change nothing and take three pointer reads: the reader has come to
// rest before the next line, as it has in the window before the test's next step. (Without
// them a line could arrive mid-pass, before an edge turn has moved the pointer back.)
constexpr const char* kRest = "release middle\nrelease middle\nrelease middle\n";

// A headless run of `script`, then the screen.
Expected headless(const std::string& script) {
  fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", fixtures::chainArticleAndPictureMagazine());
  Expected expected;
  expected.run = fixtures::runHeadless(folder, script + "shot expected.png\n");
  int width = 0;
  int height = 0;
  EXPECT_TRUE(fixtures::readRgbPng(folder.file("expected.png"), width, height, expected.screen)) << expected.run.err;
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  return expected;
}

// The screens of one headless run of the steps' scripts one after another, each followed
// by kRest: at rest before the first step and after each, and the run as a whole. Each
// screen is a shot taken where its step ends, in the one run.
struct ExpectedSteps {
  std::vector<std::vector<std::uint8_t>> screens;  // 640x480 RGB, one more than the steps
  fixtures::RunResult run;
};

ExpectedSteps headlessSteps(const std::vector<std::string>& scripts) {
  fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", fixtures::chainArticleAndPictureMagazine());
  std::string script = std::string(kRest) + "shot step-0.png\n";
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    script += scripts[i] + kRest + "shot step-" + std::to_string(i + 1) + ".png\n";
  }
  ExpectedSteps expected;
  expected.run = fixtures::runHeadless(folder, script);
  for (std::size_t i = 0; i <= scripts.size(); ++i) {
    std::vector<std::uint8_t> screen;
    int width = 0;
    int height = 0;
    EXPECT_TRUE(fixtures::readRgbPng(folder.file("step-" + std::to_string(i) + ".png"), width, height, screen))
        << "step " << i << ": " << expected.run.err;
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    expected.screens.push_back(std::move(screen));
  }
  return expected;
}

// What a window of `width` x `height` shows of `screen`: each pixel a sharp block of the
// largest whole factor that fits, centred, the rest black. Empty when 640x480 does not fit.
Picture shownIn(int width, int height, const std::vector<std::uint8_t>& screen) {
  Picture picture;
  const int factor = std::min(width / 640, height / 480);
  if (factor == 0 || screen.size() != 640u * 480u * 3u) return picture;
  picture.width = width;
  picture.height = height;
  picture.rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
  const int left = (width - 640 * factor) / 2;
  const int top = (height - 480 * factor) / 2;
  for (int y = 0; y < 480 * factor; ++y) {
    for (int x = 0; x < 640 * factor; ++x) {
      const std::uint8_t* from = &screen[(static_cast<std::size_t>(y / factor) * 640 + x / factor) * 3];
      std::uint8_t* to = &picture.rgb[(static_cast<std::size_t>(top + y) * width + left + x) * 3];
      std::copy(from, from + 3, to);
    }
  }
  return picture;
}

// How the window differs from what it should show (shownIn of the same size).
std::string differences(const Picture& window, const Picture& expected) {
  if (expected.rgb.size() != window.rgb.size()) return "window too small or no expected screen";
  int wrong = 0;
  std::ostringstream first;
  for (std::size_t at = 0; at < window.rgb.size(); at += 3) {
    if (std::equal(&window.rgb[at], &window.rgb[at] + 3, &expected.rgb[at])) continue;
    if (wrong++ == 0) {
      const auto pixel = static_cast<int>(at / 3);
      first << "window pixel (" << pixel % window.width << ", " << pixel / window.width << ") is "
            << int{window.rgb[at]} << "," << int{window.rgb[at + 1]} << "," << int{window.rgb[at + 2]} << " instead of "
            << int{expected.rgb[at]} << "," << int{expected.rgb[at + 1]} << "," << int{expected.rgb[at + 2]};
    }
  }
  if (wrong == 0) return {};
  const int factor = std::min(window.width / 640, window.height / 480);
  return std::to_string(wrong) + " pixels differ in a " + std::to_string(window.width) + "x" +
         std::to_string(window.height) + " window at " + std::to_string(factor) + "x; " + first.str();
}

// Waits until the window shows `screen`; what still differs when time runs out, with
// both pictures left in the test's temporary folder to look at. A size of 0 is any size.
// The window is looked up each time: SDL may replace it while it sets up. A look is one
// capture and one comparison of whole pictures, cheap enough not to slow the reader down.
std::string settlesOn(const windowtest::VirtualScreen& x, pid_t reader, const std::vector<std::uint8_t>& screen,
                      int width = 0, int height = 0) {
  const auto deadline = std::chrono::steady_clock::now() + kSettleTimeout;
  Picture picture;
  Picture expected;
  do {
    const unsigned long window = windowtest::findWindow(x.connection(), reader, 1s);
    if (window != 0 && windowtest::capture(x.connection(), window, picture)) {
      if (picture.width != expected.width || picture.height != expected.height) {
        expected = shownIn(picture.width, picture.height, screen);
      }
      const bool sized = width == 0 || (picture.width == width && picture.height == height);
      if (sized && !expected.rgb.empty() && picture.rgb == expected.rgb) return {};
    }
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < deadline);
  std::string last = "no picture of the window could be taken";
  if (picture.width != 0) last = differences(picture, expected);
  if (picture.width != 0 && width != 0 && (picture.width != width || picture.height != height)) {
    last = "the window is " + std::to_string(picture.width) + "x" + std::to_string(picture.height) + " instead of " +
           std::to_string(width) + "x" + std::to_string(height);
  }
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name();
  for (char& c : name) {
    if (c == '/') c = '-';
  }
  const std::string stem = ::testing::TempDir() + name;
  gfx::writeRgbPng(stem + "-window.png", picture.width, picture.height, picture.rgb);
  gfx::writeRgbPng(stem + "-expected.png", 640, 480, screen);
  return last + " after " + std::to_string(kSettleTimeout.count()) + " s (pictures: " + stem +
         "-window.png, -expected.png)";
}

// Gives the reader's window the focus, as a window manager would, with the desktop's
// pointer over the reader's own at (319, 239), where the focus leaves it; the window, or 0
// when it cannot be found or has not taken the focus within kSettleTimeout. (xdotool's own
// --sync gives up after 15 s without saying so.)
unsigned long focus(const windowtest::VirtualScreen& x, pid_t reader) {
  const unsigned long window = windowtest::findWindow(x.connection(), reader, kStartTimeout);
  Picture picture;
  int left = 0;
  int top = 0;
  if (window == 0 || !windowtest::capture(x.connection(), window, picture) ||
      !windowtest::position(x.connection(), window, left, top)) {
    return 0;
  }
  const int factor = std::min(picture.width / 640, picture.height / 480);
  const int pointerX = left + (picture.width - 640 * factor) / 2 + 319 * factor + factor / 2;
  const int pointerY = top + (picture.height - 480 * factor) / 2 + 239 * factor + factor / 2;
  if (windowtest::xdotool({"mousemove", std::to_string(pointerX), std::to_string(pointerY)}) != 0 ||
      windowtest::xdotool({"windowfocus", std::to_string(window)}) != 0 ||
      !windowtest::waitForFocus(x.connection(), window, kSettleTimeout)) {
    return 0;
  }
  return window;
}

// One thing the reader does: with the window's keyboard and mouse, and as script lines.
struct Step {
  std::vector<std::string> hands;  // xdotool's arguments; "{window}" is the window's id
  std::string script;
  bool compare = true;  // false while the window is in a state Xvfb cannot show (fullscreen)
  int width = 0;        // the window's size afterwards, when it matters
  int height = 0;
};

struct WindowCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<Step> steps;
};

void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }

class WindowRun : public ::testing::TestWithParam<WindowCase> {};

// The pointer starts at (319, 239); at 2x two points of mouse motion make one pixel.
const WindowCase kCases[] = {
    {"KeysAtOneTimes",
     {"--scale", "1"},
     {{{"key", "Down"}, "key down\n"},
      {{"key", "Down"}, "key down\n"},
      {{"key", "Up"}, "key up\n"},
      {{"key", "Up"}, "key up\n"},
      {{"key", "Return"}, "key enter\n"},
      {{"key", "Right"}, "key right\n"},
      {{"key", "Left"}, "key left\n"},
      {{"key", "Escape"}, "key esc\n"},
      {{"key", "KP_Enter"}, "key enter\n"},
      {{"key", "Escape"}, "key esc\n"}}},
    {"MouseAtTwoTimes",
     {"--scale", "2"},
     // Down puts the pointer on item 2 at (50, 140); the mouse moves it on from there, the
     // odd point of each move carried to the next.
     {{{"key", "Down"}, "key down\n"},
      {{"mousemove_relative", "--", "61", "33"}, "move 80 156\n"},
      {{"mousemove_relative", "--", "-61", "-63"}, "move 50 125\n"},
      {{"click", "1"}, "press left\nrelease left\n"},
      {{"click", "3"}, "press right\nrelease right\n"}}},
    {"EdgesBehindBars",
     {"--scale", "2"},
     {{{"windowsize", "{window}", "1400", "1000"}, "", true, 1400, 1000},
      {{"key", "Return"}, "key enter\n"},
      {{"mousemove_relative", "--", "-3000", "0"}, "move 0 239\n"},
      {{"mousemove_relative", "--", "3000", "0"}, "move 639 239\n"},
      {{"mousemove_relative", "--", "-3000", "0"}, "move 0 239\n"}}},
    {"AltEnterIsNotEnter",
     {"--scale", "2"},
     // Without a window manager Xvfb leaves the window as it is while SDL thinks it fills
     // the screen; once back, the window has its old size and picture.
     {{{"key", "alt+Return"}, "", false},
      {{"key", "alt+Return"}, "", true, 1280, 960},
      {{"key", "Down"}, "key down\n"},
      {{"key", "Return"}, "key enter\n"}}},
    {"FullscreenAndBackToAWindow",
     {"--fullscreen"},
     {{{"key", "Down"}, "key down\n", true, kXWidth, kXHeight},
      {{"key", "alt+Return"}, "", true, 1280, 960},
      {{"key", "Down"}, "key down\n"}}},
    {"PictureEndsOnMiddleButton",
     {"--scale", "1"},
     {{{"mousemove_relative", "--", "81", "-131"}, "move 400 108\n"},
      {{"click", "1"}, "press left\nrelease left\n"},
      {{"click", "2"}, "press middle\nrelease middle\n"}}},
};

TEST_P(WindowRun, ShowsWhatAHeadlessRunShowsAndEndsAsOneWhenClosed) {
  const WindowCase& c = GetParam();
  // What a headless run shows after each step, and its whole trace.
  std::vector<std::string> scripts;
  for (const Step& step : c.steps) scripts.push_back(step.script);
  const ExpectedSteps expected = headlessSteps(scripts);

  windowtest::VirtualScreen x(kXWidth, kXHeight);
  ASSERT_TRUE(x.ok()) << x.error();
  fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", fixtures::chainArticleAndPictureMagazine());
  std::vector<std::string> args{"--trace", "trace.txt", "--console", "text"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  fixtures::BackgroundReader reader(folder, args);
  ASSERT_EQ(settlesOn(x, reader.pid(), expected.screens[0]), "") << "at start\n" << reader.err();
  const unsigned long window = focus(x, reader.pid());
  ASSERT_NE(window, 0u) << "no window, or it did not take the focus";

  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    std::vector<std::string> hands = c.steps[i].hands;
    for (auto& word : hands) {
      if (word == "{window}") word = std::to_string(window);
    }
    ASSERT_EQ(windowtest::xdotool(hands), 0) << "step " << i;
    if (c.steps[i].compare) {
      ASSERT_EQ(settlesOn(x, reader.pid(), expected.screens[i + 1], c.steps[i].width, c.steps[i].height), "")
          << "after step " << i;
    }
  }

  windowtest::requestClose(x.connection(), window);
  const std::optional<int> status = reader.waitForExit(kStartTimeout);
  ASSERT_TRUE(status.has_value()) << "the reader did not end when its window was closed";
  EXPECT_EQ(*status, 0) << reader.err();
  // Closing the window is the orderly end: fade, closing screen, the same calls throughout.
  const fixtures::RunResult& whole = expected.run;
  EXPECT_EQ(reader.out(), whole.out);
  EXPECT_EQ(folder.read("trace.txt"), std::vector<std::uint8_t>(whole.trace.begin(), whole.trace.end()));
}

INSTANTIATE_TEST_SUITE_P(Window, WindowRun, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A script in a window runs as it does headless, in real time.
TEST(WindowScript, RunsAsItDoesHeadless) {
  const std::string script = "key down\nmove 100 300\nclick 50 124\nshot in-window.png\nkey esc\n";
  const Expected expected = headless(script);

  windowtest::VirtualScreen x(kXWidth, kXHeight);
  ASSERT_TRUE(x.ok()) << x.error();
  fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", fixtures::chainArticleAndPictureMagazine());
  folder.writeText("script.txt", script);
  fixtures::BackgroundReader reader(folder, {"--script", "script.txt", "--trace", "trace.txt", "--console", "text"});
  const std::optional<int> status = reader.waitForExit(60s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0) << reader.err();
  EXPECT_EQ(reader.out(), expected.run.out);
  EXPECT_EQ(folder.read("trace.txt"), std::vector<std::uint8_t>(expected.run.trace.begin(), expected.run.trace.end()));
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> shot;
  ASSERT_TRUE(fixtures::readRgbPng(folder.file("in-window.png"), width, height, shot));
  // The headless shot was taken later (after Esc), so compare with a run cut at the same point.
  EXPECT_EQ(shot, headless("key down\nmove 100 300\nclick 50 124\n").screen);
}

// F12 writes the screen to a new file and leaves an existing one alone.
TEST(WindowScreenshot, WritesANewFileNextToExistingOnes) {
  const Expected expected = headless(std::string(kRest) + "key down\n" + kRest);
  windowtest::VirtualScreen x(kXWidth, kXHeight);
  ASSERT_TRUE(x.ok()) << x.error();
  fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", fixtures::chainArticleAndPictureMagazine());
  const std::vector<std::uint8_t> earlier{'k', 'e', 'e', 'p'};
  folder.write("solmirada-0001.png", earlier);
  fixtures::BackgroundReader reader(folder, {"--scale", "1", "--console", "text"});
  ASSERT_EQ(settlesOn(x, reader.pid(), headless(kRest).screen), "") << reader.err();
  const unsigned long window = focus(x, reader.pid());
  ASSERT_NE(window, 0u) << "no window, or it did not take the focus";
  ASSERT_EQ(windowtest::xdotool({"key", "Down"}), 0);
  ASSERT_EQ(settlesOn(x, reader.pid(), expected.screen), "");
  ASSERT_EQ(windowtest::xdotool({"key", "F12"}), 0);

  std::vector<std::uint8_t> shot;
  int width = 0;
  int height = 0;
  const auto deadline = std::chrono::steady_clock::now() + kSettleTimeout;
  while (!fixtures::readRgbPng(folder.file("solmirada-0002.png"), width, height, shot) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(shot, expected.screen);
  EXPECT_EQ(folder.read("solmirada-0001.png"), earlier);
  windowtest::requestClose(x.connection(), window);
  EXPECT_EQ(reader.waitForExit(kStartTimeout), std::optional<int>(0));
}

// Without any display the run meets no adapter: its message, SDL's reason, status 1.
TEST(WindowWithoutDisplay, GivesTheAdapterMessageAndStatusOne) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
  fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", fixtures::chainArticleAndPictureMagazine());
  const fixtures::RunResult result = folder.run({"--console", "text"}, "", false);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            "Did you ever heard about a standart called \"VESA\" ? :)\n"
            "At least, try with a driver like UNIVESA...\n");
  ASSERT_FALSE(result.err.empty());
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;  // one line
  EXPECT_NE(result.err.find("solmirada: no usable display: "), std::string::npos) << result.err;
  EXPECT_GT(result.err.size(), std::string("solmirada: no usable display: \n").size()) << "SDL's reason is missing";
  EXPECT_FALSE(folder.exists("IMAGE.PCX"));
}

}  // namespace

// ---- Requests to terminate, Ctrl-C and a display that goes away ----

constexpr const char* kBanner = "SOLMIRADA Reader v1.0 by Brennock/KVORN\n";

// A reader in a window of its own, come to rest on page 0 as a headless run shows it.
struct ReaderAtRest {
  windowtest::VirtualScreen x{kXWidth, kXHeight};
  fixtures::ReaderFolder folder;
  std::optional<fixtures::BackgroundReader> reader;
  unsigned long window = 0;
  Expected expected = headless(kRest);  // its screen, and the output and calls of an orderly end there

  // Empty when the reader is running and at rest, else what went wrong.
  std::string start(bool focused = true) {
    if (!x.ok()) return x.error();
    folder.write("SLD.DAT", fixtures::chainArticleAndPictureMagazine());
    reader.emplace(folder, std::vector<std::string>{"--trace", "trace.txt", "--console", "text", "--scale", "1"});
    const std::string shown = settlesOn(x, reader->pid(), expected.screen);
    if (!shown.empty()) return shown + "\n" + reader->err();
    window = focused ? focus(x, reader->pid()) : windowtest::findWindow(x.connection(), reader->pid(), kStartTimeout);
    if (window == 0) return "the window could not be found and focused";
    if (!folder.exists("IMAGE.PCX")) return "no IMAGE.PCX while the reader runs";
    return {};
  }
};

// The orderly end, as closing the window: fade, closing screen, IMAGE.PCX gone, status 0,
// the same calls as a headless run that ends there.
void expectOrderlyEnd(ReaderAtRest& run, std::chrono::milliseconds within) {
  const auto sent = std::chrono::steady_clock::now();
  const std::optional<int> status = run.reader->waitForExit(kStartTimeout);
  ASSERT_TRUE(status.has_value()) << "the reader did not end";
  EXPECT_LT(std::chrono::steady_clock::now() - sent, within);
  EXPECT_EQ(*status, 0) << run.reader->err();
  EXPECT_EQ(run.reader->err(), "");
  EXPECT_EQ(run.reader->out(), run.expected.run.out);
  EXPECT_EQ(run.folder.read("trace.txt"),
            std::vector<std::uint8_t>(run.expected.run.trace.begin(), run.expected.run.trace.end()));
  EXPECT_FALSE(run.folder.exists("IMAGE.PCX"));
}

class WindowTerminationRequest : public ::testing::TestWithParam<int> {};

TEST_P(WindowTerminationRequest, EndsTheRunAsClosingTheWindowDoesWithinASecond) {
  ReaderAtRest run;
  ASSERT_EQ(run.start(), "");
  ASSERT_EQ(kill(run.reader->pid(), GetParam()), 0);
  expectOrderlyEnd(run, 1s);
}

INSTANTIATE_TEST_SUITE_P(Window, WindowTerminationRequest, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(info.param == SIGTERM ? "Term" : "Hangup"); });

TEST(WindowSecondTerminationRequest, EndsAtOnceAndStillRemovesTheTemporaryFile) {
  ReaderAtRest run;
  ASSERT_EQ(run.start(), "");
  // Both requests arrive together: the reader is stopped while they are sent.
  const pid_t pid = run.reader->pid();
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  ASSERT_EQ(kill(pid, SIGHUP), 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  ASSERT_EQ(run.reader->waitForExit(kStartTimeout), std::optional<int>(-1)) << run.reader->err();
  EXPECT_TRUE(run.reader->signal() == SIGTERM || run.reader->signal() == SIGHUP) << run.reader->signal();
  EXPECT_EQ(run.reader->err(), "solmirada: ended at once by a second request to terminate\n");
  EXPECT_EQ(run.reader->out().find("\xE2\x95\x94"), std::string::npos) << "a closing screen was printed";
  EXPECT_FALSE(run.folder.exists("IMAGE.PCX"));
}

// Ctrl-C is ignored from the program's first instruction, before the window opens.
TEST(WindowInterrupt, IsIgnoredBeforeTheWindowOpensAndAfter) {
  windowtest::VirtualScreen x(kXWidth, kXHeight);
  ASSERT_TRUE(x.ok()) << x.error();
  fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", fixtures::chainArticleAndPictureMagazine());
  const Expected expected = headless(kRest);
  fixtures::BackgroundReader reader(folder, {"--trace", "trace.txt", "--console", "text", "--scale", "1"});
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (!reader.ignores(SIGINT) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(reader.ignores(SIGINT));
  EXPECT_EQ(windowtest::findWindow(x.connection(), reader.pid(), 0ms), 0u) << "the window was open already";
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(kill(reader.pid(), SIGINT), 0);
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(settlesOn(x, reader.pid(), expected.screen), "") << reader.err();
  const unsigned long window = focus(x, reader.pid());
  ASSERT_NE(window, 0u) << "no window, or it did not take the focus";
  ASSERT_EQ(kill(reader.pid(), SIGINT), 0);
  ASSERT_EQ(windowtest::xdotool({"key", "ctrl+c"}), 0);
  std::this_thread::sleep_for(100ms);
  windowtest::requestClose(x.connection(), window);
  ASSERT_EQ(reader.waitForExit(kStartTimeout), std::optional<int>(0)) << reader.err();
  EXPECT_EQ(reader.out(), expected.run.out);
  EXPECT_EQ(folder.read("trace.txt"), std::vector<std::uint8_t>(expected.run.trace.begin(), expected.run.trace.end()));
}

struct LostDisplayCase {
  const char* name;
  bool focused;
  void (*loseIt)(ReaderAtRest& run);
  const char* message;
};

void PrintTo(const LostDisplayCase& c, std::ostream* out) { *out << c.name; }

class WindowLostDisplay : public ::testing::TestWithParam<LostDisplayCase> {};

const LostDisplayCase kLostDisplays[] = {
    {"ServerKilled", true, [](ReaderAtRest& run) { run.x.killServer(); },
     "solmirada: the display went away: the connection to the X server was lost\n"},
    // SDL's next request on the window fails, with or without the focus.
    {"FocusedWindowDestroyedByAnotherProgram", true,
     [](ReaderAtRest& run) { windowtest::destroyWindow(run.x.connection(), run.window); },
     "solmirada: the display went away: the window is gone (X error BadWindow)\n"},
    {"WindowInTheBackgroundDestroyedByAnotherProgram", false,
     [](ReaderAtRest& run) { windowtest::destroyWindow(run.x.connection(), run.window); },
     "solmirada: the display went away: the window is gone (X error BadWindow)\n"},
};

TEST_P(WindowLostDisplay, OneLineTheTemporaryFileRemovedAndStatusOne) {
  ReaderAtRest run;
  ASSERT_EQ(run.start(GetParam().focused), "");
  GetParam().loseIt(run);
  ASSERT_EQ(run.reader->waitForExit(kStartTimeout), std::optional<int>(1)) << run.reader->err();
  const std::string err = run.reader->err();
  EXPECT_EQ(err, GetParam().message);
  // What was written before is kept; the closing screen never comes.
  EXPECT_EQ(run.reader->out(), kBanner);
  EXPECT_FALSE(run.folder.exists("IMAGE.PCX"));
}

INSTANTIATE_TEST_SUITE_P(Window, WindowLostDisplay, ::testing::ValuesIn(kLostDisplays),
                         [](const auto& info) { return std::string(info.param.name); });
