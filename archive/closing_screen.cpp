#include "archive/archive.h"
#include "gfx/console.h"

namespace archive {

std::vector<std::uint8_t> readClosingScreen(Archive& archive) {
  // The entry's size counts in its low 16 bits only.
  const auto size = static_cast<std::uint16_t>(entrySize(archive, kClosingScreenEntry));
  std::vector<std::uint8_t> cells(size);
  // An entry cut short by the end of the file is a short entry: its missing cells print as blanks.
  cells.resize(archive.readAt(entryOffset(archive, kClosingScreenEntry), cells));
  return cells;
}

void printClosingScreen(std::span<const std::uint8_t> cells, gfx::TextConsole& console) {
  std::uint8_t previous = 0;
  for (std::size_t k = 0; k < static_cast<std::size_t>(kClosingCells); ++k) {
    // A cell the entry does not hold in full is printed as a blank, so the screen still
    // ends with the cursor where a complete one would leave it.
    const bool present = 2 * k + 1 < cells.size();
    const std::uint8_t character = present ? cells[2 * k] : std::uint8_t{' '};
    const std::uint8_t attribute = present ? cells[2 * k + 1] : gfx::TextConsole::kDefaultAttribute;
    if (attribute != previous) {
      console.setAttribute(attribute);
      previous = attribute;
    }
    console.putChar(character);
  }
}

}  // namespace archive
