// Hostile input scripts on a sound magazine: buttons held while keys are typed, buttons
// never released, positions far off the screen, floods of keys and stray key codes. The
// script is input like any other: every run ends in order, within the time limit.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/corpus/corpus_support.h"

namespace {

std::string repeated(const std::string& line, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += line;
  return out;
}

struct HostileScript {
  const char* name;
  std::string script;
};

void PrintTo(const HostileScript& c, std::ostream* out) { *out << c.name; }

class HostileScriptTest : public testing::TestWithParam<HostileScript> {};

TEST_P(HostileScriptTest, EndsInOrder) {
  for (const bool mouse : {true, false}) {
    const auto run = corpus::runReader(corpus::soundArchive(), GetParam().script,
                                       mouse ? std::vector<std::string>{} : std::vector<std::string>{"--no-mouse"});
    corpus::expectOrderlyEnd(run, std::string(GetParam().name) + (mouse ? "" : ", no mouse"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, HostileScriptTest,
    testing::Values(
        // While the left button is held the reader waits for its release and reads no key.
        HostileScript{"KeyTypedWhileTheButtonIsHeld", "move 10 10\npress left\nkey enter\nrelease left\n"},
        HostileScript{"KeysTypedWhileTheButtonIsHeld",
                      "move 300 140\npress left\n" + repeated("key down\n", 20) + "release left\n"},
        HostileScript{"ButtonNeverReleased", "move 300 150\npress left\n"},
        HostileScript{"BothButtonsHeld", "move 400 140\npress left\npress right\nrelease right\nrelease left\n"},
        HostileScript{"MiddleButtonOnText", "move 50 140\npress middle\nrelease middle\nkey esc\n"},
        HostileScript{"ButtonHeldIntoAPicture", "move 400 132\npress middle\nkey down\nkey enter\nrelease middle\n"},
        HostileScript{"RightButtonHeldOnAPicture", "key down\nkey enter\npress right\n"},
        HostileScript{"PositionsFarOffTheScreen",
                      "move -1000000 1000000\nclick 1000000 -1000000\nmove 639 -5\nmove -5 300\n"},
        HostileScript{"FloodOfKeys", repeated("key down\nkey enter\nkey right\nkey left\nkey up\n", 60) + "key esc\n"},
        HostileScript{"StrayKeyCodes", "code 0\next 0\next 255\ncode 255\ncode 3\nchar P\nchar H\next 27\next 13\n"},
        HostileScript{"ExtendedKeyCutInHalf", "key down\ncode 0\n"},
        HostileScript{"EdgesBackAndForth", repeated("move 0 200\nmove 639 200\n", 30)}),
    [](const testing::TestParamInfo<HostileScript>& info) { return std::string(info.param.name); });

}  // namespace
