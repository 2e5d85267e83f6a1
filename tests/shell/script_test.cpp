// Input scripts: what a line means, what a bad line says, and when each command is delivered.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gfx/backends/headless.h"
#include "gfx/gfx.h"
#include "shell/script.h"
#include "tests/support/fixtures.h"
#include "tests/support/png_read.h"
#include "tests/support/run_reader.h"

namespace {

// A shot is described with its line and file, which the script keeps beside the commands.
std::vector<std::string> describe(const shell::Script& script) {
  std::vector<std::string> described;
  std::size_t shot = 0;
  for (const auto& c : script.commands) {
    switch (c.action) {
      case shell::ScriptAction::kKey: described.push_back("key " + std::to_string(c.value)); break;
      case shell::ScriptAction::kExtendedKey: described.push_back("ext " + std::to_string(c.value)); break;
      case shell::ScriptAction::kMove:
        described.push_back("move " + std::to_string(c.x) + " " + std::to_string(c.y));
        break;
      case shell::ScriptAction::kPress: described.push_back("press " + std::to_string(c.button())); break;
      case shell::ScriptAction::kRelease: described.push_back("release " + std::to_string(c.button())); break;
      case shell::ScriptAction::kShot:
        if (shot < script.shots.size()) {
          described.push_back(std::to_string(script.shots[shot].line) + " shot [" + script.shots[shot].file + "]");
        } else {
          described.push_back("shot without a file");
        }
        ++shot;
        break;
    }
  }
  if (shot != script.shots.size()) described.push_back(std::to_string(script.shots.size() - shot) + " shots left");
  return described;
}

TEST(ScriptParsing, EveryCommandAndTheLinesThatAreSkipped) {
  const std::string text =
      "# keys\n"
      "\n"
      "key esc\n"
      "key enter\r\n"
      "  key up\n"
      "\tkey down  \n"
      "key left\n"
      "key right\n"
      "char a\n"
      "char space\n"
      "char #\n"
      "   # an indented comment\n"
      "code 0\n"
      "code 255\n"
      "ext 59\n"
      "move -5 9999\n"
      "click 10 20\n"
      "press right\n"
      "release middle\n"
      "shot  my shot.png  \n"
      "move 1000000 -1000000\n"
      "\n"
      "shot\tsecond\n"
      "code 9";  // no line end at the end of the file
  std::optional<shell::ScriptError> error;
  const auto commands = shell::parseScript(text, error);
  ASSERT_FALSE(error) << error->message;
  const std::vector<std::string> expected = {
      "key 27",
      "key 13",
      "ext 72",
      "ext 80",
      "ext 75",
      "ext 77",
      "key 97",
      "key 32",
      "key 35",
      "key 0",
      "key 255",
      "ext 59",
      "move -5 9999",
      "move 10 20",
      "press 1",
      "release 1",
      "press 2",
      "release 4",
      "20 shot [my shot.png]",
      // Kept within 16 bits: as far off the screen as the numbers written.
      "move 32767 -32768",
      "23 shot [second]",
      "key 9",
  };
  EXPECT_EQ(describe(commands), expected);
}

// The file is read a piece at a time: lines that cross the pieces, a line longer than a
// piece, CRLF ends and a last line without its end read as the same text in one piece does.
TEST(ScriptParsing, AFileReadsAsItsWholeText) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += i % 2 == 0 ? "move " + std::to_string(i) + " 7\r\n" : "key up\n";
  text += "shot " + std::string(40000, 'a') + ".png\n# the end\n";
  for (int i = 0; i < 3000; ++i) text += "char " + std::string(1, static_cast<char>('!' + i % 90)) + "\n";
  text += "click 1 2";
  fixtures::ReaderFolder folder;
  folder.writeText("script.txt", text);
  std::optional<shell::ScriptError> error;
  const auto fromFile = shell::loadScript(folder.file("script.txt"), error);
  ASSERT_FALSE(error) << error->message;
  const auto fromText = shell::parseScript(text, error);
  ASSERT_FALSE(error) << error->message;
  EXPECT_EQ(fromFile.commands.size(), 3000u + 1u + 3000u + 3u);
  EXPECT_EQ(describe(fromFile), describe(fromText));

  folder.writeText("bad.txt", text + "\nkey pgup\nkey up\n");
  const auto bad = shell::loadScript(folder.file("bad.txt"), error);
  ASSERT_TRUE(error);
  EXPECT_EQ(shell::formatScriptError(*error), "script:6004: unknown key 'pgup' (esc, enter, up, down, left or right)");
  EXPECT_TRUE(bad.commands.empty());
  EXPECT_TRUE(bad.shots.empty());
}

struct BadScript {
  const char* name;
  std::string text;
  const char* message;
};

class BadScriptLine : public testing::TestWithParam<BadScript> {};

TEST_P(BadScriptLine, IsReportedWithItsLineAndNothingIsKept) {
  std::optional<shell::ScriptError> error;
  const auto script = shell::parseScript(GetParam().text, error);
  ASSERT_TRUE(error);
  EXPECT_EQ(shell::formatScriptError(*error), GetParam().message);
  EXPECT_TRUE(script.commands.empty());
  EXPECT_TRUE(script.shots.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BadScriptLine,
    testing::Values(
        BadScript{"UnknownCommand", "jump 3", "script:1: unknown command 'jump'"},
        BadScript{"CommandsAreLowerCase", "Key esc", "script:1: unknown command 'Key'"},
        BadScript{"UnprintableBytesShown", std::string("ke\0y esc", 8), "script:1: unknown command 'ke\\x00y'"},
        BadScript{"LineCountsBlanksAndComments", "\n# c\nchar a\r\nbogus\nchar b", "script:4: unknown command 'bogus'"},
        BadScript{"KeyMissing", "key", "script:1: 'key' takes one key: key esc|enter|up|down|left|right"},
        BadScript{"KeyTwice", "key up down", "script:1: 'key' takes one key: key esc|enter|up|down|left|right"},
        BadScript{"KeyUnknown", "key pgup", "script:1: unknown key 'pgup' (esc, enter, up, down, left or right)"},
        BadScript{"CharMissing", "char",
                  "script:1: 'char' takes one character: char C (a space is written 'char space')"},
        BadScript{"CharTooLong", "char ab",
                  "script:1: 'char' takes one printable ASCII character, not 'ab' (use 'code N' for others)"},
        BadScript{"CharNotAscii", "char \xC3\xA9",
                  "script:1: 'char' takes one printable ASCII character, not '\\xC3\\xA9' (use 'code N' for others)"},
        BadScript{"CodeAbove255", "code 256", "script:1: 'code' needs a number from 0 to 255, not '256'"},
        BadScript{"CodeNegative", "code -1", "script:1: 'code' needs a number from 0 to 255, not '-1'"},
        BadScript{"ExtNotANumber", "ext F1", "script:1: 'ext' needs a number from 0 to 255, not 'F1'"},
        BadScript{"ExtMissing", "ext", "script:1: 'ext' takes one number: ext N"},
        BadScript{"MoveOneNumber", "move 1", "script:1: 'move' takes two numbers: move X Y"},
        BadScript{"MoveNotANumber", "move 1 2.5", "script:1: 'move' needs whole numbers X Y, not '2.5'"},
        BadScript{"MoveHuge", "move 99999999999 0", "script:1: 'move' needs whole numbers X Y, not '99999999999'"},
        BadScript{"ClickThreeNumbers", "click 1 2 3", "script:1: 'click' takes two numbers: click X Y"},
        BadScript{"PressUnknownButton", "press both", "script:1: unknown button 'both' (left, right or middle)"},
        BadScript{"ReleaseMissing", "release", "script:1: 'release' takes one button: release left|right|middle"},
        BadScript{"ShotMissing", "shot   ", "script:1: 'shot' takes a file name: shot FILE"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptParsing, ABadLineStopsTheProgramBeforeStartUp) {
  fixtures::ReaderFolder folder;
  fixtures::Magazine magazine;
  magazine.pages.push_back(fixtures::textPage());
  folder.write("SLD.DAT", magazine.build());
  folder.writeText("script.txt", "key esc\nkey space\n");
  const fixtures::RunResult result =
      folder.run({"--headless", "--script", "script.txt", "--trace", "t.txt"}, "", false);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "script:2: unknown key 'space' (esc, enter, up, down, left or right)\n");
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(folder.exists("t.txt"));
  EXPECT_FALSE(folder.exists("IMAGE.PCX"));
}

// A display as the reader leaves it after start-up: adapter found, graphics mode, and the
// pointer enabled when there is a mouse. The script is its input source.
class Delivery : public testing::Test {
 protected:
  void start(const std::string& text, bool mouse = true) {
    std::optional<shell::ScriptError> error;
    auto commands = shell::parseScript(text, error);
    ASSERT_FALSE(error) << error->message;
    messages.reset(std::tmpfile());
    script = std::make_unique<shell::ScriptInput>(std::move(commands), messages.get());
    gfx::DisplayConfig config;
    config.mousePresent = mouse;
    display = gfx::makeDisplay(config, gfx::makeHeadlessBackend());
    gfx::gfxDetectAdapter(*display);
    gfx::gfxSetMode640x480(*display);
    if (gfx::ptrDetect(*display) != 0) gfx::ptrEnable(*display);
    gfx::setInputSource(*display, script.get());
  }

  struct Pointer {
    std::int16_t x, y, buttons;
    bool operator==(const Pointer&) const = default;
  };
  Pointer status() {
    Pointer p{};
    gfx::ptrStatus(*display, p.x, p.y, p.buttons);
    return p;
  }
  bool quit() const { return gfx::hostQuitRequested(*display); }

  std::string messagesWritten() {
    std::fflush(messages.get());
    std::rewind(messages.get());
    std::string text;
    for (int c; (c = std::fgetc(messages.get())) != EOF;) text += static_cast<char>(c);
    return text;
  }

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> messages{nullptr, &std::fclose};
  std::unique_ptr<shell::ScriptInput> script;
  std::unique_ptr<gfx::Display> display;
};

TEST_F(Delivery, AKeyWaitsUntilTheKeyBeforeHasBeenReadWhollyAway) {
  start("char a\nkey up\ncode 7\n");
  gfx::Display& d = *display;
  EXPECT_TRUE(gfx::keyWaiting(d));
  EXPECT_TRUE(gfx::keyWaiting(d));  // 'a' still waits: nothing more comes
  EXPECT_EQ(script->delivered(), 1u);
  EXPECT_EQ(gfx::readKey(d), 'a');
  EXPECT_TRUE(gfx::keyWaiting(d));  // the arrow arrives at this poll
  EXPECT_EQ(gfx::readKey(d), 0);
  EXPECT_TRUE(gfx::keyWaiting(d));  // its scan code is still waiting
  EXPECT_EQ(script->delivered(), 2u);
  EXPECT_EQ(gfx::readKey(d), 72);
  EXPECT_FALSE(quit());
  EXPECT_EQ(gfx::readKey(d), 7);  // readKey polls until the next key arrives
  EXPECT_FALSE(quit());
  EXPECT_FALSE(gfx::keyWaiting(d));  // used up: the run is asked to end
  EXPECT_TRUE(quit());
}

TEST_F(Delivery, APointerCommandWaitsUntilThePointerHasBeenRead) {
  start("move 100 50\nmove 700 -3\npress left\nrelease left\n");
  gfx::Display& d = *display;
  EXPECT_FALSE(gfx::keyWaiting(d));  // a key poll delivers the first move...
  int x = 0, y = 0;
  gfx::hostPointerPosition(d, x, y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  gfx::keyWaiting(d);  // ...but until the pointer is read nothing more comes
  gfx::keyWaiting(d);
  EXPECT_EQ(script->delivered(), 1u);
  EXPECT_EQ(status(), (Pointer{100, 50, 0}));
  EXPECT_EQ(status(), (Pointer{639, 0, 0}));  // one command per poll, within the screen
  EXPECT_EQ(status(), (Pointer{639, 0, 1}));
  EXPECT_EQ(status(), (Pointer{639, 0, 0}));
  EXPECT_FALSE(quit());
  status();
  EXPECT_TRUE(quit());
}

// While a button is held the reader reads only the pointer, waiting for the release: a key
// it does not take stays in the buffer, and after two pointer reads the script goes on.
TEST_F(Delivery, AKeyTheReaderDoesNotTakeWhileAButtonIsHeldLetsTheReleaseCome) {
  start("press left\nkey enter\nrelease left\nchar x\n");
  gfx::Display& d = *display;
  EXPECT_EQ(status(), (Pointer{319, 239, 1}));
  EXPECT_EQ(status(), (Pointer{319, 239, 1}));  // the key arrives here
  EXPECT_EQ(status(), (Pointer{319, 239, 1}));  // one read after it: nothing more yet
  EXPECT_EQ(script->delivered(), 2u);
  EXPECT_EQ(status(), (Pointer{319, 239, 0}));  // the second read brings the release
  EXPECT_TRUE(gfx::keyWaiting(d));
  EXPECT_EQ(gfx::readKey(d), 13);  // the key was kept, and is read after the release
  EXPECT_TRUE(gfx::keyWaiting(d));
  EXPECT_EQ(gfx::readKey(d), 'x');
}

TEST_F(Delivery, AButtonHeldAtTheEndIsReleased) {
  start("press right\npress middle\n");
  EXPECT_EQ(status(), (Pointer{319, 239, 2}));
  EXPECT_EQ(status(), (Pointer{319, 239, 6}));
  EXPECT_EQ(status(), (Pointer{319, 239, 0}));
  EXPECT_TRUE(quit());
}

TEST_F(Delivery, WithoutAMousePointerCommandsAreTakenInAtOnce) {
  start("move 5 5\nclick 7 7\nchar z\n", /*mouse=*/false);
  gfx::Display& d = *display;
  for (std::size_t poll = 1; poll <= 4; ++poll) {
    EXPECT_FALSE(gfx::keyWaiting(d)) << poll;
    EXPECT_EQ(script->delivered(), poll);
  }
  EXPECT_TRUE(gfx::keyWaiting(d));  // the fifth poll brings the key
  EXPECT_EQ(status(), (Pointer{0, 0, 0}));
  EXPECT_EQ(gfx::readKey(d), 'z');
}

TEST_F(Delivery, AShotIsTheScreenAtItsPollAndAFailedOneLetsTheRunGoOn) {
  fixtures::ReaderFolder folder;
  const std::string good = folder.file("a.png");
  const std::string bad = folder.file("missing/b.png");
  start("shot " + good + "\nshot " + bad + "\nchar q\n", /*mouse=*/false);
  gfx::Display& d = *display;
  gfx::Palette palette{};
  palette[3] = 63;
  palette[4] = 32;
  palette[5] = 1;
  gfx::gfxSetPalette(d, palette, 0, 255);
  gfx::gfxFillScreen(d, 1);
  gfx::keyWaiting(d);
  gfx::gfxFillScreen(d, 0);  // after the shot: not in it
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  ASSERT_TRUE(fixtures::readRgbPng(good, width, height, rgb));
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 480);
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 130);
  EXPECT_EQ(rgb[2], 4);
  EXPECT_EQ(messagesWritten(), "");
  gfx::keyWaiting(d);
  EXPECT_EQ(messagesWritten(), "script:2: cannot write " + bad + "\n");
  EXPECT_TRUE(gfx::keyWaiting(d));
  EXPECT_EQ(gfx::readKey(d), 'q');
}

TEST_F(Delivery, AnEmptyScriptEndsTheRunAtTheFirstPoll) {
  start("# nothing to do\n");
  EXPECT_FALSE(quit());
  gfx::keyWaiting(*display);
  EXPECT_TRUE(quit());
}

}  // namespace
