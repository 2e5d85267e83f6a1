// Start-up and shutdown, run as a user runs the reader: messages, exit statuses, the
// order of the graphics calls, the temporary picture file and the closing screen.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gfx/pcx.h"
#include "tests/support/fixtures.h"
#include "tests/support/png_read.h"
#include "tests/support/run_reader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kBanner = "SOLMIRADA Reader v1.0 by Brennock/KVORN\n";
constexpr const char* kNoAdapter =
    "Did you ever heard about a standart called \"VESA\" ? :)\n"
    "At least, try with a driver like UNIVESA...\n";
constexpr const char* kNoMouse = "No mouse ?\n";
constexpr const char* kSmallCard = "Arg! You don't have a 512kb VGA card :(\n";
constexpr const char* kNoArchive = "Enable to read SLD.DAT! :(\n";
constexpr const char* kCannotWrite = "Enable to write on disk :(\n";

constexpr int kClosingRows = 23;
constexpr std::uint8_t kFullBlock = 0xDB;

// Row r of the closing screen is all 'A' + r, the last row full blocks; rows alternate
// between two attributes.
Bytes closingCells() {
  Bytes cells;
  for (int row = 0; row < kClosingRows; ++row) {
    for (int column = 0; column < 80; ++column) {
      cells.push_back(row == kClosingRows - 1 ? kFullBlock : static_cast<std::uint8_t>('A' + row));
      cells.push_back(row % 2 == 0 ? 0x1E : 0x4F);
    }
  }
  return cells;
}

std::string closingRowText(int row) {
  if (row == kClosingRows - 1) {
    std::string blocks;
    for (int i = 0; i < 80; ++i) blocks += "\u2588";
    return blocks;
  }
  return std::string(80, static_cast<char>('A' + row));
}

// The closing screen as plain text: its 23 rows, each ended so the cursor is left below.
std::string closingText() {
  std::string text;
  for (int row = 0; row < kClosingRows; ++row) text += closingRowText(row) + "\n";
  return text;
}

fixtures::Magazine magazine() {
  fixtures::Magazine m;
  pages::PageRecord home = fixtures::textPage();
  fixtures::setItem(home, 0, "Contents");
  m.pages.push_back(home);
  m.closing = closingCells();
  return m;
}

void writeMagazine(const fixtures::ReaderFolder& folder) { folder.write("SLD.DAT", magazine().build()); }

enum class Folder { kMagazine, kNoArchive, kImageIsADirectory };

// How the reader is started: headless with an input script and the closing screen as text;
// or without --script, which runs as an empty script; or without --console, where the
// closing screen comes as plain text because standard output is a file.
enum class Start { kScripted, kWithoutAScript, kConsoleByDefault };

struct Outcome {
  const char* name;
  std::vector<std::string> args;
  Folder folder;
  std::string messages;  // standard output before the closing screen
  bool closingScreen;
  int status;
  const char* lastTraceLine;
  bool imageRemains;
  Start start = Start::kScripted;
};

fixtures::RunResult start(const fixtures::ReaderFolder& folder, const Outcome& c) {
  std::vector<std::string> args{"--headless"};
  if (c.start != Start::kConsoleByDefault) args.insert(args.end(), {"--console", "text"});
  args.insert(args.end(), c.args.begin(), c.args.end());
  return folder.run(args, c.start == Start::kWithoutAScript ? "" : "# nothing\n");
}

class StartupOutcome : public testing::TestWithParam<Outcome> {};

TEST_P(StartupOutcome, PrintsItsMessagesAndEndsWithItsStatus) {
  const Outcome& c = GetParam();
  fixtures::ReaderFolder folder;
  if (c.folder != Folder::kNoArchive) writeMagazine(folder);
  if (c.folder == Folder::kImageIsADirectory) std::filesystem::create_directory(folder.file("IMAGE.PCX"));

  const fixtures::RunResult result = start(folder, c);
  EXPECT_EQ(result.out, c.messages + (c.closingScreen ? closingText() : ""));
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.err, "");
  ASSERT_FALSE(result.traceLines().empty());
  EXPECT_EQ(result.traceLines().back(), c.lastTraceLine);
  EXPECT_EQ(folder.exists("IMAGE.PCX"), c.imageRemains);
  EXPECT_FALSE(folder.exists("PCX.PCX"));
}

const std::string kBannerText = kBanner;

INSTANTIATE_TEST_SUITE_P(
    Table, StartupOutcome,
    testing::Values(
        Outcome{"Reads", {}, Folder::kMagazine, kBannerText, true, 0, "gfxSetVideoMode 3", false},
        Outcome{"WithoutAScript",
                {},
                Folder::kMagazine,
                kBannerText,
                true,
                0,
                "gfxSetVideoMode 3",
                false,
                Start::kWithoutAScript},
        Outcome{"PlainTextWhenStandardOutputIsNotATerminal",
                {},
                Folder::kMagazine,
                kBannerText,
                true,
                0,
                "gfxSetVideoMode 3",
                false,
                Start::kConsoleByDefault},
        Outcome{"NoAdapter", {"--no-adapter"}, Folder::kMagazine, kNoAdapter, false, 1, "gfxDetectAdapter -> 0", false},
        Outcome{"NoAdapterNoMouse",
                {"--no-adapter", "--no-mouse"},
                Folder::kMagazine,
                kNoAdapter,
                false,
                1,
                "gfxDetectAdapter -> 0",
                false},
        Outcome{"NoMouse",
                {"--no-mouse"},
                Folder::kMagazine,
                std::string(kNoMouse) + kBanner,
                true,
                0,
                "gfxSetVideoMode 3",
                false},
        Outcome{"VideoMemory512",
                {"--video-memory", "512"},
                Folder::kMagazine,
                kBannerText,
                true,
                0,
                "gfxSetVideoMode 3",
                false},
        Outcome{"VideoMemory511",
                {"--video-memory", "511"},
                Folder::kMagazine,
                kBannerText + kSmallCard,
                false,
                1,
                "gfxVideoMemoryKb -> 511",
                false},
        Outcome{"VideoMemoryNegative",
                {"--video-memory=-1024"},
                Folder::kMagazine,
                kBannerText + kSmallCard,
                false,
                1,
                "gfxVideoMemoryKb -> -1024",
                false},
        Outcome{
            "NoArchive", {}, Folder::kNoArchive, kBannerText + kNoArchive, false, 1, "gfxVideoMemoryKb -> 1024", false},
        Outcome{"NoArchiveNoMouse",
                {"--no-mouse"},
                Folder::kNoArchive,
                std::string(kNoMouse) + kBanner + kNoArchive,
                false,
                1,
                "gfxVideoMemoryKb -> 1024",
                false},
        Outcome{"ImageCannotBeCreated",
                {},
                Folder::kImageIsADirectory,
                kBannerText + kCannotWrite,
                false,
                1,
                "gfxVideoMemoryKb -> 1024",
                true}),
    [](const auto& info) { return std::string(info.param.name); });

// Everything from the first call up to the fade-in, and from the fade-out to the end; what
// lies between is page display and the input loop.
void expectStartAndEnd(const std::vector<std::string>& trace, const std::vector<std::string>& start,
                       const std::vector<std::string>& end) {
  ASSERT_GE(trace.size(), start.size() + end.size());
  EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + static_cast<long>(start.size())), start);
  const auto fadeOut = std::find(trace.rbegin(), trace.rend(), "gfxFadePalette 0 255 -8");
  ASSERT_NE(fadeOut, trace.rend());
  EXPECT_EQ(std::vector<std::string>(fadeOut.base() - 1, trace.end()), end);
}

// With a mouse the pointer is set up before the fade-in and given back after the fade-out;
// without one it is never touched after its detection.
TEST(Startup, TraceOfStartAndEnd) {
  struct Case {
    bool mouse;
    std::vector<std::string> start;
    std::vector<std::string> end;
  };
  const Case cases[] = {
      {true,
       {
           "gfxDetectAdapter -> 16",
           "ptrDetect -> 1",
           "gfxVideoMemoryKb -> 1024",
           "gfxGetVideoMode -> 3",
           "gfxSetMode640x480 -> 1",
           "gfxSetFont",
           "gfxPcxInfo \"IMAGE.PCX\" -> 1",
           "gfxSetPalette 0 255 -> 1",
           "gfxGetPalette 0 255 -> 1",
           "gfxFadePalette 0 255 -128",
           "gfxPcxPut 1 0 0 \"IMAGE.PCX\" -> 1",
           "ptrEnable -> 1",
           "ptrSetImage",
           "ptrSetSensitivity 2 2 128",
           "ptrShow",
           "gfxFadePalette 0 255 5",
       },
       {"gfxFadePalette 0 255 -8", "ptrDisable", "gfxSetVideoMode 3"}},
      {false,
       {
           "gfxDetectAdapter -> 16",
           "ptrDetect -> 0",
           "gfxVideoMemoryKb -> 1024",
           "gfxGetVideoMode -> 3",
           "gfxSetMode640x480 -> 1",
           "gfxSetFont",
           "gfxPcxInfo \"IMAGE.PCX\" -> 1",
           "gfxSetPalette 0 255 -> 1",
           "gfxGetPalette 0 255 -> 1",
           "gfxFadePalette 0 255 -128",
           "gfxPcxPut 1 0 0 \"IMAGE.PCX\" -> 1",
           "gfxFadePalette 0 255 5",
       },
       {"gfxFadePalette 0 255 -8", "gfxSetVideoMode 3"}},
  };
  fixtures::ReaderFolder folder;
  writeMagazine(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mouse ? "with a mouse" : "without a mouse");
    const std::vector<std::string> args = c.mouse ? std::vector<std::string>{} : std::vector<std::string>{"--no-mouse"};
    const fixtures::RunResult result = fixtures::runHeadless(folder, "key esc\n", args);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> trace = result.traceLines();
    expectStartAndEnd(trace, c.start, c.end);
    for (std::size_t i = 2; i < trace.size() && !c.mouse; ++i) EXPECT_FALSE(trace[i].starts_with("ptr")) << trace[i];
  }
}

// An old IMAGE.PCX, longer than the background, must be replaced whole: a leftover tail
// would put its bytes where the picture's palette is read from.
TEST(Startup, OldImageFileIsReplacedAtStartAndGoneAtTheEnd) {
  fixtures::ReaderFolder folder;
  writeMagazine(folder);
  folder.write("IMAGE.PCX", Bytes(400000, 0xFF));
  const fixtures::RunResult result = fixtures::runHeadless(folder, "shot start.png\n");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_FALSE(folder.exists("IMAGE.PCX"));

  int width = 0, height = 0;
  Bytes rgb;
  ASSERT_TRUE(fixtures::readRgbPng(folder.file("start.png"), width, height, rgb));
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 480);
  const auto palette = fixtures::testPalette8();
  const auto shown = [](std::uint8_t c8) {
    const int c = c8 / 4;  // the display keeps 6 bits of the picture's 8
    return static_cast<std::uint8_t>((c << 2) | (c >> 4));
  };
  // The background's border pattern: index 5 + (x / 8 + y / 8) % 200.
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{8, 0}, std::pair{639, 479}, std::pair{100, 60}}) {
    const int index = 5 + (x / 8 + y / 8) % 200;
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(rgb[(y * 640 + x) * 3 + c], shown(palette[index * 3 + c])) << x << "," << y;
    }
  }

  // The arrow, with its hotspot (1, 1) at the start position (319, 239): colour 1 (white)
  // exactly where the arrow's inside is.
  const char* inside[11] = {
      "................", ".o..............", ".oo.............", ".ooo............",
      ".oooo...........", ".ooooo..........", ".oooooo.........", ".ooooooo........",
      ".oo.oo..........", ".....oo.........", "................",
  };
  for (int row = 0; row < 24; ++row) {
    for (int column = 0; column < 16; ++column) {
      const int x = 318 + column, y = 238 + row;
      const bool white = rgb[(y * 640 + x) * 3] == 255 && rgb[(y * 640 + x) * 3 + 1] == 255;
      const bool expected = row < 11 && inside[row][column] == 'o';
      EXPECT_EQ(white, expected) << "pointer row " << row << " column " << column;
    }
  }
}

TEST(ClosingScreen, AnsiFormKeepsColoursAndCharacters) {
  fixtures::ReaderFolder folder;
  writeMagazine(folder);
  const fixtures::RunResult ansi = fixtures::runHeadless(folder, "", {"--console", "ansi"});
  ASSERT_EQ(ansi.status, 0);
  ASSERT_TRUE(ansi.out.starts_with(kBanner));
  EXPECT_NE(ansi.out.find("\x1b["), std::string::npos);
  std::size_t from = 0;
  for (int row = 0; row < kClosingRows; ++row) {
    const std::size_t at = ansi.out.find(closingRowText(row), from);
    ASSERT_NE(at, std::string::npos) << "row " << row;
    from = at;
  }
  // Two attributes, so the colour codes change from one row to the next.
  const fixtures::RunResult text = fixtures::runHeadless(folder, "", {"--console", "text"});
  EXPECT_EQ(text.out.find('\x1b'), std::string::npos);
  EXPECT_NE(ansi.out, text.out);
}

// Runs the reader where no display can be reached: no desktop to connect to, and either
// The display and the signals of a Linux desktop; the Windows build has neither (its
// window is tried under Wine by tests/windows).
#ifndef _WIN32

// SDL left to choose its video driver or held to one that cannot start.
class WithoutDisplay : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      unsetenv(name);
    }
    if (GetParam()[0] != '\0') setenv("SDL_VIDEODRIVER", GetParam(), 1);
  }
  void TearDown() override {
    for (const char* name : kVariables) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  static constexpr const char* kVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_P(WithoutDisplay, TheRunEndsAsWithoutAnAdapter) {
  fixtures::ReaderFolder folder;
  writeMagazine(folder);
  const fixtures::RunResult result = folder.run({"--console", "text"}, "key esc\n", true);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kNoAdapter);
  EXPECT_TRUE(result.err.starts_with("solmirada: no usable display: ")) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_EQ(result.traceLines(), std::vector<std::string>{"gfxDetectAdapter -> 0"});
  EXPECT_FALSE(folder.exists("IMAGE.PCX"));
}

INSTANTIATE_TEST_SUITE_P(Drivers, WithoutDisplay, testing::Values("", "x11"),
                         [](const auto& info) { return std::string(info.param[0] ? info.param : "SdlChooses"); });

// With --terminal and no terminal on the standard streams, the same: no adapter.
TEST(WithoutTerminal, TheRunEndsAsWithoutAnAdapter) {
  fixtures::ReaderFolder folder;
  writeMagazine(folder);
  const fixtures::RunResult result = folder.run({"--terminal", "--console", "text"}, "key esc\n", true);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kNoAdapter);
  EXPECT_EQ(result.err, "solmirada: no usable terminal: standard input and output are not a terminal\n");
  EXPECT_EQ(result.traceLines(), std::vector<std::string>{"gfxDetectAdapter -> 0"});
}

// A headless reader held in the middle of its input loop by a shot into a pipe, so that
// a signal reaches it there. The background is noise, so that the shot is far larger
// than the pipe holds and cannot be done before the test lets it go on.
class HeldReader {
 public:
  // `after`: the script's lines after the shot.
  explicit HeldReader(const std::string& after) {
    fixtures::Magazine noisy = magazine();
    Bytes pixels(640 * 480);
    std::uint32_t seed = 12345;
    for (auto& pixel : pixels) {
      seed = seed * 1103515245u + 12345u;
      pixel = static_cast<std::uint8_t>(seed >> 24);
    }
    noisy.background = gfx::encodePcx(640, 480, pixels, fixtures::testPalette8());
    pages::PageRecord home = fixtures::textPage();
    fixtures::setItem(home, 0, "Contents");
    fixtures::setItem(home, 1, "One", -1);
    fixtures::setItem(home, 2, "Two", -1);
    noisy.pages = {home};
    folder.write("SLD.DAT", noisy.build());
    folder.writeText("script.txt", "shot shot.png\n" + after);
    if (mkfifo(folder.file("shot.png").c_str(), 0600) != 0) return;
    reader.emplace(folder, std::vector<std::string>{"--headless", "--script", "script.txt", "--trace", "trace.txt",
                                                    "--console", "text"});
    // Opening the pipe without waiting lets a reader that never gets there fail the test
    // instead of hanging it.
    pipe_ = open(folder.file("shot.png").c_str(), O_RDONLY | O_NONBLOCK);
    pollfd waiting{pipe_, POLLIN, 0};
    held_ = pipe_ >= 0 && ::poll(&waiting, 1, 30000) == 1;
  }
  ~HeldReader() {
    if (pipe_ >= 0) close(pipe_);
  }
  HeldReader(const HeldReader&) = delete;
  HeldReader& operator=(const HeldReader&) = delete;

  // Whether the reader is writing its shot now.
  bool held() const { return held_; }
  // Takes the rest of the shot, so that the reader goes on.
  void letGo() {
    char buffer[4096];
    pollfd waiting{pipe_, POLLIN, 0};
    for (int rounds = 0; rounds < 100000; ++rounds) {
      const ssize_t got = read(pipe_, buffer, sizeof buffer);
      if (got == 0) break;
      if (got < 0) ::poll(&waiting, 1, 1000);
    }
  }

  fixtures::ReaderFolder folder;
  std::optional<fixtures::BackgroundReader> reader;

 private:
  int pipe_ = -1;
  bool held_ = false;
};

// A thousand Downs after the shot: a run that goes on past the shot shows each of them.
std::string thousandDowns() {
  std::string lines;
  for (int i = 0; i < 1000; ++i) lines += "key down\n";
  return lines;
}

int selectedDraws(const std::string& trace) {
  int count = 0;
  for (std::size_t at = trace.find("gfxDrawString 1 4 0"); at != std::string::npos;
       at = trace.find("gfxDrawString 1 4 0", at + 1)) {
    ++count;
  }
  return count;
}

// Ctrl-C during the run does not end it.
TEST(Startup, InterruptDoesNotEndTheRun) {
  HeldReader run("key esc\n");
  ASSERT_TRUE(run.held()) << "the reader never wrote its shot";
  EXPECT_TRUE(run.reader->ignores(SIGINT));
  EXPECT_EQ(kill(run.reader->pid(), SIGINT), 0);
  run.letGo();
  EXPECT_EQ(run.reader->waitForExit(std::chrono::seconds(30)), std::optional<int>(0))
      << "ended by signal " << run.reader->signal();
}

class TerminationRequest : public testing::TestWithParam<int> {};

// SIGTERM or SIGHUP: the orderly end at the next input poll, as when a script is used up.
TEST_P(TerminationRequest, EndsTheRunTheOrderlyWay) {
  HeldReader run(thousandDowns());
  ASSERT_TRUE(run.held()) << "the reader never wrote its shot";
  ASSERT_EQ(kill(run.reader->pid(), GetParam()), 0);
  run.letGo();
  const auto letGo = std::chrono::steady_clock::now();
  ASSERT_EQ(run.reader->waitForExit(std::chrono::seconds(30)), std::optional<int>(0)) << run.reader->err();
  EXPECT_LT(std::chrono::steady_clock::now() - letGo, std::chrono::seconds(1));
  EXPECT_EQ(run.reader->err(), "");
  EXPECT_EQ(run.reader->out(), kBanner + closingText());
  EXPECT_FALSE(run.folder.exists("IMAGE.PCX"));
  // The fade-out and the return to text mode, and hardly any of the Downs.
  const Bytes traceBytes = run.folder.read("trace.txt");
  const std::string trace(traceBytes.begin(), traceBytes.end());
  EXPECT_NE(trace.find("gfxFadePalette 0 255 -8\nptrDisable\ngfxSetVideoMode 3\n"), std::string::npos) << trace;
  EXPECT_LE(selectedDraws(trace), 3);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationRequest, testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(info.param == SIGTERM ? "Term" : "Hangup"); });

TEST(SecondTerminationRequest, EndsAtOnceAndStillRemovesTheTemporaryFile) {
  HeldReader run(thousandDowns());
  ASSERT_TRUE(run.held()) << "the reader never wrote its shot";
  // Both requests arrive together: the reader is stopped while they are sent.
  const pid_t pid = run.reader->pid();
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  ASSERT_EQ(kill(pid, SIGHUP), 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  ASSERT_EQ(run.reader->waitForExit(std::chrono::seconds(30)), std::optional<int>(-1)) << run.reader->err();
  EXPECT_TRUE(run.reader->signal() == SIGTERM || run.reader->signal() == SIGHUP) << run.reader->signal();
  EXPECT_EQ(run.reader->err(), "solmirada: ended at once by a second request to terminate\n");
  EXPECT_EQ(run.reader->out().find(closingText()), std::string::npos) << "a closing screen was printed";
  EXPECT_FALSE(run.folder.exists("IMAGE.PCX"));
}

#endif  // _WIN32

}  // namespace
