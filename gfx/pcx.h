// The PCX format as the library reads it: 128-byte header, RLE data, and a 256-colour
// palette marked by the byte 12 769 bytes before the end of the file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace gfx {

struct PcxHeader {
  std::uint8_t manufacturer = 0;  // 10
  std::uint8_t version = 0;       // 5
  std::uint8_t encoding = 0;      // 1 = run-length
  std::uint8_t bitsPerPixel = 0;
  std::int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  std::uint8_t planes = 0;
  std::uint16_t bytesPerLine = 0;
};

struct PcxCheck {
  bool readable = false;    // the library can draw it: 8-bit, one plane, RLE, sane sizes
  bool hasPalette = false;  // byte 12 placed 769 bytes before the end
  bool complete = false;    // readable, and its data fills every scan line
  int width = 0;
  int height = 0;
  PcxHeader header;
  std::string problem;  // why it is not readable, or why the palette is missing
};

// Reads the header fields of a file image (nothing beyond `bytes` is touched).
bool parsePcxHeader(std::span<const std::uint8_t> bytes, PcxHeader& header);
// What the library would make of this file.
PcxCheck checkPcx(std::span<const std::uint8_t> bytes);
// An 8-bit, one-plane, run-length encoded PCX of `pixels` (width x height, row by row)
// with `palette` (8-bit components) appended after the byte 12. Scan lines are padded
// to an even length; runs stay within a line and are at most 63 long. Throws
// std::invalid_argument for sizes outside 1..32767 or too few pixels.
std::vector<std::uint8_t> encodePcx(int width, int height, std::span<const std::uint8_t> pixels,
                                    const std::array<std::uint8_t, 768>& palette);

}  // namespace gfx
