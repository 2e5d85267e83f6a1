#include "gfx/png_writer.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace gfx {

namespace {

// The same limit as the libpng writer's: large enough for any screenshot.
constexpr int kMaxSide = 1 << 14;

constexpr std::size_t kWindowSize = 32768;
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 258;
constexpr int kHashBits = 15;
constexpr int kChainDepth = 16;  // candidates tried per position: enough for flat screens, quick

const std::array<std::uint32_t, 256>& crcTable() {
  static const std::array<std::uint32_t, 256> kTable = [] {
    std::array<std::uint32_t, 256> entries{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entries[n] = c;
    }
    return entries;
  }();
  return kTable;
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (const std::uint8_t b : bytes) c = crcTable()[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(std::span<const std::uint8_t> bytes) {
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const std::uint8_t byte : bytes) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

void appendBE32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void appendChunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::span<const std::uint8_t> data) {
  appendBE32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  appendBE32(out, crc32(std::span<const std::uint8_t>(out).subspan(typeAt)));
}

// Deflate's bit stream: values least significant bit first, Huffman codes most significant first.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) put((value >> i) & 1);
  }
  void code(std::uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) put((code >> i) & 1);
  }
  void flush() {
    if (used_ > 0) out_.push_back(current_);
    current_ = 0;
    used_ = 0;
  }

 private:
  void put(std::uint32_t bit) {
    current_ = static_cast<std::uint8_t>(current_ | (bit << used_));
    if (++used_ == 8) flush();
  }
  std::vector<std::uint8_t>& out_;
  std::uint8_t current_ = 0;
  int used_ = 0;
};

void literalOrLength(BitWriter& writer, int symbol) {
  if (symbol < 144) {
    writer.code(0x30 + symbol, 8);
  } else if (symbol < 256) {
    writer.code(0x190 + symbol - 144, 9);
  } else if (symbol < 280) {
    writer.code(symbol - 256, 7);
  } else {
    writer.code(0xC0 + symbol - 280, 8);
  }
}

constexpr std::array<int, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> kDistanceBase = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                               33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void match(BitWriter& writer, int length, int distance) {
  int l = 28;
  while (kLengthBase[l] > length) --l;
  literalOrLength(writer, 257 + l);
  writer.bits(static_cast<std::uint32_t>(length - kLengthBase[l]), kLengthExtra[l]);
  int d = 29;
  while (kDistanceBase[d] > distance) --d;
  writer.code(static_cast<std::uint32_t>(d), 5);
  writer.bits(static_cast<std::uint32_t>(distance - kDistanceBase[d]), kDistanceExtra[d]);
}

std::uint32_t hashAt(std::span<const std::uint8_t> data, std::size_t at) {
  const std::uint32_t v = data[at] | (data[at + 1] << 8) | (data[at + 2] << 16);
  return (v * 2654435761u) >> (32 - kHashBits);
}

// One final block with the fixed codes; greedy matching over hash chains.
void deflateFixed(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
  BitWriter writer(out);
  writer.bits(1, 1);  // the last block
  writer.bits(1, 2);  // fixed Huffman codes
  std::vector<std::int32_t> head(std::size_t{1} << kHashBits, -1);
  std::vector<std::int32_t> previous(kWindowSize, -1);
  auto insert = [&](std::size_t at) {
    if (at + kMinMatch > data.size()) return;
    const std::uint32_t h = hashAt(data, at);
    previous[at % kWindowSize] = head[h];
    head[h] = static_cast<std::int32_t>(at);
  };

  std::size_t at = 0;
  while (at < data.size()) {
    std::size_t bestLength = 0;
    std::size_t bestDistance = 0;
    if (at + kMinMatch <= data.size()) {
      const std::size_t limit = std::min(kMaxMatch, data.size() - at);
      std::int32_t candidate = head[hashAt(data, at)];
      for (int depth = 0; depth < kChainDepth && candidate >= 0; ++depth) {
        const auto from = static_cast<std::size_t>(candidate);
        if (at - from > kWindowSize) break;
        std::size_t length = 0;
        while (length < limit && data[from + length] == data[at + length]) ++length;
        if (length > bestLength) {
          bestLength = length;
          bestDistance = at - from;
          if (length == limit) break;
        }
        const std::int32_t next = previous[from % kWindowSize];
        if (next >= candidate) break;  // the slot was reused by a newer position
        candidate = next;
      }
    }
    if (bestLength >= kMinMatch) {
      match(writer, static_cast<int>(bestLength), static_cast<int>(bestDistance));
      for (std::size_t i = 0; i < bestLength; ++i) insert(at + i);
      at += bestLength;
    } else {
      literalOrLength(writer, data[at]);
      insert(at);
      ++at;
    }
  }
  literalOrLength(writer, 256);  // end of block
  writer.flush();
}

}  // namespace

std::vector<std::uint8_t> encodeRgbPng(int width, int height, std::span<const std::uint8_t> rgb) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return {};
  const auto rowBytes = static_cast<std::size_t>(width) * 3;
  if (rgb.size() < rowBytes * static_cast<std::size_t>(height)) return {};

  // Every scan line starts with filter type 0 (none).
  std::vector<std::uint8_t> raw;
  raw.reserve((rowBytes + 1) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    const auto row = rgb.subspan(static_cast<std::size_t>(y) * rowBytes, rowBytes);
    raw.insert(raw.end(), row.begin(), row.end());
  }

  std::vector<std::uint8_t> zlib = {0x78, 0x01};
  deflateFixed(raw, zlib);
  appendBE32(zlib, adler32(raw));

  std::vector<std::uint8_t> header;
  appendBE32(header, static_cast<std::uint32_t>(width));
  appendBE32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, no interlace

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", zlib);
  appendChunk(png, "IEND", {});
  return png;
}

}  // namespace gfx
