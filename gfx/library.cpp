// The library's screen, mode, palette and text operations on the in-memory display.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "gfx/display_internal.h"

namespace gfx {

namespace {

constexpr std::int16_t kVesaBios = 16;
constexpr std::int16_t kMinimumVideoMemoryKb = 512;
constexpr std::uint64_t kEveryByte = 0x0101010101010101;
constexpr int kCellRows = 16;  // the most a glyph has

// Division rounded down and up, for a positive divisor.
std::int64_t floorDivide(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
std::int64_t ceilDivide(std::int64_t a, std::int64_t b) { return -floorDivide(-a, b); }

// A word whose bits 8i to 8i + 7 are its byte i in memory, whatever the machine's byte order;
// the same call turns such a word back into one for memory.
std::uint64_t lowByteFirst(std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) {
    return word;
  } else {
    std::uint64_t reversed = 0;
    for (int i = 0; i < 8; ++i) reversed |= ((word >> (8 * i)) & 0xFF) << (8 * (7 - i));
    return reversed;
  }
}

std::uint64_t loadWord(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return lowByteFirst(word);
}

void storeWord(std::uint8_t* bytes, std::uint64_t word) {
  word = lowByteFirst(word);
  std::memcpy(bytes, &word, sizeof word);
}

// A glyph row's 8 bits as 8 pixels, byte i for bit 7 - i (the high bit leftmost): 0xFF for a
// set bit, 0 for a clear one.
constexpr std::array<std::uint64_t, 256> kRowMasks = [] {
  std::array<std::uint64_t, 256> masks{};
  for (std::size_t bits = 0; bits < masks.size(); ++bits) {
    for (int i = 0; i < 8; ++i) {
      if ((bits & (0x80U >> i)) != 0) masks[bits] |= std::uint64_t{0xFF} << (8 * i);
    }
  }
  return masks;
}();

std::uint64_t rowMask(std::uint64_t bits) { return kRowMasks[bits & 0xFF]; }

// The pixels of a glyph row: each of its bits picks the foreground or the background.
struct GlyphColours {
  std::uint64_t background;
  std::uint64_t difference;  // foreground ^ background, in every byte

  std::uint64_t row(std::uint64_t bits) const { return background ^ (difference & rowMask(bits)); }
};

// Rows `first` to `last` of a 16-row glyph, each row's pixels handed to put(row, pixels). The
// rows are read 8 at a time.
template <typename PutRow>
void forGlyphRows(const std::uint8_t* glyph, int first, int last, const GlyphColours& colours, PutRow put) {
  for (int r = first; r <= last;) {
    std::uint64_t rows = loadWord(glyph + (r & ~7)) >> (8 * (r & 7));
    for (const int end = std::min(last, r | 7); r <= end; ++r, rows >>= 8) put(r - first, colours.row(rows));
  }
}

// The whole of an 8x16 cell, the usual case, drawn from `at` down: sixteen rows and nothing to
// decide.
void drawWholeCell(std::uint8_t* at, const std::uint8_t* glyph, const GlyphColours& colours) {
  for (int half = 0; half < kCellRows; half += 8) {
    std::uint64_t rows = loadWord(glyph + half);
    for (int r = half; r < half + 8; ++r, rows >>= 8) {
      storeWord(at + static_cast<std::ptrdiff_t>(r) * kScreenWidth, colours.row(rows));
    }
  }
}

// Rows `first` to `last` of a glyph, all 8 columns, drawn from `at` down.
void drawWholeRows(std::uint8_t* at, const std::uint8_t* glyph, int first, int last, const GlyphColours& colours) {
  forGlyphRows(glyph, first, last, colours, [at](int r, std::uint64_t pixels) {
    storeWord(at + static_cast<std::ptrdiff_t>(r) * kScreenWidth, pixels);
  });
}

// The same for the columns from `columnFirst` on, `columns` of them, drawn from `at` down.
void drawPartRows(std::uint8_t* at, const std::uint8_t* glyph, int first, int last, int columnFirst,
                  std::size_t columns, const GlyphColours& colours) {
  forGlyphRows(glyph, first, last, colours, [&](int r, std::uint64_t pixels) {
    std::array<std::uint8_t, 8> bytes{};
    storeWord(bytes.data(), pixels);
    std::memcpy(at + static_cast<std::ptrdiff_t>(r) * kScreenWidth, bytes.data() + columnFirst, columns);
  });
}

// The cells of a string that drawString puts on the screen: cell k at x + k * width, the
// rows rowFirst to rowLast of its glyph (those inside the clip window).
struct StringCells {
  Display& d;
  const char* text;
  int x;
  int y;
  int width;
  int rowFirst;
  int rowLast;
  GlyphColours colours;

  // Cell k, drawn from column columnFirst to columnLast of its glyph.
  void draw(std::size_t k, int columnFirst, int columnLast) const {
    const auto code = static_cast<std::uint8_t>(text[k]);
    const std::uint8_t* glyph = &d.font[2 + 16 * code];
    const int left = x + static_cast<int>(k) * width;
    std::uint8_t* cell = &d.video[static_cast<std::size_t>(y + rowFirst) * kScreenWidth + left + columnFirst];
    if (columnFirst == 0 && columnLast == 7 && rowFirst == 0 && rowLast == kCellRows - 1) {
      drawWholeCell(cell, glyph, colours);
    } else if (columnFirst == 0 && columnLast == 7) {
      drawWholeRows(cell, glyph, rowFirst, rowLast, colours);
    } else {
      drawPartRows(cell, glyph, rowFirst, rowLast, columnFirst, static_cast<std::size_t>(columnLast - columnFirst + 1),
                   colours);
    }
    d.frameChanged = true;
  }

  // A cell that may stick out of the clip window: cut to it; false once past its right edge.
  bool drawClipped(std::size_t k) const {
    const ClipWindow& clip = d.clip;
    const std::int64_t cellLeft = static_cast<std::int64_t>(x) + static_cast<std::int64_t>(k) * width;
    if (cellLeft > clip.right) return false;
    if (cellLeft + width - 1 < clip.left) return true;
    const int left = static_cast<int>(cellLeft);
    draw(k, std::max(0, clip.left - left), std::min(width - 1, clip.right - left));
    return true;
  }
};

void clearVideoMemory(Display& d) {
  d.video.fill(0);
  forgetAllText(d);
  d.frameChanged = true;
  pointerScreenCleared(d);
}

void waitForRetrace(Display& d) {
  ++d.retraces;
  d.backend->waitForRetrace(d);
}

bool validRange(std::int16_t first, std::int16_t last) {
  return first >= 0 && first <= 255 && last >= 0 && last <= 255 && last >= first;
}

void loadEntries(Display& d, const Palette& palette, int first, int last, int intensity) {
  for (int i = 3 * first; i < 3 * (last + 1); ++i) {
    // Scaled in the caller's 8 bits; the DAC then keeps the low 6.
    const auto value = static_cast<std::uint8_t>((palette[i] * intensity / 256) & 0x3F);
    if (d.colours[i] != value) {
      d.colours[i] = value;
      d.frameChanged = true;
    }
  }
}

}  // namespace

void loadPaletteRange(Display& d, const Palette& palette, int first, int last, int intensity) {
  // Loading a whole table between two retraces would show a tear, so each half waits for one.
  const int split = first + (last - first + 1 + 1) / 2;
  waitForRetrace(d);
  loadEntries(d, palette, first, split - 1, intensity);
  waitForRetrace(d);
  loadEntries(d, palette, split, last, intensity);
}

namespace lib {

std::int16_t detectAdapter(Display& d) {
  if (!d.config.adapterPresent) return 0;
  d.adapterDetected = true;
  // Probing the adapter sets the text mode again, which clears the text screen.
  d.console.clear();
  return kVesaBios;
}

std::int16_t videoMemoryKb(Display& d) { return d.adapterDetected ? d.config.videoMemoryKb : std::int16_t{0}; }

std::int16_t getVideoMode(Display& d) { return d.adapterDetected ? d.biosMode : std::int16_t{0}; }

void setVideoMode(Display& d, std::int16_t mode) {
  if (!d.adapterDetected) return;
  // A BIOS mode set clears the screen of whichever mode it enters.
  d.biosMode = static_cast<std::int16_t>(mode & 0xFF);
  d.clip = ClipWindow{};
  d.console.clear();
  clearVideoMemory(d);
}

std::int16_t setMode640x480(Display& d) {
  if (!d.adapterDetected || d.config.videoMemoryKb < kMinimumVideoMemoryKb) return 0;
  d.biosMode = kGraphicsMode;
  d.clip = ClipWindow{};
  clearVideoMemory(d);
  return 1;
}

void setFont(Display& d, const FontRecord& font) {
  if (!d.adapterDetected) return;
  d.font = font;
}

void drawString(Display& d, std::int16_t mode, std::int16_t fg, std::int16_t bg, const char* text, std::int16_t x,
                std::int16_t y) {
  if (!drawingAllowed(d) || mode != kModeReplace || text == nullptr) return;
  const int width = d.font[0];
  const int height = d.font[1];
  // A font cell is 8 bits wide and 16 rows high; other sizes cannot be drawn.
  if (width < 1 || width > 8 || height < 1 || height > 16) return;
  const std::uint8_t foreground = lowByte(fg);
  const std::uint8_t background = lowByte(bg);
  const ClipWindow& clip = d.clip;
  const int rowFirst = std::max(0, clip.top - y);
  const int rowLast = std::min(height - 1, clip.bottom - y);
  if (rowFirst > rowLast) return;
  recordString(d, text, foreground, background, x, y);

  const GlyphColours colours{background * kEveryByte, (foreground ^ background) * kEveryByte};
  const StringCells cells{.d = d,
                          .text = text,
                          .x = x,
                          .y = y,
                          .width = width,
                          .rowFirst = rowFirst,
                          .rowLast = rowLast,
                          .colours = colours};

  // The window is clipped once for the whole string: the cells from wholeBegin to
  // wholeEnd lie wholly inside it across, and only those before and after are cut.
  const auto length = static_cast<std::int64_t>(std::strlen(text));
  const std::int64_t firstWhole = ceilDivide(clip.left - x, width);
  const std::int64_t lastWhole = floorDivide(clip.right - x - width + 1, width);
  const std::int64_t wholeEndAt = std::clamp<std::int64_t>(lastWhole + 1, 0, length);
  const auto wholeEnd = static_cast<std::size_t>(wholeEndAt);
  const auto wholeBegin = static_cast<std::size_t>(std::clamp<std::int64_t>(firstWhole, 0, wholeEndAt));
  std::size_t k = 0;
  for (; k < wholeBegin; ++k) {
    if (!cells.drawClipped(k)) return;
  }
  // A narrow cell is drawn 8 columns wide when the whole cells after it cover the excess: its
  // rows go to the screen a word at a time, and those cells paint over the rest. The excess of
  // 8 - width columns reaches into the next `covering` cells.
  const auto covering = static_cast<std::size_t>((8 + width - 1) / width - 1);
  const std::size_t wideEnd = wholeEnd > covering ? wholeEnd - covering : 0;
  for (; k < wideEnd; ++k) cells.draw(k, 0, 7);
  for (; k < wholeEnd; ++k) cells.draw(k, 0, width - 1);
  for (; k < static_cast<std::size_t>(length); ++k) {
    if (!cells.drawClipped(k)) return;
  }
}

void fillBox(Display& d, std::int16_t mode, std::int16_t colour, std::int16_t x1, std::int16_t y1, std::int16_t x2,
             std::int16_t y2) {
  if (!drawingAllowed(d) || mode != kModeReplace) return;
  const int left = std::max<int>(std::min(x1, x2), d.clip.left);
  const int right = std::min<int>(std::max(x1, x2), d.clip.right);
  const int top = std::max<int>(std::min(y1, y2), d.clip.top);
  const int bottom = std::min<int>(std::max(y1, y2), d.clip.bottom);
  if (left > right || top > bottom) return;
  forgetText(d, left, top, right, bottom);
  const auto rowStart = [&](int row) { return d.video.begin() + row * kScreenWidth; };
  if (left == 0 && right == kScreenWidth - 1) {
    // As wide as the screen: its rows are one run of memory.
    std::fill(rowStart(top), rowStart(bottom + 1), lowByte(colour));
  } else {
    for (int row = top; row <= bottom; ++row)
      std::fill(rowStart(row) + left, rowStart(row) + right + 1, lowByte(colour));
  }
  d.frameChanged = true;
}

void fillScreen(Display& d, std::int16_t colour) {
  if (!drawingAllowed(d)) return;
  d.video.fill(lowByte(colour));
  forgetAllText(d);
  d.frameChanged = true;
}

std::int16_t setPalette(Display& d, const Palette& palette, std::int16_t first, std::int16_t last) {
  if (!d.adapterDetected || !validRange(first, last)) return 0;
  loadPaletteRange(d, palette, first, last, 256);
  return 1;
}

std::int16_t getPalette(Display& d, Palette& palette, std::int16_t first, std::int16_t last) {
  if (!d.adapterDetected || !validRange(first, last)) return 0;
  std::copy(d.colours.begin() + 3 * first, d.colours.begin() + 3 * (last + 1), palette.begin() + 3 * first);
  return 1;
}

void fadePalette(Display& d, const Palette& palette, std::int16_t first, std::int16_t last, std::int16_t speed) {
  if (!d.adapterDetected || !validRange(first, last)) return;
  if (speed == 0 || speed < -128 || speed > 128) return;
  // Intensities run on a scale of 0 to 256; a fade in ends at the unscaled palette,
  // a fade out at black, whatever the display showed before.
  if (speed > 0) {
    for (int k = speed; k < 256; k += speed) loadPaletteRange(d, palette, first, last, k);
    loadPaletteRange(d, palette, first, last, 256);
  } else {
    const int step = -speed;
    for (int k = 256 - step; k > 0; k -= step) loadPaletteRange(d, palette, first, last, k);
    loadPaletteRange(d, palette, first, last, 0);
  }
}

}  // namespace lib

}  // namespace gfx
