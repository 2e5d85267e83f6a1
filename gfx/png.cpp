// RGB PNG files, encoded by png_writer: the same bytes on every system.
#include "gfx/png.h"

#include <cstdio>
#include <vector>

#include "gfx/png_writer.h"

namespace gfx {

bool writeRgbPng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb) {
  const std::vector<std::uint8_t> png = encodeRgbPng(width, height, rgb);
  if (png.empty()) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace gfx
