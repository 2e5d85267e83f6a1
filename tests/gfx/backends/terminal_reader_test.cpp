// The reader with --terminal in tmux, typed into with send-keys and read back with
// capture-pane, against a headless run of the same steps: the same words in the same cells
// and colours, the pixels as the screenshot's 8x8 halves; the terminal given back on every
// end; no magazine byte reaching the terminal raw; the size it needs.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gfx/backends/headless.h"
#include "gfx/text.h"
#include "pages/pages.h"
#include "tests/gfx/backends/tmux_session.h"
#include "tests/support/fixtures.h"
#include "tests/support/png_read.h"
#include "tests/support/run_reader.h"

namespace {

using namespace std::chrono_literals;
using terminaltest::CellColour;
using terminaltest::TerminalScreen;
using terminaltest::Tmux;

constexpr auto kSettleTimeout = 15s;
constexpr int kColumns = 80;
constexpr int kRows = 30;

// ---- What a headless run shows ----

// A character the reader drew and nothing has drawn over since.
struct DrawnCharacter {
  bool held = false;
  std::uint8_t code = 0;
  int foreground = 0;
  int background = 0;
  int x = 0;
  int y = 0;
};
using TextLayer = std::array<DrawnCharacter, kColumns * kRows>;

struct Expected {
  std::vector<std::uint8_t> rgb;  // the screenshot, 640x480
  TextLayer text{};
};

std::string unquoted(const std::string& quoted) {
  std::string bytes;
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    if (quoted.compare(i, 2, "\\x") == 0) {
      bytes += static_cast<char>(std::stoi(quoted.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      bytes += quoted[i];
    }
  }
  return bytes;
}

// The characters on the screen at the end of a trace: every string's, cell by cell (the row
// that holds most of a glyph: text rows at y = 100 + 16 r are cell rows 6 + r), until a box,
// a picture or a mode set is drawn over them.
TextLayer textOfTrace(const std::vector<std::string>& lines) {
  TextLayer text{};
  const auto forget = [&](int x1, int y1, int x2, int y2) {
    for (DrawnCharacter& c : text) {
      if (c.held && c.x <= x2 && c.x + 7 >= x1 && c.y <= y2 && c.y + 15 >= y1) c = DrawnCharacter{};
    }
  };
  for (const std::string& line : lines) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    if (name == "gfxDrawString") {
      int mode = 0, fg = 0, bg = 0, x = 0, y = 0;
      words >> mode >> fg >> bg;
      const std::size_t open = line.find('"');
      const std::size_t close = line.rfind('"');
      const std::string bytes = unquoted(line.substr(open, close - open + 1));
      std::istringstream(line.substr(close + 1)) >> x >> y;
      forget(x, y, x + 8 * static_cast<int>(bytes.size()) - 1, y + 15);
      for (std::size_t k = 0; k < bytes.size(); ++k) {
        const int left = x + 8 * static_cast<int>(k);
        if (left + 7 > 639) break;
        text[((y + 8) / 16) * kColumns + (left + 4) / 8] =
            DrawnCharacter{true, static_cast<std::uint8_t>(bytes[k]), fg, bg, left, y};
      }
    } else if (name == "gfxFillBox") {
      int mode = 0, colour = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      words >> mode >> colour >> x1 >> y1 >> x2 >> y2;
      forget(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    } else if (name == "gfxFillScreen" || name == "gfxPcxPut" || name == "gfxSetMode640x480" ||
               name == "gfxSetVideoMode") {
      forget(0, 0, 639, 479);  // the reader's pictures fill the screen
    }
  }
  return text;
}

// A headless run of `script` in a folder holding `magazine`, then the screen. The run's
// trace goes on past the shot to its end: on a text page nothing is drawn between the two
// but the end's own fade, where the text layer is taken. A picture page (`picture`) holds
// no text, whatever its end draws after the shot.
Expected headless(const std::vector<std::uint8_t>& magazine, const std::string& script, bool picture = false) {
  fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", magazine);
  const fixtures::RunResult run = fixtures::runHeadless(folder, script + "shot expected.png\n");
  Expected expected;
  int width = 0;
  int height = 0;
  EXPECT_TRUE(fixtures::readRgbPng(folder.file("expected.png"), width, height, expected.rgb)) << run.err;
  std::vector<std::string> lines = run.traceLines();
  const auto end = std::find(lines.begin(), lines.end(), "gfxFadePalette 0 255 -8");
  EXPECT_NE(end, lines.end()) << "no end in the trace";
  if (!picture) expected.text = textOfTrace(std::vector<std::string>(lines.begin(), end));
  return expected;
}

// The colour table the reader's text is drawn through: the background's, as loaded at start.
gfx::Palette readerColours(const std::vector<std::uint8_t>& magazine) {
  fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", magazine);
  auto display = gfx::makeDisplay({}, gfx::makeHeadlessBackend());
  auto state = std::make_unique<pages::ViewerState>();
  state->display = display.get();
  const std::string background = folder.file("IMAGE.PCX");
  EXPECT_EQ(pages::openMagazine(*state, folder.file("SLD.DAT"), background.c_str()), pages::OpenResult::kOpened);
  gfx::gfxDetectAdapter(*display);
  pages::setUpScreen(*state, background.c_str());
  return gfx::colourTable(*display);
}

CellColour shown(const gfx::Palette& table, int index) {
  return CellColour::rgb(gfx::shownComponent(table[3 * index]), gfx::shownComponent(table[3 * index + 1]),
                         gfx::shownComponent(table[3 * index + 2]));
}

// The average of the 8x8 pixels from (left, top) of a 640x480 RGB picture.
CellColour average(const std::vector<std::uint8_t>& rgb, int left, int top) {
  std::array<int, 3> sum{};
  for (int y = top; y < top + 8; ++y) {
    for (int x = left; x < left + 8; ++x) {
      for (int c = 0; c < 3; ++c) sum[c] += rgb[(static_cast<std::size_t>(y) * 640 + x) * 3 + c];
    }
  }
  const auto mean = [&](int c) { return static_cast<std::uint8_t>((sum[c] + 32) / 64); };
  return CellColour::rgb(mean(0), mean(1), mean(2));
}

bool near(CellColour a, CellColour b, int tolerance) {
  if (a.kind != b.kind) return false;
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((a.value >> shift) & 0xFF) - static_cast<int>((b.value >> shift) & 0xFF)) > tolerance)
      return false;
  }
  return true;
}

// Whether a cell of half blocks shows `upper` over `lower`: either half block, or a blank.
bool showsHalves(const terminaltest::ScreenCell& cell, CellColour upper, CellColour lower, int tolerance = 0) {
  if (cell.reverse) return false;
  if (cell.glyph == "\u2580") return near(cell.foreground, upper, tolerance) && near(cell.background, lower, tolerance);
  if (cell.glyph == "\u2584") return near(cell.foreground, lower, tolerance) && near(cell.background, upper, tolerance);
  return cell.glyph == " " && near(cell.background, upper, tolerance) && near(cell.background, lower, tolerance);
}

std::string describe(const terminaltest::ScreenCell& cell) {
  return "'" + cell.glyph + "' " + std::to_string(cell.foreground.value) + "/" + std::to_string(cell.background.value);
}

// Empty when the terminal, with the screen's top left cell at (left, top), shows what the
// headless run showed: its characters in their colours, and every other cell the
// screenshot's halves, with the characters' boxes in their background.
std::string differences(const std::string& capture, const Expected& expected, const gfx::Palette& table,
                        int columns = kColumns, int rows = kRows, int left = 0, int top = 0) {
  TerminalScreen screen;
  if (!terminaltest::parseCapture(capture, columns, rows, screen)) return "the capture holds something unexpected";
  if (expected.rgb.size() != 640u * 480u * 3u) return "no screenshot";
  std::vector<std::uint8_t> pixels = expected.rgb;
  for (const DrawnCharacter& c : expected.text) {
    if (!c.held) continue;
    const CellColour background = shown(table, c.background);
    for (int y = c.y; y < c.y + 16; ++y) {
      for (int x = c.x; x < c.x + 8; ++x) {
        std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * 640 + x) * 3];
        p[0] = static_cast<std::uint8_t>(background.value >> 16);
        p[1] = static_cast<std::uint8_t>(background.value >> 8);
        p[2] = static_cast<std::uint8_t>(background.value);
      }
    }
  }
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const terminaltest::ScreenCell& cell = screen.at(left + column, top + row);
      const DrawnCharacter& c = expected.text[row * kColumns + column];
      const std::string where = "cell " + std::to_string(column) + "," + std::to_string(row) + " shows ";
      if (c.held && (c.code == ' ' || c.code == 0 || c.code == 0xFF)) {
        // A blank character is its background.
        if (!showsHalves(cell, shown(table, c.background), shown(table, c.background))) {
          return where + describe(cell) + " instead of a blank in " + std::to_string(shown(table, c.background).value);
        }
      } else if (c.held) {
        if (cell.glyph != gfx::cp437ToUtf8(c.code) || cell.foreground != shown(table, c.foreground) ||
            cell.background != shown(table, c.background) || cell.reverse) {
          return where + describe(cell) + " instead of '" + gfx::cp437ToUtf8(c.code) + "' " +
                 std::to_string(shown(table, c.foreground).value) + "/" +
                 std::to_string(shown(table, c.background).value);
        }
      } else if (!showsHalves(cell, average(pixels, column * 8, row * 16), average(pixels, column * 8, row * 16 + 8))) {
        return where + describe(cell) + " instead of " + std::to_string(average(pixels, column * 8, row * 16).value) +
               " over " + std::to_string(average(pixels, column * 8, row * 16 + 8).value);
      }
    }
  }
  return {};
}

// ---- Steps typed into the terminal and written into a script ----

struct Step {
  std::vector<std::string> keys;  // tmux key names
  std::string bytes;              // or bytes as they are
  std::string script;             // the same for a headless run
  bool picture = false;           // it ends on a picture page
};

Step key(const std::string& tmuxName, const std::string& scriptName) {
  return Step{{tmuxName}, "", "key " + scriptName + "\n"};
}

// A left click on a cell (counted from 0): the motion there, the press and the release, as
// SGR mouse reports; the reader takes the cell's centre, the screen's edge in the first and
// last columns.
Step click(int column, int row, bool picture = false) {
  const std::string at = std::to_string(column + 1) + ";" + std::to_string(row + 1);
  const int x = column == 0 ? 0 : column == kColumns - 1 ? 639 : column * 8 + 4;
  const int y = row * 16 + 8;
  return Step{{},
              "\x1b[<35;" + at + "M\x1b[<0;" + at + "M\x1b[<0;" + at + "m",
              "move " + std::to_string(x) + " " + std::to_string(y) + "\npress left\nrelease left\n",
              picture};
}

std::string readerCommand(const std::string& folder, const std::string& options = "",
                          const std::string& environment = "COLORTERM=truecolor") {
  return "cd '" + folder + "' && " + environment + " '" SOLMIRADA_EXE "' --terminal " + options;
}

class TerminalReader : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tmux.ok()) << tmux.error(); }

  // Starts the reader on `magazine` and walks through `steps`, checking after the start and
  // after each step that the terminal comes to show what a headless run of the steps so far
  // shows.
  void walk(const std::vector<std::uint8_t>& magazine, const std::vector<Step>& steps) {
    folder.write("SLD.DAT", magazine);
    const gfx::Palette table = readerColours(magazine);
    ASSERT_TRUE(tmux.start("reader", readerCommand(folder.path())));
    std::string script;
    for (std::size_t i = 0; i <= steps.size(); ++i) {
      if (i > 0) {
        const Step& step = steps[i - 1];
        step.keys.empty() ? tmux.bytes("reader", step.bytes) : tmux.keys("reader", step.keys);
        script += step.script;
      }
      const Expected expected = headless(magazine, script, i > 0 && steps[i - 1].picture);
      std::string last;
      tmux.waitFor(
          "reader", [&](const std::string& capture) { return (last = differences(capture, expected, table)).empty(); },
          kSettleTimeout, true);
      ASSERT_EQ(last, "") << "after step " << i << "; script so far:\n" << script;
    }
  }

  Tmux tmux;
  fixtures::ReaderFolder folder;
};

std::vector<std::uint8_t> demoMagazine() {
  std::ifstream in(SOLMIRADA_DEMO_ARCHIVE, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST_F(TerminalReader, TheDemoReadsAsAHeadlessRunOfTheSameKeys) {
  walk(demoMagazine(), {key("Down", "down"), key("Enter", "enter"), key("Down", "down"), key("Escape", "esc"),
                        key("Up", "up"), key("Enter", "enter"), key("Right", "right"), key("Left", "left")});
}

TEST_F(TerminalReader, KeysAndClicksOnAFixtureGoAsInAHeadlessRun) {
  walk(fixtures::chainArticleAndPictureMagazine(), {
                                                       key("Down", "down"), key("Enter", "enter"),  // the article
                                                       key("Escape", "esc"), click(3, 7),           // "A chain"
                                                       key("Right", "right"),                       // its second page
                                                       key("Left", "left"),                         // back to the first
                                                       click(13, 28),                               // the next button
                                                       click(0, 15),        // the left edge: the page before
                                                       click(1, 28),        // home
                                                       click(46, 6, true),  // "A picture"
                                                   });
}

TEST_F(TerminalReader, APicturePageIsThePictureInHalfBlocks) {
  walk(fixtures::chainArticleAndPictureMagazine(), {click(46, 6, true)});
  if (HasFatalFailure()) return;
  TerminalScreen screen;
  ASSERT_TRUE(terminaltest::parseCapture(tmux.capture("reader", true), kColumns, kRows, screen));
  // The picture of fixtures::testPicture: pixel (x, y) is entry x + y + 7 of a palette whose
  // entry i is (i, 255 - i, 7); the display keeps 6 bits of each.
  const auto pictureAverage = [](int left, int top) {
    std::array<int, 3> sum{};
    for (int y = top; y < top + 8; ++y) {
      for (int x = left; x < left + 8; ++x) {
        const int i = (x + y + 7) % 256;
        sum[0] += i;
        sum[1] += 255 - i;
        sum[2] += 7;
      }
    }
    return CellColour::rgb(static_cast<std::uint8_t>(sum[0] / 64), static_cast<std::uint8_t>(sum[1] / 64),
                           static_cast<std::uint8_t>(sum[2] / 64));
  };
  int far = 0;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      if (!showsHalves(screen.at(column, row), pictureAverage(column * 8, row * 16),
                       pictureAverage(column * 8, row * 16 + 8), 4))
        ++far;
    }
  }
  // Only the cells where the pointer lies over the picture may differ.
  EXPECT_LE(far, 6);
}

// ---- The terminal given back ----

struct Modes {
  std::string alternate, cursor, mouse;
};

Modes modes(Tmux& tmux, const std::string& name) {
  return {tmux.query(name, "#{alternate_on}"), tmux.query(name, "#{cursor_flag}"),
          tmux.query(name,
                     "#{mouse_any_flag}#{mouse_all_flag}#{mouse_button_flag}#{mouse_sgr_flag}"
                     "#{mouse_standard_flag}")};
}

bool running(const std::string& capture) { return capture.find("Contents") != std::string::npos; }

TEST_F(TerminalReader, TheTerminalIsGivenBackOnEveryEnd) {
  struct End {
    const char* name;          // also the window's
    std::vector<int> signals;  // none: Esc
    std::vector<std::string> exits;
    bool closingScreen;
  };
  const End ends[] = {
      {"esc", {}, {"[exit 0]"}, true},
      {"term", {SIGTERM}, {"[exit 0]"}, true},
      {"hup", {SIGHUP}, {"[exit 0]"}, true},
      // A second request ends the run at once, by the second signal: both are sent while
      // the reader is stopped, so that both are waiting when it goes on (of two waiting
      // signals the lower, SIGHUP, comes first; under qemu-user the order is its own, so
      // the end may be by either).
      {"twice", {SIGSTOP, SIGTERM, SIGHUP, SIGCONT}, {"[exit 143]", "[exit 129]"}, false},
      {"crash", {SIGSEGV}, {"[exit 139]"}, false},
  };
  // All at once, each in a window and a folder of its own.
  std::vector<std::unique_ptr<fixtures::ReaderFolder>> folders;
  for (const End& end : ends) {
    folders.push_back(std::make_unique<fixtures::ReaderFolder>());
    folders.back()->write("SLD.DAT", fixtures::chainArticleAndPictureMagazine());
    ASSERT_TRUE(tmux.start(end.name, readerCommand(folders.back()->path())));
  }
  for (const End& end : ends) {
    SCOPED_TRACE(end.name);
    ASSERT_TRUE(running(tmux.waitFor(end.name, running, kSettleTimeout)));
    const Modes during = modes(tmux, end.name);
    EXPECT_EQ(during.alternate, "1");
    EXPECT_EQ(during.cursor, "0");
    EXPECT_EQ(during.mouse, "11010");
    const pid_t reader = tmux.program(end.name);
    ASSERT_GT(reader, 0);
    if (end.signals.empty()) tmux.keys(end.name, {"Escape"});
    for (const int signal : end.signals) kill(reader, signal);
  }
  for (std::size_t i = 0; i < std::size(ends); ++i) {
    const End& end = ends[i];
    SCOPED_TRACE(end.name);
    const std::string after = tmux.waitFor(
        end.name, [&](const std::string& c) { return c.find("[exit") != std::string::npos; }, 20s);
    EXPECT_TRUE(std::any_of(end.exits.begin(), end.exits.end(), [&](const std::string& exit) {
      return after.find(exit) != std::string::npos;
    })) << after;
    const Modes back = modes(tmux, end.name);
    EXPECT_EQ(back.alternate, "0");
    EXPECT_EQ(back.cursor, "1");
    EXPECT_EQ(back.mouse, "00000");
    // The closing screen (the fixture's is all 'x') comes after the terminal is back, on
    // its main screen.
    EXPECT_EQ(after.find("xxxxxxxxxx") != std::string::npos, end.closingScreen) << after;
    // A crash leaves its temporary picture behind; every other end removes it.
    if (end.signals != std::vector<int>{SIGSEGV}) {
      EXPECT_FALSE(folders[i]->exists("IMAGE.PCX"));
    }
  }
}

TEST_F(TerminalReader, AKilledPaneEndsTheReaderWithNothingLeftBehind) {
  folder.write("SLD.DAT", fixtures::chainArticleAndPictureMagazine());
  ASSERT_TRUE(tmux.start("reader", readerCommand(folder.path())));
  ASSERT_TRUE(running(tmux.waitFor("reader", running, kSettleTimeout)));
  const pid_t reader = tmux.program("reader");
  ASSERT_GT(reader, 0);
  ASSERT_TRUE(tmux.killPane("reader"));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (kill(reader, 0) == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  EXPECT_NE(kill(reader, 0), 0) << "the reader runs on without its terminal";
  EXPECT_FALSE(std::filesystem::exists(folder.file("IMAGE.PCX")));
}

TEST_F(TerminalReader, NoMouseLeavesTheTerminalsSelectionAlone) {
  folder.write("SLD.DAT", fixtures::chainArticleAndPictureMagazine());
  ASSERT_TRUE(tmux.start("reader", readerCommand(folder.path(), "--no-mouse")));
  ASSERT_TRUE(running(tmux.waitFor("reader", running, kSettleTimeout)));
  EXPECT_EQ(modes(tmux, "reader").mouse, "00000");
  EXPECT_EQ(modes(tmux, "reader").alternate, "1");
}

// ---- What reaches the terminal ----

TEST_F(TerminalReader, NoControlByteOfAMagazineReachesTheTerminalRaw) {
  fixtures::Magazine m;
  auto home = fixtures::textPage();
  fixtures::setItem(home, 0,
                    "Contents \x1b[31m\x9b"
                    "2J\x07 end");
  fixtures::setItem(home, 1, "\x1b]0;owned\x07", 1);
  m.pages = {home, fixtures::textPage()};
  m.closing = fixtures::closingScreen('x');
  const std::string hostile = "\x1b[2J\x9b\x07\x1b]2;owned\x07";
  for (std::size_t i = 0; i < hostile.size(); ++i) m.closing[2 * (80 + i)] = static_cast<std::uint8_t>(hostile[i]);
  const std::vector<std::uint8_t> magazine = m.build();
  folder.write("SLD.DAT", magazine);
  const std::string bytes = folder.file("written.bin");
  ASSERT_TRUE(tmux.start("reader", "sleep 0.5; " + readerCommand(folder.path())));
  ASSERT_TRUE(tmux.record("reader", bytes));
  ASSERT_TRUE(running(tmux.waitFor("reader", running, kSettleTimeout)));
  const std::string shownText = tmux.capture("reader");
  EXPECT_NE(shownText.find("Contents \u2190[31m\u00a22J\u2022 end"), std::string::npos) << shownText;
  tmux.keys("reader", {"Escape"});
  tmux.waitFor(
      "reader", [](const std::string& c) { return c.find("[exit") != std::string::npos; }, 20s);
  EXPECT_EQ(tmux.query("reader", "#{pane_title}").find("owned"), std::string::npos);

  std::ifstream in(bytes, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(written.size(), 1000u);
  // Every character is printable or a line end, and every Esc begins a CSI sequence of
  // parameters and one final letter: no OSC, no bell, no C1 control.
  for (std::size_t at = 0; at < written.size();) {
    if (written[at] == '\x1b') {
      ASSERT_EQ(written[at + 1], '[') << "at " << at;
      std::size_t end = at + 2;
      while (end < written.size() &&
             (std::isdigit(static_cast<unsigned char>(written[end])) || written[end] == ';' || written[end] == '?'))
        ++end;
      ASSERT_LT(end, written.size());
      ASSERT_TRUE(std::isalpha(static_cast<unsigned char>(written[end]))) << "at " << at;
      at = end + 1;
      continue;
    }
    char32_t c = 0;
    ASSERT_TRUE(gfx::decodeUtf8(written, at, c)) << "at " << at;
    EXPECT_TRUE(c >= 0x20 || c == '\n' || c == '\r') << "U+" << std::hex << static_cast<int>(c) << " at " << at;
    EXPECT_FALSE(c >= 0x7F && c < 0xA0) << "U+" << std::hex << static_cast<int>(c) << " at " << at;
  }
}

TEST_F(TerminalReader, ATerminalTooSmallSaysTheSizeItNeedsAndGrowingResumes) {
  const std::vector<std::uint8_t> magazine = fixtures::chainArticleAndPictureMagazine();
  folder.write("SLD.DAT", magazine);
  ASSERT_TRUE(tmux.start("reader", readerCommand(folder.path()), 79, 30));
  const std::string small = tmux.waitFor(
      "reader", [](const std::string& c) { return c.find("80x30") != std::string::npos; }, kSettleTimeout);
  EXPECT_EQ(small.substr(0, small.find('\n')), "solmirada needs a terminal of 80x30; this one is 79x30");
  tmux.keys("reader", {"Down"});  // nothing can be seen to happen: not taken
  ASSERT_TRUE(tmux.resize("reader", 84, 34));
  const Expected expected = headless(magazine, "");
  const gfx::Palette table = readerColours(magazine);
  std::string last;
  tmux.waitFor(
      "reader", [&](const std::string& c) { return (last = differences(c, expected, table, 84, 34, 2, 2)).empty(); },
      kSettleTimeout, true);
  EXPECT_EQ(last, "");
}

TEST_F(TerminalReader, TheColourTableAndNoColour) {
  folder.write("SLD.DAT", fixtures::chainArticleAndPictureMagazine());
  ASSERT_TRUE(tmux.start("cube", readerCommand(folder.path(), "", "COLORTERM= NO_COLOR=")));
  ASSERT_TRUE(tmux.start("plain", readerCommand(folder.path(), "", "COLORTERM=truecolor NO_COLOR=1")));
  TerminalScreen cube;
  ASSERT_TRUE(terminaltest::parseCapture(tmux.waitFor("cube", running, kSettleTimeout, true), 80, 30, cube));
  TerminalScreen plain;
  ASSERT_TRUE(terminaltest::parseCapture(tmux.waitFor("plain", running, kSettleTimeout, true), 80, 30, plain));
  // Without COLORTERM, entries of the 256-colour table; the text where it always is.
  const auto& c = cube.at(0, 6);
  EXPECT_EQ(c.glyph, "C");
  EXPECT_EQ(c.foreground.kind, CellColour::Kind::kIndexed);
  EXPECT_GE(cube.at(0, 0).background.value, 16u);
  // NO_COLOR: the text in the terminal's own colours; the link chosen (item 1) reversed, the
  // other link (item 2) plain as most text is, the text without a link underlined; the
  // pictures still in colour.
  EXPECT_EQ(plain.at(2, 7).glyph, "c");
  EXPECT_EQ(plain.at(2, 7).foreground, CellColour{});
  EXPECT_TRUE(plain.at(2, 7).reverse);
  EXPECT_EQ(plain.at(3, 8).glyph, "a");
  EXPECT_FALSE(plain.at(3, 8).reverse || plain.at(3, 8).underline);
  EXPECT_TRUE(plain.at(0, 6).underline);
  EXPECT_EQ(plain.at(0, 0).background.kind, CellColour::Kind::kRgb);
}

TEST_F(TerminalReader, WithoutADisplayTheMessageNamesTheTerminal) {
  folder.write("SLD.DAT", fixtures::chainArticleAndPictureMagazine());
  ASSERT_TRUE(
      tmux.start("reader", "cd '" + folder.path() + "' && env -u DISPLAY -u WAYLAND_DISPLAY '" SOLMIRADA_EXE "'"));
  const std::string shown = tmux.waitFor(
      "reader", [](const std::string& c) { return c.find("[exit") != std::string::npos; }, kSettleTimeout);
  EXPECT_NE(shown.find("solmirada: no usable display: "), std::string::npos) << shown;
  EXPECT_NE(shown.find("solmirada: --terminal reads the magazine in this terminal"), std::string::npos) << shown;
  EXPECT_NE(shown.find("[exit 1]"), std::string::npos) << shown;
}

}  // namespace
