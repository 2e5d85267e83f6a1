// sldtool's editable source forms: any entry written as a source and read back gives the
// same bytes, and any text read as a source either fails with a line-numbered error or
// reads back the same after writing it out again.
// Input: the form (byte 0 mod 6: 0 font, 1 page, 2 closing screen from bytes; 3 font,
// 4 page, 5 closing screen from text), then the bytes or the text.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tools/magazine_sources/source_files.h"

namespace {

template <std::size_t N>
std::array<std::uint8_t, N> padded(const std::uint8_t* data, std::size_t size) {
  std::array<std::uint8_t, N> out{};
  std::copy_n(data, std::min(size, N), out.begin());
  return out;
}

// Field by field, rather than through encodePageRecord, whose work is not the code under
// test here and would only slow every page input down.
bool samePage(const pages::PageRecord& a, const pages::PageRecord& b) {
  return a.pageInChain == b.pageInChain && a.chainLength == b.chainLength && a.lines == b.lines && a.links == b.links &&
         a.prevPage == b.prevPage && a.nextPage == b.nextPage;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return -1;
  const int form = data[0] % 6;
  const std::uint8_t* body = data + 1;
  const std::size_t length = size - 1;
  const std::string_view text(reinterpret_cast<const char*>(body), length);
  std::vector<std::string> warnings;
  try {
    switch (form) {
      case 0: {
        const auto font = padded<gfx::kFontRecordSize>(body, length);
        FUZZ_CHECK(sldtool::parseGlyphFile(sldtool::formatGlyphFile(font), "font") == font, "font round trip");
        break;
      }
      case 1: {
        const auto bytes = padded<pages::kPageRecordSize>(body, length);
        const pages::PageRecord page = pages::decodePageRecord(bytes);
        const auto again = sldtool::parsePageFile(sldtool::formatPageFile(page, 7), "page", warnings);
        FUZZ_CHECK(pages::encodePageRecord(again) == bytes, "page round trip");
        break;
      }
      case 2: {
        const auto cells = padded<archive::kClosingScreenSize>(body, length);
        FUZZ_CHECK(sldtool::parseClosingFile(sldtool::formatClosingFile(cells), "closing") == cells,
                   "closing round trip");
        break;
      }
      case 3: {
        const auto font = sldtool::parseGlyphFile(text, "font");
        FUZZ_CHECK(sldtool::parseGlyphFile(sldtool::formatGlyphFile(font), "font") == font, "font read back");
        break;
      }
      case 4: {
        const auto page = sldtool::parsePageFile(text, "page", warnings);
        FUZZ_CHECK(samePage(sldtool::parsePageFile(sldtool::formatPageFile(page, 7), "page", warnings), page),
                   "page read back");
        break;
      }
      default: {
        const auto cells = sldtool::parseClosingFile(text, "closing");
        FUZZ_CHECK(sldtool::parseClosingFile(sldtool::formatClosingFile(cells), "closing") == cells,
                   "closing read back");
        break;
      }
    }
  } catch (const sldtool::SourceError& error) {
    // Only text may be refused, and then with the line at fault.
    FUZZ_CHECK(form >= 3, "a source written by the tool was refused: " + error.text());
    FUZZ_CHECK(error.line >= 0 && !error.message.empty(), "an error without a message");
  }
  return 0;
}
