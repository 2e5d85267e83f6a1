// File names in the tools are UTF-8 strings, as the command line gives them (the Windows
// build's code page is UTF-8 too). A std::filesystem::path made from a plain string would
// go through the system's narrow conversion on Windows, which is not UTF-8; these go the
// UTF-8 way on every system, and leave the bytes alone on Linux.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace sldtool {

inline std::filesystem::path pathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8Text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace sldtool
