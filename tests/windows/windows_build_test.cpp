// The Windows build against the Linux one: the cross-built programs run under Wine and
// must give what the native programs give, byte for byte (traces, screenshots, standard
// output and error, exit status, every file written), on the demo magazine and on
// fixtures; sldtool.exe must take Windows paths and names outside ASCII; and the Win32
// window must open, answer keys and end as the reader does.
//
// SOLMIRADA_WINDOWS_BUILD names the cross build's folder (scripts/windows-tests sets it).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

#include "pages/page_record.h"
#include "tests/corpus/corpus_support.h"
#include "tests/gfx/backends/x_session.h"
#include "tests/support/fixtures.h"
#include "tests/support/png_read.h"
#include "tests/support/process.h"
#include "tests/support/run_reader.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Files = std::map<std::string, std::string>;  // relative path -> bytes

constexpr const char* kBanner = "SOLMIRADA Reader v1.0 by Brennock/KVORN";

struct WindowsBuild {
  std::string folder;
  std::string wine;
  std::string reader() const { return folder + "/shell/solmirada.exe"; }
  std::string tool() const { return folder + "/tools/sldtool/sldtool.exe"; }
  std::string demo() const { return folder + "/demo/SLD.DAT"; }
};

// Wine quiet, in the cross build's own prefix, never asking to install Mono or Gecko.
const WindowsBuild& windowsBuild() {
  static const WindowsBuild build = [] {
    WindowsBuild b;
    const char* folder = std::getenv("SOLMIRADA_WINDOWS_BUILD");
    b.folder = folder != nullptr ? fs::absolute(folder).string() : "";
    const char* wine = std::getenv("SOLMIRADA_WINE");
    b.wine = wine != nullptr ? wine : "/usr/lib/wine/wine64";
    if (!b.folder.empty()) setenv("WINEPREFIX", (b.folder + "/wineprefix").c_str(), 0);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    return b;
  }();
  return build;
}

class WindowsBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(windowsBuild().folder.empty()) << "SOLMIRADA_WINDOWS_BUILD must name the Windows build";
    ASSERT_TRUE(fs::exists(windowsBuild().reader())) << windowsBuild().reader();
    ASSERT_TRUE(fs::exists(windowsBuild().wine)) << windowsBuild().wine;
  }
};

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Every file under `folder`, by its path relative to it.
Files filesIn(const fs::path& folder) {
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).generic_string()] = slurp(entry.path());
  }
  return files;
}

// The names that differ between two sets of files, with the first place they differ.
std::string differences(const Files& linux, const Files& windows) {
  std::ostringstream out;
  for (const auto& [name, bytes] : linux) {
    const auto other = windows.find(name);
    if (other == windows.end()) {
      out << name << " is missing on Windows; ";
    } else if (other->second != bytes) {
      std::size_t at = 0;
      while (at < bytes.size() && at < other->second.size() && bytes[at] == other->second[at]) ++at;
      out << name << " differs from byte " << at << " (" << bytes.size() << " and " << other->second.size()
          << " bytes); ";
    }
  }
  for (const auto& [name, bytes] : windows) {
    if (!linux.contains(name)) out << name << " is only on Windows; ";
  }
  return out.str();
}

struct BothRuns {
  fixtures::ProcessResult linux;
  fixtures::ProcessResult windows;
  Files linuxFiles;
  Files windowsFiles;
};

// The same command in two folders that hold the same files: the native program in one,
// the Windows one under Wine in the other.
void writeInputs(const fixtures::ReaderFolder& folder, const Files& inputs) {
  for (const auto& [name, bytes] : inputs) {
    fs::create_directories(fs::path(folder.file(name)).parent_path());
    folder.write(name, bytesOf(bytes));
  }
}

BothRuns runBoth(const std::string& linuxProgram, const std::string& windowsProgram, const Files& inputs,
                 const std::vector<std::string>& args) {
  const fixtures::ReaderFolder linuxFolder;
  writeInputs(linuxFolder, inputs);
  std::vector<std::string> linuxArgv{linuxProgram};
  std::vector<std::string> windowsArgv{windowsBuild().wine, windowsProgram};
  linuxArgv.insert(linuxArgv.end(), args.begin(), args.end());
  windowsArgv.insert(windowsArgv.end(), args.begin(), args.end());
  BothRuns runs;
  runs.linux = fixtures::runProcess(linuxArgv, linuxFolder.path(), 60);
  runs.linuxFiles = filesIn(linuxFolder.path());
  // Wine's server ends 3 s after its last program; a program that starts at that moment
  // loses its connection before it runs ("wine client error"). That run is Wine's failure,
  // not the program's, so it is made again in a fresh folder.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const fixtures::ReaderFolder windowsFolder;
    writeInputs(windowsFolder, inputs);
    runs.windows = fixtures::runProcess(windowsArgv, windowsFolder.path(), 60);
    runs.windowsFiles = filesIn(windowsFolder.path());
    if (runs.windows.err.find("wine client error") == std::string::npos) break;
  }
  return runs;
}

void expectSame(const BothRuns& runs) {
  EXPECT_EQ(runs.windows.status, runs.linux.status);
  EXPECT_EQ(runs.windows.out, runs.linux.out);
  EXPECT_EQ(runs.windows.err, runs.linux.err);
  EXPECT_EQ(differences(runs.linuxFiles, runs.windowsFiles), "");
}

Bytes demo() { return bytesOf(slurp(windowsBuild().demo())); }

// ---- The reader, headless ----

struct HeadlessCase {
  const char* name;
  Bytes (*magazine)();  // null: no SLD.DAT
  std::string script;
  std::vector<std::string> args;
};

void PrintTo(const HeadlessCase& c, std::ostream* out) { *out << c.name; }

Bytes sound() { return corpus::soundArchive(); }

Bytes linkPastTheTable() {
  Bytes sld = corpus::soundArchive();
  // Item 2, the first link of page 0, leads past the end of the table.
  corpus::putLE16(sld, corpus::pageStart(sld, 0) + pages::kLinksOffset + 2 * 2, 500);
  return sld;
}

Bytes pictureCutShort() {
  Bytes sld = corpus::soundArchive();
  corpus::setSlot(sld, 5, corpus::slotOffset(sld, 5), corpus::slotSize(sld, 5) / 2);
  return sld;
}

Bytes fileCutInThePageTable() {
  Bytes sld = corpus::soundArchive();
  sld.resize(static_cast<std::size_t>(corpus::slotOffset(sld, 3)) + 700);
  return sld;
}

const std::string kDemoWalk =
    "shot 00-start.png\nkey down\nkey enter\nshot 01-entered.png\nkey right\nshot 02-next.png\nkey esc\n"
    "shot 03-back.png\nclick 320 108\nshot 04-clicked.png\nmove 639 300\nshot 05-edge.png\nmove 320 200\n"
    "key down\nkey down\nkey down\nkey enter\nshot 06-third.png\nkey enter\nshot 07-picture.png\nkey esc\n"
    "shot 08-after-picture.png\nkey esc\nkey esc\n";

const std::string kSoundWalk =
    "key down\nshot a.png\nkey enter\nkey right\nshot b.png\nkey left\nkey esc\nmove 40 420\nclick 200 "
    "260\nshot picture.png\nchar x\nclick 360 260\nshot other.png\npress right\nrelease right\nkey esc\n";

const HeadlessCase kHeadlessCases[] = {
    {"DemoWalk", demo, kDemoWalk, {}},
    {"DemoClosingScreenInColour", demo, "key esc\n", {"--console", "ansi"}},
    {"DemoWithoutMouse", demo, "click 320 108\nkey down\nkey enter\nshot s.png\n", {"--no-mouse"}},
    {"DemoScriptUsedUp", demo, "key down\nkey down\nkey enter\n", {}},
    {"SoundMagazineWalk", sound, kSoundWalk, {}},
    {"LinkPastTheTable", linkPastTheTable, "key enter\nshot empty.png\nkey esc\nkey esc\n", {}},
    {"PictureCutShort", pictureCutShort, "key down\nkey down\nkey enter\nshot cut.png\nchar q\nkey esc\n", {}},
    {"FileCutInThePageTable", fileCutInThePageTable, "shot page.png\nkey esc\n", {}},
    {"NoArchive", nullptr, "key esc\n", {}},
    {"SmallVideoCard", demo, "key esc\n", {"--video-memory", "256"}},
    {"NoAdapter", demo, "key esc\n", {"--no-adapter"}},
    {"BadScriptLine", demo, "key down\nkey sideways\n", {}},
    {"ShotThatCannotBeWritten", demo, "shot missing/s.png\nkey esc\n", {}},
};

class HeadlessRun : public WindowsBuildTest, public ::testing::WithParamInterface<HeadlessCase> {};

TEST_P(HeadlessRun, GivesTheLinuxBuildsBytes) {
  const HeadlessCase& c = GetParam();
  Files inputs{{"script.txt", c.script}};
  if (c.magazine != nullptr) {
    const Bytes sld = c.magazine();
    inputs["SLD.DAT"] = std::string(sld.begin(), sld.end());
  }
  std::vector<std::string> args{"--headless", "--script", "script.txt", "--trace", "trace.txt"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  expectSame(runBoth(SOLMIRADA_EXE, windowsBuild().reader(), inputs, args));
}

INSTANTIATE_TEST_SUITE_P(Cases, HeadlessRun, ::testing::ValuesIn(kHeadlessCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowsBuildTest, OptionsAndUsageAreTheLinuxBuilds) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"--version"}, {"--scale", "17"}, {"--bogus"}, {"--script", "missing.txt", "--headless"}}) {
    const BothRuns runs = runBoth(SOLMIRADA_EXE, windowsBuild().reader(), {}, args);
    SCOPED_TRACE(args.front());
    expectSame(runs);
  }
}

// ---- sldtool ----

std::string sldtoolExe() { return SLDTOOL_EXE; }

TEST_F(WindowsBuildTest, SldtoolGivesTheLinuxBuildsBytes) {
  const Bytes sld = demo();
  const Bytes other = corpus::soundArchive();
  const Files inputs{{"SLD.DAT", std::string(sld.begin(), sld.end())},
                     {"other.dat", std::string(other.begin(), other.end())}};
  const std::vector<std::vector<std::string>> commands = {
      {"info", "SLD.DAT"},
      {"info", "other.dat", "--json"},
      {"pages", "SLD.DAT", "--json"},
      {"lint", "other.dat"},
      {"extract", "SLD.DAT", "2", "-o", "-"},  // binary on standard output
      {"extract", "other.dat", "5", "-o", "picture.pcx"},
      {"unpack", "SLD.DAT", "-o", "src"},
      {"unpack", "other.dat", "-o", "other-src"},
      {"render", "SLD.DAT", "--all", "-o", "pages"},
      {"render", "other.dat", "3", "-o", "picture.png"},
      {"export", "SLD.DAT", "-o", "site"},
      {"text", "SLD.DAT"},
      {"text", "other.dat", "0", "2", "--json"},
      {"search", "-i", "MAGAZINE", "SLD.DAT", "other.dat"},
      {"search", "-E", "-w", "pic(ture)?s?", "SLD.DAT"},
      {"search", "-E", "-i", "--json", "^th", "SLD.DAT"},
      {"lint", "missing.dat"},  // (a path that tools join shows the system's own separator)
      {"frobnicate"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command.front() + " " + (command.size() > 1 ? command[1] : ""));
    expectSame(runBoth(sldtoolExe(), windowsBuild().tool(), inputs, command));
  }
  // A bad expression is a usage error on both; the engine's own words for it differ
  // (Windows has no POSIX regular expressions, the C++ library's stand in).
  const BothRuns bad = runBoth(sldtoolExe(), windowsBuild().tool(), inputs, {"search", "-E", "(unclosed", "SLD.DAT"});
  for (const fixtures::ProcessResult* run : {&bad.linux, &bad.windows}) {
    EXPECT_EQ(run->status, 2);
    EXPECT_TRUE(run->err.starts_with("sldtool search: bad regular expression: ")) << run->err;
  }
}

// Unpacked by one and packed by the other, both ways: the archive comes back whole.
TEST_F(WindowsBuildTest, UnpackThenPackGivesTheArchiveBack) {
  const Bytes sld = demo();
  for (const bool windowsUnpacks : {true, false}) {
    fixtures::ReaderFolder folder;
    folder.write("SLD.DAT", sld);
    const std::vector<std::string> wine{windowsBuild().wine, windowsBuild().tool()};
    std::vector<std::string> unpack = windowsUnpacks ? wine : std::vector<std::string>{sldtoolExe()};
    std::vector<std::string> pack = windowsUnpacks ? std::vector<std::string>{sldtoolExe()} : wine;
    unpack.insert(unpack.end(), {"unpack", "SLD.DAT", "-o", "src"});
    pack.insert(pack.end(), {"pack", "src", "-o", "again.dat"});
    const fixtures::ProcessResult unpacked = fixtures::runProcess(unpack, folder.path(), 60);
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    const fixtures::ProcessResult packed = fixtures::runProcess(pack, folder.path(), 60);
    ASSERT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(folder.read("again.dat"), sld) << (windowsUnpacks ? "unpacked on Windows" : "packed on Windows");
  }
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
  const std::vector<std::string> tool{windowsBuild().wine, windowsBuild().tool()};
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
      fixtures::runProcess({windowsBuild().wine, windowsBuild().reader(), "--headless", "--script", "Skript ä.txt",
                            "--trace", "Spur ü.txt", "--console", "text"},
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
  const std::string server = (fs::path(windowsBuild().wine).parent_path() / "wineserver").string();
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
                                    {windowsBuild().wine, windowsBuild().reader()});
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
                                    {windowsBuild().wine, windowsBuild().reader()});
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
