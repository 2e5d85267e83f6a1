// The pointer: hovering, clicks, the two buttons, the button bar and the screen edges.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/reader_trace.h"

namespace {

using reading::numberedMagazine;
using reading::runReader;
using reading::setChain;
using reading::setItem;
using Events = std::vector<std::string>;

// Scripts start where ptrEnable leaves the pointer, so the first real move is a change.
std::string pointerScript(const std::string& lines) { return "move 319 239\n" + lines; }

TEST(Pointer, HoverRowBandsColumnsAndDeadAreas) {
  fixtures::Magazine magazine = numberedMagazine(2);
  for (int item = 0; item < 35; ++item) {
    if (item != 17) setItem(magazine, 0, item, "item " + std::to_string(item), 1);
  }
  setItem(magazine, 0, 35, "page 0", 1);
  const struct {
    const char* move;
    Events events;
  } steps[] = {
      {"10 116", {"draw 0 c2", "draw 1 c4"}},  // row 1: item 0, selected at the start, is left
      {"10 100", {}},                          // above the text area: item 1 stays selected
      {"10 116", {}},                          // so there is nothing to change back
      {"10 101", {"draw 1 c2", "draw 0 c4"}},  // row 0's first line
      {"10 115", {}},                          // still row 0
      {"10 116", {"draw 0 c2", "draw 1 c4"}},
      {"10 386", {"draw 1 c2"}},                  // row 17: item 17 has no link, selected unlit
      {"319 386", {}},                            // still the left column
      {"320 386", {"draw 17 c3", "draw 35 c4"}},  // the columns split at 320, not at 352
      {"320 101", {"draw 35 c2", "draw 18 c4"}},
      {"639 200", {"draw 18 c2", "draw 24 c4"}},  // the right edge, no next page
      {"0 372", {"draw 24 c2"}},                  // the left edge, no previous page: item 17
      {"300 50", {}},
      {"300 420", {}},
      {"300 460", {}},  // the button bar, no button held
      {"0 116", {"draw 17 c3", "draw 1 c4"}},
      {"10 387", {}},  // below the text area: item 1 stays selected
  };
  std::string script;
  Events expected{"page 0 item 0"};
  for (const auto& step : steps) {
    script += std::string("move ") + step.move + "\n";
    expected.insert(expected.end(), step.events.begin(), step.events.end());
  }
  expected.push_back("end");
  const auto run = runReader(magazine, pointerScript(script));
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(run.events, expected);
}

TEST(Pointer, ClickActsOnTheReleasePoint) {
  fixtures::Magazine magazine = numberedMagazine(3);
  setItem(magazine, 0, 2, "to page 1", 1);
  setItem(magazine, 0, 5, "to page 2", 2);
  setItem(magazine, 0, 8, "no link", 0);
  const auto run =
      runReader(magazine, pointerScript("move 10 140\n"                            // item 2, already selected
                                        "press left\nmove 10 190\nrelease left\n"  // follows item 5
                                        "key esc\n"       // back: the click left the selection on item 2
                                        "click 10 230\n"  // an item without a link: selected, nothing followed
                                        "move 10 190\npress left\nmove 300 50\nrelease left\n"  // released outside
                                        "key esc\n"));
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(run.events,
            (Events{"page 0 item 2", "page 2 none", "page 0 item 2", "draw 2 c2", "draw 8 c3", "draw 5 c4", "end"}));
}

TEST(Pointer, ButtonBar) {
  fixtures::Magazine magazine = numberedMagazine(8);
  setItem(magazine, 0, 0, "chain", 5);
  setItem(magazine, 0, 1, "chain too", 5);
  setChain(magazine, 5, 1, 3, 0, 6);
  setChain(magazine, 6, 2, 3, 5, 7);
  setChain(magazine, 7, 3, 3, 6, 0);
  const auto run = runReader(magazine, pointerScript("key enter\n"
                                                     "click 100 460\n"  // next: 6
                                                     "click 122 439\n"  // next: 7
                                                     "click 84 479\n"   // next, but there is none
                                                     "click 80 460\n"   // back: 6
                                                     "click 42 460\n"   // back: 5
                                                     "click 60 460\n"   // back on a chain's first page: page 0
                                                     "click 39 460\nclick 41 460\nclick 83 460\nclick 123 460\n"
                                                     "click 600 460\nclick 20 438\n"  // between and above the buttons
                                                     "click 38 460\n"                 // home
                                                     "click 601 439\n"                // quit
                                                     "key down\n"));
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(run.events, (Events{"page 0 item 0", "page 5 none", "page 6 none", "page 7 none", "page 6 none",
                                "page 5 none", "page 0 item 0", "page 0 item 0", "end"}));
}

// A move onto an edge, then a key that matches nothing: the edge step's own reading of the
// pointer takes that key in, rather than the next move.
std::string edge(int x, int y) { return "move " + std::to_string(x) + " " + std::to_string(y) + "\nchar q\n"; }

TEST(Pointer, ScreenEdges) {
  // Page 0 and page 5 are first pages of chains that have a previous page.
  fixtures::Magazine magazine = numberedMagazine(10);
  setChain(magazine, 0, 1, 1, 9, 0);
  setItem(magazine, 0, 0, "zero", 1);
  setItem(magazine, 0, 1, "the chain", 5);
  setChain(magazine, 5, 1, 3, 9, 6);
  setChain(magazine, 6, 2, 3, 5, 7);
  setChain(magazine, 7, 3, 3, 6, 0);
  const auto run =
      runReader(magazine, pointerScript("key down\nkey enter\n" + edge(639, 60) + edge(639, 61) +  // 6, 7
                                        edge(639, 70) +                    // no next page: nothing
                                        edge(0, 60) + edge(0, 61) +        // 6, 5
                                        edge(0, 62) +                      // first page: back to 0
                                        edge(0, 63) +                      // page 0 again, as goBack left it
                                        "move 10 101\n" + edge(0, 64) +    // the hover's selection is replaced
                                        "click 20 460\n" + edge(0, 65)));  // home, then page 0 again
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(run.events, (Events{"page 0 item 0", "draw 0 c2",     "draw 1 c4",     "move 50 124",   "page 5 none",
                                "page 6 none",   "move 634 60",   "page 7 none",   "move 634 61",   "page 6 none",
                                "move 5 60",     "page 5 none",   "move 5 61",     "page 0 item 1", "move 5 62",
                                "page 0 item 1", "move 5 63",     "draw 1 c2",     "draw 0 c4",     "page 0 item 1",
                                "move 5 64",     "page 0 item 0", "page 0 item 0", "move 5 65",     "end"}));
}

// Pages 5, 6 and 7 are a chain of three; page 0's item `item` leads to its middle page.
fixtures::Magazine chainOfThree(int item) {
  fixtures::Magazine magazine = numberedMagazine(8);
  setItem(magazine, 0, item, "middle of a chain", 6);
  setChain(magazine, 5, 1, 3, 0, 6);
  setChain(magazine, 6, 2, 3, 5, 7);
  setChain(magazine, 7, 3, 3, 6, 0);
  return magazine;
}

// Page 0's items `items` lead to page 1, 2, ... in turn.
fixtures::Magazine linksOnPageZero(const std::vector<int>& items) {
  fixtures::Magazine magazine = numberedMagazine(static_cast<int>(items.size()) + 1);
  for (std::size_t i = 0; i < items.size(); ++i) setItem(magazine, 0, items[i], "link", static_cast<int>(i) + 1);
  return magazine;
}

fixtures::Magazine linksAtItemsZeroAndOne() { return linksOnPageZero({0, 1}); }
fixtures::Magazine linksAtItemsTwoAndTwenty() { return linksOnPageZero({2, 20}); }
fixtures::Magazine chainFromItemOne() { return chainOfThree(1); }

// Page 0 leads to page 1 (item 0) and page 3 (item 3), page 1 to page 2.
fixtures::Magazine threeDeep() {
  fixtures::Magazine magazine = numberedMagazine(4);
  setItem(magazine, 0, 0, "to 1", 1);
  setItem(magazine, 0, 3, "to 3", 3);
  setItem(magazine, 1, 0, "to 2", 2);
  return magazine;
}

struct PointerCase {
  const char* name;
  fixtures::Magazine (*magazine)();
  const char* script;  // after the start position
  Events events;
};

void PrintTo(const PointerCase& c, std::ostream* os) { *os << c.name; }

class PointerRun : public testing::TestWithParam<PointerCase> {};

TEST_P(PointerRun, GivesItsEvents) {
  const PointerCase& c = GetParam();
  const auto run = runReader(c.magazine(), pointerScript(c.script));
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(run.events, c.events);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PointerRun,
    testing::Values(
        // Had page 0 not ended the run, Down would have moved the selection there.
        PointerCase{"RightButtonHeldGoesBackOncePerPassAndQuitsOnPageZero",
                    threeDeep,
                    "key enter\nkey enter\npress right\nmove 600 60\nmove 600 61\nmove 600 62\nmove 600 63\n"
                    "release right\nkey down\n",
                    {"page 0 item 0", "page 1 item 0", "page 2 none", "page 1 item 0", "page 0 item 0", "end"}},
        // The release at item 3 acts on page 0, which the second goBack brought.
        PointerCase{
            "BothButtonsGoBackFirstThenClickOnThePageShown",
            threeDeep,
            "key enter\nkey enter\nmove 10 150\npress right\npress left\nrelease right\nrelease left\n",
            {"page 0 item 0", "page 1 item 0", "page 2 none", "page 1 item 0", "page 0 item 0", "page 3 none", "end"}},
        PointerCase{"ClickReleasedAtTheEdgeFollowsTheLinkThenTurnsThePage",
                    chainFromItemOne,
                    "move 10 116\npress left\nmove 0 116\nrelease left\n",
                    {"page 0 item 1", "page 6 none", "page 5 none", "move 5 116", "end"}},
        // Down to item 1 and Enter: page 2, where item 5 has no link; Enter and Down do
        // nothing there, and Esc restores item 1 on page 0.
        PointerCase{"HoverOnAPageWithoutLinksThenEnterDoesNothing",
                    linksAtItemsZeroAndOne,
                    "key down\nkey enter\nmove 10 180\nkey enter\nkey down\nkey esc\n",
                    {"page 0 item 0", "draw 0 c2", "draw 1 c4", "move 50 124", "page 2 none", "page 0 item 1", "end"}},
        // Down searches from the item after the unlit selection, Up from the item before it;
        // the item left is redrawn in colour 3.
        PointerCase{"SelectionLeftOnAnItemWithoutALink",
                    linksAtItemsTwoAndTwenty,
                    "move 10 265\nkey down\nmove 400 217\nkey up\n",
                    {"page 0 item 2", "draw 2 c2", "draw 10 c3", "draw 20 c4", "move 400 140", "draw 20 c2",
                     "draw 25 c3", "draw 20 c4", "move 400 140", "end"}},
        // The middle button neither goes back nor clicks: the move made with it held selects
        // nothing, so Enter follows the item selected before.
        PointerCase{"NoHoverWhileAButtonIsHeld",
                    linksAtItemsZeroAndOne,
                    "press middle\nmove 10 116\nkey enter\nrelease middle\n",
                    {"page 0 item 0", "page 1 none", "end"}}),
    [](const testing::TestParamInfo<PointerCase>& info) { return std::string(info.param.name); });

TEST(Pointer, OnlyTheOutermostColumnsTurnThePage) {
  const fixtures::Magazine magazine = chainOfThree(0);
  const struct {
    int x;
    Events turn;
  } cases[] = {
      {0, {"page 5 none", "move 5 60"}},
      {1, {}},
      {638, {}},
      {639, {"page 7 none", "move 634 60"}},
  };
  for (const auto& c : cases) {
    const auto run = runReader(magazine, pointerScript("key enter\n" + edge(c.x, 60)));
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    Events expected{"page 0 item 0", "page 6 none"};
    expected.insert(expected.end(), c.turn.begin(), c.turn.end());
    expected.push_back("end");
    EXPECT_EQ(run.events, expected) << "x " << c.x;
  }
}

}  // namespace
