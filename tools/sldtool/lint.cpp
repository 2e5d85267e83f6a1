/*
 * Checks a magazine archive and collects one line of text for each problem instead of stopping at
 * the first. The directory is read once into the linter; the checks of the font, background,
 * closing screen and page table then add to one shared list in that order. Page records are read
 * on demand, so that a text page can be compared with the neighbours it names. Reading and range
 * checks rely on the page count and table offset, which checkPages sets before it looks at a page.
 */
#include "tools/sldtool/lint.h"

#include <algorithm>

#include "gfx/pcx.h"
#include "pages/page_record.h"
#include "tools/magazine_sources/directory.h"
#include "tools/magazine_sources/source_files.h"

namespace sldtool {

namespace {

std::string str(long value) { return std::to_string(value); }

struct Linter {
  archive::Archive& archive;
  std::vector<Slot> slots;
  std::vector<std::string> problems;
  int pageCount = 0;
  std::int32_t tableOffset = 0;

  bool inDirectory(int entry) const { return entry >= 1 && entry <= static_cast<int>(slots.size()); }
  // Entries count from 1 and the vector from 0, so entry 1 is slots[0]. The range is not checked
  // here: ask inDirectory first.
  const Slot& slot(int entry) const { return slots[static_cast<std::size_t>(entry - 1)]; }

  // How many bytes the file holds from `offset` on, up to `wanted`.
  std::int64_t presentFrom(std::int32_t offset, std::int64_t wanted) const {
    // An entry that starts outside the file has no bytes at all. Otherwise the end of the file
    // cuts the count: in a file of 5000 bytes, 4098 wanted from offset 4000 gives 1000.
    if (offset < 0 || offset >= archive.fileSize() || wanted <= 0) return 0;
    return std::min<std::int64_t>(wanted, archive.fileSize() - offset);
  }

  void report(const std::string& line) { problems.push_back(line); }

  // Without a font entry the byte count and glyph size stay zero, so the font is reported as
  // holding 0 bytes. A negative size in the directory counts as 0 too.
  void checkFont() {
    std::int64_t present = 0;
    std::array<std::uint8_t, 2> size{};
    if (inDirectory(archive::kFontEntry)) {
      // The reader takes 4098 bytes from the entry's start whatever its size says.
      present = std::min<std::int64_t>(std::max(slot(1).size, 0), presentFrom(slot(1).offset, gfx::kFontRecordSize));
      archive.readAt(slot(1).offset, size);
    }
    if (present < gfx::kFontRecordSize) {
      report("entry 1: the font holds " + str(static_cast<long>(present)) + " bytes, short of 4098");
    }
    if (!archive::usableGlyphSize(size[0], size[1])) {
      report("entry 1: glyphs of " + str(size[0]) + "x" + str(size[1]) +
             " pixels cannot be drawn (widths 1 to 8 and heights 1 to 16 can)");
    }
  }

  void checkBackground() {
    const auto bytes = inDirectory(archive::kBackgroundEntry) ? archive::readEntry(archive, archive::kBackgroundEntry)
                                                              : std::vector<std::uint8_t>{};
    const gfx::PcxCheck check = gfx::checkPcx(bytes);
    // A problem with the extent takes the place of the decoder's verdict, and the dimensions are
    // compared only when neither gives one, so the background adds at most one line.
    const std::string extent = inDirectory(archive::kBackgroundEntry)
                                   ? extentProblem(slot(archive::kBackgroundEntry), archive.fileSize())
                                   : "";
    // Bytes past the end are not the picture's own, even when they happen to decode.
    if (const std::string why = extent.empty() ? pictureProblem(bytes) : extent; !why.empty()) {
      report("entry 2: the background is not a 640x480 picture: " + why);
    } else if (check.width != gfx::kScreenWidth || check.height != gfx::kScreenHeight) {
      report("entry 2: the background is " + str(check.width) + "x" + str(check.height) + ", not 640x480");
    }
  }

  void checkClosingScreen() {
    std::int64_t present = 0;
    if (inDirectory(archive::kClosingScreenEntry)) {
      // The reader reads as many bytes as the low 16 bits of the size say.
      const auto wanted = static_cast<std::uint16_t>(static_cast<std::uint32_t>(slot(4).size) & 0xFFFFu);
      present = presentFrom(slot(4).offset, wanted);
    }
    if (present < archive::kClosingScreenSize) {
      report("entry 4: the closing screen holds " + str(static_cast<long>(present)) + " bytes, short of 3680");
    }
  }

  pages::PageRecord page(int p) {
    std::array<std::uint8_t, pages::kPageRecordSize> bytes{};
    // Widened before multiplying, so the offset is worked out in 64 bits. The page number must
    // already be in range.
    archive.readAt(static_cast<std::int64_t>(tableOffset) + static_cast<std::int64_t>(p) * pages::kPageRecordSize,
                   bytes);
    return pages::decodePageRecord(bytes);
  }

  // The page a link, previous or next value leads to (-1 is page 0), or -1 when it lies
  // outside the table.
  int target(std::int16_t value) const {
    // 0 comes out as page 0, although in a record it means no link, so callers test for 0 first.
    // With 10 pages, 9 gives 9, -1 gives 0, and 10 or -2 gives -1.
    const int p = value == -1 ? 0 : value;
    return p >= 0 && p < pageCount ? p : -1;
  }

  std::string outside(std::int16_t value) const {
    return "page " + str(value) + ", outside the table (pages 0 to " + str(pageCount - 1) + ")";
  }

  // Adds at most one line per page: a missing entry ends the check, and the picture's bytes are
  // examined only when its extent raises no problem.
  void checkPicturePage(int p, const pages::PageRecord& record) {
    const std::int16_t number = pages::pictureNumber(record);
    const std::int16_t entry = archive::pictureEntry(number);
    const std::string name = "page " + str(p) + ": picture " + str(number);
    if (!inDirectory(entry)) {
      report(name + " is entry " + str(entry) + ", which the directory does not have (it has " +
             str(static_cast<long>(slots.size())) + " entries)");
      return;
    }
    std::string why = extentProblem(slot(entry), archive.fileSize());
    if (why.empty()) why = pictureProblem(archive::readEntry(archive, entry));
    if (!why.empty()) report(name + " (entry " + str(entry) + ") is not an 8-bit PCX with its palette: " + why);
  }

  // Compares the page's place with its neighbours' on both sides, so one break can give two lines:
  // if 1 of 3 and 3 of 3 link to each other, each reports the other. A place outside the chain
  // ends the check, as no neighbour's place can be expected from it.
  void checkChain(int p, const pages::PageRecord& record) {
    const std::string name = "page " + str(p) + ": ";
    const int k = record.pageInChain;
    const int length = record.chainLength;
    if (length == 0) {
      report(name + "chainLength is 0");
      return;
    }
    if (k < 1 || k > length) {
      report(name + "pageInChain " + str(k) + " is outside 1 to " + str(length));
      return;
    }
    const std::string place = "page " + str(k) + " of " + str(length);
    if (k > 1 && record.prevPage == 0) report(name + place + " has no previous page");
    if (k < length && record.nextPage == 0) report(name + place + " has no next page");

    // -1 covers both no next page and one outside the table. Neither has a record to compare, and
    // checkTextPage has already reported the latter.
    if (const int q = record.nextPage != 0 ? target(record.nextPage) : -1; q >= 0) {
      const pages::PageRecord next = page(q);
      const std::string its = "page " + str(next.pageInChain) + " of " + str(next.chainLength);
      // Inside a chain the next page must carry the next number and the same length: 2 of 3
      // expects 3 of 3. The last page may lead on only to the first page of a chain, whatever that
      // chain's length.
      if (k < length && (next.pageInChain != k + 1 || next.chainLength != length)) {
        report(name + "its next page " + str(q) + " is " + its + ", not page " + str(k + 1) + " of " + str(length));
      } else if (k < length && next.prevPage != 0 && target(next.prevPage) != p) {
        report(name + "its next page " + str(q) + " leads back to page " + str(next.prevPage) + ", not to page " +
               str(p));
      } else if (k == length && next.pageInChain != 1) {
        report(name + "the last page of its chain leads on to page " + str(q) + ", which is " + its +
               ", not the first page of a chain");
      }
    }
    // A missing link back is reported by the page that lacks it. On the first page of a
    // chain the previous page only lets the left edge go back.
    if (const int q = k > 1 && record.prevPage != 0 ? target(record.prevPage) : -1; q >= 0) {
      const pages::PageRecord previous = page(q);
      if (previous.pageInChain != k - 1 || previous.chainLength != length) {
        report(name + "its previous page " + str(q) + " is page " + str(previous.pageInChain) + " of " +
               str(previous.chainLength) + ", not page " + str(k - 1) + " of " + str(length));
      } else if (previous.nextPage != 0 && target(previous.nextPage) != p) {
        report(name + "its previous page " + str(q) + " leads on to page " + str(previous.nextPage) + ", not to page " +
               str(p));
      }
    }
  }

  void checkTextPage(int p, const pages::PageRecord& record) {
    const std::string name = "page " + str(p) + ": ";
    for (int item = 0; item < pages::kItems; ++item) {
      const std::int16_t link = record.links[static_cast<std::size_t>(item)];
      if (link != 0 && target(link) < 0) report(name + "item " + itemName(item) + " leads to " + outside(link));
    }
    if (record.prevPage != 0 && target(record.prevPage) < 0)
      report(name + "its previous page is " + outside(record.prevPage));
    if (record.nextPage != 0 && target(record.nextPage) < 0)
      report(name + "its next page is " + outside(record.nextPage));
    checkChain(p, record);
    for (int row = 0; row < pages::kRows; ++row) {
      const auto& line = record.lines[static_cast<std::size_t>(row)];
      // Only the right item's part of the line is searched, so a NUL in the left item does not
      // count. Right items are numbered after the whole left column.
      if (std::find(line.begin() + pages::kLeftItemLength, line.end(), 0) == line.end()) {
        report(name + "item " + itemName(row + pages::kRows) + " has no NUL");
      }
    }
  }

  void checkPages() {
    if (inDirectory(archive::kPageTableEntry)) {
      pageCount = wholePageCount(slots);
      tableOffset = slot(3).offset;
    }
    if (pageCount == 0) {
      report("entry 3: the page table holds no whole page, so page 0 cannot be shown");
      return;
    }
    for (int p = 0; p < pageCount; ++p) {
      const pages::PageRecord record = page(p);
      if (pages::isPicturePage(record)) {
        checkPicturePage(p, record);
      } else {
        checkTextPage(p, record);
      }
    }
  }
};

}  // namespace

std::vector<std::string> lintArchive(archive::Archive& archive) {
  Linter linter{archive, readDirectory(archive), {}};
  linter.checkFont();
  linter.checkBackground();
  linter.checkClosingScreen();
  linter.checkPages();
  return linter.problems;
}

}  // namespace sldtool
