// Reading the programs' PNG files back, for the tests: a strict reader, which takes a file
// only when every chunk's CRC, the zlib stream and its Adler-32 check out, so that a
// writer's broken checksum fails a test even where a lenient viewer would show the picture.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fixtures {

// An 8-bit RGB or RGBA PNG, not interlaced, as RGB rows top to bottom. False when the
// bytes are not such a file; then `problem`, when given, says why.
bool decodeRgbPng(std::span<const std::uint8_t> png, int& width, int& height, std::vector<std::uint8_t>& rgb,
                  std::string* problem = nullptr);
bool readRgbPng(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgb,
                std::string* problem = nullptr);

}  // namespace fixtures
