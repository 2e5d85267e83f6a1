// PNG files without libpng or zlib: this small writer of our own encodes every screenshot
// and rendered page, in the browser as on Linux and Windows, so all give the same bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace gfx {

// An 8-bit RGB PNG of `rgb` (width * height * 3 bytes, rows top to bottom), compressed
// with deflate's fixed codes. Empty when the sizes are not positive, too large, or
// `rgb` is too short.
std::vector<std::uint8_t> encodeRgbPng(int width, int height, std::span<const std::uint8_t> rgb);

}  // namespace gfx
