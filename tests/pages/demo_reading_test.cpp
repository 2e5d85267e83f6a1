// The demo magazine, read end to end as a reader would: links, chains, going back, a picture.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "pages/page_record.h"
#include "tests/support/reader_trace.h"

namespace {

using Events = std::vector<std::string>;

// A file that cannot be opened gives an empty vector, not an error, so a wrong path shows up
// later, in the checks on the run.
std::vector<std::uint8_t> demoArchive() {
  std::ifstream in(SOLMIRADA_DEMO_ARCHIVE, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The demo's page table, so that the trace can name the pages drawn.
fixtures::Magazine demoPages(const std::string& path) {
  archive::Archive archive;
  fixtures::Magazine magazine;
  // If the archive does not open, the magazine has no pages.
  if (!archive.open(path)) return magazine;
  const std::vector<std::uint8_t> table = archive::readEntry(archive, archive::kPageTableEntry);
  // Adding before comparing leaves out a partial record at the end and avoids subtracting from an
  // unsigned size. With 1538-byte records, a table of 4000 bytes would give two pages and leave
  // 924 bytes unread.
  for (std::size_t at = 0; at + pages::kPageRecordSize <= table.size(); at += pages::kPageRecordSize) {
    magazine.pages.push_back(pages::decodePageRecord(
        std::span<const std::uint8_t, pages::kPageRecordSize>(table.data() + at, pages::kPageRecordSize)));
  }
  return magazine;
}

// The archive has to be in the folder before the reader starts. The page table is then read from
// that same copy, so the page numbers in the events belong to the magazine the run displayed.
reading::Run readDemo(const fixtures::ReaderFolder& folder, const std::string& script) {
  folder.write("SLD.DAT", demoArchive());
  reading::Run run;
  run.result = fixtures::runHeadless(folder, script);
  run.trace = run.result.traceLines();
  run.events = reading::readerEvents(demoPages(folder.file("SLD.DAT")), run.trace);
  return run;
}

TEST(DemoMagazine, ReadEndToEndThenEscOnTheContents) {
  const fixtures::ReaderFolder folder;
  const auto run = readDemo(folder,
                            "key enter\n"  // "Reading this magazine", a chain of three
                            "key right\nkey right\nkey left\nkey left\n"
                            "key esc\n"                        // the contents, that link chosen again
                            "key down\nkey down\nkey enter\n"  // the picture gallery
                            "key enter\nchar x\n"              // the plasma, and back
                            "key esc\nkey esc\n"               // the contents, then the end
                            "shot never-taken.png\n");
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  // A step down gives three events: the old item redrawn in colour 2, the new one in colour 4, and
  // the pointer moved to the new row. Rows are 16 pixels apart, so item 6 puts the pointer at y
  // 204 and item 7 at 220.
  EXPECT_EQ(run.events, (Events{"page 0 item 5", "page 1 item 16", "page 2 item 16", "page 3 item 17", "page 2 item 16",
                                "page 1 item 16", "page 0 item 5", "draw 5 c2", "draw 6 c4", "move 50 204", "draw 6 c2",
                                "draw 7 c4", "move 50 220", "page 10 item 8", "picture", "page 10 item 8",
                                "page 0 item 7", "end"}));
  const auto draws = reading::pageDraws(run.trace);
  // The loop below reads draws 1 to 3, so fewer than four must stop the test here. Draw 0 is the
  // contents page.
  ASSERT_GE(draws.size(), 4u);
  // The bar's span from 6 to 633 is split among the chain's three pages, 209 pixels each, every
  // part starting where the one before it ends.
  const int bars[3][2] = {{6, 215}, {215, 424}, {424, 633}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(draws[i + 1].hasBar);
    EXPECT_EQ(draws[i + 1].barX1, bars[i][0]);
    EXPECT_EQ(draws[i + 1].barX2, bars[i][1]);
  }
  // The reader ended at the second Esc, so the script's last line was not carried out.
  EXPECT_FALSE(folder.exists("never-taken.png"));
  EXPECT_FALSE(folder.exists("PCX.PCX"));
}

TEST(DemoMagazine, LinkClickedThenTheQuitButton) {
  const fixtures::ReaderFolder folder;
  // The click at y 204 falls on item 6, so the highlight moves there from item 5 before page 4
  // opens. The click at 620 460 ends the run, and the key after it leaves no event.
  const auto run = readDemo(folder, "move 319 239\nclick 40 204\nclick 620 460\nkey down\n");
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(run.events, (Events{"page 0 item 5", "draw 5 c2", "draw 6 c4", "page 4 item 7", "end"}));
}

}  // namespace
