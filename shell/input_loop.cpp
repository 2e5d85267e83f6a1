// The reader's keys and pointer, turned into selection changes and navigation.
#include "shell/input_loop.h"

#include <cstdint>

#include "gfx/keys.h"
#include "pages/pages.h"

namespace shell {

namespace {

using gfx::NamedKey;

constexpr gfx::Key kEsc = gfx::keyOf(NamedKey::kEsc);
constexpr gfx::Key kEnter = gfx::keyOf(NamedKey::kEnter);
constexpr gfx::Key kDown = gfx::keyOf(NamedKey::kDown);
constexpr gfx::Key kUp = gfx::keyOf(NamedKey::kUp);
constexpr gfx::Key kLeft = gfx::keyOf(NamedKey::kLeft);
constexpr gfx::Key kRight = gfx::keyOf(NamedKey::kRight);

using pages::kColourLink;
using pages::kColourNoLink;
using pages::kColourSelected;
using pages::kItemArea;

// The pointer position last acted on. followPointer ignores a pointer still at this spot, so a
// resting mouse does not take the selection back from the keyboard.
struct LoopState {
  std::int16_t lastPointerX = 0;
  std::int16_t lastPointerY = 0;
};

// Items outside 0..35 have no link (a selection is never meant to name one).
std::int16_t linkOf(const pages::ViewerState& state, int item) {
  if (item < 0 || item >= pages::kItems) return 0;
  return state.page.links[static_cast<std::size_t>(item)];
}

std::int16_t normalColour(const pages::ViewerState& state, int item) {
  return linkOf(state, item) != 0 ? kColourLink : kColourNoLink;
}

// Reads state.selection, so it must run before the new selection is stored; otherwise the old item
// would keep its highlight.
void redrawOldSelection(pages::ViewerState& state) {
  const int item = state.selection - 1;
  if (item >= 0 && item < pages::kItems)
    pages::drawItem(state, static_cast<std::int16_t>(item), normalColour(state, item));
}

// The page number comes in by value, which matters because callers pass fields of state.page and
// showPage loads another record there.
void navigateTo(pages::ViewerState& state, std::int16_t page, std::uint8_t arrival) {
  state.currentPage = page;
  state.arrival = arrival;
  state.restoreSelection = -1;
  pages::showPage(state);
}

void goBackAndShow(pages::ViewerState& state) {
  pages::goBack(state);
  pages::showPage(state);
}

// A start of kItems, which is what a selection on the last item gives, skips the loop and yields
// -1.
int firstLinkForward(const pages::ViewerState& state, int from) {
  for (int item = from; item < pages::kItems; ++item) {
    if (linkOf(state, item) != 0) return item;
  }
  return -1;
}

// A start past the last item is brought back to it, and a negative start yields -1.
int firstLinkBackward(const pages::ViewerState& state, int from) {
  for (int item = from < pages::kItems ? from : pages::kItems - 1; item >= 0; --item) {
    if (linkOf(state, item) != 0) return item;
  }
  return -1;
}

// Because a selection is item + 1, it already is the index of the next item. With selection 5
// (item 4), the forward search starts at item 5 and the backward one at 5 - 2 = 3. A search that
// finds nothing starts again from the other end.
void moveSelection(pages::ViewerState& state, LoopState& loop, bool forward) {
  int found;
  if (forward) {
    found = state.selection == 0 ? firstLinkForward(state, 0) : firstLinkForward(state, state.selection);
    if (found < 0) found = firstLinkForward(state, 0);
  } else {
    found = state.selection == 0 ? firstLinkBackward(state, pages::kItems - 1)
                                 : firstLinkBackward(state, state.selection - 2);
    if (found < 0) found = firstLinkBackward(state, pages::kItems - 1);
  }
  // Even the second search found nothing, so the page has no links and the selection stays as it
  // is.
  if (found < 0) return;
  const auto newSelection = static_cast<std::int16_t>(found + 1);
  // With a single link the wrapped search comes back to the selected item, and nothing needs
  // redrawing.
  if (newSelection == state.selection) return;
  if (state.selection != 0) redrawOldSelection(state);
  state.selection = newSelection;
  pages::drawItem(state, static_cast<std::int16_t>(found), kColourSelected);
  pages::tellHostWhatIsShown(state);
  // The pointer follows the keyboard. Its new place is recorded as already seen, so the next
  // followPointer does not take the jump for a movement by the user. Item 2 gives (50, 140), and
  // itemAt turns row (140 - 100) / 16 back into 2.
  if (state.mousePresent) {
    loop.lastPointerX = pages::itemPointerX(found);
    loop.lastPointerY = pages::itemPointerY(found);
    ptrMoveTo(*state.display, loop.lastPointerX, loop.lastPointerY);
  }
}

// On the first page of a chain this goes back through the history instead of to prevPage, except
// on page 0, where nothing happens. The left arrow and the back button share it.
void previousPage(pages::ViewerState& state) {
  if (state.page.pageInChain == 1) {
    if (state.currentPage != 0) goBackAndShow(state);
  } else if (state.page.prevPage != 0) {
    navigateTo(state, state.page.prevPage, pages::kArrivalPrevious);
  }
}

// Handlers hand kQuit up to runInputLoop, which then returns.
enum class Outcome { kGoOn, kQuit };

Outcome handleKey(pages::ViewerState& state, LoopState& loop) {
  gfx::Display& d = *state.display;
  gfx::Key key{gfx::KeyKind::kAscii, gfx::readKey(d)};
  // A zero byte announces an extended key, whose code is the next byte. Both must be read here, or
  // the second would be taken for an ordinary key on the next pass.
  if (key.code == 0) key = {gfx::KeyKind::kExtended, gfx::readKey(d)};
  if (key == kEsc && state.currentPage == 0) {
    return Outcome::kQuit;
  } else if (key == kEsc) {
    goBackAndShow(state);
  } else if (key == kDown && !state.menuEmpty) {
    moveSelection(state, loop, true);
  } else if (key == kUp && !state.menuEmpty) {
    moveSelection(state, loop, false);
  } else if (key == kEnter && state.selection != 0) {
    // Enter on an item without a link (left selected by hovering) does nothing.
    const std::int16_t link = linkOf(state, state.selection - 1);
    if (link != 0) navigateTo(state, link, pages::kArrivalEnter);
  } else if (key == kLeft) {
    previousPage(state);
  } else if (key == kRight && state.page.nextPage != 0) {
    navigateTo(state, state.page.nextPage, pages::kArrivalNext);
  }
  return Outcome::kGoOn;
}

// The pointer moved with no button down: the item under it is selected.
void followPointer(pages::ViewerState& state, LoopState& loop, std::int16_t x, std::int16_t y) {
  if (x == loop.lastPointerX && y == loop.lastPointerY) return;
  // Recorded even when the pointer is outside the item area, so that the comparison above is with
  // the latest position.
  loop.lastPointerX = x;
  loop.lastPointerY = y;
  if (!kItemArea.contains(x, y)) return;
  const int item = pages::itemAt(x, y);
  // Movement inside the selected item's own box redraws nothing.
  if (item + 1 == state.selection) return;
  if (state.selection != 0) redrawOldSelection(state);
  state.selection = static_cast<std::int16_t>(item + 1);
  // An item without a link still becomes the selection but is not highlighted.
  if (linkOf(state, item) != 0) pages::drawItem(state, static_cast<std::int16_t>(item), kColourSelected);
  pages::tellHostWhatIsShown(state);
}

// The left button released at (x, y): the link of the item there, then the button there.
Outcome releaseLeftButton(pages::ViewerState& state, std::int16_t x, std::int16_t y) {
  // The item area ends at y 386 and the buttons begin at y 439, so a click that follows a link
  // cannot also press a button on the page it opens.
  if (kItemArea.contains(x, y)) {
    const std::int16_t link = linkOf(state, pages::itemAt(x, y));
    if (link != 0) navigateTo(state, link, pages::kArrivalLink);
  }
  // The pointer never leaves the screen, so the buttons' boxes reach to its edges.
  if (pages::kHomeButton.contains(x, y)) {
    navigateTo(state, 0, pages::kArrivalLink);
  } else if (pages::kBackButton.contains(x, y)) {
    previousPage(state);
  } else if (pages::kNextButton.contains(x, y)) {
    if (state.page.nextPage != 0) navigateTo(state, state.page.nextPage, pages::kArrivalNext);
  } else if (pages::kQuitButton.contains(x, y)) {
    return Outcome::kQuit;
  }
  return Outcome::kGoOn;
}

// The pointer at the screen's left or right edge turns the page; then, still within five
// columns of that edge, it is moved five columns in.
void turnAtEdges(pages::ViewerState& state, std::int16_t& x, std::int16_t& y, std::int16_t& buttons) {
  gfx::Display& d = *state.display;
  if (x == pages::kLeftEdge && state.page.prevPage != 0) {
    if (state.page.pageInChain == 1) {
      if (state.currentPage != 0) pages::goBack(state);
    } else {
      // The page, arrival and restoreSelection are set as in navigateTo, but the display call is
      // left to the line both branches share.
      state.currentPage = state.page.prevPage;
      state.arrival = pages::kArrivalPrevious;
      state.restoreSelection = -1;
    }
    pages::showPage(state);
    // The pointer may have moved while the page was drawn, so it is read again. This fresh x
    // decides whether to push it inward, and the right-edge test below uses it too.
    ptrStatus(d, x, y, buttons);
    if (x < pages::kLeftEdgeReturn) ptrMoveTo(d, pages::kLeftEdgeReturn, y);
  }

  // By now state.page may be the page the left edge has just opened, so its nextPage is the one
  // tested.
  if (x == pages::kRightEdge && state.page.nextPage != 0) {
    navigateTo(state, state.page.nextPage, pages::kArrivalNext);
    ptrStatus(d, x, y, buttons);
    if (x > pages::kRightEdgeReturn) ptrMoveTo(d, pages::kRightEdgeReturn, y);
  }
}

Outcome handlePointer(pages::ViewerState& state, LoopState& loop) {
  gfx::Display& d = *state.display;
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int16_t buttons = 0;
  ptrStatus(d, x, y, buttons);

  // Hovering selects only while no button is down, so dragging leaves the selection alone.
  if (buttons == 0) followPointer(state, loop, x, y);

  if ((buttons & gfx::kButtonRight) != 0) {
    // The right button works like Esc: it quits on page 0 and goes back elsewhere.
    if (state.currentPage == 0) return Outcome::kQuit;
    goBackAndShow(state);
  }

  if ((buttons & gfx::kButtonLeft) != 0) {
    // Each read in the wait also updates x and y, so the click counts where the button is
    // released, not where it was pressed. The wait lasts until all buttons are up.
    std::int16_t held = buttons;
    // The host's end (window closed, script used up) also ends the wait for the release.
    while (held != 0 && !gfx::hostQuitRequested(d)) ptrStatus(d, x, y, held);
    // Still held means the host asked to quit: the click is dropped, and runInputLoop ends on its
    // next pass.
    if (held != 0) return Outcome::kGoOn;
    if (releaseLeftButton(state, x, y) == Outcome::kQuit) return Outcome::kQuit;
  }

  turnAtEdges(state, x, y, buttons);
  return Outcome::kGoOn;
}

}  // namespace

void runInputLoop(pages::ViewerState& state) {
  gfx::Display& d = *state.display;
  LoopState loop;
  std::int16_t buttons = 0;
  // The starting position counts as seen, so hovering changes no selection until the pointer first
  // moves.
  ptrStatus(d, loop.lastPointerX, loop.lastPointerY, buttons);
  for (;;) {
    // The host's orderly end: the window was closed or the input script is used up.
    if (gfx::hostQuitRequested(d)) return;
    // A key is read only when one is waiting, and at most one key is handled before the pointer
    // gets its turn.
    if (gfx::keyWaiting(d) && handleKey(state, loop) == Outcome::kQuit) return;
    if (state.mousePresent && handlePointer(state, loop) == Outcome::kQuit) return;
  }
}

}  // namespace shell
