/*
 * Brings one magazine's folder in the site up to date and gathers what the site's pages say about
 * it. buildMagazine first probes the file for a page table, then hashes it and compares the result
 * with the stamp in the folder. A matching stamp keeps the folder; otherwise redraw builds a new
 * one under a staging name and moves it into place. Either way describe then reads the figures and
 * words from the site's own copy. Several threads may run this at once, which relies on each
 * magazine having its own slug.
 */
#include "tools/sldtool/site_magazine.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "archive/archive.h"
#include "pages/page_record.h"
#include "tools/magazine_sources/directory.h"
#include "tools/magazine_sources/paths.h"
#include "tools/magazine_sources/source_tree.h"
#include "tools/sldtool/export.h"
#include "tools/sldtool/lint.h"
#include "tools/sldtool/magazine_text.h"
#include "tools/sldtool/render.h"
#include "tools/sldtool/sha256.h"

namespace sldtool {

namespace fs = std::filesystem;

namespace {

struct Digest {
  std::int64_t size = 0;
  std::string sha256;
  bool operator==(const Digest&) const = default;
};

// The file's size and SHA-256, read a piece at a time; with `copy`, the same bytes are
// written there too. Throws ToolError.
Digest digestFile(const fs::path& file, const fs::path* copy = nullptr) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ToolError("cannot read " + utf8Text(file) + ": " + std::strerror(errno));
  std::ofstream out;
  if (copy != nullptr) {
    out.open(*copy, std::ios::binary | std::ios::trunc);
    if (!out) throw ToolError("cannot write " + utf8Text(*copy) + ": " + std::strerror(errno));
  }
  Sha256 hash;
  Digest digest;
  std::array<char, 1 << 16> buffer{};
  // The last, short read sets the fail bit but still counts its bytes, so they are hashed before
  // the loop ends: 70,000 bytes come as 65,536 and then 4,464.
  while (in) {
    in.read(buffer.data(), buffer.size());
    const auto count = static_cast<std::size_t>(in.gcount());
    hash.add(std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()), count));
    digest.size += static_cast<std::int64_t>(count);
    if (copy != nullptr) out.write(buffer.data(), static_cast<std::streamsize>(count));
  }
  if (in.bad()) throw ToolError("cannot read " + utf8Text(file));
  if (copy != nullptr) {
    // Closing flushes what is still buffered, so a full disk may show only here; the check has to
    // follow it.
    out.close();
    if (!out) throw ToolError("cannot write " + utf8Text(*copy));
  }
  static constexpr char kHex[] = "0123456789abcdef";
  for (const std::uint8_t b : hash.finish()) {
    digest.sha256 += kHex[b >> 4];
    digest.sha256 += kHex[b & 0x0F];
  }
  return digest;
}

// A file that cannot be opened reads as empty, so a missing stamp matches no identity and the
// magazine is drawn.
std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The first lines of a stamp: what the folder was drawn from, and by what.
std::string stampIdentity(const MagazineJob& job, const Digest& digest) {
  // A change in any of these parts makes the old stamp differ, which is what causes a redraw. The
  // closing newline keeps a reader address from matching a longer one that begins the same.
  return job.stamp + "\nsha256 " + digest.sha256 + "\nsize " + std::to_string(digest.size) + "\nreader " +
         (job.readerAddress.empty() ? "none" : job.readerAddress) + "\n";
}

// What the drawing left to say, after the identity: "failure TEXT".
std::string stampFailure(const std::string& stamp, const std::string& identity) {
  // The stamp must already be known to start with the identity; substr throws if it is shorter.
  const std::string rest = stamp.substr(identity.size());
  const std::string key = "failure ";
  if (!rest.starts_with(key)) return "";
  std::string failure = rest.substr(key.size());
  if (!failure.empty() && failure.back() == '\n') failure.pop_back();
  return failure;
}

bool isOurs(const fs::path& folder) {
  std::error_code error;
  return fs::is_regular_file(folder / kStampFile, error);
}

void removeAll(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
  if (error) throw ToolError("cannot remove " + utf8Text(path) + ": " + error.message());
}

void makeFolder(const fs::path& folder) {
  std::error_code error;
  // create_directory also gives false for a folder that already exists, so the path has to be
  // cleared first.
  if (!fs::create_directory(folder, error))
    throw ToolError("cannot create " + utf8Text(folder) + ": " + error.message());
}

// Draws the magazine's folder afresh beside the old one and puts it in its place: the
// original copied and checked, the export, the thumbnail, and the stamp last. Gives why
// the magazine could not be exported, or nothing.
std::string redraw(const SiteMagazine& magazine, const MagazineJob& job, const Digest& source) {
  const fs::path folder = job.siteFolder / magazine.slug;
  // Staging lies inside the site so that the final rename stays on one file system. Slugs hold no
  // dot, so these names cannot meet a magazine's folder, and removeStale knows them by their
  // prefix.
  const fs::path staging = job.siteFolder / pathFromUtf8(".staging-" + magazine.slug);
  const fs::path copy = job.siteFolder / pathFromUtf8(".staging-" + magazine.slug + ".dat");
  removeAll(staging);
  removeAll(copy);
  // The bytes are hashed again as they are copied, since the file may have changed after the
  // caller took its digest.
  if (digestFile(pathFromUtf8(magazine.path), &copy) != source) {
    removeAll(copy);
    throw ToolError(magazine.display + " changed while it was being read");
  }
  // Reads the written file back, which catches damage that hashing the bytes on their way out
  // cannot show.
  if (digestFile(copy) != source) {
    removeAll(copy);
    throw ToolError("the copy of " + magazine.display + " does not read back as the original");
  }
  std::string failure;
  try {
    ExportOptions options;
    options.images = true;
    options.shelfAddress = "../index.html";
    if (!job.readerAddress.empty()) {
      options.readerAddress = job.readerAddress + "?dat=../" + magazine.slug + "/" + kOriginalFile;
    }
    exportSite(utf8Text(copy), staging, options);
  } catch (const std::exception& error) {
    // A failed export does not stop the drawing: half-written pages are dropped, and the empty
    // folder still receives the original and a stamp.
    failure = std::string("cannot be exported: ") + error.what();
    removeAll(staging);
    makeFolder(staging);
  }
  try {
    const std::vector<std::uint8_t> png = renderThumbnail(utf8Text(copy), 0, kThumbnailFactor);
    writeFileAtomically(staging / kThumbnailFile, png);
  } catch (const ToolError&) {
    // No thumbnail: the card says so; the export's failure, if any, says why.
  }
  std::error_code error;
  // Moved only now, because the export and the thumbnail both read the copy at its earlier path.
  fs::rename(copy, staging / kOriginalFile, error);
  if (error) throw ToolError("cannot move " + utf8Text(copy) + ": " + error.message());
  // The failure is kept in the stamp so that a later run that reuses the folder still reports it.
  const std::string stamp = stampIdentity(job, source) + (failure.empty() ? "" : "failure " + failure + "\n");
  writeFileAtomically(staging / kStampFile,
                      std::span(reinterpret_cast<const std::uint8_t*>(stamp.data()), stamp.size()));
  // A rename cannot replace a folder that holds files, so the old one goes first, but only once
  // the new one is complete.
  removeAll(folder);
  fs::rename(staging, folder, error);
  if (error) throw ToolError("cannot move " + utf8Text(staging) + ": " + error.message());
  return failure;
}

// The figures and words of the magazine's copy in the site.
void describe(const fs::path& original, MagazineOutcome& outcome) {
  archive::Archive archive;
  if (!archive.open(utf8Text(original))) throw ToolError("cannot open " + utf8Text(original));
  const std::vector<Slot> slots = readDirectory(archive);
  // Leaves out the entries before the first picture; an archive with fewer entries than that
  // counts as 0, not as a negative number.
  outcome.pictures = std::max(0, static_cast<int>(slots.size()) - (archive::kFirstPictureEntry - 1));
  const std::vector<pages::PageRecord> table = readPageTable(archive);
  outcome.pages = static_cast<int>(table.size());
  outcome.title = pageTitle(table[0]);
  // A title of spaces alone makes find_first_not_of give npos, which min cuts to the title's
  // length, leaving it empty. Two leading spaces erase two characters.
  outcome.title.erase(0, std::min(outcome.title.find_first_not_of(' '), outcome.title.size()));
  for (std::size_t p = 0; p < table.size(); ++p) {
    // Picture pages count in pages but add neither to textPages nor to the items.
    if (pages::isPicturePage(table[p])) continue;
    ++outcome.textPages;
    for (int item = 0; item < pages::kItems; ++item) {
      if (itemBytes(table[p], item).empty()) continue;
      outcome.items.push_back({static_cast<int>(p), item, itemUtf8(table[p], item)});
    }
  }
  outcome.problems = lintArchive(archive);
}

void buildReadableMagazine(const SiteMagazine& magazine, const MagazineJob& job, MagazineOutcome& outcome) {
  const fs::path folder = job.siteFolder / magazine.slug;
  std::error_code error;
  // The link test comes first because exists and isOurs follow links: a link to a stamped folder
  // would otherwise pass as one of ours.
  if (fs::is_symlink(folder, error) || (fs::exists(folder, error) && !isOurs(folder))) {
    throw ToolError(utf8Text(folder) + " is in the way: it was not made by sldtool site");
  }
  const Digest source = digestFile(pathFromUtf8(magazine.path));
  outcome.size = source.size;
  outcome.sha256 = source.sha256;
  const std::string identity = stampIdentity(job, source);
  const std::string stamp = readText(folder / kStampFile);
  // If the original is gone, file_size gives the largest uintmax_t, which equals no real size, so
  // the folder is drawn again.
  if (stamp.starts_with(identity) &&
      fs::file_size(folder / kOriginalFile, error) == static_cast<std::uintmax_t>(source.size)) {
    outcome.failure = stampFailure(stamp, identity);
  } else {
    outcome.failure = redraw(magazine, job, source);
    outcome.redrawn = true;
  }
  outcome.original = true;
  // Looked up on disk rather than taken from redraw, so that a reused folder is described the same
  // way as a new one.
  outcome.exported = fs::is_regular_file(folder / "index.html", error);
  outcome.thumbnail = fs::is_regular_file(folder / kThumbnailFile, error);
  describe(folder / kOriginalFile, outcome);
}

}  // namespace

// Leaves a file with the same bytes untouched, so its modification time stays. Sizes are compared
// first, which spares reading a file that must differ.
void writeIfChanged(const fs::path& file, const std::string& bytes) {
  std::error_code error;
  if (fs::is_regular_file(file, error) && fs::file_size(file, error) == bytes.size() && readText(file) == bytes) return;
  writeFileAtomically(file, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Turns standard exceptions into an outcome, because this runs on worker threads, where one that
// escaped would end the program.
MagazineOutcome buildMagazine(const SiteMagazine& magazine, const MagazineJob& job) {
  MagazineOutcome outcome;
  try {
    // Search's rule: a file without a page table is not a magazine, and is left out.
    archive::Archive probe;
    if (!probe.open(magazine.path)) {
      outcome.warning = std::string(std::strerror(errno));
      return outcome;
    }
    try {
      readPageTableBytes(probe);
    } catch (const ToolError& notMagazine) {
      outcome.kind = MagazineOutcome::Kind::kNotMagazine;
      outcome.warning = notMagazine.what();
      return outcome;
    }
    probe.close();
    // Set before the work that may throw: buildSite keeps the folders of this kind, so a magazine
    // that fails later does not lose its earlier folder to removeStale.
    outcome.kind = MagazineOutcome::Kind::kMagazine;
    buildReadableMagazine(magazine, job, outcome);
  } catch (const std::exception& error) {
    // An export failure already noted stays, as it comes before whatever describe then throws.
    if (outcome.failure.empty()) outcome.failure = error.what();
  }
  return outcome;
}

}  // namespace sldtool
