#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace gfx {

// Writes an 8-bit RGB PNG; false when the file cannot be written.
bool writeRgbPng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb);
// Reads an 8-bit RGB or RGBA PNG into RGB; false when it is not such a file.
bool readRgbPng(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgb);

}  // namespace gfx
