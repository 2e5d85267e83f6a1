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

// Page 0 links to a chain of two pages, an article and a picture page.
std::vector<std::uint8_t> magazine() {
  fixtures::Magazine m;
  auto home = fixtures::textPage();
  fixtures::setItem(home, 0, "Contents");
  fixtures::setItem(home, 1, "A chain", 1);
  fixtures::setItem(home, 2, "An article", 3);
  fixtures::setItem(home, 18, "A picture", 4);
  auto chainStart = fixtures::textPage(1, 2, 0, 2);
  fixtures::setItem(chainStart, 0, "The chain's first page");
  auto chainEnd = fixtures::textPage(2, 2, 1, 0);
  fixtures::setItem(chainEnd, 0, "The chain's second page");
  auto article = fixtures::textPage();
  fixtures::setItem(article, 0, "The article");
  m.pages = {home, chainStart, chainEnd, article, fixtures::picturePage(1)};
  m.pictures.push_back(fixtures::testPicture(640, 480, 7));
  return m.build();
}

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
  folder.write("SLD.DAT", magazine());
  Expected expected;
  expected.run = fixtures::runHeadless(folder, script + "shot expected.png\n");
  int width = 0;
  int height = 0;
  EXPECT_TRUE(fixtures::readRgbPng(folder.file("expected.png"), width, height, expected.screen)) << expected.run.err;
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  return expected;
}

// Empty when the window shows `screen` as it should be shown: each pixel a sharp block
// of the largest whole factor that fits, centred, the rest black.
std::string differences(const Picture& window, const std::vector<std::uint8_t>& screen) {
  const int factor = std::min(window.width / 640, window.height / 480);
  if (factor == 0 || screen.size() != 640u * 480u * 3u) return "window too small or no expected screen";
  const int left = (window.width - 640 * factor) / 2;
  const int top = (window.height - 480 * factor) / 2;
  int wrong = 0;
  std::ostringstream first;
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      const std::uint8_t* shown = &window.rgb[(static_cast<std::size_t>(y) * window.width + x) * 3];
      const bool inside = x >= left && x < left + 640 * factor && y >= top && y < top + 480 * factor;
      const std::uint8_t black[3] = {0, 0, 0};
      const std::uint8_t* want =
          inside ? &screen[(static_cast<std::size_t>((y - top) / factor) * 640 + (x - left) / factor) * 3] : black;
      if (shown[0] != want[0] || shown[1] != want[1] || shown[2] != want[2]) {
        if (wrong++ == 0) {
          first << "window pixel (" << x << ", " << y << ") is " << int{shown[0]} << "," << int{shown[1]} << ","
                << int{shown[2]} << " instead of " << int{want[0]} << "," << int{want[1]} << "," << int{want[2]};
        }
      }
    }
  }
  if (wrong == 0) return {};
  return std::to_string(wrong) + " pixels differ in a " + std::to_string(window.width) + "x" +
         std::to_string(window.height) + " window at " + std::to_string(factor) + "x; " + first.str();
}

// Waits until the window shows `screen`; what still differs when time runs out, with
// both pictures left in the test's temporary folder to look at.
// A size of 0 is any size.
// The window is looked up each time: SDL may replace it while it sets up.
std::string settlesOn(const windowtest::VirtualScreen& x, pid_t reader, const std::vector<std::uint8_t>& screen,
                      int width = 0, int height = 0) {
  const auto deadline = std::chrono::steady_clock::now() + kSettleTimeout;
  std::string last = "no picture of the window could be taken";
  Picture picture;
  do {
    const unsigned long window = windowtest::findWindow(x.connection(), reader, 1s);
    if (window != 0 && windowtest::capture(x.connection(), window, picture)) {
      last = differences(picture, screen);
      if (width != 0 && (picture.width != width || picture.height != height)) {
        last = "the window is " + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
               " instead of " + std::to_string(width) + "x" + std::to_string(height);
      }
      if (last.empty()) return {};
    }
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < deadline);
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name();
  for (char& c : name) {
    if (c == '/') c = '-';
  }
  const std::string stem = ::testing::TempDir() + name;
  gfx::writeRgbPng(stem + "-window.png", picture.width, picture.height, picture.rgb);
  gfx::writeRgbPng(stem + "-expected.png", 640, 480, screen);
  return last + " (pictures: " + stem + "-window.png, -expected.png)";
}

// Gives the reader's window the focus, as a window manager would, with the desktop's
// pointer over the reader's own at (319, 239), where the focus leaves it; the window.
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
      windowtest::xdotool({"windowfocus", "--sync", std::to_string(window)}) != 0) {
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
  // What a headless run shows after each step; the last also gives the whole trace.
  std::vector<Expected> expected;
  std::string script = kRest;
  expected.push_back(headless(script));
  for (const Step& step : c.steps) {
    script += step.script + kRest;
    expected.push_back(headless(script));
  }

  windowtest::VirtualScreen x(kXWidth, kXHeight);
  ASSERT_TRUE(x.ok()) << x.error();
  fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", magazine());
  std::vector<std::string> args{"--trace", "trace.txt", "--console", "text"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  fixtures::BackgroundReader reader(folder, args);
  ASSERT_EQ(settlesOn(x, reader.pid(), expected[0].screen), "") << "at start\n" << reader.err();
  const unsigned long window = focus(x, reader.pid());
  ASSERT_NE(window, 0u);

  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    std::vector<std::string> hands = c.steps[i].hands;
    for (auto& word : hands) {
      if (word == "{window}") word = std::to_string(window);
    }
    ASSERT_EQ(windowtest::xdotool(hands), 0) << "step " << i;
    if (c.steps[i].compare) {
      ASSERT_EQ(settlesOn(x, reader.pid(), expected[i + 1].screen, c.steps[i].width, c.steps[i].height), "")
          << "after step " << i;
    }
  }

  windowtest::requestClose(x.connection(), window);
  const std::optional<int> status = reader.waitForExit(kStartTimeout);
  ASSERT_TRUE(status.has_value()) << "the reader did not end when its window was closed";
  EXPECT_EQ(*status, 0) << reader.err();
  // Closing the window is the orderly end: fade, closing screen, the same calls throughout.
  const fixtures::RunResult& whole = expected.back().run;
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
  folder.write("SLD.DAT", magazine());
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
  folder.write("SLD.DAT", magazine());
  const std::vector<std::uint8_t> earlier{'k', 'e', 'e', 'p'};
  folder.write("solmirada-0001.png", earlier);
  fixtures::BackgroundReader reader(folder, {"--scale", "1", "--console", "text"});
  ASSERT_EQ(settlesOn(x, reader.pid(), headless(kRest).screen), "") << reader.err();
  const unsigned long window = focus(x, reader.pid());
  ASSERT_NE(window, 0u);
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
  folder.write("SLD.DAT", magazine());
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
    folder.write("SLD.DAT", magazine());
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
  folder.write("SLD.DAT", magazine());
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
  ASSERT_NE(window, 0u);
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
