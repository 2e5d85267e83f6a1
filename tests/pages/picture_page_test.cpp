// Picture pages: the sequence, the wait and the return.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/png_read.h"
#include "tests/support/reader_trace.h"

namespace {

using reading::numberedMagazine;
using reading::runReader;
using reading::setItem;
using Events = std::vector<std::string>;

// Page 0: item 0 leads to page 1, item 2 to the picture page 3 (picture `number`).
fixtures::Magazine pictureMagazine(int number = 1) {
  fixtures::Magazine magazine = numberedMagazine(4);
  setItem(magazine, 0, 0, "text", 1);
  setItem(magazine, 0, 2, "picture", 3);
  magazine.pages[3] = fixtures::picturePage(number);
  magazine.pictures.push_back(fixtures::testPicture(80, 60, 3));
  return magazine;
}

struct WaitCase {
  const char* name;
  const char* endsTheWait;
  bool mouse;
  Events afterwards;  // what the Down that follows does
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class PictureWait : public testing::TestWithParam<WaitCase> {};

TEST_P(PictureWait, EndsAndReturnsWithTheLinkLitAgain) {
  const WaitCase& c = GetParam();
  const std::vector<std::string> args = c.mouse ? std::vector<std::string>{} : std::vector<std::string>{"--no-mouse"};
  const auto run =
      runReader(pictureMagazine(), std::string("key down\nkey enter\n") + c.endsTheWait + "key down\n", args);
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  Events expected{"page 0 item 0", "draw 0 c2", "draw 2 c4"};
  if (c.mouse) expected.push_back("move 50 140");
  expected.insert(expected.end(), {"picture", "page 0 item 2"});
  expected.insert(expected.end(), c.afterwards.begin(), c.afterwards.end());
  expected.push_back("end");
  EXPECT_EQ(run.events, expected);
}

const Events kDownAfterwards{"draw 2 c2", "draw 0 c4", "move 50 108"};

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureWait,
    testing::Values(WaitCase{"LeftButton", "press left\nrelease left\n", true, kDownAfterwards},
                    WaitCase{"RightButton", "press right\nrelease right\n", true, kDownAfterwards},
                    WaitCase{"MiddleButton", "press middle\nrelease middle\n", true, kDownAfterwards},
                    WaitCase{"Key", "char x\n", true, kDownAfterwards},
                    // Both bytes of an extended key are taken: its 27 is not left behind as an Esc.
                    WaitCase{"ExtendedKey", "ext 27\n", true, kDownAfterwards},
                    // Without a mouse the buttons do nothing, and it is the Down that ends the wait.
                    WaitCase{"NoMouseOnlyAKey", "press left\nrelease left\npress right\nrelease right\n", false, {}}),
    [](const testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

TEST(PicturePage, SequenceFilesAndHistory) {
  const fixtures::ReaderFolder folder;
  folder.writeText("PCX.PCX", "left over from an earlier run");
  const auto run = runReader(folder, pictureMagazine(), "key down\nkey enter\nchar x\nkey esc\nshot never-taken.png\n");
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  // The return leaves the history as deep as before the picture: one Esc back on page 0 ends the run.
  EXPECT_FALSE(folder.exists("never-taken.png"));
  EXPECT_FALSE(folder.exists("PCX.PCX"));

  const std::vector<std::string> sequence = {"gfxFadePalette 2 4 -28",
                                             "ptrHide",
                                             "gfxFillBox 1 0 0 100 640 390",
                                             "gfxFillBox 1 0 6 416 633 421",
                                             "gfxFadePalette 0 255 -28",
                                             "gfxFillScreen 0",
                                             "gfxPcxInfo \"PCX.PCX\" -> 1",
                                             "gfxSetPalette 0 255 -> 1",
                                             "gfxGetPalette 0 255 -> 1",
                                             "gfxFadePalette 0 255 -128",
                                             "gfxPcxPut 1 0 0 \"PCX.PCX\" -> 1",
                                             "gfxFadePalette 0 255 28",
                                             "gfxFadePalette 0 255 -28",
                                             "gfxPcxPut 1 0 0 \"IMAGE.PCX\" -> 1",
                                             "gfxFadePalette 0 255 28",
                                             "gfxFadePalette 2 4 -28",
                                             "ptrHide",
                                             "gfxFillBox 1 0 0 100 640 390",
                                             "gfxFillBox 1 0 6 416 633 421"};
  std::size_t start = 0;
  while (start + 4 < run.trace.size() && run.trace[start + 4] != "gfxFadePalette 0 255 -28") ++start;
  ASSERT_LE(start + sequence.size(), run.trace.size());
  EXPECT_EQ(std::vector<std::string>(run.trace.begin() + static_cast<long>(start),
                                     run.trace.begin() + static_cast<long>(start + sequence.size())),
            sequence);
}

TEST(PicturePage, PictureNotRecordedDropsTheChainItWasReachedFrom) {
  fixtures::Magazine magazine = pictureMagazine();
  setItem(magazine, 1, 0, "picture", 3);
  magazine.pages[3].pageInChain = 2;
  const auto run = runReader(magazine, "key enter\nkey enter\nchar x\n", {"--no-mouse"});
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(run.events, (Events{"page 0 item 0", "page 1 item 0", "picture", "page 0 item 0", "end"}));
}

TEST(PicturePage, HomePageThatIsAPictureIsShownOnceThenAsText) {
  // Going back from it leads to itself: after one wait its record is shown as a text page,
  // whether it begins a chain (and is recorded in the history) or not.
  for (const std::int16_t pageInChain : {1, 0, 2}) {
    fixtures::Magazine magazine = pictureMagazine();
    magazine.pages[0] = fixtures::picturePage(1, pageInChain);
    const auto run = runReader(magazine, "char x\nkey esc\n", {"--no-mouse"});
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(run.events, (Events{"picture", "page 0 none", "end"})) << "pageInChain " << pageInChain;
  }
}

TEST(PicturePage, EntryThatIsNoPictureLeavesTheScreenBlank) {
  // Picture 50 lies past the directory, picture -5 before it (entry -1), picture 0 is the
  // closing screen and picture -3 the font: none is a PCX.
  for (const int number : {50, -5, 0, -3}) {
    SCOPED_TRACE(number);
    const fixtures::ReaderFolder folder;
    const auto run = runReader(folder, pictureMagazine(number), "key down\nkey enter\nshot blank.png\nchar x\n");
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(run.events,
              (Events{"page 0 item 0", "draw 0 c2", "draw 2 c4", "move 50 140", "picture", "page 0 item 2", "end"}));
    bool drawnNothing = false;
    for (const auto& line : run.trace) drawnNothing |= line == "gfxPcxPut 1 0 0 \"PCX.PCX\" -> 0";
    EXPECT_TRUE(drawnNothing);
    EXPECT_FALSE(folder.exists("PCX.PCX"));

    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    ASSERT_TRUE(fixtures::readRgbPng(folder.file("blank.png"), width, height, rgb));
    ASSERT_EQ(rgb.size(), 640u * 480u * 3u);
    for (std::size_t i = 3; i < rgb.size(); ++i) {
      ASSERT_EQ(rgb[i], rgb[i % 3]) << "pixel " << i / 3 << " differs from colour 0";
    }
  }
}

}  // namespace
