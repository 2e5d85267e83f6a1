// The program-wide state of the reader, and the navigation history over it.
#pragma once

#include <array>
#include <cstdint>

#include "archive/archive.h"
#include "gfx/gfx.h"
#include "pages/page_record.h"

namespace pages {

inline constexpr int kHistorySlots = 10;

struct HistoryStack {
  std::array<std::int16_t, kHistorySlots> pages{};
  std::array<std::int16_t, kHistorySlots> selections{};
  std::int16_t depth = 0;
};

// How showPage's page was reached.
inline constexpr std::uint8_t kArrivalLink = ' ';
inline constexpr std::uint8_t kArrivalEnter = 'E';
inline constexpr std::uint8_t kArrivalNext = 'D';
inline constexpr std::uint8_t kArrivalPrevious = 'G';
inline constexpr std::uint8_t kArrivalBack = 27;

struct ViewerState {
  std::int16_t currentPage = 0;
  std::int16_t selection = 0;  // item + 1, 0 = none
  bool menuEmpty = false;
  bool mousePresent = false;
  std::uint8_t arrival = kArrivalLink;
  std::int16_t restoreSelection = -1;
  std::int32_t pageTableOffset = 0;
  HistoryStack history;
  archive::Archive archive;
  pages::PageRecord page;
  gfx::Palette mainPalette{};
  gfx::Palette picturePalette{};
  gfx::FontRecord fontBuffer{};
  gfx::Display* display = nullptr;  // the library's display, for the whole run
};

// Ends the run through the normal exit path (caught in main, streams flushed and closed).
struct ProgramExit {
  int status;
};
// Writes `message` to standard output and ends the run with status 1.
[[noreturn]] void failWithMessage(const char* message);
// extractEntry, ending the run with "Enable to write on disk :(\n" when the file cannot be created.
void extractEntryOrFail(ViewerState& state, const char* name, std::int16_t n);

// A picture's 8-bit palette, as gfxPcxInfo gives it, brought to the display's range:
// each component divided by 4, loaded into the display and read back, so that `palette`
// holds exactly what the display holds.
void convertPalette(gfx::Display& display, gfx::Palette& palette);

void pushHistory(ViewerState& state, std::int16_t page, std::int16_t selection);
void goBack(ViewerState& state);
// The push rule showPage applies to every page it loads, after reading its record.
void applyPushRule(ViewerState& state);

}  // namespace pages
