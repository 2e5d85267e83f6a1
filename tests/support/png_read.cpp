/*
 * Decodes a PNG in three passes that hand their results on. readChunks walks the chunks, fills in
 * an Image from the header and joins the compressed data; inflateImage expands that into filtered
 * scan lines; unfilter restores the pixels and packs them as RGB. Each pass returns false with a
 * reason in a shared string, which decodeRgbPng hands to the caller. readRgbPng only adds loading
 * the file, with a size limit.
 */
#include "tests/support/png_read.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fixtures {

namespace {

// Keeps the inflated size within zlib's 32-bit counts: 16384x16384 in RGBA takes (65536 + 1) *
// 16384 bytes, about 1.07 billion.
constexpr int kMaxSide = 1 << 14;
constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;
constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The caller makes sure that four bytes remain. The casts come before the shifts because a byte
// would otherwise be promoted to a signed int.
std::uint32_t loadBE32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

struct Image {
  // Stays 0 until an IHDR has been accepted; readChunks tells the first chunk from later ones by
  // it.
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<std::uint8_t> zlibStream;  // the IDAT chunks' data, joined
};

bool parseHeader(std::span<const std::uint8_t> data, Image& image, std::string& why) {
  if (data.size() != 13) {
    why = "IHDR holds " + std::to_string(data.size()) + " bytes, not 13";
    return false;
  }
  const std::uint32_t width = loadBE32(data, 0);
  const std::uint32_t height = loadBE32(data, 4);
  const int depth = data[8];
  const int colourType = data[9];
  // Tested while still unsigned, so that a value beyond the range of int is refused before the
  // casts below.
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
    why = "a picture of " + std::to_string(width) + "x" + std::to_string(height);
  } else if (depth != 8 || (colourType != 2 && colourType != 6)) {
    why = "bit depth " + std::to_string(depth) + " and colour type " + std::to_string(colourType) +
          " (only 8-bit RGB and RGBA are read)";
  } else if (data[10] != 0 || data[11] != 0) {
    why = "an unknown compression or filter method";
  } else if (data[12] != 0) {
    why = "interlaced (not read)";
  } else {
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.channels = colourType == 2 ? 3 : 4;
    return true;
  }
  return false;
}

bool isLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Every chunk's length in bounds and CRC (over its type and data) right; IHDR first, the
// IDAT chunks together, IEND last and empty, nothing after it, no unknown critical chunk.
bool readChunks(std::span<const std::uint8_t> png, Image& image, std::string& why) {
  std::size_t at = sizeof kSignature;
  bool idatSeen = false;
  bool idatEnded = false;
  while (true) {
    // Length, type and CRC take 12 bytes. The position never passes the end of the data, so the
    // subtraction cannot wrap.
    if (png.size() - at < 12) {
      why = at == png.size() ? "no IEND chunk" : "a chunk cut short at byte " + std::to_string(at);
      return false;
    }
    const std::uint32_t length = loadBE32(png, at);
    // Written as a subtraction because adding a huge length to the position could wrap where
    // size_t has 32 bits.
    if (length > 0x7FFFFFFFu || png.size() - at - 12 < length) {
      why = "a chunk at byte " + std::to_string(at) + " runs past the end of the file";
      return false;
    }
    const auto typed = png.subspan(at + 4, std::size_t{length} + 4);
    const std::string type(typed.begin(), typed.begin() + 4);
    const auto data = typed.subspan(4);
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), typed.data(), length + 4));
    // For an IHDR at byte 8 with 13 bytes of data, typed covers bytes 12 to 28, the CRC starts at
    // 29 and the position becomes 33. From here on it is the end of this chunk, hence the "at - 4"
    // for the stored CRC.
    at += std::size_t{length} + 12;
    if (!isLetter(typed[0]) || !isLetter(typed[1]) || !isLetter(typed[2]) || !isLetter(typed[3])) {
      why = "a chunk type that is not four letters";
    } else if (crc != loadBE32(png, at - 4)) {
      why = "chunk " + type + ": its CRC does not match";
    } else if ((image.width == 0) != (type == "IHDR")) {
      // One comparison catches two cases: a first chunk other than IHDR, and an IHDR once the
      // width is set.
      why = image.width == 0 ? "the first chunk is " + type + ", not IHDR" : "a second IHDR";
    } else if (type == "IHDR") {
      if (!parseHeader(data, image, why)) return false;
      continue;
    } else if (type == "IDAT") {
      if (idatEnded) {
        why = "IDAT chunks with others between them";
        return false;
      }
      idatSeen = true;
      image.zlibStream.insert(image.zlibStream.end(), data.begin(), data.end());
      continue;
    } else if (type == "IEND") {
      if (length != 0)
        why = "IEND holds data";
      else if (!idatSeen)
        why = "no IDAT chunk";
      else if (at != png.size())
        why = std::to_string(png.size() - at) + " bytes after IEND";
      // Relies on the string being empty on entry, which holds for the fresh one that decodeRgbPng
      // passes.
      return why.empty();
    } else if ((typed[0] & 0x20) == 0 && type != "PLTE") {
      // A clear 0x20 bit means a capital first letter, which in PNG marks a chunk that a reader
      // may not skip.
      why = "an unknown critical chunk " + type;
    } else {
      // Still false when no IDAT has come yet; once one has, any further IDAT is refused.
      idatEnded = idatSeen;  // an ancillary chunk (or a suggested palette): skipped
      continue;
    }
    return false;
  }
}

// zlib checks the stream's header and its Adler-32; it must hold exactly the scan lines.
bool inflateImage(const Image& image, std::vector<std::uint8_t>& raw, std::string& why) {
  // Each scan line has a filter byte before its pixels: 640x480 in RGB takes (1920 + 1) * 480 =
  // 922080 bytes.
  const std::size_t expected =
      (static_cast<std::size_t>(image.width) * image.channels + 1) * static_cast<std::size_t>(image.height);
  raw.assign(expected + 1, 0);  // one byte more, so that a longer stream shows
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    why = "zlib could not start";
    return false;
  }
  stream.next_in = const_cast<Bytef*>(image.zlibStream.data());
  stream.avail_in = static_cast<uInt>(image.zlibStream.size());
  stream.next_out = raw.data();
  stream.avail_out = static_cast<uInt>(raw.size());
  // All the input and room for all the output are given at once, so this single call has to reach
  // Z_STREAM_END.
  const int status = inflate(&stream, Z_FINISH);
  const std::size_t produced = raw.size() - stream.avail_out;
  const std::size_t left = stream.avail_in;
  if (status == Z_DATA_ERROR || status == Z_NEED_DICT) {
    why = std::string("zlib: ") + (stream.msg != nullptr ? stream.msg : "a broken stream");
  } else if (status != Z_STREAM_END) {
    // Here the spare byte was filled and the stream had still not ended; a stream that does end is
    // measured by the last test.
    why = produced > expected ? "more image data than the picture's scan lines" : "the zlib stream ends early";
  } else if (left != 0) {
    why = std::to_string(left) + " bytes after the zlib stream";
  } else if (produced != expected) {
    why = "image data of " + std::to_string(produced) + " bytes, not " + std::to_string(expected);
  }
  // Runs on every path once inflateInit has succeeded, and only after the message and counts have
  // been used.
  inflateEnd(&stream);
  return why.empty();
}

// Picks whichever of left (a), above (b) and upper left (c) is closest to a + b - c; ties go in
// that order, as PNG requires. For 50, 60 and 40 the estimate is 70 and the distances are 20, 10
// and 30, so the result is 60.
std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// The scan lines' filters undone, then alpha dropped.
bool unfilter(const Image& image, const std::vector<std::uint8_t>& raw, std::vector<std::uint8_t>& rgb,
              std::string& why) {
  const std::size_t channels = static_cast<std::size_t>(image.channels);
  const std::size_t stride = static_cast<std::size_t>(image.width) * channels;
  std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(image.height));
  for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
    const std::uint8_t filter = raw[y * (stride + 1)];
    if (filter > 4) {
      why = "filter type " + std::to_string(filter) + " on row " + std::to_string(y);
      return false;
    }
    const std::uint8_t* line = &raw[y * (stride + 1) + 1];
    std::uint8_t* row = &pixels[y * stride];
    const std::uint8_t* up = y > 0 ? row - stride : nullptr;
    for (std::size_t x = 0; x < stride; ++x) {
      // The neighbours are bytes already restored, not those in raw, so rows must go top down and
      // bytes left to right. Left means the same channel one pixel back, and anything outside the
      // picture counts as 0.
      const int a = x >= channels ? row[x - channels] : 0;
      const int b = up != nullptr ? up[x] : 0;
      const int c = up != nullptr && x >= channels ? up[x - channels] : 0;
      const int predictor = filter == 1   ? a
                            : filter == 2 ? b
                            : filter == 3 ? (a + b) / 2
                            : filter == 4 ? paeth(a, b, c)
                                          : 0;
      // The sum wraps at 256: 250 with a predictor of 10 gives 4.
      row[x] = static_cast<std::uint8_t>(line[x] + predictor);
    }
  }
  rgb.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3);
  for (std::size_t i = 0, j = 0; j < rgb.size(); i += channels, j += 3) {
    rgb[j] = pixels[i];
    rgb[j + 1] = pixels[i + 1];
    rgb[j + 2] = pixels[i + 2];
  }
  return true;
}

}  // namespace

// Each pass needs the result of the one before, and the first failure stops the chain. The
// caller's width, height and rows change only on success.
bool decodeRgbPng(std::span<const std::uint8_t> png, int& width, int& height, std::vector<std::uint8_t>& rgb,
                  std::string* problem) {
  std::string why;
  Image image;
  std::vector<std::uint8_t> raw;
  if (png.size() < sizeof kSignature || !std::equal(kSignature, kSignature + sizeof kSignature, png.begin())) {
    why = "not a PNG file";
  } else if (readChunks(png, image, why) && inflateImage(image, raw, why) && unfilter(image, raw, rgb, why)) {
    width = image.width;
    height = image.height;
    return true;
  }
  if (problem != nullptr) *problem = why;
  return false;
}

bool readRgbPng(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgb,
                std::string* problem) {
  std::vector<std::uint8_t> bytes;
  // Closes the file on each return below; a null pointer is not passed to fclose.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    if (problem != nullptr) *problem = "cannot open " + path;
    return false;
  }
  std::uint8_t buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
    bytes.insert(bytes.end(), buffer, buffer + n);
    // Tested after each block, so at most one buffer is held past the limit; exactly 64 MiB is
    // still accepted.
    if (bytes.size() > kMaxFileBytes) {
      if (problem != nullptr) *problem = path + " is too large";
      return false;
    }
  }
  return decodeRgbPng(bytes, width, height, rgb, problem);
}

}  // namespace fixtures
