// Page records for any page number, drawn: the record read from anywhere in (or outside)
// the page table, its items, its position bar, the whole text page and four single items.
// Input: page number (LE16), restoreSelection (LE16), flags (bit 0 mouse present, bit 1
// apply the restoreSelection, else -1), then the whole SLD.DAT.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "pages/pages.h"
#include "pages/viewer_state.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr const char* kArchive = "SLD.DAT";
constexpr std::size_t kHeader = 5;
constexpr std::uint8_t kUntouched = 0x55;  // no page colour
constexpr int kItemsDrawnAlone = 4;

std::vector<std::uint8_t> bytesAt(std::span<const std::uint8_t> file, std::int64_t position, std::size_t count) {
  std::vector<std::uint8_t> out(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t at = position + static_cast<std::int64_t>(i);
    if (at >= 0 && at < static_cast<std::int64_t>(file.size())) out[i] = file[static_cast<std::size_t>(at)];
  }
  return out;
}

// Rows a text page never draws on: above the text, between the text and the bar, below the bar.
bool rowsUntouched(const gfx::Display& d) {
  const std::span<const std::uint8_t> video(gfx::videoMemory(d));
  const auto untouched = [&](int first, int last) {
    return fuzzing::allBytesAre(video.subspan(static_cast<std::size_t>(first) * gfx::kScreenWidth,
                                              static_cast<std::size_t>(last - first + 1) * gfx::kScreenWidth),
                                kUntouched);
  };
  return untouched(0, 99) && untouched(388, 415) && untouched(422, gfx::kScreenHeight - 1);
}

// A plain loop the compiler vectorises, without the sanitizers (it reads the display's own
// memory), over raw pointers, since nothing with their checks is inlined into it.
__attribute__((no_sanitize("address", "undefined"))) bool onlyPageColours(const std::uint8_t* pixels,
                                                                          std::size_t count) {
  // Gathered in a bool, which keeps the vector lanes bytes.
  bool page = true;
  FUZZ_BYTE_VECTORS
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t p = pixels[i];
    // Untouched, 0, or 2 to 4.
    page &= (p == kUntouched) | (p == 0) | (static_cast<std::uint8_t>(p - 2) < 3);
  }
  return page;
}

bool onlyPageColours(const gfx::Display& d) {
  return onlyPageColours(gfx::videoMemory(d).data(), gfx::videoMemory(d).size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzing::enterPrivateFolder("fuzz_page", argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return -1;
  const std::span<const std::uint8_t> input(data, size);
  const std::int16_t page = archive::loadLE16(input, 0);
  const std::int16_t restore = archive::loadLE16(input, 2);
  const bool mouse = (data[4] & 1) != 0;
  const bool applyRestore = (data[4] & 2) != 0;
  const std::span<const std::uint8_t> file = input.subspan(kHeader);
  fuzzing::writeFile(kArchive, file);

  gfx::Display& d = fuzzing::reusedGraphicsDisplay(mouse);
  pages::ViewerState state;
  state.display = &d;
  state.mousePresent = mouse && gfx::ptrDetect(d) != 0;
  if (state.mousePresent) {
    gfx::ptrEnable(d);
    gfx::ptrShow(d);
  }
  FUZZ_CHECK(state.archive.open(kArchive), "open");
  state.pageTableOffset = archive::entryOffset(state.archive, archive::kPageTableEntry);
  archive::loadFontRecord(state.archive, d, state.fontBuffer);

  pages::readPageRecord(state, page);
  // Page p lies 1538 p bytes after the table's offset. Where that sum leaves 32 bits it
  // wraps to a position some 2 GB away from it, beyond any input: the record reads as zeros.
  const std::int64_t start = std::int64_t{state.pageTableOffset} + std::int64_t{page} * pages::kPageRecordSize;
  const bool wraps =
      start < std::numeric_limits<std::int32_t>::min() || start > std::numeric_limits<std::int32_t>::max();
  const auto expected =
      wraps ? std::vector<std::uint8_t>(pages::kPageRecordSize, 0) : bytesAt(file, start, pages::kPageRecordSize);
  const auto encoded = pages::encodePageRecord(state.page);
  FUZZ_CHECK(std::equal(encoded.begin(), encoded.end(), expected.begin()),
             "page " + std::to_string(page) + " is not the file's bytes at " + std::to_string(start));

  for (int item = 0; item < pages::kItems; ++item) {
    const std::string text = pages::itemText(state.page, item);
    const std::size_t room = item < pages::kRows ? pages::kLeftItemLength : pages::kRightItemLength;
    FUZZ_CHECK(text.size() <= room && text.find('\0') == std::string::npos, "item " + std::to_string(item));
    const auto& line = state.page.lines[static_cast<std::size_t>(item % pages::kRows)];
    const std::size_t from = item < pages::kRows ? 0 : pages::kLeftItemLength;
    FUZZ_CHECK(std::equal(text.begin(), text.end(), line.begin() + static_cast<std::ptrdiff_t>(from),
                          [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; }),
               "item " + std::to_string(item) + " text");
  }
  if (pages::isPicturePage(state.page)) static_cast<void>(pages::pictureNumber(state.page));

  pages::BarEnds bar{};
  const bool hasBar = pages::positionBar(state.page.pageInChain, state.page.chainLength, bar);
  FUZZ_CHECK(hasBar == (state.page.chainLength != 0), "bar for chain length " + std::to_string(state.page.chainLength));
  if (pages::kLongDoubleIsExtended && hasBar) {
    pages::BarEnds wide{};
    pages::BarEnds emulated{};
    FUZZ_CHECK(pages::positionBarLongDouble(state.page.pageInChain, state.page.chainLength, wide) &&
                   pages::positionBarEmulated(state.page.pageInChain, state.page.chainLength, emulated),
               "bar");
    FUZZ_CHECK(wide.x1 == emulated.x1 && wide.x2 == emulated.x2,
               "bar of " + std::to_string(state.page.pageInChain) + "/" + std::to_string(state.page.chainLength) +
                   ": long double " + std::to_string(wide.x1) + ".." + std::to_string(wide.x2) + ", emulated " +
                   std::to_string(emulated.x1) + ".." + std::to_string(emulated.x2));
  }

  if (state.mousePresent) gfx::ptrHide(d);
  gfx::gfxFillScreen(d, kUntouched);
  state.restoreSelection = applyRestore ? restore : std::int16_t{-1};
  pages::drawTextPage(state);
  FUZZ_CHECK(rowsUntouched(d) && onlyPageColours(d), "text page drawn outside its rows or colours");
  if (!applyRestore || restore == -1) {
    const auto first =
        std::find_if(state.page.links.begin(), state.page.links.end(), [](std::int16_t l) { return l != 0; });
    const bool none = first == state.page.links.end();
    FUZZ_CHECK(state.menuEmpty == none, "menuEmpty");
    FUZZ_CHECK(state.selection == (none ? 0 : first - state.page.links.begin() + 1), "default selection");
  } else {
    FUZZ_CHECK(state.selection == restore, "restored selection");
  }

  if (state.mousePresent) gfx::ptrShow(d);
  // Four items on their own, in both columns, picked by the restoreSelection's bits: the
  // text page above has already drawn every one, and drawing all 36 again would double
  // the run for little.
  const auto picked = static_cast<std::uint16_t>(restore);
  for (int k = 0; k < kItemsDrawnAlone; ++k) {
    const auto item = static_cast<std::int16_t>(((picked >> (4 * k)) + 9 * k) % pages::kItems);
    pages::drawItem(state, item, static_cast<std::int16_t>(2 + item % 3));
  }
  if (state.mousePresent) gfx::ptrHide(d);
  FUZZ_CHECK(rowsUntouched(d) && onlyPageColours(d), "items drawn outside their rows or colours");
  return 0;
}
