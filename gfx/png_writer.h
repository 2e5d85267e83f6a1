// PNG files of the programs' pictures: every screenshot and rendered page, in the browser
// as on Linux and Windows, encoded the same way, so that all give the same bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace gfx {

// An 8-bit RGB PNG of `rgb` (width * height * 3 bytes, rows top to bottom). Empty when the
// sizes are not positive, too large, or `rgb` is too short.
std::vector<std::uint8_t> encodeRgbPng(int width, int height, std::span<const std::uint8_t> rgb);

}  // namespace gfx
