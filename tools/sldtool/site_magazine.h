// One magazine of a site: its figures, its folder of the site (the export, the original
// and a thumbnail) brought up to date, and its words for the search index.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sldtool {

// A file found under the paths, and where it goes.
struct SiteMagazine {
  std::string path;     // as found (UTF-8)
  std::string name;     // its file name, printable
  std::string folder;   // the folder it was found in, printable
  std::string slug;     // its folder in the site: lower-case letters, digits and '-'
  std::string display;  // path, printable
};

struct IndexedItem {
  int page = 0;
  int item = 0;
  std::string text;  // UTF-8, as `sldtool search` matches it
};

struct MagazineOutcome {
  enum class Kind { kMagazine, kNotMagazine, kUnreadable };
  Kind kind = Kind::kUnreadable;
  std::string warning;                // why it was left out: not a magazine, or a file that cannot be read
  std::string failure;                // why the magazine cannot be read or shown: empty when it can
  std::vector<std::string> problems;  // what lint finds
  bool redrawn = false;
  bool original = false;  // the site holds its copy
  bool exported = false;
  bool thumbnail = false;
  std::int64_t size = 0;
  std::string sha256;
  int pages = 0;
  int pictures = 0;
  int textPages = 0;
  std::string title;
  std::vector<IndexedItem> items;
};

struct MagazineJob {
  std::filesystem::path siteFolder;
  std::string readerAddress;  // the reader from a magazine's folder ("../reader/index.html"), or empty
  std::string stamp;          // what a magazine's stamp starts with: the tool and its version
};

// Brings the magazine's folder up to date (drawn again only when its bytes or the stamp
// changed) and gives what the shelf, the search and the catalog show of it. Never throws.
MagazineOutcome buildMagazine(const SiteMagazine& magazine, const MagazineJob& job);

// The names a site keeps for itself, besides its magazines' folders.
inline constexpr const char* kSiteMarker = ".sldtool-site";
inline constexpr const char* kStampFile = ".sldtool-stamp";
inline constexpr const char* kOriginalFile = "SLD.DAT";
inline constexpr const char* kThumbnailFile = "thumbnail.png";
inline constexpr const char* kReaderFolder = "reader";
inline constexpr int kThumbnailFactor = 4;  // 160x120

// Bytes not in any file yet, through writeFileAtomically, only when they differ from the
// file's, so that a run that changes nothing writes nothing. Throws ToolError.
void writeIfChanged(const std::filesystem::path& file, const std::string& bytes);

}  // namespace sldtool
