// The fuzz build's PNG writer. Compressing a 640x480 screenshot would take most of a run of
// the reader or of sldtool render, so here the picture is checked in memory instead: the
// same arguments are refused as by the real writer, every byte of the pixels must be
// addressable, and the file is created empty, so that a name that cannot be written still
// fails as it would.
#include <sanitizer/asan_interface.h>

#include <cstdio>
#include <cstdlib>

#include "gfx/png.h"

namespace gfx {

bool writeRgbPng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb) {
  constexpr int kMaxSide = 1 << 14;  // as the real writer
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      rgb.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    return false;
  }
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
  if (__asan_region_is_poisoned(const_cast<std::uint8_t*>(rgb.data()), bytes) != nullptr) {
    std::fprintf(stderr, "png: the pixels of a %dx%d picture are not all there\n", width, height);
    std::abort();
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  return file != nullptr && std::fclose(file) == 0;
}

}  // namespace gfx
