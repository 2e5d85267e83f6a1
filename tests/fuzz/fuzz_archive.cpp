// The archive's directory and entry access on any file: every lookup, every entry read
// and every extraction gives exactly the bytes the file holds at that place, never more.
// Input: the whole SLD.DAT; its last two bytes also name one more entry to look up.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr const char* kArchive = "SLD.DAT";
constexpr const char* kExtracted = "ENTRY.BIN";

// What the file holds at `position`, zeros outside it.
std::vector<std::uint8_t> bytesAt(std::span<const std::uint8_t> file, std::int64_t position, std::size_t count) {
  std::vector<std::uint8_t> out(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t at = position + static_cast<std::int64_t>(i);
    if (at >= 0 && at < static_cast<std::int64_t>(file.size())) out[i] = file[static_cast<std::size_t>(at)];
  }
  return out;
}

std::int32_t int32At(std::span<const std::uint8_t> file, std::int64_t position) {
  const auto b = bytesAt(file, position, 4);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                   static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
}

std::string describe(std::int16_t n, std::int32_t offset, std::int32_t size) {
  return "entry " + std::to_string(n) + " offset " + std::to_string(offset) + " size " + std::to_string(size);
}

std::int32_t checkedSlot(std::int16_t n) {
  const std::int32_t slot = archive::slotPosition(n);
  FUZZ_CHECK(slot == static_cast<std::int16_t>(static_cast<std::uint16_t>((static_cast<std::uint16_t>(n) - 1u) * 8u)),
             "slot of entry " + std::to_string(n));
  return slot;
}

// Entry n, whose directory slot is at `slot`.
void checkEntry(archive::Archive& sld, std::span<const std::uint8_t> file, std::int16_t n, std::int32_t slot) {
  const std::int32_t offset = archive::entryOffset(sld, n);
  const std::int32_t size = archive::entrySize(sld, n);
  FUZZ_CHECK(offset == int32At(file, slot), describe(n, offset, size));
  FUZZ_CHECK(size == int32At(file, static_cast<std::int64_t>(slot) + 4), describe(n, offset, size));

  // The part of the entry that lies within the file, from its first byte on.
  std::size_t present = 0;
  if (offset >= 0 && size > 0 && offset < static_cast<std::int64_t>(file.size())) {
    present = static_cast<std::size_t>(std::min<std::int64_t>(size, static_cast<std::int64_t>(file.size()) - offset));
  }
  const std::span<const std::uint8_t> expected =
      present > 0 ? file.subspan(static_cast<std::size_t>(offset), present) : std::span<const std::uint8_t>();
  const auto same = [&](const std::vector<std::uint8_t>& bytes) {
    return std::equal(bytes.begin(), bytes.end(), expected.begin(), expected.end());
  };

  const std::vector<std::uint8_t> entry = archive::readEntry(sld, n);
  FUZZ_CHECK(entry.size() <= file.size(), describe(n, offset, size));
  FUZZ_CHECK(same(entry), describe(n, offset, size) + ": readEntry gave " + std::to_string(entry.size()) +
                              " bytes, the file holds " + std::to_string(expected.size()));

  FUZZ_CHECK(archive::extractEntry(sld, kExtracted, n), describe(n, offset, size) + ": extraction failed");
  static std::vector<std::uint8_t> extracted;  // kept, so that its memory is not fresh every time
  FUZZ_CHECK(fuzzing::readFile(kExtracted, extracted), describe(n, offset, size) + ": nothing extracted");
  FUZZ_CHECK(extracted.size() <= file.size(),
             describe(n, offset, size) + ": extracted " + std::to_string(extracted.size()) + " bytes");
  FUZZ_CHECK(same(extracted), describe(n, offset, size) + ": extracted bytes differ");

  // A read anywhere near the entry gives the file's bytes, zeros outside it.
  std::array<std::uint8_t, 37> window{};
  const std::size_t got = sld.readAt(offset, window);
  const auto reference = bytesAt(file, offset, window.size());
  FUZZ_CHECK(std::equal(window.begin(), window.end(), reference.begin()), describe(n, offset, size) + ": readAt");
  FUZZ_CHECK(got <= window.size(), describe(n, offset, size) + ": readAt count");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzing::enterPrivateFolder("fuzz_archive", argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  fuzzing::writeFile(kArchive, file);
  archive::Archive sld;
  FUZZ_CHECK(sld.open(kArchive), "open");
  FUZZ_CHECK(sld.fileSize() == static_cast<std::int64_t>(size), "file size");

  std::vector<std::int16_t> entries = {1, 2, 3, 4, 5, 6, 0, -1, 4096, 4097, 8193, -32768, 32767};
  if (size >= 2) entries.push_back(archive::loadLE16(file, size - 2));
  // Entries whose numbers wrap to the same directory slot read the same bytes: each slot is
  // checked once.
  std::vector<std::int32_t> slots;
  for (const std::int16_t n : entries) {
    const std::int32_t slot = checkedSlot(n);
    if (std::find(slots.begin(), slots.end(), slot) != slots.end()) continue;
    slots.push_back(slot);
    checkEntry(sld, file, n, slot);
  }

  // A read that starts before the file gets zeros for the bytes before it; one at either
  // end of the 64-bit range gets nothing but zeros.
  std::array<std::uint8_t, 8> out{};
  sld.readAt(-1, out);
  const auto reference = bytesAt(file, -1, out.size());
  FUZZ_CHECK(std::equal(out.begin(), out.end(), reference.begin()), "readAt -1");
  for (const std::int64_t position :
       {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max() - 3}) {
    out.fill(0xAA);
    FUZZ_CHECK(sld.readAt(position, out) == 0, "far read count");
    FUZZ_CHECK(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0; }), "far read");
  }
  return 0;
}
