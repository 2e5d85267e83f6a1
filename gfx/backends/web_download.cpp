// PNG files in the browser build: a picture the reader saves becomes a download of the
// page, named after the file (its folder dropped), instead of a file nobody could reach.
#include <emscripten.h>

#include <string>

#include "gfx/png.h"
#include "gfx/png_writer.h"

// The page's side is web/site.js (host.saveFile); the body is JavaScript.
// clang-format off
EM_JS(void, web_save_file, (const char* name, const std::uint8_t* bytes, int size), {
  Module.host.saveFile(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size));
});
// clang-format on

namespace gfx {

bool writeRgbPng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb) {
  const std::vector<std::uint8_t> png = encodeRgbPng(width, height, rgb);
  if (png.empty()) return false;
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return false;
  web_save_file(name.c_str(), png.data(), static_cast<int>(png.size()));
  return true;
}

}  // namespace gfx
