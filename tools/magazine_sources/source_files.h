// The editable text forms of a magazine's entries: the font as a glyph file, a page as
// a page file, the closing screen as a text form. Each form holds every byte of its
// entry, so writing and reading it again gives the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "gfx/gfx.h"
#include "pages/page_record.h"
#include "tools/magazine_sources/text_format.h"

namespace sldtool {

// ---- Font: "width W", "height H", then "glyph N" blocks of 16 rows of 8 "#"/"." ----
std::string formatGlyphFile(const gfx::FontRecord& font);
// Glyphs left out are blank; width and height default to 8 and 16. Throws SourceError.
gfx::FontRecord parseGlyphFile(std::string_view text, const std::string& file);

// ---- Page: "chain K L", "prev N", "next N", "picture N", items "L0".."L17", "R0".."R17". ----
std::string formatPageFile(const pages::PageRecord& page, int pageNumber);
// Throws SourceError; `warnings` collects lines that pack but that the reader cannot show
// as written ("FILE:LINE: warning: ...").
pages::PageRecord parsePageFile(std::string_view text, const std::string& file, std::vector<std::string>& warnings);
// The item name used in page files and reports: "L5" for item 5, "R0" for item 18.
std::string itemName(int item);

// ---- Closing screen: three grids of 23 rows of 80 cells: text, foreground, background. ----
using ClosingCells = std::array<std::uint8_t, archive::kClosingScreenSize>;
std::string formatClosingFile(const ClosingCells& cells);
ClosingCells parseClosingFile(std::string_view text, const std::string& file);

}  // namespace sldtool
