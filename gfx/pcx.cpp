// PCX pictures: the header, the run-length data, the palette at the end, and the
// library's gfxPcxInfo and gfxPcxPut over them.
#include "gfx/pcx.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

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
constexpr std::size_t kReadBufferSize = 32768;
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

// The part of one scan line that is drawn: columns from..to-1 (at most a screen's width),
// stored at memory[0] on. Empty (from == to) where nothing of the line is drawn.
struct LineWindow {
  std::uint8_t* memory = nullptr;
  int from = 0;
  int to = 0;
};

constexpr int kWideStore = 16;  // a short run is written as this many bytes in two words
constexpr int kWord = 8;
constexpr std::uint64_t kTopBits = 0x8080808080808080;
constexpr std::uint64_t kEveryByte = 0x0101010101010101;

// A run of `count` at `out` in the line buffer: a short one as 16 bytes in two words (past
// its end: what follows writes over that, and the buffer's slack keeps it in bounds).
void putShortRun(std::uint8_t* out, int count, std::uint8_t value) {
  if (count <= kWideStore) {
    const std::uint64_t word = value * kEveryByte;
    std::memcpy(out, &word, sizeof word);
    std::memcpy(out + sizeof word, &word, sizeof word);
  } else {
    std::memset(out, value, static_cast<std::size_t>(count));
  }
}

// The scan lines of the bytesPerLine x height image, padding included, filled one at a
// time; the columns of `windowOf(row)` are drawn, so that clipping happens once per line
// and each run is one segment. The drawn columns of a line gather in a buffer and go to
// the window once the line is done (or, as far as decoded, where the data ends). Short
// runs are written whole words at a time, past their end; the next runs write over that,
// and the buffer's slack keeps it in bounds.
template <typename WindowOf>
class ScanLines {
 public:
  ScanLines(const PcxLayout& layout, const WindowOf& windowOf)
      : lineLength_(layout.bytesPerLine), height_(layout.height), windowOf_(windowOf), window_(windowOf(0)) {}

  // One run, cut at the ends of the lines; true once the last line is full.
  bool putRun(int count, std::uint8_t value) {
    while (count > 0) {
      const int segment = std::min(count, lineLength_ - column_);
      const int from = std::max(column_, window_.from);
      const int to = std::min(column_ + segment, window_.to);
      if (from < to) std::memset(line_.data() + (from - window_.from), value, static_cast<std::size_t>(to - from));
      count -= segment;
      column_ += segment;
      if (column_ == lineLength_) {
        flush(column_);
        column_ = 0;
        if (++row_ == height_) return true;
        window_ = windowOf_(row_);
      }
    }
    return false;
  }

  // Well inside the drawn columns, with a run's value byte surely before `end`, bytes and
  // runs go straight to the line; its last columns are left to putRun. Gives where the
  // data was left. The read and write positions live in locals, so that stores of pixels
  // (which may alias any byte) do not make the compiler reload them for every one.
  const std::uint8_t* putWithinWindow(const std::uint8_t* at, const std::uint8_t* const end) {
    if (column_ < window_.from || column_ >= window_.to) return at;
    std::uint8_t* const start = line_.data() + (column_ - window_.from);
    std::uint8_t* out = start;
    std::uint8_t* const outEnd = line_.data() + (window_.to - window_.from);
    // Eight bytes at a time while the line has room for eight pixels and a whole run: the
    // bytes before the first run count among them are pixels, copied at once, and the run
    // follows. Nothing depends on a guess about each byte.
    while (end - at >= kWord + 2 && outEnd - out > kWord + kMaxRun) {
      std::uint64_t word = 0;
      std::memcpy(&word, at, kWord);
      const std::uint64_t counts = word & (word << 1) & kTopBits;  // the bytes with both top bits set
      const int pixels =
          (std::endian::native == std::endian::little ? std::countr_zero(counts) : std::countl_zero(counts)) / 8;
      std::memcpy(out, at, kWord);
      out += pixels;
      at += pixels;
      if (pixels == kWord) continue;
      // Any run fits in the 64 bytes the room above leaves: written whole, past its end.
      const int count = at[0] & kMaxRun;
      const std::uint64_t value = at[1] * kEveryByte;
      for (int i = 0; i < kMaxRun + 1; i += kWord) std::memcpy(out + i, &value, kWord);
      at += 2;
      out += count;
    }
    const std::uint8_t* const last = end - 1;
    while (at < last) {
      const std::uint8_t byte = at[0];
      if (byte < kRunFlag) {
        if (outEnd - out <= 1) break;
        *out++ = byte;
        ++at;
        continue;
      }
      const int count = byte & kMaxRun;
      if (count >= outEnd - out) break;
      putShortRun(out, count, at[1]);
      at += 2;
      out += count;
    }
    column_ += static_cast<int>(out - start);
    return at;
  }

  // Where the data ends before the last line: the line as far as it was decoded.
  void finish() { flush(column_); }

 private:
  void flush(int decodedTo) {
    const int to = std::min(decodedTo, window_.to);
    if (to > window_.from) std::memcpy(window_.memory, line_.data(), static_cast<std::size_t>(to - window_.from));
  }

  const int lineLength_;
  const int height_;
  const WindowOf& windowOf_;
  int row_ = 0;
  int column_ = 0;
  LineWindow window_;
  std::array<std::uint8_t, kScreenWidth + 2 * kWideStore> line_;  // only read where a run wrote it
};

// The run-length decoder. `data.nextChunk()` yields the data bytes a piece at a time,
// empty at their end. A run may carry on into the next scan line; whatever runs past the
// last line is dropped, a count of 0 adds nothing, and a run count without its value byte
// ends the data. True when every line was filled.
template <typename Data, typename WindowOf>
bool decodeRuns(const PcxLayout& layout, Data& data, const WindowOf& windowOf) {
  ScanLines<WindowOf> lines(layout, windowOf);
  int countAwaitingValue = -1;  // a run count that ended the previous chunk
  for (;;) {
    const std::span<const std::uint8_t> chunk = data.nextChunk();
    if (chunk.empty()) break;
    const std::uint8_t* at = chunk.data();
    const std::uint8_t* const end = at + chunk.size();
    if (countAwaitingValue >= 0) {
      if (lines.putRun(countAwaitingValue, *at++)) return true;
      countAwaitingValue = -1;
    }
    while (at != end) {
      at = lines.putWithinWindow(at, end);
      if (at == end) break;
      const std::uint8_t byte = *at++;
      if ((byte & kRunFlag) != kRunFlag) {
        if (lines.putRun(1, byte)) return true;
        continue;
      }
      if (at == end) {
        countAwaitingValue = byte & kMaxRun;
        break;
      }
      if (lines.putRun(byte & kMaxRun, *at++)) return true;
    }
  }
  lines.finish();
  return false;
}

// The data bytes of a file image in memory, in one piece.
class DataInMemory {
 public:
  explicit DataInMemory(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::span<const std::uint8_t> nextChunk() { return std::exchange(bytes_, {}); }

 private:
  std::span<const std::uint8_t> bytes_;
};

// Where each scan line of a picture drawn with its top-left corner at (x, y) lands: the
// picture's columns that fall inside the clip window (the padding never does), on the
// lines that fall inside it.
class ScreenLines {
 public:
  ScreenLines(Display& d, int x, int y, int width) : video_(d.video.data()), clip_(d.clip), x_(x), y_(y) {
    from_ = std::max(0, clip_.left - x);
    to_ = std::max(from_, std::min(width, clip_.right - x + 1));
  }

  LineWindow operator()(int row) const {
    const int screenRow = y_ + row;
    if (screenRow < clip_.top || screenRow > clip_.bottom || from_ == to_) return {};
    const std::ptrdiff_t first = static_cast<std::ptrdiff_t>(screenRow) * kScreenWidth + x_ + from_;
    return {video_ + first, from_, to_};
  }

 private:
  std::uint8_t* video_;
  ClipWindow clip_;
  int x_;
  int y_;
  int from_;
  int to_;
};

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
  explicit PcxFile(const char* name) : file_(name != nullptr ? std::fopen(name, "rb") : nullptr) {
    // Reads go straight into our buffer: the stream's own would only copy every byte once more.
    if (file_ != nullptr) std::setvbuf(file_, nullptr, _IONBF, 0);
  }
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

  // Reading of the data bytes [position, end) through the buffer, a buffer's worth at a time.
  void startStream(std::size_t position, std::size_t end) {
    streamPosition_ = position;
    streamEnd_ = end;
    std::fseek(file_, static_cast<long>(position), SEEK_SET);
  }

  // The next bytes of the stream; empty at its end (or where the file stops short).
  std::span<const std::uint8_t> nextChunk() {
    if (streamPosition_ >= streamEnd_) return {};
    const std::size_t want = std::min(buffer_.size(), streamEnd_ - streamPosition_);
    const std::size_t got = std::fread(buffer_.data(), 1, want, file_);
    streamPosition_ = got == 0 ? streamEnd_ : streamPosition_ + got;
    return std::span<const std::uint8_t>(buffer_.data(), got);
  }

 private:
  std::FILE* file_;
  std::array<std::uint8_t, kReadBufferSize> buffer_;  // only read where fread filled it
  std::size_t streamPosition_ = 0;
  std::size_t streamEnd_ = 0;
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

  DataInMemory data(bytes.subspan(kHeaderSize, dataEnd(bytes.size(), check.hasPalette) - kHeaderSize));
  check.complete = decodeRuns(layout, data, [](int) { return LineWindow{}; });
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
  const ScreenLines screen(d, x, y, opened.layout.width);
  const bool complete = decodeRuns(opened.layout, pcx, screen);
  forgetText(d, std::max<int>(x, d.clip.left), std::max<int>(y, d.clip.top),
             std::min(x + opened.layout.width - 1, d.clip.right),
             std::min(y + opened.layout.height - 1, d.clip.bottom));
  d.frameChanged = true;
  return complete ? 1 : 0;
}

}  // namespace lib

}  // namespace gfx
