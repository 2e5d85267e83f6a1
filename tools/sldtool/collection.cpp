/*
 * Turns the paths a command is given into calls on the caller's walk callbacks. Each path is
 * looked at once: a folder goes to a recursive search, another existing path goes straight to the
 * file callback whatever its name, and the rest go to the problem callback. A path that cannot be
 * read does not end the walk. The file and problem callbacks are called without a null test, so a
 * caller must set both.
 */
#include "tools/sldtool/collection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/magazine_sources/paths.h"

namespace sldtool {

namespace fs = std::filesystem;

namespace {

bool endsWithDat(const fs::path& path) {
  // Compares the last four bytes with ASCII letters lowered, so "SLD.DAT" passes; a name of just
  // ".dat" passes too.
  const std::string name = utf8Text(path.filename());
  if (name.size() < 4) return false;
  std::string suffix = name.substr(name.size() - 4);
  for (char& c : suffix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return suffix == ".dat";
}

void walkFolder(const fs::path& folder, const fs::path& inside, const CollectionWalk& walk) {
  std::error_code error;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) entries.push_back(*it);
  // One error while listing drops the entries gathered so far, so a folder is either walked whole
  // or reported.
  if (error) {
    walk.problem(utf8Text(folder), error.message());
    return;
  }
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
  for (const fs::directory_entry& entry : entries) {
    const fs::path name = entry.path().filename();
    // Tested first because the directory and regular-file tests follow links; later, a link to a
    // folder would be entered.
    if (entry.is_symlink(error)) {
      if (walk.link) walk.link(utf8Text(entry.path()));
    } else if (entry.is_directory(error)) {
      if (!walk.enter || walk.enter(entry.path())) walkFolder(entry.path(), inside / name, walk);
    } else if (entry.is_regular_file(error) && endsWithDat(entry.path())) {
      walk.file(utf8Text(entry.path()), inside / name);
    }
  }
}

}  // namespace

void walkCollection(const std::vector<std::string>& paths, const CollectionWalk& walk) {
  for (const std::string& path : paths) {
    std::error_code error;
    const fs::path given = pathFromUtf8(path);
    const fs::file_status status = fs::status(given, error);
    if (fs::is_directory(status)) {
      walkFolder(given, fs::path(), walk);
    } else if (fs::exists(status)) {
      walk.file(path, given.filename());
    } else {
      walk.problem(path, std::strerror(error ? error.value() : ENOENT));
    }
  }
}

}  // namespace sldtool
