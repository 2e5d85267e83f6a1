// What `sldtool site` writes besides the magazines' folders: the shelf, the search page
// and its index, the catalog, and the shelf's style.
#pragma once

#include <string>
#include <vector>

#include "tools/sldtool/site_magazine.h"

namespace sldtool {

// One card of the shelf: the magazine and what became of it.
struct ShelfEntry {
  const SiteMagazine* magazine;
  const MagazineOutcome* outcome;
};

struct SiteContents {
  std::vector<ShelfEntry> entries;  // in the collection's order
  bool hasReader = false;
  std::string toolVersion;
};

std::string shelfPage(const SiteContents& site);
std::string searchPage(const SiteContents& site);
// The search index as scripts, so that search.html reads it from a folder (file://) too,
// where a page may fetch nothing: search-index.js sets window.solmiradaIndex (how to match,
// and the names of the parts), and each part, search-index-N.js, hands its magazines'
// words to window.solmiradaIndexPart. search.html loads the parts one after another,
// showing what it finds as they come, so that its first results do not wait for the whole.
struct SearchIndex {
  std::string main;
  std::vector<std::string> parts;  // part N + 1 is parts[N]
};
SearchIndex searchIndex(const SiteContents& site);
std::string searchIndexPartFile(std::size_t part);  // part 0 is search-index-1.js
std::string catalogJson(const SiteContents& site);

// The files every site holds whatever its magazines, by name, with their text.
struct SiteAsset {
  const char* name;
  const char* text;
};
const std::vector<SiteAsset>& siteAssets();

inline constexpr const char* kShelfFile = "index.html";
inline constexpr const char* kSearchFile = "search.html";
inline constexpr const char* kSearchIndexFile = "search-index.js";
inline constexpr const char* kCatalogFile = "catalog.json";

// `text` as UTF-8 that is safe to show: bytes that are not UTF-8 and control characters
// become U+FFFD. For file names, which may hold anything.
std::string printableText(const std::string& text);

}  // namespace sldtool
