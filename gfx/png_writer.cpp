// The PNG encoder is stb_image_write's (from libstb-dev): one header, compiled into every
// build, so that Linux, Windows and the browser write the same bytes.
#include "gfx/png_writer.h"

#include <cstdlib>
#include <memory>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace gfx {

namespace {

constexpr int kMaxSide = 1 << 14;  // large enough for any screenshot

struct PngDeleter {
  void operator()(unsigned char* png) const { std::free(png); }
};

}  // namespace

std::vector<std::uint8_t> encodeRgbPng(int width, int height, std::span<const std::uint8_t> rgb) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return {};
  const int rowBytes = width * 3;
  if (rgb.size() < static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height)) return {};
  // Every scan line unfiltered: the reader's screens of few colours compress best so (its
  // per-line choice of filter leaves a picture page's file two thirds larger). stb keeps the
  // choice in a global, set once so that threads that write pictures at once only read it.
  static const bool kUnfiltered = [] {
    stbi_write_force_png_filter = 0;
    return true;
  }();
  static_cast<void>(kUnfiltered);
  int size = 0;
  const std::unique_ptr<unsigned char, PngDeleter> png(
      stbi_write_png_to_mem(rgb.data(), rowBytes, width, height, 3, &size));
  if (!png || size <= 0) return {};
  return std::vector<std::uint8_t>(png.get(), png.get() + size);
}

}  // namespace gfx
