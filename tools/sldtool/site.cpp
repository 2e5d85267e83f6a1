#include "tools/sldtool/site.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "tools/magazine_sources/paths.h"
#include "tools/magazine_sources/source_tree.h"
#include "tools/sldtool/collection.h"
#include "tools/sldtool/search_system.h"
#include "tools/sldtool/sha256.h"
#include "tools/sldtool/site_magazine.h"
#include "tools/sldtool/site_pages.h"

namespace sldtool {

namespace fs = std::filesystem;

namespace {

// What a site is drawn by: a change to what a magazine's folder holds raises the format,
// so that every magazine is drawn again.
constexpr int kSiteFormat = 1;
constexpr std::size_t kLongestSlug = 60;
// The web reader's files, as scripts/build-web leaves them (its SLD.DAT is not taken).
constexpr const char* kReaderFiles[] = {"index.html", "site.js", "style.css", "solmirada.js", "solmirada.wasm"};
// Taken too where the reader has them: the embed page and what reads with no network.
constexpr const char* kOptionalReaderFiles[] = {"embed.html", "sw.js", "manifest.webmanifest"};

bool asciiAlphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Names that Windows keeps for its devices, in any case and with any extension.
bool deviceName(const std::string& slug) {
  static const std::set<std::string> kDevices = {"con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4",
                                                 "com5", "com6", "com7", "com8", "com9", "lpt1", "lpt2", "lpt3",
                                                 "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
  return kDevices.contains(slug);
}

// A magazine's folder in the site, from its path inside the PATH it was found under:
// lower-case ASCII letters and digits, everything else one '-', its ".dat" dropped. So
// no name needs escaping in an address, and no two differ only in case.
std::string slugOf(const fs::path& inside) {
  std::string text = utf8Text(inside.parent_path() / inside.stem());
  std::string slug;
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (asciiAlphanumeric(c)) {
      slug += c;
    } else if (!slug.empty() && slug.back() != '-') {
      slug += '-';
    }
  }
  if (slug.size() > kLongestSlug) slug.resize(kLongestSlug);
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  if (slug.empty() || slug == kReaderFolder || deviceName(slug)) slug = slug.empty() ? "magazine" : slug + "-magazine";
  return slug;
}

// Magazines whose names come out the same are kept apart by a piece of their path's hash.
void separateSlugs(std::vector<SiteMagazine>& magazines) {
  std::map<std::string, int> uses;
  for (const SiteMagazine& magazine : magazines) ++uses[magazine.slug];
  std::set<std::string> taken;
  for (SiteMagazine& magazine : magazines) {
    if (uses[magazine.slug] > 1) {
      const std::string hash =
          sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(magazine.path.data()), magazine.path.size()));
      magazine.slug += "-" + hash.substr(0, 8);
    }
    for (int n = 2; taken.contains(magazine.slug); ++n) magazine.slug += "-" + std::to_string(n);
    taken.insert(magazine.slug);
  }
}

struct Collection {
  std::vector<SiteMagazine> magazines;
  std::vector<std::string> warnings;
  std::vector<std::string> problems;  // paths that cannot be read
};

bool sameFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return fs::equivalent(a, b, error);
}

Collection collect(const std::vector<std::string>& paths, const fs::path& site) {
  Collection collection;
  std::set<std::string> seen;  // each file once, however it was reached
  CollectionWalk walk;
  walk.file = [&](const std::string& file, const fs::path& inside) {
    std::error_code error;
    const std::string key = utf8Text(fs::weakly_canonical(pathFromUtf8(file), error));
    if (!seen.insert(error ? file : key).second) {
      collection.warnings.push_back(printableText(file) + ": named twice, read once");
      return;
    }
    SiteMagazine magazine;
    magazine.path = file;
    magazine.display = printableText(file);
    magazine.name = printableText(utf8Text(pathFromUtf8(file).filename()));
    magazine.folder = printableText(utf8Text(pathFromUtf8(file).parent_path()));
    magazine.slug = slugOf(inside);
    collection.magazines.push_back(std::move(magazine));
  };
  walk.problem = [&](const std::string& path, const std::string& why) {
    collection.problems.push_back(printableText(path) + ": " + why);
  };
  walk.link = [&](const std::string& path) {
    collection.warnings.push_back(printableText(path) + ": a symbolic link, not followed");
  };
  // The site's own folder is never part of the collection, even when it lies inside it.
  walk.enter = [&](const fs::path& folder) { return !sameFile(folder, site); };
  walkCollection(paths, walk);
  separateSlugs(collection.magazines);
  return collection;
}

// A folder that does not exist or is empty becomes a site; one that holds a site is
// brought up to date; anything else is refused.
void prepareSite(const fs::path& site) {
  std::error_code error;
  if (fs::exists(site, error)) {
    if (!fs::is_directory(site, error)) throw ToolError(utf8Text(site) + " exists and is not a folder");
    if (!fs::is_empty(site, error) && !fs::is_regular_file(site / kSiteMarker, error)) {
      throw ToolError(utf8Text(site) + " is not empty and holds no site that sldtool site made");
    }
  } else if (!fs::create_directories(site, error)) {
    throw ToolError("cannot create " + utf8Text(site) + ": " + error.message());
  }
  writeIfChanged(site / kSiteMarker, "A site made by sldtool site, which brings what is here up to date.\n");
}

// The web reader to copy: --reader's, which must be one, or the installed one if any.
std::optional<fs::path> findReader(const SiteOptions& options, std::vector<std::string>& warnings) {
  const auto isReader = [](const fs::path& folder, std::string& missing) {
    std::error_code error;
    for (const char* name : kReaderFiles) {
      if (!fs::is_regular_file(folder / name, error)) {
        missing = name;
        return false;
      }
    }
    return true;
  };
  std::string missing;
  if (options.reader) {
    if (!isReader(*options.reader, missing)) {
      throw ToolError(utf8Text(*options.reader) + " is not a built web reader: it has no " + missing);
    }
    return options.reader;
  }
  if (!options.installedReader.empty() && isReader(options.installedReader, missing)) return options.installedReader;
  warnings.push_back("no web reader (--reader DIR names one): the site has no reader");
  return std::nullopt;
}

void copyReader(const fs::path& from, const fs::path& site) {
  const fs::path folder = site / kReaderFolder;
  std::error_code error;
  if (fs::is_symlink(folder, error)) throw ToolError(utf8Text(folder) + " is a symbolic link");
  fs::create_directory(folder, error);
  for (const char* name : kReaderFiles) {
    std::ifstream in(from / name, std::ios::binary);
    writeIfChanged(folder / name, std::string(std::istreambuf_iterator<char>(in), {}));
  }
  for (const char* name : kOptionalReaderFiles) {
    if (!fs::is_regular_file(from / name, error)) continue;
    std::ifstream in(from / name, std::ios::binary);
    writeIfChanged(folder / name, std::string(std::istreambuf_iterator<char>(in), {}));
  }
}

class ProgressBar {
 public:
  ProgressBar(std::ostream& err, bool shown, std::size_t total) : err_(err), shown_(shown), total_(total) {}
  void oneDone() {
    const std::lock_guard lock(mutex_);
    ++done_;
    if (!shown_) return;
    constexpr std::size_t kWidth = 30;
    const std::size_t filled = total_ == 0 ? kWidth : done_ * kWidth / total_;
    err_ << "\rsldtool site: [" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] " << done_
         << " of " << total_ << " magazines" << std::flush;
  }
  void finish() {
    if (shown_ && total_ > 0) err_ << '\n';
  }

 private:
  std::ostream& err_;
  bool shown_;
  std::size_t total_;
  std::size_t done_ = 0;
  std::mutex mutex_;
};

std::vector<MagazineOutcome> buildMagazines(const std::vector<SiteMagazine>& magazines, const MagazineJob& job,
                                            int jobs, ProgressBar& progress) {
  std::vector<MagazineOutcome> outcomes(magazines.size());
  std::atomic<std::size_t> next = 0;
  const auto work = [&] {
    for (std::size_t i; (i = next++) < magazines.size();) {
      outcomes[i] = buildMagazine(magazines[i], job);
      progress.oneDone();
    }
  };
  const auto workers = static_cast<std::size_t>(jobs > 0 ? jobs : std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::jthread> threads;
  for (std::size_t t = 1; t < std::min(workers, magazines.size()); ++t) threads.emplace_back(work);
  work();
  return outcomes;
}

// Folders of magazines that are no longer in the collection, and what an interrupted run left.
void removeStale(const fs::path& site, const std::set<std::string>& kept) {
  std::error_code error;
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(site, error), end; !error && it != end; it.increment(error)) {
    const std::string name = utf8Text(it->path().filename());
    if (it->is_symlink(error)) continue;
    if (name.starts_with(".staging-") ||
        (it->is_directory(error) && !kept.contains(name) && fs::is_regular_file(it->path() / kStampFile, error))) {
      stale.push_back(it->path());
    }
  }
  for (const fs::path& path : stale) fs::remove_all(path, error);
}

void writeSiteFiles(const fs::path& site, const SiteContents& contents) {
  writeIfChanged(site / kShelfFile, shelfPage(contents));
  writeIfChanged(site / kSearchFile, searchPage(contents));
  const SearchIndex index = searchIndex(contents);
  writeIfChanged(site / kSearchIndexFile, index.main);
  for (std::size_t n = 0; n < index.parts.size(); ++n) writeIfChanged(site / searchIndexPartFile(n), index.parts[n]);
  // The parts of a larger collection's index, from an earlier run.
  std::error_code error;
  std::size_t stale = index.parts.size();
  while (fs::remove(site / searchIndexPartFile(stale), error)) ++stale;
  writeIfChanged(site / kCatalogFile, catalogJson(contents));
  for (const SiteAsset& asset : siteAssets()) writeIfChanged(site / asset.name, asset.text);
}

// Every magazine that a reader cannot read as it should, with its first problem.
std::vector<std::string> troubledMagazines(const SiteContents& contents) {
  std::vector<std::string> lines;
  for (const ShelfEntry& entry : contents.entries) {
    const MagazineOutcome& outcome = *entry.outcome;
    std::string why = outcome.failure;
    if (why.empty() && !outcome.problems.empty()) {
      why = outcome.problems[0];
      if (outcome.problems.size() > 1) why += " (and " + std::to_string(outcome.problems.size() - 1) + " more)";
    }
    if (!why.empty()) lines.push_back(entry.magazine->display + ": " + why);
  }
  return lines;
}

}  // namespace

int buildSite(const SiteOptions& options, std::ostream& err) {
  useUtf8CharacterType();  // the search index folds case as `sldtool search` does
  const fs::path& site = options.output;
  std::vector<std::string> warnings;
  const std::optional<fs::path> reader = findReader(options, warnings);
  prepareSite(site);
  Collection collection = collect(options.paths, site);

  MagazineJob job;
  job.siteFolder = site;
  job.readerAddress = reader ? std::string("../") + kReaderFolder + "/index.html" : "";
  job.stamp = "sldtool " + options.toolVersion + " site " + std::to_string(kSiteFormat);
  ProgressBar progress(err, options.progress, collection.magazines.size());
  const std::vector<MagazineOutcome> outcomes = buildMagazines(collection.magazines, job, options.jobs, progress);
  progress.finish();

  SiteContents contents;
  contents.hasReader = reader.has_value();
  contents.toolVersion = options.toolVersion;
  std::set<std::string> kept;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const MagazineOutcome& outcome = outcomes[i];
    const SiteMagazine& magazine = collection.magazines[i];
    if (outcome.kind == MagazineOutcome::Kind::kMagazine) {
      contents.entries.push_back({&magazine, &outcome});
      kept.insert(magazine.slug);
    } else if (outcome.kind == MagazineOutcome::Kind::kNotMagazine) {
      warnings.push_back(magazine.display + ": " + outcome.warning + ", left out");
    } else {
      collection.problems.push_back(magazine.display + ": " + outcome.warning);
    }
  }
  removeStale(site, kept);
  if (reader) copyReader(*reader, site);
  writeSiteFiles(site, contents);

  for (const std::string& warning : collection.warnings) err << "sldtool site: warning: " << warning << '\n';
  for (const std::string& warning : warnings) err << "sldtool site: warning: " << warning << '\n';
  for (const std::string& problem : collection.problems) err << "sldtool site: " << problem << '\n';
  const std::vector<std::string> troubled = troubledMagazines(contents);
  if (!troubled.empty()) {
    err << "sldtool site: " << troubled.size() << (troubled.size() == 1 ? " magazine" : " magazines")
        << " cannot be read as it should:\n";
    for (const std::string& line : troubled) err << "  " << line << '\n';
  }
  if (contents.entries.empty()) err << "sldtool site: no magazine found under the paths\n";
  return collection.problems.empty() && troubled.empty() && !contents.entries.empty() ? 0 : 1;
}

}  // namespace sldtool
