#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "pages/page_record.h"
#include "pages/pages.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_reader.h"

namespace {

using pages::PageRecord;

// Line 0 of a record set to `text` (bytes past it NUL).
PageRecord withLine0(const std::string& text) {
  PageRecord record;
  for (std::size_t i = 0; i < text.size() && i < record.lines[0].size(); ++i) {
    record.lines[0][i] = static_cast<std::uint8_t>(text[i]);
  }
  return record;
}

TEST(PageRecordLayout, FieldsSitAtTheirBytesLittleEndian) {
  // The offsets follow from the field sizes: 4 bytes of chain numbers, 18 lines of 81 bytes up to
  // 1462, 36 links of 2 bytes up to 1534, then the previous and next page, ending at 1538.
  std::array<std::uint8_t, pages::kPageRecordSize> bytes{};
  bytes[0] = 0x01;
  bytes[1] = 0x80;  // pageInChain -32767
  bytes[2] = 0x34;
  bytes[3] = 0x12;                // chainLength 0x1234
  bytes[4] = 'A';                 // line 0, byte 0
  bytes[4 + 81 * 17 + 80] = 'Z';  // last byte of line 17
  bytes[1462] = 0xFF;
  bytes[1463] = 0xFF;           // link 0 = -1
  bytes[1462 + 2 * 35] = 0x07;  // link 35 = 7
  bytes[1534] = 0x02;
  bytes[1536] = 0x00;
  bytes[1537] = 0x01;  // nextPage 256

  const PageRecord record = pages::decodePageRecord(bytes);
  EXPECT_EQ(record.pageInChain, -32767);
  EXPECT_EQ(record.chainLength, 0x1234);
  EXPECT_EQ(record.lines[0][0], 'A');
  EXPECT_EQ(record.lines[17][80], 'Z');
  EXPECT_EQ(record.links[0], -1);
  EXPECT_EQ(record.links[35], 7);
  EXPECT_EQ(record.prevPage, 2);
  EXPECT_EQ(record.nextPage, 256);
  // Encoding back compares the whole record, including the many bytes left zero, so a value stored
  // at a wrong place shows up even where no field is checked above.
  EXPECT_EQ(pages::encodePageRecord(record), bytes);
}

// `number` counts just where `picture` is true; the other cases carry 0 as filler.
struct MarkerCase {
  const char* line0;
  bool picture;
  std::int16_t number;
};

void PrintTo(const MarkerCase& c, std::ostream* os) { *os << '"' << c.line0 << '"'; }

class PictureMarker : public testing::TestWithParam<MarkerCase> {};

TEST_P(PictureMarker, MarkerAndNumber) {
  const MarkerCase& c = GetParam();
  const PageRecord record = withLine0(c.line0);
  EXPECT_EQ(pages::isPicturePage(record), c.picture);
  // The number is asked for on picture pages alone; no result is expected for a record without the
  // marker.
  if (c.picture) {
    EXPECT_EQ(pages::pictureNumber(record), c.number);
  }
}

// After the marker come optional white space, at most one sign, then digits up to the first other
// byte, so "+-4" gives 0. Large values keep their low 16 bits: 65540 - 65536 = 4, and 40000 -
// 65536 = -25536. Twenty nines are 10^20 - 1, and 10^20 is a multiple of 65536, so the low bits
// are all ones, which reads as -1.
INSTANTIATE_TEST_SUITE_P(Cases, PictureMarker,
                         testing::Values(MarkerCase{"PCX:12", true, 12}, MarkerCase{"pcx: 7 Sunset", true, 7},
                                         MarkerCase{"PcX:+3", true, 3}, MarkerCase{"PCX:", true, 0},
                                         MarkerCase{"PCX:-5", true, -5}, MarkerCase{"PCX:\t\n\v\f\r 8", true, 8},
                                         MarkerCase{"PCX:x9", true, 0}, MarkerCase{"PCX:+-4", true, 0},
                                         MarkerCase{"PCX:0042abc", true, 42},
                                         // Low 16 bits of a 32-bit accumulation that wraps.
                                         MarkerCase{"PCX:65540", true, 4}, MarkerCase{"PCX:40000", true, -25536},
                                         MarkerCase{"PCX:4294967297", true, 1},
                                         MarkerCase{"PCX:99999999999999999999", true, -1},
                                         MarkerCase{"PCX:-32768", true, -32768}, MarkerCase{"PCX;12", false, 0},
                                         MarkerCase{"PCX 12", false, 0}, MarkerCase{" PCX:12", false, 0},
                                         MarkerCase{"PCXX:1", false, 0}, MarkerCase{"", false, 0}));

TEST(PictureNumber, DigitsRunOnIntoTheNextLine) {
  std::string line0 = "PCX:" + std::string(76, ' ') + "1";  // the digit is byte 80 of line 0
  PageRecord record = withLine0(line0);
  record.lines[1][0] = '2';
  record.lines[1][1] = 'x';
  EXPECT_EQ(pages::pictureNumber(record), 12);
}

TEST(ItemText, CutsAtTheFirstNulAndAtTheItemsEnd) {
  PageRecord record;
  auto& line = record.lines[3];
  // Filling all 81 bytes leaves the items nothing but their fixed widths to end on. Byte 80
  // belongs to neither item.
  for (int c = 0; c < 81; ++c) line[c] = static_cast<std::uint8_t>('a' + c % 26);
  // Neither item holds a NUL: 44 characters on the left, 36 (bytes 44 to 79) on the right.
  EXPECT_EQ(pages::itemText(record, 3), std::string(reinterpret_cast<const char*>(line.data()), 44));
  EXPECT_EQ(pages::itemText(record, 21), std::string(reinterpret_cast<const char*>(line.data() + 44), 36));

  line[0] = 0;  // an empty left item leaves the right item as it was
  EXPECT_EQ(pages::itemText(record, 3), "");
  EXPECT_EQ(pages::itemText(record, 21).size(), 36u);

  line[44] = 0;
  EXPECT_EQ(pages::itemText(record, 21), "");
  line[44] = 'R';
  line[46] = 0;
  // Byte 45 still holds its letter from the fill, 't' (45 % 26 = 19), so the item reads "Rt" and
  // stops at the NUL in byte 46.
  EXPECT_EQ(pages::itemText(record, 21), std::string("R") + static_cast<char>(line[45]));
  line[10] = 0;
  line[0] = 'L';
  // Byte 0 is no longer NUL, so the left item is back and now runs to the NUL at byte 10.
  EXPECT_EQ(pages::itemText(record, 3).size(), 10u);

  // Bytes 128..255 are characters like any other.
  record.lines[17][0] = 0xB0;
  record.lines[17][1] = 0xFF;
  EXPECT_EQ(pages::itemText(record, 17), "\xB0\xFF");
}

TEST(ItemText, ItemsFollowTheColumnNumbering) {
  PageRecord record;
  fixtures::setItem(record, 0, "first left");
  fixtures::setItem(record, 17, "last left");
  fixtures::setItem(record, 18, "first right");
  fixtures::setItem(record, 35, "last right");
  EXPECT_EQ(pages::itemText(record, 0), "first left");
  EXPECT_EQ(pages::itemText(record, 17), "last left");
  EXPECT_EQ(pages::itemText(record, 18), "first right");
  EXPECT_EQ(pages::itemText(record, 35), "last right");
  EXPECT_EQ(record.lines[0][44], 'f');
}

// readPageRecord over a small file: 100 bytes of 0xAB, then a table of three pages.
class ReadPageRecord : public testing::Test {
 protected:
  void SetUp() override {
    // The filler is not zero, so a read that starts too early brings in visible bytes. With three
    // records after it the file is 100 + 3 * 1538 = 4714 bytes long.
    file.assign(100, 0xAB);
    for (int p = 0; p < 3; ++p) {
      PageRecord page = fixtures::textPage(static_cast<std::int16_t>(p + 1), 3);
      // Text and link differ from page to page, so fetching the wrong record cannot pass.
      fixtures::setItem(page, 0, "page " + std::to_string(p), static_cast<std::int16_t>(10 + p));
      const auto record = pages::encodePageRecord(page);
      file.insert(file.end(), record.begin(), record.end());
    }
    folder.write("table.bin", file);
    ASSERT_TRUE(state.archive.open(folder.file("table.bin")));
  }

  fixtures::ReaderFolder folder;
  std::vector<std::uint8_t> file;
  // Holds the open archive. Being declared last it is destroyed first, before the folder the file
  // lies in.
  pages::ViewerState state;
};

TEST_F(ReadPageRecord, PagesFollowOneAnotherFromTheTableOffset) {
  state.pageTableOffset = 100;
  for (std::int16_t p = 0; p < 3; ++p) {
    // Page p starts at 100 + 1538 * p, so page 2 is read from byte 3176.
    pages::readPageRecord(state, p);
    EXPECT_EQ(state.page.pageInChain, p + 1);
    EXPECT_EQ(pages::itemText(state.page, 0), "page " + std::to_string(p));
    EXPECT_EQ(state.page.links[0], 10 + p);
  }
}

TEST_F(ReadPageRecord, BytesOutsideTheFileReadAsZeros) {
  // At offset 1100, page 2 starts at 4176 and finds 538 bytes before the file ends, so 1000 zeros
  // follow. Page -1 starts at -1438: 1438 zeros, then the 100 filler bytes. In the last case
  // 2147484538 exceeds the 32-bit maximum and wraps to -2147482758, which leaves the record all
  // zeros.
  const struct {
    std::int32_t offset;
    std::int16_t page;
    std::int64_t start;  // where the record begins in the file
  } cases[] = {
      {100, 3, 4714},                                       // just past the end
      {1100, 2, 4176},                                      // runs over the end
      {100, -1, -1438},                                     // reaches back over the start
      {100, 32767, 100 + 32767LL * 1538},                   // far past the end
      {100, -32768, 100 - 32768LL * 1538},                  // far before the start
      {2147483000, 1, 2147483000 + 1538LL - 4294967296LL},  // the 32-bit sum wraps
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " page " << c.page);
    // The record starts out with other contents, so any field that readPageRecord fails to
    // overwrite shows up in the comparison.
    state.page = fixtures::textPage(5, 5, 5, 5);
    state.pageTableOffset = c.offset;
    pages::readPageRecord(state, c.page);
    std::array<std::uint8_t, pages::kPageRecordSize> expected{};
    // The expected bytes are worked out one at a time in 64 bits, so positions before the start
    // stay negative and are skipped, leaving their zeros.
    for (std::int64_t i = 0; i < pages::kPageRecordSize; ++i) {
      const std::int64_t at = c.start + i;
      if (at >= 0 && at < static_cast<std::int64_t>(file.size())) expected[i] = file[at];
    }
    EXPECT_EQ(pages::encodePageRecord(state.page), expected);
  }
}

}  // namespace
