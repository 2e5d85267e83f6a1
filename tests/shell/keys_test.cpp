// The keyboard: the key table and moving the selection.
#include <gtest/gtest.h>

#include <ostream>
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

TEST(Keys, RowsThatMustNotMatch) {
  fixtures::Magazine magazine = numberedMagazine(2);
  setItem(magazine, 0, 0, "one", 1);
  setItem(magazine, 0, 3, "two", 1);
  // An extended 27 or 13 is neither Esc nor Enter; P, H, K and M typed as characters are
  // not the arrows whose scan codes they share. Down at the end shows the run went on.
  const auto run = runReader(magazine, "ext 27\next 13\nchar P\nchar H\nchar K\nchar M\nkey down\n", {"--no-mouse"});
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(run.events, (Events{"page 0 item 0", "draw 0 c2", "draw 3 c4", "end"}));
}

TEST(Keys, PagingAlongAndAcrossChains) {
  // Page 2 starts a chain of two whose second page leads on (Right) into page 4, a chain of its own.
  fixtures::Magazine magazine = numberedMagazine(5);
  setItem(magazine, 0, 0, "to the chain", 2);
  setChain(magazine, 2, 1, 2, 0, 3);
  setItem(magazine, 2, 0, "a", 1);
  setItem(magazine, 2, 1, "b", 1);
  setChain(magazine, 3, 2, 2, 2, 4);
  setItem(magazine, 3, 1, "c", 1);
  setChain(magazine, 4, 1, 1, 3, 0);
  const auto run = runReader(magazine,
                             "key enter\n"   // page 2
                             "key right\n"   // page 3
                             "key right\n"   // page 4, a new chain: recorded
                             "key right\n"   // no next page: nothing
                             "key esc\n"     // back to page 2 with page 3's selection, item 1
                             "key right\n"   // page 3
                             "key left\n"    // page 2, paged back to: default selection
                             "key left\n"    // first page of a chain: back to page 0
                             "key left\n"    // page 0: nothing
                             "key right\n",  // page 0 has no next page: nothing
                             {"--no-mouse"});
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(run.events, (Events{"page 0 item 0", "page 2 item 0", "page 3 item 1", "page 4 none", "page 2 item 1",
                                "page 3 item 1", "page 2 item 0", "page 0 item 0", "end"}));
}

struct SelectionCase {
  const char* name;
  std::vector<int> linkedItems;
  const char* keys;
  Events events;
};

void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class MovingTheSelection : public testing::TestWithParam<SelectionCase> {};

TEST_P(MovingTheSelection, DownAndUp) {
  const SelectionCase& c = GetParam();
  fixtures::Magazine magazine = numberedMagazine(2);
  for (const int item : c.linkedItems) setItem(magazine, 0, item, "link " + std::to_string(item), 1);
  const auto run = runReader(magazine, c.keys, {"--no-mouse"});
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  Events expected = c.events;
  expected.push_back("end");
  EXPECT_EQ(after(run.events, 1), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MovingTheSelection,
    testing::Values(
        SelectionCase{
            "Forward", {2, 20, 35}, "key down\nkey down\n", {"draw 2 c2", "draw 20 c4", "draw 20 c2", "draw 35 c4"}},
        SelectionCase{"ForwardWraps",
                      {2, 20, 35},
                      "key down\nkey down\nkey down\n",
                      {"draw 2 c2", "draw 20 c4", "draw 20 c2", "draw 35 c4", "draw 35 c2", "draw 2 c4"}},
        SelectionCase{
            "BackwardWraps", {2, 20, 35}, "key up\nkey up\n", {"draw 2 c2", "draw 35 c4", "draw 35 c2", "draw 20 c4"}},
        SelectionCase{"SingleLink", {17}, "key down\nkey up\n", {}},
        SelectionCase{"NoLinks", {}, "key down\nkey up\nkey enter\n", {}}),
    [](const testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.name); });

TEST(Keys, KeyboardSelectionHidesAndPlacesThePointer) {
  fixtures::Magazine magazine = numberedMagazine(2);
  setItem(magazine, 0, 2, "left", 1);
  setItem(magazine, 0, 20, "right", 1);
  const auto run = runReader(magazine, "key down\nkey up\n");
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  // Each item is drawn with the pointer hidden; the pointer then goes to the middle of the
  // item's row band at x 50 or 400, where the hover test finds the same item and does nothing.
  const std::vector<std::string> expected = {"ptrHide",
                                             "gfxDrawString 1 2 0 \"left\" 0 132",
                                             "ptrShow",
                                             "ptrHide",
                                             "gfxDrawString 1 4 0 \"right\" 352 132",
                                             "ptrShow",
                                             "ptrMoveTo 400 140",
                                             "ptrHide",
                                             "gfxDrawString 1 2 0 \"right\" 352 132",
                                             "ptrShow",
                                             "ptrHide",
                                             "gfxDrawString 1 4 0 \"left\" 0 132",
                                             "ptrShow",
                                             "ptrMoveTo 50 140",
                                             "gfxFadePalette 0 255 -8"};
  std::size_t start = 0;
  for (std::size_t i = 0; i < run.trace.size(); ++i) {
    if (run.trace[i] == "gfxFadePalette 2 4 28") start = i + 1;
  }
  ASSERT_GT(start, 0u);
  ASSERT_LE(start + expected.size(), run.trace.size());
  EXPECT_EQ(std::vector<std::string>(run.trace.begin() + static_cast<long>(start),
                                     run.trace.begin() + static_cast<long>(start + expected.size())),
            expected);
}

}  // namespace

// --page N: after start-up page N, as if followed from the contents page; going back
// returns there, with the contents' link to N chosen when it has one.
struct StartPageCase {
  const char* name;
  const char* page;
  const char* keys;
  Events events;
};

void PrintTo(const StartPageCase& c, std::ostream* os) { *os << c.name; }

class StartPage : public testing::TestWithParam<StartPageCase> {};

TEST_P(StartPage, OpensThePageAsIfFollowedFromTheContents) {
  // Page 0 links to 1 (item 0) and 2 (item 3); pages 2 and 3 are a chain; page 4 a picture.
  fixtures::Magazine magazine = numberedMagazine(5);
  setItem(magazine, 0, 0, "one", 1);
  setItem(magazine, 0, 3, "two", 2);
  setChain(magazine, 2, 1, 2, 0, 3);
  setChain(magazine, 3, 2, 2, 2, 0);
  setItem(magazine, 3, 5, "on", 1);
  magazine.pages[4] = fixtures::picturePage(1);
  magazine.pictures.push_back(fixtures::testPicture(80, 60, 3));
  const StartPageCase& c = GetParam();
  const auto run = runReader(magazine, c.keys, {"--no-mouse", "--page", c.page});
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(run.events, c.events);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartPage,
    testing::Values(StartPageCase{"LinkedFromTheContents",
                                  "2",
                                  "key esc\nkey esc\n",
                                  {"page 0 item 0", "page 2 none", "page 0 item 3", "end"}},
                    StartPageCase{"InsideAnArticle",
                                  "3",
                                  "key left\nkey esc\n",
                                  // Page 3 is not an article's first page, so it is not recorded: going
                                  // back from page 2 drops the contents' slot and restores its empty
                                  // selection, as after following a contents link to page 3.
                                  {"page 0 item 0", "page 3 item 5", "page 2 none", "page 0 none", "end"}},
                    StartPageCase{
                        "APicturePage", "4", "char x\n", {"page 0 item 0", "picture", "page 0 item 0", "end"}},
                    StartPageCase{"TheContentsThemselves",
                                  "0",
                                  "key esc\n",  // on the contents Esc ends the reading
                                  {"page 0 item 0", "page 0 item 0", "end"}}),
    [](const testing::TestParamInfo<StartPageCase>& info) { return std::string(info.param.name); });
