// The archive container: directory slots, reads that never leave the file, extraction.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "tests/support/run_reader.h"

namespace {

using archive::Archive;
using Bytes = std::vector<std::uint8_t>;

// Bytes 3, 10, 17 and so on, cut to eight bits. Since 7 is odd, 256 neighbouring bytes are all
// different, so a read that starts a little too early or late shows up. Different seeds keep the
// contents of neighbouring entries apart.
Bytes pattern(std::size_t length, std::uint8_t seed = 0) {
  Bytes bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3 + seed);
  return bytes;
}

// A folder holding one archive file, opened.
struct OpenArchive {
  // In the body `image` is the parameter, not the member, though both hold the same bytes.
  // EXPECT_TRUE does not stop a test, so after a failed open the later checks still run and fail
  // as well.
  explicit OpenArchive(const Bytes& image) : image(image) {
    folder.write("SLD.DAT", image);
    EXPECT_TRUE(archive.open(folder.file("SLD.DAT")));
  }
  // Members are destroyed in reverse order, so the archive goes before the folder that holds its
  // file.
  fixtures::ReaderFolder folder;
  Bytes image;
  Archive archive;
};

// One directory slot with a chosen offset and size, followed by `dataLength` bytes of data.
Bytes singleSlot(std::int32_t offset, std::int32_t size, std::size_t dataLength) {
  // The slot takes eight bytes, so the data starts at 8 and the image is 8 + dataLength long.
  // Offset and size are stored unchecked, which lets a test describe an entry that does not match
  // its data.
  Bytes image;
  archive::appendLE32(image, offset);
  archive::appendLE32(image, size);
  const Bytes data = pattern(dataLength);
  image.insert(image.end(), data.begin(), data.end());
  return image;
}

// The position is (entry - 1) * 8 kept to 16 bits. Entry 4097 gives 32768, which wraps to -32768;
// entry -4096 gives -32776, which wraps to 32760; entry 32767 gives 262128, whose low 16 bits are
// 65520, or -16 with the sign.
TEST(SlotPosition, FormedInSixteenBitsAndWidenedWithItsSign) {
  struct Case {
    std::int16_t entry;
    std::int32_t position;
  };
  const Case cases[] = {
      {1, 0},          {2, 8},         {4096, 32760},  // the last slot within the first 32 KB
      {4097, -32768},  {4098, -32760}, {0, -8},       {-1, -16},
      {-4095, -32768}, {-4096, 32760}, {32767, -16},  {-32768, -8},
  };
  for (const Case& c : cases) EXPECT_EQ(archive::slotPosition(c.entry), c.position) << "entry " << c.entry;
}

TEST(EntryLookup, ReadsTheSlotOfEachEntryNumber) {
  // A 32 KB directory with recognisable slots at both ends of it.
  Bytes image(32768, 0);
  // Overwrites four bytes in place, so `at` + 4 must not pass the end of the image.
  const auto put = [&](std::size_t at, std::int32_t value) {
    Bytes le;
    archive::appendLE32(le, value);
    std::copy(le.begin(), le.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
  };
  put(0, 0x01020304);
  put(4, -2);
  put(8, 77);
  put(12, 88);
  // Entry 4096 has its slot at 4095 * 8 = 32760, and the size at 32764 fills the last four bytes
  // of the image. Reading one slot too far would meet the end of the file.
  put(32760, -123456);
  put(32764, INT32_MAX);
  OpenArchive file(image);

  struct Case {
    std::int16_t entry;
    std::int32_t offset, size;
  };
  const Case cases[] = {
      {1, 0x01020304, -2}, {2, 77, 88}, {4096, -123456, INT32_MAX},
      {4097, 0, 0},  // its slot wraps to a negative position, which reads as zeros
      {0, 0, 0},           {-3, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(archive::entryOffset(file.archive, c.entry), c.offset) << "entry " << c.entry;
    EXPECT_EQ(archive::entrySize(file.archive, c.entry), c.size) << "entry " << c.entry;
  }
}

TEST(ReadAt, BytesOutsideTheFileAreZeros) {
  OpenArchive file(Bytes{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'});
  ASSERT_EQ(file.archive.fileSize(), 8);
  struct Case {
    std::int64_t position;
    Bytes expected;
    // How many bytes came from the file; the zeros filled in around them do not count.
    std::size_t fromFile;
  };
  // At -2 a read of four bytes gives two zeros and then A and B, so the result is 2. The two
  // extreme positions check that working out the end of the read does not overflow: INT64_MAX - 1
  // plus three bytes no longer fits in 64 bits.
  const Case cases[] = {
      {0, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, 8},
      {3, {'D', 'E'}, 2},
      {5, {'F'}, 1},  // on from the read before
      {5, {'F'}, 1},  // the same place again
      {-2, {0, 0, 'A', 'B'}, 2},
      {2, {'C'}, 1},
      {6, {'G', 'H', 0, 0}, 2},
      {-1, {0, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0}, 8},
      {-4, {0, 0, 0, 0}, 0},
      {8, {0, 0}, 0},
      {INT64_MIN, {0, 0, 0}, 0},
      {INT64_MAX - 1, {0, 0, 0}, 0},
      {5, {}, 0},
  };
  // All cases share one open archive, so the order of the table matters: a read that met the end
  // of the file, or lay wholly outside it, must not spoil the next one.
  for (const Case& c : cases) {
    Bytes out(c.expected.size(), 0xEE);  // stale contents must not survive
    EXPECT_EQ(file.archive.readAt(c.position, out), c.fromFile) << "position " << c.position;
    EXPECT_EQ(out, c.expected) << "position " << c.position;
  }
}

// The last value has its top bit set, so it must come out as INT32_MIN. At 10 just 0x00 and 0x80
// are left; with two zeros above them they make 0x8000, which is positive.
TEST(ReadAt, Int32IsLittleEndianAndSigned) {
  OpenArchive file(Bytes{0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80});
  EXPECT_EQ(file.archive.readInt32At(0), 0x12345678);
  EXPECT_EQ(file.archive.readInt32At(4), -2);
  EXPECT_EQ(file.archive.readInt32At(8), INT32_MIN);
  EXPECT_EQ(file.archive.readInt32At(10), 0x8000);  // runs off the end: the missing bytes are zeros
}

// The folder takes the archive's own name. Some systems let a folder be opened for reading like a
// file, so an open that succeeds does not yet prove that there is a file to read.
TEST(ArchiveOpen, FailsOnAMissingFileOrAFolder) {
  fixtures::ReaderFolder folder;
  std::filesystem::create_directory(folder.file("SLD.DAT"));
  for (const std::string& path : {folder.file("NONE.DAT"), folder.file("SLD.DAT")}) {
    Archive archive;
    EXPECT_FALSE(archive.open(path)) << path;
    EXPECT_FALSE(archive.isOpen()) << path;
  }
}

TEST(ArchiveOpen, MovingHandsOverTheStream) {
  // An eight-byte slot and four bytes of data, hence the file size of 12 below.
  OpenArchive file(singleSlot(8, 4, 4));
  Archive moved(std::move(file.archive));
  EXPECT_FALSE(file.archive.isOpen());
  ASSERT_TRUE(moved.isOpen());
  EXPECT_EQ(moved.fileSize(), 12);
  EXPECT_EQ(archive::readEntry(moved, 1), pattern(4));

  // Move assignment is checked apart from move construction. The objects moved from are queried on
  // purpose: they must report themselves closed, while the new owner can still read.
  Archive assigned;
  assigned = std::move(moved);
  EXPECT_FALSE(moved.isOpen());
  EXPECT_EQ(archive::entrySize(assigned, 1), 4);
  assigned.close();
  EXPECT_FALSE(assigned.isOpen());
  EXPECT_EQ(assigned.fileSize(), 0);
}

// What readEntry gives and extractEntry writes for one directory slot: the image bytes
// [first, first + count), so nothing that lies outside the file is ever produced.
struct EntryCase {
  // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
  // or underscores.
  const char* name;
  std::int32_t offset, size;
  std::size_t dataLength;
  // Counted from the start of the image, slot included, so an entry's data normally begins at 8.
  // `first` + `count` must stay within the image, because the expected bytes are cut out of it;
  // when `count` is 0, `first` has no effect on the result.
  std::size_t first, count;
};

class EntryBytes : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryBytes, ReadAndExtractGiveOnlyTheBytesThatExist) {
  const EntryCase& c = GetParam();
  OpenArchive file(singleSlot(c.offset, c.size, c.dataLength));
  const Bytes expected(file.image.begin() + static_cast<std::ptrdiff_t>(c.first),
                       file.image.begin() + static_cast<std::ptrdiff_t>(c.first + c.count));

  // Unlike readAt, an entry is not padded with zeros: what lies past the end of the file is left
  // out. SizePastTheEnd asks for 5000 bytes at 8 in a file of 3008 and gets 3000.
  EXPECT_EQ(archive::readEntry(file.archive, 1), expected);
  const std::string out = file.folder.file("IMAGE.PCX");
  // Extraction counts as a success in all these cases, even when the entry is cut short or gives
  // no bytes at all.
  ASSERT_TRUE(archive::extractEntry(file.archive, out.c_str(), 1));
  EXPECT_EQ(file.folder.read("IMAGE.PCX"), expected);
}

// The sizes stand on and just past multiples of 1024, where a copy made in chunks could drop or
// repeat its last part. NegativeOffset gives nothing, although the range from -4 to 6 overlaps the
// file. OffsetAtTheEnd uses 108 because the slot and 100 bytes of data end there.
INSTANTIATE_TEST_SUITE_P(Sizes, EntryBytes,
                         ::testing::Values(EntryCase{"Empty", 8, 0, 0, 8, 0}, EntryCase{"OneByte", 8, 1, 1, 8, 1},
                                           EntryCase{"OneWholeChunk", 8, 1024, 1024, 8, 1024},
                                           EntryCase{"ChunkAndOne", 8, 1025, 1025, 8, 1025},
                                           EntryCase{"TwoWholeChunks", 8, 2048, 2048, 8, 2048},
                                           EntryCase{"TwoChunksAndOne", 8, 2049, 2049, 8, 2049},
                                           EntryCase{"FollowedByOtherData", 8, 1500, 3000, 8, 1500},
                                           EntryCase{"LaterInTheFile", 1000, 1030, 3000, 1000, 1030},
                                           EntryCase{"SizePastTheEnd", 8, 5000, 3000, 8, 3000},
                                           EntryCase{"HugeSizeSmallFile", 8, INT32_MAX, 100, 8, 100},
                                           EntryCase{"NegativeSize", 8, -1, 100, 8, 0},
                                           EntryCase{"MostNegativeSize", 8, INT32_MIN, 100, 8, 0},
                                           EntryCase{"NegativeOffset", -4, 10, 100, 0, 0},
                                           EntryCase{"OffsetAtTheEnd", 108, 10, 100, 108, 0},
                                           EntryCase{"OffsetPastTheEnd", INT32_MAX, INT32_MAX, 100, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ten bytes replace 5000, so any Z left behind would show that the old file was not cut off first.
TEST(ExtractEntry, ReplacesAnExistingLongerFileEntirely) {
  OpenArchive file(singleSlot(8, 10, 10));
  file.folder.write("PCX.PCX", Bytes(5000, 'Z'));
  const std::string out = file.folder.file("PCX.PCX");
  ASSERT_TRUE(archive::extractEntry(file.archive, out.c_str(), 1));
  EXPECT_EQ(file.folder.read("PCX.PCX"), pattern(10));
}

TEST(ExtractEntry, FailsWhenTheFileCannotBeCreated) {
  // Folder permissions do not stop root, so use names that no one can create as files.
  OpenArchive file(singleSlot(8, 10, 10));
  // One name lies in a folder that does not exist, the other is itself a folder. The checks after
  // the loop make sure that the failed attempts neither created the first folder nor removed the
  // second.
  std::filesystem::create_directory(file.folder.file("IMAGE.PCX"));
  for (const std::string& name : {file.folder.file("missing/IMAGE.PCX"), file.folder.file("IMAGE.PCX")}) {
    EXPECT_FALSE(archive::extractEntry(file.archive, name.c_str(), 1)) << name;
  }
  EXPECT_TRUE(std::filesystem::is_directory(file.folder.file("IMAGE.PCX")));
  EXPECT_FALSE(std::filesystem::exists(file.folder.file("missing")));
}

// On Linux /dev/full can be opened for writing, but writes to it fail as on a full disk. Ten bytes
// may sit in a stream's buffer until it is flushed or closed, so a failure at that late point has
// to be reported too.
TEST(ExtractEntry, FailsWhenTheDiskIsFull) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  OpenArchive file(archive::buildArchive({pattern(10), {}}));
  EXPECT_FALSE(archive::extractEntry(file.archive, "/dev/full", 1));
  EXPECT_TRUE(archive::extractEntry(file.archive, "/dev/full", 2));  // nothing to write, nothing lost
}

// Reads and extraction share one stream. If a read relied on where the last access stopped, the
// second read of the record would return other bytes once the picture had been copied.
TEST(ExtractEntry, EveryAccessSeeksFirst) {
  // A page table and a picture: reading a record, extracting, and reading again agree.
  const Bytes table = pattern(1538 * 3, 40);
  const Bytes picture = pattern(3000, 90);
  // The order matters: the table has to be the third entry and the picture the fifth to be found
  // under the two constants used below.
  OpenArchive file(archive::buildArchive({pattern(20), pattern(50, 1), table, pattern(30, 2), picture}));

  // Five slots take 40 bytes and the first two entries 70, so the table starts at 110 and its
  // second record at 110 + 1538 = 1648.
  const std::int32_t tableOffset = archive::entryOffset(file.archive, archive::kPageTableEntry);
  Bytes before(1538);
  ASSERT_EQ(file.archive.readAt(tableOffset + 1538, before), before.size());
  const std::string out = file.folder.file("PCX.PCX");
  ASSERT_TRUE(archive::extractEntry(file.archive, out.c_str(), archive::kFirstPictureEntry));
  EXPECT_EQ(file.folder.read("PCX.PCX"), picture);
  Bytes after(1538);
  ASSERT_EQ(file.archive.readAt(tableOffset + 1538, after), after.size());
  EXPECT_EQ(after, before);
  EXPECT_EQ(before, Bytes(table.begin() + 1538, table.begin() + 2 * 1538));
  EXPECT_EQ(archive::readEntry(file.archive, archive::kPageTableEntry), table);
}

// Four slots take 32 bytes, so the entries start at 32, 37, 37 and 1062. The empty second entry
// takes no room and shares its offset with the third. The last byte stands at 1062, which makes
// 1063 bytes in all.
TEST(BuildArchive, DirectoryThenEntriesInOrderWithoutGaps) {
  const std::vector<Bytes> entries{pattern(5, 1), {}, pattern(1025, 2), pattern(1, 3)};
  const Bytes image = archive::buildArchive(entries);
  ASSERT_EQ(image.size(), 4 * 8 + 5 + 0 + 1025 + 1);
  const std::int32_t offsets[] = {32, 37, 37, 1062};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(archive::loadLE32(image, 8 * i), offsets[i]) << "entry " << i + 1;
    EXPECT_EQ(archive::loadLE32(image, 8 * i + 4), static_cast<std::int32_t>(entries[i].size())) << "entry " << i + 1;
  }
  OpenArchive file(image);
  // Entry numbers start at 1 while the vector starts at 0, hence i + 1.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(archive::readEntry(file.archive, static_cast<std::int16_t>(i + 1)), entries[i]) << "entry " << i + 1;
  }
  EXPECT_EQ(archive::buildArchive({}), Bytes{});
  // Entry 4097's slot could never be read back.
  EXPECT_THROW(archive::buildArchive(std::vector<Bytes>(4097)), std::length_error);
  // 4096 empty entries are the most allowed: their slots alone take 4096 * 8 = 32768 bytes, and
  // the last one starts at 32760, still within a signed 16-bit position.
  EXPECT_EQ(archive::buildArchive(std::vector<Bytes>(4096)).size(), 32768u);
}

// INT32_MIN + 5 is 0x80000005, stored from the low byte up as 05 00 00 80, so both ends of the
// value are seen to land in the right place.
TEST(LittleEndian, RoundTripsAndReadsMissingBytesAsZeros) {
  Bytes bytes;
  archive::appendLE16(bytes, -2);
  archive::appendLE16(bytes, 0x1234);
  archive::appendLE32(bytes, INT32_MIN + 5);
  archive::appendLE32(bytes, 0x0A0B0C0D);
  EXPECT_EQ(bytes, (Bytes{0xFE, 0xFF, 0x34, 0x12, 0x05, 0, 0, 0x80, 0x0D, 0x0C, 0x0B, 0x0A}));
  EXPECT_EQ(archive::loadLE16(bytes, 0), -2);
  EXPECT_EQ(archive::loadLE16(bytes, 2), 0x1234);
  EXPECT_EQ(archive::loadLE32(bytes, 4), INT32_MIN + 5);
  EXPECT_EQ(archive::loadLE32(bytes, 8), 0x0A0B0C0D);
  // Cut short by the end of the bytes.
  EXPECT_EQ(archive::loadLE16(bytes, 11), 0x0A);
  // Bytes 10 and 11 are 0x0B and 0x0A, and the two missing high bytes count as zeros.
  EXPECT_EQ(archive::loadLE32(bytes, 10), 0x0A0B);
  EXPECT_EQ(archive::loadLE32(bytes, 12), 0);
  // Positions this large wrap when a length is added: SIZE_MAX + 2 is 1, which would pass a plain
  // test against the size. The bytes must count as missing, not be taken from the start of the
  // buffer.
  EXPECT_EQ(archive::loadLE16(bytes, SIZE_MAX), 0);
  EXPECT_EQ(archive::loadLE32(bytes, SIZE_MAX - 1), 0);
}

}  // namespace
