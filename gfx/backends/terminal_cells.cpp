/*
 * Turns the display's palette pixels and held text into one grid of cells. The palette is widened
 * to RGB once, the screen is copied with every held character painted over, and each row of cells
 * is averaged from that copy as upper and lower halves. A held cell takes its character and
 * colours in place of the averages. The whole copy is painted before averaging starts, since a
 * character's box may reach into a neighbouring row.
 */
#include "gfx/backends/terminal_cells.h"

#include <algorithm>

namespace gfx::terminal {

namespace {

constexpr int kHalfHeight = kCellHeight / 2;
constexpr int kHalfPixels = kCellWidth * kHalfHeight;

using WideTable = std::array<Rgb, 256>;

WideTable shownColours(const Display& d) {
  const Palette& table = colourTable(d);
  WideTable wide{};
  for (std::size_t i = 0; i < wide.size(); ++i) {
    wide[i] = Rgb{shownComponent(table[3 * i]), shownComponent(table[3 * i + 1]), shownComponent(table[3 * i + 2])};
  }
  return wide;
}

// The average colour of every cell's half whose top pixel row is `top`, rounded to nearest.
void averageHalves(const VideoMemory& video, const WideTable& wide, int top, std::array<Rgb, kTextColumns>& out) {
  std::array<std::array<int, 3>, kTextColumns> sums{};
  for (int y = top; y < top + kHalfHeight; ++y) {
    const std::uint8_t* line = &video[static_cast<std::size_t>(y) * kScreenWidth];
    for (int x = 0; x < kScreenWidth; ++x) {
      const Rgb& colour = wide[line[x]];
      auto& sum = sums[static_cast<std::size_t>(x / kCellWidth)];
      sum[0] += colour.r;
      sum[1] += colour.g;
      sum[2] += colour.b;
    }
  }
  for (std::size_t column = 0; column < out.size(); ++column) {
    const auto mean = [&](int channel) {
      // Adding half the divisor rounds to nearest: with 64 pixels, half at 255 and half at 0,
      // (8160 + 32) / 64 gives 128. A half wholly at 255 gives 16352 / 64, which truncates to 255,
      // so the cast cannot wrap.
      return static_cast<std::uint8_t>((sums[column][static_cast<std::size_t>(channel)] + kHalfPixels / 2) /
                                       kHalfPixels);
    };
    out[column] = Rgb{mean(0), mean(1), mean(2)};
  }
}

// Video memory with every held character's box painted in its background.
const VideoMemory& withoutText(const Display& d, VideoMemory& scratch) {
  scratch = videoMemory(d);
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const TextCell& text = textCellAt(d, column, row);
      if (!text.held) continue;
      // Clamped so that a box partly above or below the screen paints only its visible lines. The
      // x range is not clamped: text.x must leave kCellWidth pixels in the line.
      const int top = std::max(0, static_cast<int>(text.y));
      const int bottom = std::min(kScreenHeight, text.y + text.height);
      for (int y = top; y < bottom; ++y) {
        std::fill_n(&scratch[static_cast<std::size_t>(y) * kScreenWidth + text.x], kCellWidth, text.background);
      }
    }
  }
  return scratch;
}

}  // namespace

void screenCells(const Display& d, ScreenCells& cells, VideoMemory& scratch) {
  const WideTable wide = shownColours(d);
  const VideoMemory& video = withoutText(d, scratch);
  std::array<Rgb, kTextColumns> upper{};
  std::array<Rgb, kTextColumns> lower{};
  for (int row = 0; row < kTextRows; ++row) {
    averageHalves(video, wide, row * kCellHeight, upper);
    averageHalves(video, wide, row * kCellHeight + kHalfHeight, lower);
    for (int column = 0; column < kTextColumns; ++column) {
      ScreenCell& cell = cells[static_cast<std::size_t>(row * kTextColumns + column)];
      const TextCell& text = textCellAt(d, column, row);
      // The palette index goes along with the RGB colours because textAttributes counts text by
      // index.
      if (text.held) {
        cell = ScreenCell{true, text.code, text.foreground, wide[text.foreground], wide[text.background]};
      } else {
        cell =
            ScreenCell{false, 0, 0, upper[static_cast<std::size_t>(column)], lower[static_cast<std::size_t>(column)]};
      }
    }
  }
}

}  // namespace gfx::terminal
