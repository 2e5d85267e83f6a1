// Reading PNG files back, for the tests that look at screenshots; the programs never read one.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "gfx/png.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>

namespace gfx {

namespace {

constexpr int kMaxSide = 1 << 14;
constexpr long kMaxFileBytes = 64L << 20;

struct PixelsDeleter {
  void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

}  // namespace

bool readRgbPng(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgb) {
  std::vector<std::uint8_t> bytes;
  {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return false;
    std::uint8_t buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
      bytes.insert(bytes.end(), buffer, buffer + n);
      if (bytes.size() > static_cast<std::size_t>(kMaxFileBytes)) return false;
    }
  }
  const auto* data = bytes.data();
  const int size = static_cast<int>(bytes.size());
  int w = 0;
  int h = 0;
  int channels = 0;
  // Only 8-bit colour: grey and 16-bit pictures are not what the programs write.
  if (stbi_info_from_memory(data, size, &w, &h, &channels) == 0 || (channels != 3 && channels != 4) ||
      stbi_is_16_bit_from_memory(data, size) != 0 || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
    return false;
  }
  const std::unique_ptr<stbi_uc, PixelsDeleter> pixels(stbi_load_from_memory(data, size, &w, &h, &channels, 3));
  if (!pixels) return false;
  width = w;
  height = h;
  rgb.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  return true;
}

}  // namespace gfx
