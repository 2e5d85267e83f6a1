// The closing screen from an entry 4 of any length, printed through the text console and
// rendered both ways (escape sequences and plain text).
// Input: entry 4's bytes.
#include <cstdint>
#include <span>
#include <string>

#include "archive/archive.h"
#include "gfx/console.h"
#include "gfx/text.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The loop ends either at the end of the text or at a sequence that does not decode; only the
// first leaves `at` equal to the size. An empty text is valid.
bool validUtf8(const std::string& text) {
  std::size_t at = 0;
  char32_t c = 0;
  while (gfx::decodeUtf8(text, at, c)) {
  }
  return at == text.size();
}

// Every escape in the rendering is a colour setting: ESC [ digits and semicolons m.
bool onlyColourEscapes(const std::string& text) {
  // ESC [1;33m passes and so does ESC [m, with no digits; ESC [2J fails at the J, and an escape
  // cut off by the end of the text fails as well.
  for (std::size_t i = text.find('\x1b'); i != std::string::npos; i = text.find('\x1b', i + 1)) {
    std::size_t k = i + 1;
    if (k >= text.size() || text[k] != '[') return false;
    for (++k; k < text.size() && ((text[k] >= '0' && text[k] <= '9') || text[k] == ';'); ++k) {
    }
    if (k >= text.size() || text[k] != 'm') return false;
  }
  return true;
}

// Bells and attribute changes are compared beside the cells and the cursor, since two consoles
// could show the same cells and still differ in them.
bool sameScreen(const gfx::TextConsole& a, const gfx::TextConsole& b) {
  for (int row = 0; row < gfx::TextConsole::kRows; ++row) {
    for (int column = 0; column < gfx::TextConsole::kColumns; ++column) {
      const auto& x = a.cell(row, column);
      const auto& y = b.cell(row, column);
      if (x.character != y.character || x.attribute != y.attribute) return false;
    }
  }
  return a.cursorRow() == b.cursorRow() && a.cursorColumn() == b.cursorColumn() && a.bells() == b.bells() &&
         a.attributeChanges() == b.attributeChanges();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> cells(data, size);
  // A new console for each input, so no result depends on the inputs before it.
  gfx::TextConsole console;
  archive::printClosingScreen(cells, console);
  FUZZ_CHECK(console.cursorRow() >= 0 && console.cursorRow() < gfx::TextConsole::kRows, "cursor row");
  FUZZ_CHECK(console.cursorColumn() >= 0 && console.cursorColumn() < gfx::TextConsole::kColumns, "cursor column");
  // At most one attribute change for each cell of the screen.
  FUZZ_CHECK(console.attributeChanges() <= archive::kClosingCells, "attribute changes");
  FUZZ_CHECK(console.lastRowWritten() < gfx::TextConsole::kRows, "last row");

  const std::string ansi = console.renderAnsi();
  const std::string text = console.renderText();
  FUZZ_CHECK(validUtf8(ansi) && validUtf8(text), "rendering is not UTF-8");
  FUZZ_CHECK(text.find('\x1b') == std::string::npos, "plain text rendering holds an escape");
  // Newline and ESC are let through here; the ESC is judged by the check on the plain text above
  // and by onlyColourEscapes below. The cast matters: where char is signed, the bytes of
  // multi-byte UTF-8 characters would be negative and count as controls.
  const auto rawControl = [](const std::string& t) {
    for (const char c : t) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 && byte != '\n' && byte != 0x1b) return true;
    }
    return false;
  };
  FUZZ_CHECK(!rawControl(ansi) && !rawControl(text), "a control byte reaches the terminal");
  FUZZ_CHECK(onlyColourEscapes(ansi), "the screen's bytes reach the terminal as control sequences");

  // Bytes past the 1840 cells are never printed.
  if (size > static_cast<std::size_t>(archive::kClosingScreenSize)) {
    // Only the screen's own bytes go to a second, fresh console, and both must end up alike. The
    // size test above also meets what first() requires, a span at least that long.
    gfx::TextConsole complete;
    archive::printClosingScreen(cells.first(archive::kClosingScreenSize), complete);
    FUZZ_CHECK(sameScreen(console, complete), "an entry longer than the screen prints differently");
  }
  return 0;
}
