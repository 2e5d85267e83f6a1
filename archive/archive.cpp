#include "archive/archive.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace archive {

Archive::~Archive() { close(); }

Archive::Archive(Archive&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      fileSize_(std::exchange(other.fileSize_, 0)),
      streamPosition_(std::exchange(other.streamPosition_, -1)) {}

Archive& Archive::operator=(Archive&& other) noexcept {
  if (this != &other) {
    close();
    file_ = std::exchange(other.file_, nullptr);
    fileSize_ = std::exchange(other.fileSize_, 0);
    streamPosition_ = std::exchange(other.streamPosition_, -1);
  }
  return *this;
}

bool Archive::open(const std::string& path) {
  close();
  // A folder opens for reading on some systems but holds no bytes; treat it as missing.
  std::error_code ignored;
  // The name is UTF-8 on every system; a char8_t path says so to the library.
  if (std::filesystem::is_directory(std::u8string(path.begin(), path.end()), ignored)) return false;
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) return false;
  fileSize_ = 0;
  streamPosition_ = -1;
  if (std::fseek(file_, 0, SEEK_END) == 0) {
    const long end = std::ftell(file_);
    if (end > 0) fileSize_ = end;
  }
  return true;
}

void Archive::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  fileSize_ = 0;
  streamPosition_ = -1;
}

std::size_t Archive::readAt(std::int64_t position, std::span<std::uint8_t> out) {
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  if (file_ == nullptr || out.empty()) return 0;
  // Bytes of `out` that fall before the start of the file (unsigned: position may be any value).
  const std::uint64_t lead = position < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(position) : 0;
  if (lead >= out.size()) return 0;
  const std::int64_t first = position < 0 ? 0 : position;
  if (first >= fileSize_) return 0;
  const std::size_t wanted = std::min<std::uint64_t>(out.size() - lead, static_cast<std::uint64_t>(fileSize_ - first));
  // A read that goes on from where the last one ended needs no seek, which would cost a
  // system call even when stdio holds the bytes already (the directory is read 4 bytes at
  // a time). After a short read the position is not known, and the next read seeks.
  if (first != streamPosition_ && std::fseek(file_, static_cast<long>(first), SEEK_SET) != 0) {
    streamPosition_ = -1;
    return 0;
  }
  const std::size_t got = std::fread(out.data() + lead, 1, wanted, file_);
  streamPosition_ = got == wanted ? first + static_cast<std::int64_t>(got) : -1;
  return got;
}

std::int32_t Archive::readInt32At(std::int64_t position) {
  std::array<std::uint8_t, 4> bytes{};
  readAt(position, bytes);
  return loadLE32(bytes, 0);
}

std::int32_t slotPosition(std::int16_t n) {
  // The directory lookup multiplies in 16 bits: entry numbers past 4096 wrap to negative positions.
  const auto wrapped = static_cast<std::uint16_t>((static_cast<std::uint16_t>(n) - 1u) * 8u);
  return static_cast<std::int16_t>(wrapped);
}

std::int32_t entryOffset(Archive& archive, std::int16_t n) { return archive.readInt32At(slotPosition(n)); }

std::int32_t entrySize(Archive& archive, std::int16_t n) { return archive.readInt32At(slotPosition(n) + 4); }

namespace {

struct SlotFields {
  std::int32_t offset = 0;
  std::int32_t size = 0;
};

// Entry n's slot in one read.
SlotFields readSlot(Archive& archive, std::int16_t n) {
  std::array<std::uint8_t, kSlotSize> slot{};
  archive.readAt(slotPosition(n), slot);
  return {loadLE32(slot, 0), loadLE32(slot, 4)};
}

// How many bytes of an entry, from its first byte on, the file really holds.
std::int64_t bytesPresent(const Archive& archive, std::int32_t offset, std::int32_t size) {
  if (offset < 0 || size <= 0 || offset >= archive.fileSize()) return 0;
  return std::min<std::int64_t>(size, archive.fileSize() - offset);
}

}  // namespace

std::vector<std::uint8_t> readEntry(Archive& archive, std::int16_t n) {
  const auto [offset, size] = readSlot(archive, n);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(bytesPresent(archive, offset, size)));
  bytes.resize(archive.readAt(offset, bytes));
  return bytes;
}

bool extractEntry(Archive& archive, const char* name, std::int16_t n) {
  if (name == nullptr) return false;
  std::vector<std::uint8_t> buffer(kTransferBufferSize);
  std::FILE* out = std::fopen(name, "w+b");
  if (out == nullptr) return false;

  const auto [offset, size] = readSlot(archive, n);
  // Only bytes the archive holds are copied: a broken directory entry can neither grow the
  // file past the archive's own bytes nor pad it with whatever the buffer held before.
  std::int64_t remaining = bytesPresent(archive, offset, size);
  std::int64_t position = offset;
  bool written = true;
  while (remaining > 0) {
    const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(remaining, kTransferBufferSize));
    const std::size_t got = archive.readAt(position, std::span(buffer).first(chunk));
    if (got > 0 && std::fwrite(buffer.data(), 1, got, out) != got) written = false;
    if (got < chunk || !written) break;  // the archive shrank under us, or the disk is full
    position += static_cast<std::int64_t>(chunk);
    remaining -= static_cast<std::int64_t>(chunk);
  }
  if (std::fclose(out) != 0) written = false;
  return written;
}

}  // namespace archive
