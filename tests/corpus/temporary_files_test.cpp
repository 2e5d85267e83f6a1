// IMAGE.PCX and PCX.PCX: after every orderly end neither is left, whatever was on screen
// when the run ended; the failure exits keep what they keep.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/corpus/corpus_support.h"

namespace {

struct OrderlyEnd {
  const char* name;
  const char* script;
};

// Shown by name in the test log.
void PrintTo(const OrderlyEnd& c, std::ostream* out) { *out << c.name; }

class OrderlyEndTest : public testing::TestWithParam<OrderlyEnd> {};

TEST_P(OrderlyEndTest, LeavesNoTemporaryFile) {
  for (const bool mouse : {true, false}) {
    for (const bool leftOver : {false, true}) {
      const fixtures::ReaderFolder folder;
      if (leftOver) {
        // Files of the same names from an earlier run are overwritten, then deleted.
        folder.writeText("IMAGE.PCX", std::string(100000, 'x'));
        folder.writeText("PCX.PCX", std::string(100000, 'y'));
      }
      const auto run = corpus::runReader(folder, corpus::soundArchive(), GetParam().script,
                                         mouse ? std::vector<std::string>{} : std::vector<std::string>{"--no-mouse"});
      const std::string what =
          std::string(GetParam().name) + (mouse ? "" : ", no mouse") + (leftOver ? ", old files" : "");
      EXPECT_FALSE(run.backgroundFileLeft) << what;
      EXPECT_EQ(run.result.status, 0) << what << "\n" << run.result.out << run.result.err;
      // An old PCX.PCX is the reader's only once it has shown a picture.
      const bool pictureShown = !corpus::traceLines(run, "gfxPcxPut 1 0 0 \"PCX.PCX\"").empty();
      if (!leftOver || pictureShown) {
        EXPECT_FALSE(run.pictureFileLeft) << what;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, OrderlyEndTest,
    testing::Values(OrderlyEnd{"EscOnHome", "key esc\n"}, OrderlyEnd{"RightButtonOnHome", "press right\n"},
                    OrderlyEnd{"QuitButton", "click 620 460\n"}, OrderlyEnd{"ScriptUsedUpOnATextPage", "key enter\n"},
                    OrderlyEnd{"ScriptUsedUpDuringAPicture", "key down\nkey enter\n"},
                    OrderlyEnd{"EscAfterAPicture", "key down\nkey enter\nchar x\nkey esc\n"},
                    OrderlyEnd{"ScriptUsedUpOnTheSecondPicture", "key down\nkey enter\nchar x\nkey down\nkey enter\n"}),
    [](const testing::TestParamInfo<OrderlyEnd>& info) { return std::string(info.param.name); });

// The failures at start-up are rows of the start-up outcomes (tests/shell/startup_test.cpp).
TEST(FailureExit, PictureFileCannotBeCreated) {
  const fixtures::ReaderFolder folder;
  std::filesystem::create_directory(folder.file("PCX.PCX"));
  const auto run = corpus::runReader(folder, corpus::soundArchive(), "key down\nkey enter\nchar x\n");
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(run.result.err, "");  // a status of 1 with a report on standard error is no failure message
  EXPECT_NE(run.result.out.find("Enable to write on disk :(\n"), std::string::npos) << run.result.out;
  EXPECT_TRUE(run.backgroundFileLeft) << "the end during a picture page runs no shutdown step, so IMAGE.PCX stays";
}

}  // namespace
