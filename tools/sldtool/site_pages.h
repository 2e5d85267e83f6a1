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
// The search index as a script that sets window.solmiradaIndex, so that search.html reads
// it from a folder (file://) too, where a page may fetch nothing.
std::string searchIndexScript(const SiteContents& site);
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
