// Page display and the history as the reader shows them, through its call trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/reader_trace.h"

namespace {

using reading::after;
using reading::numberedMagazine;
using reading::runReader;
using reading::setChain;
using reading::setItem;
using Events = std::vector<std::string>;

// Page 0 is the first page of its own chain, pages 12 to 14 one chain, page 30 a picture page.
fixtures::Magazine workedExampleMagazine() {
  fixtures::Magazine magazine = numberedMagazine(31);
  setItem(magazine, 0, 0, "Editorial", 1);
  setItem(magazine, 0, 4, "The long article", 12);
  setChain(magazine, 12, 1, 3, 0, 13);
  setItem(magazine, 12, 0, "Part one", 20);
  setItem(magazine, 12, 2, "See the picture", 30);
  setChain(magazine, 13, 2, 3, 12, 14);
  setItem(magazine, 13, 0, "Part two", 0);
  setChain(magazine, 14, 3, 3, 13, 0);
  setItem(magazine, 14, 0, "Part three", 0);
  magazine.pages[30] = fixtures::picturePage(1);
  magazine.pictures.push_back(fixtures::testPicture(64, 48, 9));
  return magazine;
}

TEST(Reading, WorkedExampleStepByStep) {
  const fixtures::ReaderFolder folder;
  const auto run = runReader(folder, workedExampleMagazine(),
                             "key down\nkey enter\n"   // item 4 on page 0, Enter: page 12
                             "key right\nkey right\n"  // 13, 14
                             "key left\nkey left\n"    // 13, 12
                             "key down\nkey enter\n"   // item 2 on page 12, Enter: the picture
                             "char x\n"                // back to 12 with item 2 selected
                             "key esc\n"               // back to 0 with item 4 selected
                             "key esc\n"               // ends the program on page 0
                             "shot never-taken.png\n",
                             {"--no-mouse"});
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(run.events, (Events{"page 0 item 0", "draw 0 c2", "draw 4 c4", "page 12 item 0", "page 13 none",
                                "page 14 none", "page 13 none", "page 12 item 0", "draw 0 c2", "draw 2 c4", "picture",
                                "page 12 item 2", "page 0 item 4", "end"}));
  EXPECT_FALSE(folder.exists("never-taken.png")) << "Esc on page 0 must end the run before the script does";
  // Without a mouse the pointer is never hidden, shown or moved.
  for (const auto& line : run.trace) EXPECT_FALSE(line.rfind("ptr", 0) == 0 && line != "ptrDetect -> 0") << line;
}

TEST(Reading, LinksOnlyAtItems20And30) {
  fixtures::Magazine magazine = numberedMagazine(3);
  setItem(magazine, 0, 20, "first link", 1);
  setItem(magazine, 0, 30, "second link", 2);
  const auto run = runReader(magazine, "key down\nkey down\n", {"--no-mouse"});
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  const auto draws = reading::pageDraws(run.trace);
  ASSERT_EQ(draws.size(), 1u);
  // Row by row, left item then right item; the right item of row 2 is item 20.
  for (int r = 0; r < 18; ++r) {
    for (int side = 0; side < 2; ++side) {
      const reading::DrawnString& s = draws[0].items[2 * r + side];
      const int item = r + 18 * side;
      EXPECT_EQ(s.x, side == 0 ? 0 : 352);
      EXPECT_EQ(s.y, 100 + 16 * r);
      EXPECT_EQ(s.colour, item == 20 ? 4 : item == 30 ? 2 : 3) << "item " << item;
    }
  }
  // The menu is not empty: Down moves to item 30 and wraps back to 20.
  EXPECT_EQ(after(run.events, 1), (Events{"draw 20 c2", "draw 30 c4", "draw 30 c2", "draw 20 c4", "end"}));
}

// What the keys do on such a page is a row of the keys' table (tests/shell/keys_test.cpp).
TEST(Reading, PageWithoutLinks) {
  fixtures::Magazine magazine = numberedMagazine(1);
  setItem(magazine, 0, 3, "just text", 0);
  const auto run = runReader(magazine, "", {"--no-mouse"});
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  const auto draws = reading::pageDraws(run.trace);
  ASSERT_EQ(draws.size(), 1u);
  for (const auto& s : draws[0].items) EXPECT_EQ(s.colour, 3) << s.text;
  EXPECT_EQ(run.events, (Events{"page 0 none", "end"}));
}

TEST(Reading, RestoredSelections) {
  // Chain 2-3 and page 9; page 3's item 4 leads to 9, page 2's item 4 has no link.
  fixtures::Magazine magazine = numberedMagazine(10);
  setItem(magazine, 0, 1, "to the chain", 2);
  setChain(magazine, 2, 1, 2, 0, 3);
  setItem(magazine, 2, 0, "first", 7);
  setItem(magazine, 2, 4, "no link here", 0);
  setChain(magazine, 3, 2, 2, 2, 0);
  setItem(magazine, 3, 0, "a", 7);
  setItem(magazine, 3, 4, "b", 9);
  setItem(magazine, 9, 8, "end of the road", 0);
  const auto run = runReader(magazine,
                             "key enter\nkey right\nkey down\nkey enter\n"  // 2, 3, item 4, page 9
                             "key esc\n"    // page 2 with selection 5: item 4 has no link, nothing lit
                             "key enter\n"  // Enter on an item without a link does nothing
                             "key down\n",  // searches from item 5 on, wraps to item 0; item 4 redrawn in 3
                             {"--no-mouse"});
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(run.events, (Events{"page 0 item 1", "page 2 item 0", "page 3 item 0", "draw 0 c2", "draw 4 c4",
                                "page 9 none", "page 2 none", "draw 4 c3", "draw 0 c4", "end"}));
}

TEST(Reading, RestoredSelectionZeroAndFewerThanTwoSlots) {
  // Page 0 starts a chain of two; going back from its second page finds only page 0's slot:
  // the reader goes home with that slot's selection, 0 (nothing lit).
  fixtures::Magazine magazine = numberedMagazine(2);
  setChain(magazine, 0, 1, 2, 0, 1);
  setItem(magazine, 0, 3, "three", 1);
  setItem(magazine, 0, 10, "ten", 1);
  setChain(magazine, 1, 2, 2, 0, 0);
  setItem(magazine, 1, 0, "second page", 0);

  struct Case {
    const char* keys;
    Events events;
  } cases[] = {
      // Down from selection 0 lights the first link and redraws nothing else; Up the last.
      {"key down\n", {"draw 3 c4"}},
      {"key up\n", {"draw 10 c4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const auto run = runReader(magazine, std::string("key right\nkey esc\n") + c.keys, {"--no-mouse"});
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    Events expected{"page 0 item 3", "page 1 none", "page 0 none"};
    expected.insert(expected.end(), c.events.begin(), c.events.end());
    expected.push_back("end");
    EXPECT_EQ(run.events, expected);
  }
}

TEST(Reading, PageMinusOneIsPageZero) {
  fixtures::Magazine magazine = numberedMagazine(2);
  setItem(magazine, 0, 0, "on", 1);
  setItem(magazine, 0, 1, "also on", 1);
  setItem(magazine, 1, 0, "home", -1);
  const fixtures::ReaderFolder folder;
  // Esc on the page reached through -1 ends the run: it is page 0.
  const auto run = runReader(folder, magazine, "key enter\nkey enter\nkey esc\nkey down\n", {"--no-mouse"});
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(run.events, (Events{"page 0 item 0", "page 1 item 0", "page 0 item 0", "end"}));
}

TEST(Reading, TraceOfOnePageChange) {
  fixtures::Magazine magazine;
  magazine.pages.push_back(fixtures::textPage());
  fixtures::setItem(magazine.pages[0], 0, "Contents", 1);
  magazine.pages.push_back(fixtures::textPage(2, 3));
  fixtures::setItem(magazine.pages[1], 19, "Hi \"you\"\\", 0);
  const auto run = runReader(magazine, "key enter\n");
  ASSERT_EQ(run.result.status, 0) << run.result.err;

  std::vector<std::string> expected = {"gfxFadePalette 2 4 -28", "ptrHide", "gfxFillBox 1 0 0 100 640 390",
                                       "gfxFillBox 1 0 6 416 633 421"};
  for (int r = 0; r < 18; ++r) {
    const std::string y = std::to_string(100 + 16 * r);
    expected.push_back("gfxDrawString 1 3 0 \"\" 0 " + y);
    expected.push_back(r == 1 ? "gfxDrawString 1 3 0 \"Hi \\x22you\\x22\\x5C\" 352 116"
                              : "gfxDrawString 1 3 0 \"\" 352 " + y);
  }
  expected.insert(expected.end(), {"gfxFillBox 1 2 215 416 424 421", "ptrShow", "gfxFadePalette 2 4 28"});

  // The second page change of the run, the one Enter made.
  std::size_t start = 0;
  int seen = 0;
  for (std::size_t i = 0; i < run.trace.size(); ++i) {
    if (run.trace[i] == "gfxFadePalette 2 4 -28" && ++seen == 2) start = i;
  }
  ASSERT_EQ(seen, 2);
  ASSERT_LE(start + expected.size(), run.trace.size());
  EXPECT_EQ(std::vector<std::string>(run.trace.begin() + static_cast<long>(start),
                                     run.trace.begin() + static_cast<long>(start + expected.size())),
            expected);
}

TEST(Reading, LinkPastTheTableShowsAnEmptyPageAndGoingBackGoesHome) {
  fixtures::Magazine magazine = numberedMagazine(1);
  setItem(magazine, 0, 0, "nowhere", 30000);
  const auto run = runReader(magazine, "key enter\nkey esc\nkey down\nkey enter\nkey esc\n", {"--no-mouse"});
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  // Page 30000 reads as zeros: no text, no links, no bar, pageInChain 0 so it is not recorded.
  // Esc there finds only page 0's slot and goes home with its selection 0; the next Esc
  // finds no slot at all and goes home with the default selection.
  EXPECT_EQ(run.events, (Events{"page 0 item 0", "page ? none", "page 0 none", "draw 0 c4", "page ? none",
                                "page 0 item 0", "end"}));
  const auto draws = reading::pageDraws(run.trace);
  ASSERT_EQ(draws.size(), 5u);
  EXPECT_FALSE(draws[1].hasBar);
}

}  // namespace
