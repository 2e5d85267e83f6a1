// The magazines under the paths a command is given, as `search` and `site` find them: a
// file as it is; a folder searched for files whose names end in ".dat" (in any case), in
// its subfolders too, in name order, symbolic links inside it not followed (as grep -r).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace sldtool {

struct CollectionWalk {
  // A file to read: its path (UTF-8) and its path inside the PATH given (for a file given
  // itself, its name).
  std::function<void(const std::string& file, const std::filesystem::path& inside)> file;
  // A path that cannot be read, and why.
  std::function<void(const std::string& path, const std::string& why)> problem;
  // A symbolic link met inside a folder and left alone; may be null.
  std::function<void(const std::string& path)> link;
  // Whether to look into a folder met inside a folder; null: every one.
  std::function<bool(const std::filesystem::path& folder)> enter;
};

void walkCollection(const std::vector<std::string>& paths, const CollectionWalk& walk);

}  // namespace sldtool
