// The Windows build checked from Linux: the comparison with the native programs that
// every foreign build gets (tests/cross/foreign_build_comparison.cpp: the programs under
// Wine must give what the native ones give, byte for byte), and what is Windows' own:
// sldtool.exe must take Windows paths and names outside ASCII, and the Win32 window must
// open, answer keys and end as the reader does.
//
// SOLMIRADA_WINDOWS_BUILD names the cross build's folder (scripts/windows-tests sets it).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

#include "tests/cross/foreign_build.h"
#include "tests/gfx/backends/x_session.h"
#include "tests/support/fixtures.h"
#include "tests/support/png_read.h"
#include "tests/support/process.h"
#include "tests/support/run_reader.h"

namespace foreign {

// Wine quiet, in the cross build's own prefix, never asking to install Mono or Gecko.
// Wine's server ends 3 s after its last program; a program that starts at that moment
// loses its connection before it runs ("wine client error").
const ForeignBuild& foreignBuild() {
  static const ForeignBuild build = [] {
    ForeignBuild b;
    const char* folder = std::getenv("SOLMIRADA_WINDOWS_BUILD");
    b.folder = folder != nullptr ? std::filesystem::absolute(folder).string() : "";
    const char* wine = std::getenv("SOLMIRADA_WINE");
    b.runner = {wine != nullptr ? wine : "/usr/lib/wine/wine64"};
    b.suffix = ".exe";
    b.startFailure = "wine client error";
    b.filesOfTheSystem = {"shelf/search-index.js"};
    if (!b.folder.empty()) setenv("WINEPREFIX", (b.folder + "/wineprefix").c_str(), 0);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    return b;
  }();
  return build;
}

}  // namespace foreign

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using foreign::foreignBuild;
using foreign::slurp;

constexpr const char* kBanner = "SOLMIRADA Reader v1.0 by Brennock/KVORN";

const std::string& wine() { return foreignBuild().runner.front(); }

class WindowsBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(foreignBuild().folder.empty()) << "SOLMIRADA_WINDOWS_BUILD must name the Windows build";
    ASSERT_TRUE(fs::exists(foreignBuild().reader())) << foreignBuild().reader();
    ASSERT_TRUE(fs::exists(wine())) << wine();
  }
};

Bytes demo() {
  const std::string bytes = slurp(foreignBuild().demo());
  return Bytes(bytes.begin(), bytes.end());
}

// Drive letters, backslashes and names outside ASCII, as a Windows user types them.
TEST_F(WindowsBuildTest, SldtoolTakesWindowsPathsAndNamesOutsideAscii) {
  const Bytes sld = demo();
  fixtures::ReaderFolder folder;
  const std::string magazineFolder = "Magazin ä€ 日本";
  fs::create_directory(folder.file(magazineFolder));
  folder.write(magazineFolder + "/SLD.DAT", sld);
  // Wine's drive Z: is the root of the Linux file system.
  auto windowsPath = [](std::string path) {
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    return "Z:" + path;
  };
  const std::vector<std::string> tool{wine(), foreignBuild().tool()};
  auto run = [&](std::vector<std::string> args) {
    std::vector<std::string> argv = tool;
    argv.insert(argv.end(), args.begin(), args.end());
    return fixtures::runProcess(argv, folder.path(), 60);
  };

  const std::string archive = windowsPath(folder.file(magazineFolder + "/SLD.DAT"));
  const auto unpacked = run({"unpack", archive, "-o", "Quellen-ü\\neu"});
  ASSERT_EQ(unpacked.status, 0) << unpacked.err;
  EXPECT_TRUE(fs::exists(folder.file("Quellen-ü/neu/manifest.txt")));
  const auto packed = run({"pack", "Quellen-ü\\neu\\", "-o", windowsPath(folder.file("Ausgabe ö.dat"))});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(folder.read("Ausgabe ö.dat"), sld);
  // And again over the archive it wrote: pack replaces a file that exists.
  const auto repacked = run({"pack", "Quellen-ü\\neu", "-o", "Ausgabe ö.dat"});
  ASSERT_EQ(repacked.status, 0) << repacked.err;
  EXPECT_EQ(folder.read("Ausgabe ö.dat"), sld);

  const auto info = run({"info", archive});
  EXPECT_EQ(info.status, 0) << info.err;
  const auto rendered = run({"render", archive, "0", "-o", "Seite ß.png"});
  EXPECT_EQ(rendered.status, 0) << rendered.err;
  EXPECT_TRUE(folder.exists("Seite ß.png"));
  const auto extracted = run({"extract", archive, "4", "-o", "Schluss€.bin"});
  EXPECT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_EQ(folder.read("Schluss€.bin").size(), 3680u);
  const auto missing = run({"info", "Fehlt ä.dat"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "sldtool info: cannot open Fehlt ä.dat: No such file or directory\n");
}

TEST_F(WindowsBuildTest, ReaderTakesNamesOutsideAscii) {
  const fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", demo());
  folder.writeText("Skript ä.txt", "key down\nshot Bild €.png\nkey esc\n");
  const fixtures::ProcessResult run =
      fixtures::runProcess({wine(), foreignBuild().reader(), "--headless", "--script", "Skript ä.txt", "--trace",
                            "Spur ü.txt", "--console", "text"},
                           folder.path(), 60);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(folder.exists("Bild €.png"));
  EXPECT_TRUE(folder.exists("Spur ü.txt"));
}

// ---- The window, under Wine on a private Xvfb ----

// Empty when the window shows `screen` at the largest whole factor, centred, the rest black.
std::string pictureDifferences(const windowtest::Picture& window, const Bytes& screen) {
  const int factor = std::min(window.width / 640, window.height / 480);
  if (factor == 0 || screen.size() != 640u * 480u * 3u) return "window too small or no expected screen";
  const int left = (window.width - 640 * factor) / 2;
  const int top = (window.height - 480 * factor) / 2;
  int wrong = 0;
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      const std::uint8_t* shown = &window.rgb[(static_cast<std::size_t>(y) * window.width + x) * 3];
      const bool inside = x >= left && x < left + 640 * factor && y >= top && y < top + 480 * factor;
      const std::uint8_t black[3] = {0, 0, 0};
      const std::uint8_t* want =
          inside ? &screen[(static_cast<std::size_t>((y - top) / factor) * 640 + (x - left) / factor) * 3] : black;
      if (shown[0] != want[0] || shown[1] != want[1] || shown[2] != want[2]) ++wrong;
    }
  }
  return wrong == 0 ? std::string()
                    : std::to_string(wrong) + " pixels differ in the " + std::to_string(window.width) + "x" +
                          std::to_string(window.height) + " window";
}

// Waits until no Wine program of the prefix runs any more and its server has ended. Wine's
// desktop belongs to the server's session: one begun without a display (the headless runs)
// can open no window, and one begun on the test's Xvfb must not outlive it.
void waitForWineToEnd() {
  const std::string server = (fs::path(wine()).parent_path() / "wineserver").string();
  const fixtures::ReaderFolder folder;
  const fixtures::ProcessResult waited = fixtures::runProcess({server, "-w"}, folder.path(), 60);
  ASSERT_EQ(waited.status, 0) << waited.err;
}

// Empty once the window is `width` x `height` and shows `screen` as it should; what still
// differs when 30 s have gone by.
std::string shows(const windowtest::VirtualScreen& x, unsigned long window, const Bytes& screen, int width,
                  int height) {
  std::string last = "no picture of the window could be taken";
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  windowtest::Picture picture;
  while (std::chrono::steady_clock::now() < deadline) {
    if (windowtest::capture(x.connection(), window, picture)) {
      last = picture.width == width && picture.height == height
                 ? pictureDifferences(picture, screen)
                 : "the window is " + std::to_string(picture.width) + "x" + std::to_string(picture.height);
      if (last.empty()) break;
    }
    std::this_thread::sleep_for(50ms);
  }
  return last;
}

std::string windowTitle(_XDisplay* x, unsigned long window) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(x, window, &name) != 0 && name != nullptr) {
    title = name;
    XFree(name);
  }
  return title;
}

TEST_F(WindowsBuildTest, WindowOpensAnswersKeysTogglesFullscreenAndEndsOnEsc) {
  // What a headless run shows after Down and Enter, and how the whole run ends.
  fixtures::ReaderFolder expectedFolder;
  expectedFolder.write("SLD.DAT", demo());
  const fixtures::RunResult midway = fixtures::runHeadless(expectedFolder, "key down\nkey enter\nshot entered.png\n");
  Bytes entered;
  int width = 0;
  int height = 0;
  ASSERT_TRUE(fixtures::readRgbPng(expectedFolder.file("entered.png"), width, height, entered)) << midway.err;
  const fixtures::RunResult whole = fixtures::runHeadless(expectedFolder, "key down\nkey enter\nkey esc\nkey esc\n");

  waitForWineToEnd();
  windowtest::VirtualScreen x(1600, 1200);
  ASSERT_TRUE(x.ok()) << x.error();
  // The desktop's pointer stays off the window, so that only the keys move the reader.
  ASSERT_EQ(windowtest::xdotool({"mousemove", "1", "1"}), 0);
  fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", demo());
  fixtures::BackgroundReader reader(folder, {"--trace", "trace.txt", "--console", "text"},
                                    {wine(), foreignBuild().reader()});
  const unsigned long window = windowtest::findWindow(x.connection(), reader.pid(), 60s);
  ASSERT_NE(window, 0u) << "no window appeared; " << reader.err();
  EXPECT_EQ(windowTitle(x.connection(), window), kBanner);
  ASSERT_EQ(windowtest::xdotool({"windowfocus", std::to_string(window)}), 0);
  ASSERT_EQ(windowtest::xdotool({"key", "Down"}), 0);
  ASSERT_EQ(windowtest::xdotool({"key", "Return"}), 0);

  EXPECT_EQ(shows(x, window, entered, 1280, 960), "")
      << "the window does not show the page that Down and Enter lead to";

  // Alt+Enter: borderless over the whole screen, the picture still at 2x between bars, and
  // back to the window as it was. The window comes to lie under the desktop's pointer and
  // goes away again, which moves the reader's pointer no more than a key of the reader's.
  ASSERT_EQ(windowtest::xdotool({"key", "alt+Return"}), 0);
  EXPECT_EQ(shows(x, window, entered, 1600, 1200), "") << "after Alt+Enter";
  ASSERT_EQ(windowtest::xdotool({"key", "alt+Return"}), 0);
  EXPECT_EQ(shows(x, window, entered, 1280, 960), "") << "after Alt+Enter again";

  // F12: the screen as the reader sees it, in the reader's folder.
  ASSERT_EQ(windowtest::xdotool({"key", "F12"}), 0);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  Bytes shot;
  while (!fixtures::readRgbPng(folder.file("solmirada-0001.png"), width, height, shot) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(shot == entered) << "F12's screenshot is not the screen";

  ASSERT_EQ(windowtest::xdotool({"key", "Escape"}), 0);
  ASSERT_EQ(windowtest::xdotool({"key", "Escape"}), 0);
  const std::optional<int> status = reader.waitForExit(60s);
  ASSERT_TRUE(status.has_value()) << "the reader did not end on Esc";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(reader.err(), "solmirada: screenshot saved as solmirada-0001.png\n");
  EXPECT_EQ(reader.out(), whole.out);
  EXPECT_EQ(slurp(folder.file("trace.txt")), whole.trace) << "Alt+Enter or F12 reached the reader";
  waitForWineToEnd();  // while Xvfb is still there
}

// The window's close button, as a window manager passes it on: the orderly end.
TEST_F(WindowsBuildTest, CloseButtonEndsTheRunTheOrderlyWay) {
  fixtures::ReaderFolder expectedFolder;
  expectedFolder.write("SLD.DAT", demo());
  const fixtures::RunResult expected = fixtures::runHeadless(expectedFolder, "key down\n");

  waitForWineToEnd();
  windowtest::VirtualScreen x(1600, 1200);
  ASSERT_TRUE(x.ok()) << x.error();
  ASSERT_EQ(windowtest::xdotool({"mousemove", "1", "1"}), 0);
  fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", demo());
  fixtures::BackgroundReader reader(folder, {"--trace", "trace.txt", "--console", "text"},
                                    {wine(), foreignBuild().reader()});
  const unsigned long window = windowtest::findWindow(x.connection(), reader.pid(), 60s);
  ASSERT_NE(window, 0u) << "no window appeared; " << reader.err();
  ASSERT_EQ(windowtest::xdotool({"windowfocus", std::to_string(window)}), 0);
  ASSERT_EQ(windowtest::xdotool({"key", "Down"}), 0);
  // Closed once the key has been taken in: the trace has come as far as the shutdown's
  // fade-out in the headless run.
  const std::string beforeShutdown = expected.trace.substr(0, expected.trace.rfind("gfxFadePalette 0 255 -8"));
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!slurp(folder.file("trace.txt")).starts_with(beforeShutdown) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  windowtest::requestClose(x.connection(), window);
  const std::optional<int> status = reader.waitForExit(60s);
  ASSERT_TRUE(status.has_value()) << "the reader did not end when its window was closed";
  EXPECT_EQ(*status, 0) << reader.err();
  EXPECT_EQ(reader.out(), expected.out);
  EXPECT_EQ(slurp(folder.file("trace.txt")), expected.trace);
  EXPECT_FALSE(folder.exists("IMAGE.PCX"));
  waitForWineToEnd();
}

}  // namespace
