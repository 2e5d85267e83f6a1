// The archive's directory as the tools see it: the slots that lie before the first
// entry's data, and what each well-known slot is for.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "archive/archive.h"

namespace sldtool {

struct Slot {
  std::int32_t offset = 0;
  std::int32_t size = 0;
};

// The directory has no count: it runs from byte 0 up to the first byte of entry data,
// the smallest offset that points past the slots read so far (and at most 4096 slots,
// and never past the end of the file).
std::vector<Slot> readDirectory(archive::Archive& archive);

// What entry n is for: "font", "background", "page table", "closing screen", "picture n".
std::string entryRole(int entry);

// Why the reader cannot show `bytes` as a picture: not an 8-bit, one-plane, run-length
// encoded PCX, or one without its 256-colour palette. Empty when it can.
std::string pictureProblem(std::span<const std::uint8_t> bytes);

// Why an entry's bytes are not all in the file: a negative size, a start outside the
// file, or an end past it. Empty when they are.
std::string extentProblem(const Slot& slot, std::int64_t fileSize);

// Whole page records in the page table: the size of entry 3 over 1538 (the table has no
// count of its own), at most the 32768 pages a 16-bit page number reaches.
int wholePageCount(const std::vector<Slot>& slots);

}  // namespace sldtool
