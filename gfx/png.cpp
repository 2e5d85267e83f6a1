// RGB PNG files through libpng's simplified interface.
#include "gfx/png.h"

#include <png.h>

#include <cstring>

namespace gfx {

namespace {

// Large enough for any screenshot, small enough that width * height * 3 cannot overflow.
constexpr png_uint_32 kMaxSide = 1 << 14;

}  // namespace

bool writeRgbPng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb) {
  if (width <= 0 || height <= 0 || static_cast<png_uint_32>(width) > kMaxSide ||
      static_cast<png_uint_32>(height) > kMaxSide ||
      rgb.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    return false;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  const int ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
  png_image_free(&image);
  return ok != 0;
}

bool readRgbPng(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgb) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
  const png_uint_32 format = image.format;
  const bool eightBitColour = (format & PNG_FORMAT_FLAG_COLOR) != 0 && (format & PNG_FORMAT_FLAG_LINEAR) == 0 &&
                              (format & PNG_FORMAT_FLAG_COLORMAP) == 0;
  if (!eightBitColour || image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGB;  // an alpha channel is dropped
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return false;
  }
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  rgb = std::move(pixels);
  return true;
}

}  // namespace gfx
