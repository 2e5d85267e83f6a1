#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "pages/viewer_state.h"

namespace {

using Slots = std::vector<std::pair<std::int16_t, std::int16_t>>;

Slots slotsOf(const pages::HistoryStack& history) {
  Slots slots;
  for (int i = 0; i < history.depth; ++i) slots.emplace_back(history.pages[i], history.selections[i]);
  return slots;
}

// showPage's part in the history: the page is read, then the push rule runs with the
// selection of the page being left still in force.
void arriveAt(pages::ViewerState& state, std::int16_t page, std::int16_t pageInChain, std::uint8_t arrival,
              std::int16_t selectionLeft) {
  state.currentPage = page;
  state.arrival = arrival;
  state.selection = selectionLeft;
  state.page.pageInChain = pageInChain;
  pages::applyPushRule(state);
}

struct Step {
  const char* action;
  bool back;  // goBack (then the page it names is shown with arrival 27)
  std::int16_t page;
  std::int16_t pageInChain;
  std::uint8_t arrival;
  std::int16_t selection;  // the selection left behind (for a step back: the one restored)
  Slots slots;
};

// Page 0 is the first page of its chain, pages 12 to 14 one chain, page 30 a picture page.
const Step kWorkedExample[] = {
    {"start-up", false, 0, 1, ' ', 0, {{0, 0}}},
    {"Enter on item 5 to page 12", false, 12, 1, 'E', 5, {{0, 0}, {12, 5}}},
    {"Right", false, 13, 2, 'D', 1, {{0, 0}, {12, 5}}},
    {"Right", false, 14, 3, 'D', 1, {{0, 0}, {12, 5}}},
    {"Left", false, 13, 2, 'G', 1, {{0, 0}, {12, 5}}},
    {"Left", false, 12, 1, 'G', 1, {{0, 0}, {12, 5}}},
    {"Enter on item 3 to picture page 30", false, 30, 1, 'E', 3, {{0, 0}, {12, 5}, {30, 3}}},
    {"a key on the picture", true, 12, 1, 27, 3, {{0, 0}, {12, 5}}},
    {"Esc", true, 0, 1, 27, 5, {{0, 0}}},
};

TEST(History, WorkedExample) {
  pages::ViewerState state;
  for (const Step& step : kWorkedExample) {
    SCOPED_TRACE(step.action);
    if (step.back) {
      pages::goBack(state);
      EXPECT_EQ(state.currentPage, step.page);
      EXPECT_EQ(state.restoreSelection, step.selection);
      EXPECT_EQ(state.arrival, pages::kArrivalBack);
      arriveAt(state, state.currentPage, step.pageInChain, state.arrival, state.restoreSelection);
    } else {
      arriveAt(state, step.page, step.pageInChain, step.arrival, step.selection);
    }
    EXPECT_EQ(slotsOf(state.history), step.slots);
  }
}

TEST(History, PushRuleRecordsOnlyChainsEntered) {
  // A chain is entered on its first page, unless the page was reached by going back or by
  // the previous-page step.
  const std::array<std::uint8_t, 5> arrivals = {' ', 'E', 'D', 'G', 27};
  const struct {
    std::int16_t pageInChain;
    std::array<bool, 5> pushed;  // for each arrival
  } cases[] = {
      {1, {true, true, true, false, false}},
      {2, {false, false, false, false, false}},
      {0, {false, false, false, false, false}},
      {-1, {false, false, false, false, false}},
  };
  for (const auto& c : cases) {
    for (std::size_t a = 0; a < arrivals.size(); ++a) {
      pages::ViewerState state;
      arriveAt(state, 7, c.pageInChain, arrivals[a], 4);
      EXPECT_EQ(slotsOf(state.history), (c.pushed[a] ? Slots{{7, 4}} : Slots{}))
          << "pageInChain " << c.pageInChain << " arrival " << int{arrivals[a]};
    }
  }
}

TEST(History, FullStackDropsTheOldestSlot) {
  pages::ViewerState state;
  for (std::int16_t page = 1; page <= 12; ++page)
    pages::pushHistory(state, page, static_cast<std::int16_t>(100 + page));
  ASSERT_EQ(state.history.depth, pages::kHistorySlots);
  EXPECT_EQ(state.history.pages.front(), 3);
  EXPECT_EQ(state.history.pages.back(), 12);

  // Going back follows the most recent path: 11 with the selection left there on entering 12, ...
  for (std::int16_t page = 11; page >= 3; --page) {
    pages::goBack(state);
    EXPECT_EQ(state.currentPage, page);
    EXPECT_EQ(state.restoreSelection, 100 + page + 1);
  }
  EXPECT_EQ(state.history.depth, 1);
}

TEST(History, GoingBackWithNoChainBelowGoesHome) {
  pages::ViewerState state;
  pages::pushHistory(state, 5, 9);
  state.currentPage = 6;
  pages::goBack(state);  // depth 1: home, with the selection of the slot dropped
  EXPECT_EQ(state.currentPage, 0);
  EXPECT_EQ(state.restoreSelection, 9);
  EXPECT_EQ(state.arrival, pages::kArrivalBack);
  EXPECT_EQ(state.history.depth, 0);

  state.currentPage = 6;
  state.arrival = 'E';
  pages::goBack(state);  // depth 0: home, nothing to restore, depth stays 0
  EXPECT_EQ(state.currentPage, 0);
  EXPECT_EQ(state.restoreSelection, -1);
  EXPECT_EQ(state.arrival, pages::kArrivalBack);
  EXPECT_EQ(state.history.depth, 0);

  // The history goes on working afterwards.
  pages::pushHistory(state, 0, 0);
  pages::pushHistory(state, 20, 3);
  pages::goBack(state);
  EXPECT_EQ(state.currentPage, 0);
  EXPECT_EQ(state.restoreSelection, 3);
  EXPECT_EQ(slotsOf(state.history), (Slots{{0, 0}}));
}

}  // namespace
