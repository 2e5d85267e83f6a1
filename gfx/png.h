#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace gfx {

// Writes an 8-bit RGB PNG; false when the file cannot be written.
bool writeRgbPng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb);

}  // namespace gfx
