/*
 * Turns the font, a page and the closing screen into text files that can be edited, and reads such
 * files back into the archive's bytes. Each format function has a parse function that must accept
 * what it writes, so a change to one side needs the same change on the other. The parsers take
 * lines from a LineReader and throw a SourceError with the file and line at the first thing they
 * cannot accept, so no half-read result comes back. Each remembers the line where a key was first
 * given, to refuse it a second time. Only the page parser also collects warnings.
 */
#include "tools/magazine_sources/source_files.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

#include "gfx/text.h"

namespace sldtool {

namespace {

constexpr int kGlyphs = 256;
constexpr int kGlyphRows = archive::kGlyphCellSize;
constexpr int kGlyphColumns = 8;
constexpr int kScreenColumns = 80;
constexpr int kScreenRows = archive::kClosingCells / kScreenColumns;
constexpr int kRightRegion = pages::kLineSize - pages::kLeftItemLength;  // 37 bytes: 36 characters and the NUL
constexpr char32_t kNulCell = 0x2400;  // "␀": the byte 0 in the closing screen's grid

bool isBlankOrComment(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  return first == std::string_view::npos || line[first] == '#';
}

std::string_view trimRight(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

std::string decimal(long value) { return std::to_string(value); }

void appendDecimal(std::string& out, long value) {
  // A 64-bit long takes at most 20 characters with its sign, so to_chars cannot run out of room.
  // It writes no NUL, hence the append up to written.ptr.
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, written.ptr);
}

// ---- Glyph file ----

const char* const kGlyphHeader =
    "# The magazine's font. width and height are the size of every glyph in pixels; the\n"
    "# reader draws widths 1 to 8 and heights 1 to 16. Each glyph is a block of 16 rows of\n"
    "# 8 pixels, \"#\" for a pixel drawn in the text's colour and \".\" for the background;\n"
    "# only the top `height` rows and the left `width` columns show. A glyph left out is\n"
    "# blank. Byte values follow code page 437, the PC's character set.\n";

using GlyphRowText = std::array<char, kGlyphColumns + 1>;

// Every byte of a glyph as its row is written: its pixels and the line end.
constexpr std::array<GlyphRowText, 256> kGlyphRowTexts = [] {
  std::array<GlyphRowText, 256> rows{};
  for (std::size_t bits = 0; bits < rows.size(); ++bits) {
    // Column 0 is the highest bit: 0x81 becomes "#......#".
    for (std::size_t column = 0; column < kGlyphColumns; ++column)
      rows[bits][column] = (bits << column) & 0x80 ? '#' : '.';
    rows[bits][kGlyphColumns] = '\n';
  }
  return rows;
}();

// What each byte is in a glyph row: 1 a pixel drawn, 0 the background, 2 neither.
constexpr std::array<std::uint8_t, 256> kPixelKinds = [] {
  std::array<std::uint8_t, 256> kinds{};
  // 2 is a bit of its own, so a row can OR the kinds of its characters and see one bad character
  // at the end.
  kinds.fill(2);
  kinds['#'] = 1;
  kinds['.'] = 0;
  return kinds;
}();

// The byte of a glyph row, or -1 when the row is not 8 of "#" and "." (blanks may follow).
int glyphRowBits(std::string_view row) {
  row = trimRight(row);
  if (row.size() != kGlyphColumns) return -1;
  unsigned bits = 0;
  // "#......#" shifts in a 1, six zeros and a 1 and gives 129. Characters are not tested one by
  // one: any that is neither sign leaves the value 2 in kinds, which the return looks at.
  unsigned kinds = 0;
  for (const char c : row) {
    const unsigned kind = kPixelKinds[static_cast<std::uint8_t>(c)];
    bits = (bits << 1) | (kind & 1);
    kinds |= kind;
  }
  return (kinds & 2) != 0 ? -1 : static_cast<int>(bits);
}

}  // namespace

// The record is width, height and then 16 bytes for each of 256 glyphs, so glyph 65 starts at byte
// 2 + 16 * 65 = 1042. All 16 rows are written whatever the height, so bits below the visible part
// are kept.
std::string formatGlyphFile(const gfx::FontRecord& font) {
  std::string out;
  out.reserve(std::strlen(kGlyphHeader) + 32 + kGlyphs * (24 + kGlyphRows * sizeof(GlyphRowText)));
  out += kGlyphHeader;
  out += "width ";
  appendDecimal(out, font[0]);
  out += "\nheight ";
  appendDecimal(out, font[1]);
  out += '\n';
  for (int code = 0; code < kGlyphs; ++code) {
    out += "\nglyph ";
    appendDecimal(out, code);
    // The character is a help for the eye, in a comment after the number. parseGlyphFile accepts
    // exactly two tokens here, so it relies on tokenize leaving the comment out.
    if (const char32_t c = gfx::cp437ToUnicode(static_cast<std::uint8_t>(code)); c != 0 && c != ' ') {
      out += "  # ";
      gfx::appendUtf8(out, c);
    }
    out += '\n';
    for (int row = 0; row < kGlyphRows; ++row) {
      const std::uint8_t bits = font[static_cast<std::size_t>(2 + kGlyphRows * code + row)];
      out.append(kGlyphRowTexts[bits].data(), sizeof(GlyphRowText));
    }
  }
  return out;
}

gfx::FontRecord parseGlyphFile(std::string_view text, const std::string& file) {
  gfx::FontRecord font{};
  // What a file without size lines gets. Glyphs it does not mention keep the zero bytes above and
  // are blank.
  font[0] = 8;
  font[1] = 16;
  std::array<int, 2> sizeLine{};  // where width and height were given
  std::array<int, kGlyphs> glyphLine{};
  LineReader lines(text);
  for (std::string_view lineText; lines.next(lineText);) {
    const int number = lines.number();
    auto fail = [&](const std::string& message) { throw SourceError{file, number, message}; };
    const auto tokens = tokenize(lineText, file, number);
    if (tokens.empty()) continue;
    const std::string& key = tokens[0].text;
    if (key == "width" || key == "height") {
      // The full byte range is taken, beyond the sizes the reader draws, so any size
      // formatGlyphFile writes can be read back.
      long value = 0;
      if (tokens.size() != 2 || !parseNumber(tokens[1].text, 0, 255, value))
        fail(key + " needs one number from 0 to 255");
      const std::size_t which = key == "width" ? 0 : 1;
      if (sizeLine[which] != 0) fail(key + " is given twice (first on line " + decimal(sizeLine[which]) + ")");
      sizeLine[which] = number;
      font[which] = static_cast<std::uint8_t>(value);
      continue;
    }
    if (key != "glyph") fail("expected width, height or glyph, found '" + key + "'");
    long code = 0;
    if (tokens.size() != 2 || !parseNumber(tokens[1].text, 0, 255, code)) fail("glyph needs its byte value, 0 to 255");
    if (glyphLine[static_cast<std::size_t>(code)] != 0) {
      fail("glyph " + decimal(code) + " is given twice (first on line " +
           decimal(glyphLine[static_cast<std::size_t>(code)]) + ")");
    }
    glyphLine[static_cast<std::size_t>(code)] = number;
    // The 16 lines after the header are the rows, read as they stand: a row may begin with "#".
    for (int row = 0; row < kGlyphRows; ++row) {
      // Nothing is skipped here: a blank line among the rows is taken as a row and refused.
      std::string_view rowText;
      if (!lines.next(rowText)) {
        // Thrown directly, since fail would name the line of the glyph's header and not the one
        // reached.
        throw SourceError{file, lines.number(),
                          "glyph " + decimal(code) + " ends after " + decimal(row) + " of its 16 rows"};
      }
      const int bits = glyphRowBits(rowText);
      if (bits < 0) {
        throw SourceError{file, lines.number(),
                          "row " + decimal(row) + " of glyph " + decimal(code) + " must be 8 pixels of '#' and '.'"};
      }
      font[static_cast<std::size_t>(2 + kGlyphRows * code + row)] = static_cast<std::uint8_t>(bits);
    }
  }
  return font;
}

// ---- Page file ----

std::string itemName(int item) { return (item < pages::kRows ? "L" : "R") + decimal(item % pages::kRows); }

namespace {

constexpr int kNoLink = 0;

// Only 0 becomes "-"; the link to page 0 is stored as -1 and is written as that number.
void appendLink(std::string& out, std::int16_t link) {
  if (link == kNoLink) {
    out += '-';
  } else {
    appendDecimal(out, link);
  }
}

// The bytes of an item's part of its line, trailing NULs dropped: the text, and whatever
// follows its NUL.
std::span<const std::uint8_t> withoutTrailingNuls(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty() && bytes.back() == 0) bytes = bytes.first(bytes.size() - 1);
  return bytes;
}

// Bytes 0 to 43 of the line belong to the left item and 44 to 80 to the right. Bytes after an
// inner NUL stay in, so "shown", a NUL and "hidden" come back as 12 bytes and are written out.
std::span<const std::uint8_t> itemRegion(const pages::PageRecord& page, int item) {
  const auto& line = page.lines[static_cast<std::size_t>(item % pages::kRows)];
  const std::span<const std::uint8_t> whole(line);
  return withoutTrailingNuls(item < pages::kRows ? whole.first(pages::kLeftItemLength)
                                                 : whole.subspan(pages::kLeftItemLength));
}

// Since trailing NULs are gone, 37 bytes means the last one is not a NUL; an inner NUL would still
// end the text for the reader.
bool rightItemWithoutNul(std::span<const std::uint8_t> region) {
  return region.size() == kRightRegion && std::find(region.begin(), region.end(), 0) == region.end();
}

std::string pictureMarker(std::int16_t number) { return "PCX:" + decimal(number); }

// A picture page that `picture N` writes exactly: its line 0 holds the marker and the
// number and nothing else, and item 0 has no link.
bool writtenByPictureLine(const pages::PageRecord& page) {
  if (!pages::isPicturePage(page) || page.links[0] != 0) return false;
  const std::string marker = pictureMarker(pages::pictureNumber(page));
  // This is the left part only. What R0 holds in the same line is written as an item of its own,
  // so it need not be empty.
  const auto region = itemRegion(page, 0);
  return std::equal(region.begin(), region.end(), marker.begin(), marker.end());
}

// "L5   12     \"text\"": the name and the link in columns of 4 and 6, then the text.
void appendItemLine(std::string& out, const pages::PageRecord& page, int item) {
  const std::size_t lineStart = out.size();
  out += itemName(item);
  // max keeps resize from cutting a name or link short. The longest link, -32768, fills its 6
  // columns, and the blank added after it still parts it from the text.
  out.resize(std::max(out.size(), lineStart + 4), ' ');
  out += ' ';
  const std::size_t linkStart = out.size();
  appendLink(out, page.links[static_cast<std::size_t>(item)]);
  out.resize(std::max(out.size(), linkStart + 6), ' ');
  out += ' ';
  appendQuoted(out, itemRegion(page, item));
  out += '\n';
}

}  // namespace

// Writes what parsePageFile needs to build the same record again: the chain fields are always
// written, and an item is left out only when it is empty and unlinked on a picture page or is
// replaced by the picture line.
std::string formatPageFile(const pages::PageRecord& page, int pageNumber) {
  const bool picture = pages::isPicturePage(page);
  const bool pictureLine = picture && writtenByPictureLine(page);
  std::string out;
  out.reserve(2048);  // a page of short items; a longer one grows
  out += "# Page ";
  appendDecimal(out, pageNumber);
  if (picture) {
    const std::int16_t number = pages::pictureNumber(page);
    const std::int16_t entry = archive::pictureEntry(number);
    out += ": a picture page showing picture " + decimal(number) + " (archive entry " + decimal(entry) + ").\n";
  } else {
    out += ".\n";
  }
  out +=
      "# chain: the page's place in its article and the article's length in pages; prev and\n"
      "# next: the pages before and after it in the article (\"-\" none). Items: L0 to L17 the\n"
      "# left column (44 characters), R0 to R17 the right column (36), each with the page\n"
      "# it leads to (\"-\" none, -1 page 0) and its text.\n";
  // This line stands for L0, which the loop below then leaves out; the parser refuses a page that
  // gives both.
  if (pictureLine) out += "picture " + decimal(pages::pictureNumber(page)) + "\n";
  out += "chain ";
  appendDecimal(out, page.pageInChain);
  out += ' ';
  appendDecimal(out, page.chainLength);
  out += "\nprev ";
  appendLink(out, page.prevPage);
  out += "\nnext ";
  appendLink(out, page.nextPage);
  out += "\n\n";
  for (int row = 0; row < pages::kRows; ++row) {
    for (const int item : {row, row + pages::kRows}) {
      if (item == 0 && pictureLine) continue;
      const auto region = itemRegion(page, item);
      // A picture page shows none of its items: only those that hold something are written.
      if (picture && region.empty() && page.links[static_cast<std::size_t>(item)] == 0) continue;
      if (item >= pages::kRows && rightItemWithoutNul(region)) {
        out += "# " + itemName(item) + " has no NUL: the reader shows its first 36 characters.\n";
      }
      appendItemLine(out, page, item);
    }
  }
  return out;
}

namespace {

// The keys a page file may give, each once: the fields, then the items L0..L17, R0..R17.
constexpr int kFieldKeys = 4;
constexpr int kPageKeys = kFieldKeys + pages::kItems;

// A page file as its lines fill it in.
struct PageFile {
  // A page file may leave out its chain: a page of its own.
  explicit PageFile(std::vector<std::string>& warningsOut) : warnings(warningsOut) {
    page.pageInChain = 1;
    page.chainLength = 1;
  }

  pages::PageRecord page;
  std::array<int, kPageKeys> seen{};  // the line each key was given on, 0 for none yet
  // Kept until the last line has been read, because L0 may still follow and would clash with it.
  std::optional<std::int16_t> picture;
  int pictureLine = 0;
  std::vector<std::string>& warnings;
};

// One line of a page file.
struct PageFileLine {
  const std::string& file;
  int number = 0;
  std::vector<Token> tokens;

  [[noreturn]] void fail(const std::string& message) const { throw SourceError{file, number, message}; }
  const std::string& key() const { return tokens[0].text; }
  // "0" and "-" both end up as 0, no link; page 0 needs -1. A quoted "-" is refused first, so only
  // a bare one counts.
  std::int16_t link(const Token& token, const std::string& what) const {
    long value = 0;
    if (token.quoted) fail(what + " must be a page number or \"-\", not a string");
    if (token.text == "-") return 0;
    if (!parseNumber(token.text, -32768, 32767, value)) {
      fail(what + " must be a page number from -32768 to 32767 or \"-\", not '" + token.text + "'");
    }
    return static_cast<std::int16_t>(value);
  }
};

// Takes any two 16-bit numbers as they stand and compares them neither with each other nor with
// prev and next.
void readChain(const PageFileLine& line, PageFile& out) {
  const auto& tokens = line.tokens;
  long position = 0;
  long length = 0;
  if (tokens.size() != 3 || tokens[1].quoted || tokens[2].quoted ||
      !parseNumber(tokens[1].text, -32768, 32767, position) || !parseNumber(tokens[2].text, -32768, 32767, length)) {
    line.fail("chain needs two numbers: the page's place in its chain and the chain's length");
  }
  out.page.pageInChain = static_cast<std::int16_t>(position);
  out.page.chainLength = static_cast<std::int16_t>(length);
}

// Serves two keys and takes any key but prev as next, so only those two may point here in
// kPageFields.
void readPrevOrNext(const PageFileLine& line, PageFile& out) {
  if (line.tokens.size() != 2) line.fail(line.key() + " needs one page number, or \"-\" for none");
  (line.key() == "prev" ? out.page.prevPage : out.page.nextPage) = line.link(line.tokens[1], line.key());
}

void readPicture(const PageFileLine& line, PageFile& out) {
  long value = 0;
  if (line.tokens.size() != 2 || line.tokens[1].quoted || !parseNumber(line.tokens[1].text, -32768, 32767, value)) {
    line.fail("picture needs the picture's number (picture n is archive entry n + 4)");
  }
  out.picture = static_cast<std::int16_t>(value);
  out.pictureLine = line.number;
}

// "L5" or "R17": a letter and one or two digits, which itemOf checks further.
bool looksLikeItem(const std::string& key) {
  return (key[0] == 'L' || key[0] == 'R') && key.size() >= 2 && key.size() <= 3 &&
         key.find_first_not_of("0123456789", 1) == std::string::npos;
}

// The item a key that looks like one names.
int itemOf(const PageFileLine& line) {
  const std::string& key = line.key();
  long row = 0;
  // L18 is out of range, and L05 is refused for its leading zero, so each item has one spelling.
  if (!parseNumber(std::string_view(key).substr(1), 0, pages::kRows - 1, row) || (key.size() == 3 && key[1] == '0')) {
    line.fail("an item is L0 to L17 or R0 to R17, not " + key);
  }
  return static_cast<int>(row) + (key[0] == 'L' ? 0 : pages::kRows);
}

void readItem(const PageFileLine& line, int item, PageFile& out) {
  const std::string& key = line.key();
  if (line.tokens.size() != 3 || !line.tokens[2].quoted)
    line.fail(key + " needs a link and a quoted text: " + key + " LINK \"TEXT\"");
  const bool left = item < pages::kRows;
  out.page.links[static_cast<std::size_t>(item)] = line.link(line.tokens[1], "the link of " + key);
  const auto bytes = withoutTrailingNuls(line.tokens[2].bytes);
  // A right item may use all 37 bytes, the NUL's included, so a record without that NUL can be
  // rebuilt; it costs a warning and no error.
  const std::size_t room = left ? pages::kLeftItemLength : kRightRegion;
  if (bytes.size() > room) {
    line.fail(key + " holds " + decimal(static_cast<long>(bytes.size())) + " bytes; " +
              (left ? "a left item has room for 44" : "a right item has room for 36 characters and its NUL"));
  }
  if (!left && rightItemWithoutNul(bytes)) {
    out.warnings.push_back(SourceError{
        line.file, line.number, "warning: " + key + " has 37 characters and no NUL; the reader shows its first 36"}
                               .text());
  }
  auto& text = out.page.lines[static_cast<std::size_t>(item % pages::kRows)];
  // Writes into this item's part of the line only, so L5 and R5 can come in either order.
  std::copy(bytes.begin(), bytes.end(), text.begin() + (left ? 0 : pages::kLeftItemLength));
}

struct PageField {
  std::string_view key;
  void (*read)(const PageFileLine& line, PageFile& out);
};

// The position here is also the index into PageFile::seen, so the entries must fill exactly the
// first kFieldKeys places.
constexpr PageField kPageFields[] = {
    {"chain", readChain},
    {"prev", readPrevOrNext},
    {"next", readPrevOrNext},
    {"picture", readPicture},
};
static_assert(std::size(kPageFields) == kFieldKeys);

void readPageLine(const PageFileLine& line, PageFile& out) {
  if (line.tokens[0].quoted) line.fail("a line begins with a key, not a string");
  const std::string& key = line.key();
  const auto field = std::find_if(std::begin(kPageFields), std::end(kPageFields),
                                  [&](const PageField& known) { return known.key == key; });
  int item = -1;
  if (field == std::end(kPageFields)) {
    if (!looksLikeItem(key)) {
      line.fail("expected chain, prev, next, picture or an item L0-L17 / R0-R17, found '" + key + "'");
    }
    item = itemOf(line);
  }
  // next has index 2, L5 has 4 + 5 = 9 and R17 has 4 + 35 = 39, the last of the 40. An item of -1
  // marks a field.
  int& seen = out.seen[static_cast<std::size_t>(item < 0 ? field - std::begin(kPageFields) : kFieldKeys + item)];
  if (seen != 0) line.fail(key + " is given twice (first on line " + decimal(seen) + ")");
  if (item < 0) {
    field->read(line, out);
  } else {
    readItem(line, item, out);
  }
  seen = line.number;
}

}  // namespace

pages::PageRecord parsePageFile(std::string_view text, const std::string& file, std::vector<std::string>& warnings) {
  PageFile out(warnings);
  LineReader lines(text);
  for (std::string_view lineText; lines.next(lineText);) {
    const PageFileLine line{file, lines.number(), tokenize(lineText, file, lines.number())};
    if (!line.tokens.empty()) readPageLine(line, out);
  }
  if (out.picture) {
    // Index kFieldKeys is L0. The check waits for the end of the file, so it works whichever of
    // the two came first, and the error names both lines.
    if (const int itemZeroLine = out.seen[kFieldKeys]; itemZeroLine != 0) {
      throw SourceError{file, itemZeroLine,
                        "L0 and picture (line " + decimal(out.pictureLine) +
                            ") both give line 0; a picture page's line 0 holds its marker"};
    }
    // R0 keeps its bytes in the same line: the longest marker, PCX:-32768, is 10 characters long,
    // far short of byte 44.
    const std::string marker = pictureMarker(*out.picture);
    std::copy(marker.begin(), marker.end(), out.page.lines[0].begin());
  }
  return out.page;
}

// ---- Closing screen ----

namespace {

const char* const kClosingHeader =
    "# The closing screen, printed when the reader ends: 23 rows of 80 cells, as three grids\n"
    "# of 23 rows, each row between two \"|\".\n"
    "# text: the characters, in code page 437 (the PC's character set; \xE2\x90\x80 is the byte 0).\n"
    "#   The bytes 7, 8, 10 and 13 (\xE2\x80\xA2 \xE2\x97\x98 \xE2\x97\x99 \xE2\x99\xAA) move the cursor instead of "
    "showing.\n"
    "# foreground: each character's colour, a hex digit 0 to F.\n"
    "# background: each cell's background colour 0 to 7, or 8 to F for 0 to 7 blinking.\n"
    "# Colours: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey,\n"
    "# 8 dark grey, 9 light blue, A light green, B light cyan, C light red, D light magenta,\n"
    "# E yellow, F white.\n";

// The index is the grid's number everywhere below: 0 for the character byte, 1 for the low half of
// the attribute, 2 for the high half.
const char* const kGridNames[3] = {"text", "foreground", "background"};

// Each byte as its cell in the text grid, in UTF-8. A byte without a character of its own
// keeps a private-use one, so that the grid stays one character per cell.
const std::array<std::string, 256>& closingCellTexts() {
  static const std::array<std::string, 256> kTexts = [] {
    std::array<std::string, 256> texts;
    for (int byte = 0; byte < 256; ++byte) {
      char32_t c = byte == 0 ? kNulCell : gfx::cp437ToUnicode(static_cast<std::uint8_t>(byte));
      // closingCellByte undoes this, so both must use the same offset: such a byte b stands as
      // 0xE000 + b.
      if (c == 0) c = static_cast<char32_t>(0xE000 + byte);
      gfx::appendUtf8(texts[static_cast<std::size_t>(byte)], c);
    }
    return texts;
  }();
  return kTexts;
}

}  // namespace

std::string formatClosingFile(const ClosingCells& cells) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  constexpr std::size_t kLongestCell = 3;  // private-use characters take the most UTF-8 bytes
  const auto& cellTexts = closingCellTexts();
  std::string out;
  out.reserve(std::strlen(kClosingHeader) + 3 * (16 + kScreenRows * (kLongestCell * kScreenColumns + 3)));
  out += kClosingHeader;
  for (int grid = 0; grid < 3; ++grid) {
    out += '\n';
    out += kGridNames[grid];
    out += '\n';
    for (int row = 0; row < kScreenRows; ++row) {
      out += '|';
      // A cell is two bytes, character and then attribute, so row 1 starts at byte 2 * 80 = 160.
      const std::size_t first = static_cast<std::size_t>(2 * row * kScreenColumns);
      if (grid == 0) {
        for (int column = 0; column < kScreenColumns; ++column) {
          out += cellTexts[cells[first + static_cast<std::size_t>(2 * column)]];
        }
      } else {
        std::array<char, kScreenColumns> digits{};
        for (std::size_t column = 0; column < digits.size(); ++column) {
          // Attribute 0x1F gives F in the foreground grid and 1 in the background grid.
          const std::uint8_t attribute = cells[first + 2 * column + 1];
          digits[column] = kHex[grid == 1 ? (attribute & 0x0F) : (attribute >> 4)];
        }
        out.append(digits.data(), digits.size());
      }
      out += "|\n";
    }
  }
  return out;
}

namespace {

// Lower-case digits are read too, though formatClosingFile writes capitals; -1 leaves the message
// to the caller.
int hexValue(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return -1;
}

// Reverses closingCellTexts, with a negative result for a character that has no byte. A
// private-use character is turned back here only if its byte has no character of its own; 0xE000
// itself is left out because byte 0 is shown as kNulCell.
int closingCellByte(char32_t c) {
  if (c == kNulCell) return 0;
  if (c >= 0x20 && c < 0x7F) return static_cast<int>(c);
  if (c > 0xE000 && c < 0xE100 && gfx::cp437ToUnicode(static_cast<std::uint8_t>(c - 0xE000)) == 0)
    return static_cast<int>(c - 0xE000);
  return gfx::unicodeToCp437(c);
}

// Reads row `row` of grid `grid` (named `name`) from its line into `cells`.
void readClosingRow(std::string_view rowText, const std::string& file, int rowLine, int grid, int row,
                    const std::string& name, ClosingCells& cells) {
  auto fail = [&](const std::string& message) { throw SourceError{file, rowLine, message}; };
  rowText.remove_prefix(std::min(rowText.size(), rowText.find_first_not_of(" \t")));
  const std::string_view trimmed = trimRight(rowText);
  // The length test keeps a single "|" from serving as both ends, and size() - 2 below from
  // wrapping round. A "|" between the two is a cell like others.
  if (trimmed.size() < 2 || trimmed.front() != '|' || trimmed.back() != '|') {
    fail("row " + decimal(row) + " of " + name + " must stand between two '|'");
  }
  const std::string_view inner = trimmed.substr(1, trimmed.size() - 2);
  std::size_t at = 0;
  int column = 0;
  std::size_t count = 0;  // the cells: every byte that does not continue a character
  while (at < inner.size()) {
    char32_t c = 0;
    if (!gfx::decodeUtf8(inner, at, c)) fail("row " + decimal(row) + " of " + name + " holds bytes that are not UTF-8");
    ++count;
    // The cell after the eightieth has been counted and passed already; the loop after this one
    // counts the rest.
    if (column >= kScreenColumns) break;
    const std::size_t cell = static_cast<std::size_t>(2 * (row * kScreenColumns + column));
    if (grid == 0) {
      const int byte = closingCellByte(c);
      if (byte < 0) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
        fail("column " + decimal(column) + " of row " + decimal(row) + " holds " + code +
             ", which is not in code page 437");
      }
      cells[cell] = static_cast<std::uint8_t>(byte);
    } else {
      const int digit = hexValue(c);
      if (digit < 0) {
        fail("column " + decimal(column) + " of row " + decimal(row) + " of " + name + " must be a hex digit 0 to F");
      }
      auto& attribute = cells[cell + 1];
      // Each grid sets its own half and keeps the other: F and then 1 give 0x0F and 0x1F, and 1
      // and then F end at the same value, so the grids may come in any order.
      attribute = static_cast<std::uint8_t>(grid == 1 ? (attribute & 0xF0) | digit : (attribute & 0x0F) | (digit << 4));
    }
    ++column;
  }
  // A row too long is counted on without being read.
  for (; at < inner.size(); ++at) count += (static_cast<std::uint8_t>(inner[at]) & 0xC0) != 0x80;
  // With 82 cells, 81 are decoded and the last is counted by its first byte, so the message can
  // give the true length. A row too short ends here as well.
  if (count != kScreenColumns) {
    fail("row " + decimal(row) + " of " + name + " has " + decimal(static_cast<long>(count)) + " cells, not 80");
  }
}

}  // namespace

ClosingCells parseClosingFile(std::string_view text, const std::string& file) {
  // Starts at zero because the colour grids each fill in half an attribute; the result is complete
  // only when all three grids were seen, which the end checks.
  ClosingCells cells{};
  std::array<int, 3> gridLine{};
  LineReader lines(text);
  for (std::string_view lineText; lines.next(lineText);) {
    const int number = lines.number();
    if (isBlankOrComment(lineText)) continue;
    const std::string name(trimRight(lineText.substr(lineText.find_first_not_of(" \t"))));
    int grid = 0;
    while (grid < 3 && name != kGridNames[grid]) ++grid;
    if (grid == 3) throw SourceError{file, number, "expected text, foreground or background, found '" + name + "'"};
    if (gridLine[static_cast<std::size_t>(grid)] != 0) {
      throw SourceError{
          file, number,
          name + " is given twice (first on line " + decimal(gridLine[static_cast<std::size_t>(grid)]) + ")"};
    }
    gridLine[static_cast<std::size_t>(grid)] = number;
    for (int row = 0; row < kScreenRows; ++row) {
      std::string_view rowText;
      // Blank lines between rows are passed over, but a comment is not: it fails for want of its
      // "|".
      bool more = lines.next(rowText);
      while (more && trimRight(rowText).empty()) more = lines.next(rowText);
      if (!more) throw SourceError{file, lines.number(), name + " ends after " + decimal(row) + " of its 23 rows"};
      readClosingRow(rowText, file, lines.number(), grid, row, name, cells);
    }
  }
  for (int grid = 0; grid < 3; ++grid) {
    // An empty file may leave the reader's number at 0, hence the line named is at least 1.
    if (gridLine[static_cast<std::size_t>(grid)] == 0) {
      throw SourceError{file, std::max(1, lines.number()), std::string("the ") + kGridNames[grid] + " grid is missing"};
    }
  }
  return cells;
}

}  // namespace sldtool
