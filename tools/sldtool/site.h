// `sldtool site`: a collection of magazines as one static site: a shelf of cards, every
// magazine exported with its original beside it, the web reader once for all, a search
// across the collection that runs in the browser, and a catalog for other tools.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace sldtool {

struct SiteOptions {
  std::vector<std::string> paths;  // files and folders, as `search` takes them
  std::filesystem::path output;
  // The built web reader to copy (--reader DIR); without one, `installedReader` when it
  // holds one, else the site has no reader.
  std::optional<std::filesystem::path> reader;
  std::filesystem::path installedReader;
  std::string toolVersion;  // a magazine drawn by another version is drawn again
  int jobs = 0;             // magazines worked on at once; 0: one per processor
  bool progress = false;    // a progress bar on `err`
};

// Builds or brings up to date the site in options.output, which must not exist, be empty,
// or hold a site this command made. Warnings, the progress bar and the list of magazines
// that cannot be read go to `err`. Gives the exit status: 0 done, 1 a magazine that cannot
// be read, a path that cannot be read, or no magazine at all. Throws ToolError when the
// output folder or the reader is refused.
int buildSite(const SiteOptions& options, std::ostream& err);

}  // namespace sldtool
