// The tools' view of a directory without a count: where it ends, and how many whole pages
// the page table holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "archive/archive.h"
#include "pages/page_record.h"
#include "tests/support/run_reader.h"
#include "tools/magazine_sources/directory.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes slot(std::int32_t offset, std::int32_t size) {
  Bytes bytes;
  for (const std::int32_t value : {offset, size}) {
    for (int b = 0; b < 4; ++b)
      bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * b)));
  }
  return bytes;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

std::size_t slotsRead(const Bytes& file) {
  const fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", file);
  archive::Archive archive;
  EXPECT_TRUE(archive.open(folder.file("SLD.DAT")));
  return sldtool::readDirectory(archive).size();
}

TEST(Directory, EndsAtTheFirstByteOfData) {
  const std::vector<Bytes> fullDirectory(4096, Bytes{7});
  const struct {
    const char* name;
    Bytes file;
    std::size_t slots;
  } cases[] = {
      // 'A's read as slots would point far past the end: only the first slot's offset ends it.
      {"data right after the only slot", archive::buildArchive({Bytes(100, 'A')}), 1},
      {"data right after the second slot, the first empty", concat({slot(0, 0), slot(16, 40), Bytes(40, 'A')}), 2},
      // Slot 1 points into itself, which marks no data; slot 0 ends the directory at 24.
      {"an offset into the slots read so far", concat({slot(24, 1), slot(12, 1), slot(0, 0), Bytes{9}}), 3},
      {"as many slots as an archive can have", archive::buildArchive(fullDirectory), 4096},
      {"nothing but zeros: at most 4096 slots", Bytes(40000, 0), 4096},
      {"the end of the file", Bytes(20, 0), 2},
  };
  for (const auto& c : cases) EXPECT_EQ(slotsRead(c.file), c.slots) << c.name;
}

TEST(Directory, WholePagesOfThePageTable) {
  constexpr std::int32_t kRecord = pages::kPageRecordSize;
  const struct {
    std::int32_t tableSize;
    int pages;
  } cases[] = {
      {0, 0},
      {-kRecord, 0},
      {kRecord - 1, 0},
      {kRecord, 1},
      {2 * kRecord - 1, 1},
      {32767 * kRecord, 32767},
      {32768 * kRecord, 32768},  // page numbers reach no further
      {32769 * kRecord, 32768},
      {std::numeric_limits<std::int32_t>::max(), 32768},
  };
  for (const auto& c : cases) {
    const std::vector<sldtool::Slot> slots{{8 * 3, 0}, {0, 0}, {8 * 3, c.tableSize}};
    EXPECT_EQ(sldtool::wholePageCount(slots), c.pages) << "a table of " << c.tableSize << " bytes";
  }
  EXPECT_EQ(sldtool::wholePageCount({{16, 5}, {21, 5}}), 0) << "no entry 3";
}

}  // namespace
