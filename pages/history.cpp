// The history of chains entered: the first page of each, with the selection left behind.
#include <algorithm>

#include "pages/viewer_state.h"

namespace pages {

void pushHistory(ViewerState& state, std::int16_t page, std::int16_t selection) {
  HistoryStack& h = state.history;
  if (h.depth < 0) h.depth = 0;
  // A full stack drops its oldest slot, so the top slot is always the chain being read.
  if (h.depth >= kHistorySlots) {
    std::shift_left(h.pages.begin(), h.pages.end(), 1);
    std::shift_left(h.selections.begin(), h.selections.end(), 1);
    h.depth = kHistorySlots - 1;
  }
  h.pages[static_cast<std::size_t>(h.depth)] = page;
  h.selections[static_cast<std::size_t>(h.depth)] = selection;
  ++h.depth;
}

void goBack(ViewerState& state) {
  HistoryStack& h = state.history;
  if (h.depth > kHistorySlots) h.depth = kHistorySlots;
  if (h.depth >= 2) {
    --h.depth;
    state.currentPage = h.pages[static_cast<std::size_t>(h.depth - 1)];
    state.restoreSelection = h.selections[static_cast<std::size_t>(h.depth)];
  } else {
    // No chain below the top one: go home, with the selection of the slot dropped (if any).
    state.restoreSelection = h.depth == 1 ? h.selections[0] : std::int16_t{-1};
    h.depth = 0;
    state.currentPage = 0;
  }
  state.arrival = kArrivalBack;
}

void applyPushRule(ViewerState& state) {
  if (state.page.pageInChain == 1 && state.arrival != kArrivalPrevious && state.arrival != kArrivalBack) {
    pushHistory(state, state.currentPage, state.selection);
  }
}

}  // namespace pages
