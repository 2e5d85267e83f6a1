// PCX pictures: the header, the run-length data, the palette at the end, and the
// library's gfxPcxInfo and gfxPcxPut over them.
#include "gfx/pcx.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "gfx/display_internal.h"
#include "gfx/little_endian.h"

namespace gfx {

namespace {

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kPaletteSize = 768;
constexpr std::size_t kPaletteTrailer = kPaletteSize + 1;  // the marker byte 12 and the palette
constexpr std::uint8_t kPaletteMarker = 12;
constexpr std::uint8_t kRunFlag = 0xC0;
constexpr int kMaxRun = 63;
constexpr std::size_t kReadBufferSize = 4096;
constexpr int kMaxSide = 32767;

struct PcxLayout {
  int width = 0;
  int height = 0;
  int bytesPerLine = 0;
};

// Whether the library can draw a picture with this header; `problem` says why not.
bool drawable(const PcxHeader& h, PcxLayout& layout, std::string& problem) {
  layout.width = h.xMax - h.xMin + 1;
  layout.height = h.yMax - h.yMin + 1;
  layout.bytesPerLine = h.bytesPerLine;
  if (h.manufacturer != 10) {
    problem = "not a PCX file (manufacturer byte is not 10)";
  } else if (h.version != 5) {
    problem = "PCX version is not 5";
  } else if (h.encoding != 1) {
    problem = "not run-length encoded";
  } else if (h.bitsPerPixel != 8) {
    problem = "not 8 bits per pixel";
  } else if (h.planes != 1) {
    problem = "not one colour plane";
  } else if (layout.width <= 0 || layout.height <= 0) {
    problem = "picture size is zero or negative";
  } else if (layout.width > kMaxSide || layout.height > kMaxSide) {
    // gfxPcxInfo gives the sizes as signed 16-bit numbers.
    problem = "picture is larger than 32767 pixels across or down";
  } else if (layout.width > layout.bytesPerLine) {
    problem = "picture is wider than its scan lines";
  } else {
    return true;
  }
  return false;
}

// The run-length decoder. `next(byte)` yields the data bytes, false at their end;
// `put(column, row, value)` gets every decoded byte of the bytesPerLine x height
// image, padding included. A run may carry on into the next scan line; whatever runs
// past the last line is dropped. True when every line was filled.
template <typename Next, typename Put>
bool decodeRuns(const PcxLayout& layout, Next&& next, Put&& put) {
  const std::int64_t total = static_cast<std::int64_t>(layout.bytesPerLine) * layout.height;
  std::int64_t position = 0;
  int column = 0;
  int row = 0;
  std::uint8_t byte = 0;
  while (position < total && next(byte)) {
    int count = 1;
    if ((byte & kRunFlag) == kRunFlag) {
      count = byte & kMaxRun;
      if (!next(byte)) break;
    }
    for (; count > 0 && position < total; --count, ++position) {
      put(column, row, byte);
      if (++column == layout.bytesPerLine) {
        column = 0;
        ++row;
      }
    }
  }
  return position == total;
}

// Where the image data ends: before the palette when the file carries one.
std::size_t dataEnd(std::size_t fileSize, bool hasPalette) {
  return hasPalette ? fileSize - kPaletteTrailer : fileSize;
}

bool paletteMarkerAt(std::size_t fileSize, std::uint8_t markerByte) {
  return fileSize >= kHeaderSize + kPaletteTrailer && markerByte == kPaletteMarker;
}

// A file read through one small buffer, never more.
class PcxFile {
 public:
  explicit PcxFile(const char* name) : file_(name != nullptr ? std::fopen(name, "rb") : nullptr) {}
  ~PcxFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  PcxFile(const PcxFile&) = delete;
  PcxFile& operator=(const PcxFile&) = delete;

  bool isOpen() const { return file_ != nullptr; }

  bool size(std::size_t& bytes) {
    if (std::fseek(file_, 0, SEEK_END) != 0) return false;
    const long end = std::ftell(file_);
    if (end < 0) return false;
    bytes = static_cast<std::size_t>(end);
    return true;
  }

  bool readAt(std::size_t position, std::span<std::uint8_t> out) {
    if (std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0) return false;
    return std::fread(out.data(), 1, out.size(), file_) == out.size();
  }

  // Reading of the data bytes [position, end) one at a time through the buffer.
  void startStream(std::size_t position, std::size_t end) {
    streamPosition_ = position;
    streamEnd_ = end;
    buffered_ = 0;
    cursor_ = 0;
    std::fseek(file_, static_cast<long>(position), SEEK_SET);
  }

  bool next(std::uint8_t& byte) {
    if (cursor_ == buffered_) {
      if (streamPosition_ >= streamEnd_) return false;
      const std::size_t want = std::min(buffer_.size(), streamEnd_ - streamPosition_);
      buffered_ = std::fread(buffer_.data(), 1, want, file_);
      cursor_ = 0;
      streamPosition_ += buffered_;
      if (buffered_ == 0) {
        streamEnd_ = streamPosition_;
        return false;
      }
    }
    byte = buffer_[cursor_++];
    return true;
  }

 private:
  std::FILE* file_;
  std::array<std::uint8_t, kReadBufferSize> buffer_{};
  std::size_t streamPosition_ = 0;
  std::size_t streamEnd_ = 0;
  std::size_t buffered_ = 0;
  std::size_t cursor_ = 0;
};

struct OpenedPcx {
  PcxHeader header;
  PcxLayout layout;
  std::size_t fileSize = 0;
  bool hasPalette = false;
};

bool openPcx(PcxFile& file, OpenedPcx& opened) {
  if (!file.isOpen() || !file.size(opened.fileSize) || opened.fileSize < kHeaderSize) return false;
  std::array<std::uint8_t, kHeaderSize> header{};
  if (!file.readAt(0, header) || !parsePcxHeader(header, opened.header)) return false;
  std::string problem;
  if (!drawable(opened.header, opened.layout, problem)) return false;
  std::uint8_t marker = 0;
  if (opened.fileSize >= kHeaderSize + kPaletteTrailer) {
    if (!file.readAt(opened.fileSize - kPaletteTrailer, std::span(&marker, 1))) return false;
  }
  opened.hasPalette = paletteMarkerAt(opened.fileSize, marker);
  return true;
}

}  // namespace

bool parsePcxHeader(std::span<const std::uint8_t> bytes, PcxHeader& header) {
  if (bytes.size() < kHeaderSize) return false;
  header.manufacturer = bytes[0];
  header.version = bytes[1];
  header.encoding = bytes[2];
  header.bitsPerPixel = bytes[3];
  header.xMin = loadLE16(bytes, 4);
  header.yMin = loadLE16(bytes, 6);
  header.xMax = loadLE16(bytes, 8);
  header.yMax = loadLE16(bytes, 10);
  header.planes = bytes[65];
  header.bytesPerLine = static_cast<std::uint16_t>(loadLE16(bytes, 66));
  return true;
}

PcxCheck checkPcx(std::span<const std::uint8_t> bytes) {
  PcxCheck check;
  if (!parsePcxHeader(bytes, check.header)) {
    check.problem = "shorter than a PCX header";
    return check;
  }
  const std::uint8_t marker = bytes.size() >= kPaletteTrailer ? bytes[bytes.size() - kPaletteTrailer] : 0;
  check.hasPalette = paletteMarkerAt(bytes.size(), marker);
  PcxLayout layout;
  check.readable = drawable(check.header, layout, check.problem);
  check.width = layout.width;
  check.height = layout.height;
  if (!check.readable) return check;

  std::size_t position = kHeaderSize;
  const std::size_t end = dataEnd(bytes.size(), check.hasPalette);
  check.complete = decodeRuns(
      layout,
      [&](std::uint8_t& byte) {
        if (position >= end) return false;
        byte = bytes[position++];
        return true;
      },
      [](int, int, std::uint8_t) {});
  if (!check.complete) {
    check.problem = "image data ends before the last scan line";
  } else if (!check.hasPalette) {
    check.problem = "no 256-colour palette (byte 12 769 bytes before the end)";
  }
  return check;
}

std::vector<std::uint8_t> encodePcx(int width, int height, std::span<const std::uint8_t> pixels,
                                    const std::array<std::uint8_t, 768>& palette) {
  if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide ||
      pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    throw std::invalid_argument("encodePcx: bad size or too few pixels");
  }
  const int bytesPerLine = (width + 1) & ~1;  // scan lines are a whole number of 16-bit words
  std::vector<std::uint8_t> out(kHeaderSize, 0);
  out[0] = 10;
  out[1] = 5;
  out[2] = 1;
  out[3] = 8;
  storeLE16(out, 8, static_cast<std::int16_t>(width - 1));
  storeLE16(out, 10, static_cast<std::int16_t>(height - 1));
  storeLE16(out, 12, 72);
  storeLE16(out, 14, 72);
  out[65] = 1;
  storeLE16(out, 66, static_cast<std::int16_t>(bytesPerLine));
  storeLE16(out, 68, 1);  // colour palette

  std::vector<std::uint8_t> line(static_cast<std::size_t>(bytesPerLine), 0);
  for (int row = 0; row < height; ++row) {
    std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(row) * width, width, line.begin());
    for (int i = 0; i < bytesPerLine;) {
      const std::uint8_t value = line[i];
      int run = 1;
      while (i + run < bytesPerLine && run < kMaxRun && line[i + run] == value) ++run;
      if (run > 1 || (value & kRunFlag) == kRunFlag) out.push_back(static_cast<std::uint8_t>(kRunFlag | run));
      out.push_back(value);
      i += run;
    }
  }
  out.push_back(kPaletteMarker);
  out.insert(out.end(), palette.begin(), palette.end());
  return out;
}

namespace lib {

std::int16_t pcxInfo(Display& d, const char* file, std::int16_t& xSize, std::int16_t& ySize, std::int16_t& colours,
                     Palette& palette) {
  if (!d.adapterDetected) return 0;
  PcxFile pcx(file);
  OpenedPcx opened;
  if (!openPcx(pcx, opened) || !opened.hasPalette) return 0;
  Palette stored{};
  if (!pcx.readAt(opened.fileSize - kPaletteSize, stored)) return 0;
  xSize = static_cast<std::int16_t>(opened.layout.width);
  ySize = static_cast<std::int16_t>(opened.layout.height);
  colours = static_cast<std::int16_t>(1 << opened.header.bitsPerPixel);
  palette = stored;
  return 1;
}

std::int16_t pcxPut(Display& d, std::int16_t mode, std::int16_t x, std::int16_t y, const char* file) {
  if (!drawingAllowed(d) || mode != kModeReplace) return 0;
  PcxFile pcx(file);
  OpenedPcx opened;
  if (!openPcx(pcx, opened)) return 0;
  pcx.startStream(kHeaderSize, dataEnd(opened.fileSize, opened.hasPalette));
  const ClipWindow clip = d.clip;
  const int width = opened.layout.width;
  const bool complete = decodeRuns(
      opened.layout, [&](std::uint8_t& byte) { return pcx.next(byte); },
      [&](int column, int row, std::uint8_t value) {
        if (column >= width) return;  // the padding at the end of a scan line
        const int sx = x + column;
        const int sy = y + row;
        if (sx < clip.left || sx > clip.right || sy < clip.top || sy > clip.bottom) return;
        d.video[static_cast<std::size_t>(sy) * kScreenWidth + sx] = value;
      });
  d.frameChanged = true;
  return complete ? 1 : 0;
}

}  // namespace lib

}  // namespace gfx
