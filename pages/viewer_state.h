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
  PageRecord page;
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
// The message of a temporary picture file that cannot be written.
inline constexpr const char* kCannotWriteMessage = "Enable to write on disk :(\n";

void pushHistory(ViewerState& state, std::int16_t page, std::int16_t selection);
void goBack(ViewerState& state);
// The push rule showPage applies to every page it loads, after reading its record.
void applyPushRule(ViewerState& state);

}  // namespace pages
