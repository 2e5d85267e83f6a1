// `sldtool site`: a collection with hostile names, a broken magazine and files that are
// not magazines becomes one site whose every link names a file of it, whose originals
// are the collection's bytes, that tidy finds well formed, and that a second run leaves
// alone but for what changed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>

#include "tests/support/fixtures.h"
#include "tests/support/run_reader.h"
#include "tools/magazine_sources/paths.h"
#include "tools/sldtool/sha256.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

fixtures::RunResult sldtool(const fixtures::ReaderFolder& folder, const std::vector<std::string>& args) {
  return folder.run(args, "", false, SLDTOOL_EXE);
}

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& file, const Bytes& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t found = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
  return found;
}

// A contents page that leads to a picture page, with `words` on it.
fixtures::Magazine magazine(const std::string& words) {
  fixtures::Magazine m;
  m.pages = {fixtures::textPage(), fixtures::picturePage(1)};
  fixtures::setItem(m.pages[0], 0, words);
  fixtures::setItem(m.pages[0], 2, "The picture", 1);
  m.pictures = {fixtures::testPicture(320, 200, 4)};
  return m;
}

// The web reader's files, as a built one has them (their contents do not matter here).
void writeReader(const fs::path& folder) {
  for (const char* name : {"index.html", "site.js", "style.css", "solmirada.js", "solmirada.wasm"}) {
    writeBytes(folder / name, Bytes(name, name + std::char_traits<char>::length(name)));
  }
}

// Windows keeps <, >, ", ? and * out of file names.
#ifdef _WIN32
constexpr const char* kHostileName = "Issue [1] & 'x' #%.dat";
constexpr const char* kHostileShown = "Issue [1] &amp; 'x' #%.dat";
#else
constexpr const char* kHostileName = "Issue <1> & \"x\" #?%.dat";
constexpr const char* kHostileShown = "Issue &lt;1&gt; &amp; &quot;x&quot; #?%.dat";
#endif

struct Collection {
  std::map<std::string, Bytes> magazines;  // path inside the folder -> bytes
  std::string broken;                      // the one that lint finds fault with
};

// Names with every character an address or a page treats specially, names that differ
// only in case, names that come out alike in the site, an empty folder, a magazine with
// a link outside its table, and files that are not magazines.
Collection writeCollection(const fs::path& folder) {
  Collection c;
  c.magazines[std::string("first/") + kHostileName] = magazine("Hostile & <named>").build();
  c.magazines["first/caf\xC3\xA9 \xE2\x96\x91.DAT"] = magazine("Caf\x82 \xB0 owls").build();
  c.magazines["a b/same.dat"] = magazine("First of the same name").build();
  c.magazines["a-b/same.dat"] = magazine("Second of the same name").build();
#ifndef _WIN32  // one file on a system whose names ignore case
  c.magazines["case/Mag.dat"] = magazine("Upper case").build();
  c.magazines["case/mag.dat"] = magazine("Lower case").build();
#endif
  fixtures::Magazine broken = magazine("Broken");
  fixtures::setItem(broken.pages[0], 3, "Nowhere", 40);
  c.broken = "broken.dat";
  c.magazines[c.broken] = broken.build();
  for (const auto& [name, bytes] : c.magazines) writeBytes(folder / sldtool::pathFromUtf8(name), bytes);
  fs::create_directories(folder / "empty");
  writeBytes(folder / "junk.dat", Bytes(3000, 0xAB));
  writeBytes(folder / "readme.txt", Bytes{'h', 'i'});
  return c;
}

std::vector<fs::path> filesUnder(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  return files;
}

// Every href and src (and the reader's dat=) of every page of the site names a file of
// it; tidy finds nothing to say; no two paths differ only in case.
void expectSoundSite(const fs::path& site) {
  const std::regex reference("(?:href|src)=\"([^\"]*)\"");
  const fs::path root = fs::canonical(site);
  std::set<std::string> folded;
  int pages = 0;
  for (const fs::path& file : filesUnder(site)) {
    std::string lower = fs::relative(file, site).generic_string();
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(folded.insert(lower).second) << "two paths differ only in case: " << lower;
    if (file.extension() != ".html" || file.parent_path().filename() == "reader") continue;
    ++pages;
    const std::string html = slurp(file);
    for (std::sregex_iterator it(html.begin(), html.end(), reference), end; it != end; ++it) {
      std::string target = std::regex_replace((*it)[1].str(), std::regex("&amp;"), "&");
      if (target == "data:,") continue;
      const std::size_t dat = target.find("?dat=");
      if (dat != std::string::npos) {
        const std::string magazine = std::regex_replace(target.substr(dat + 5), std::regex("&page=[0-9]+$"), "");
        const fs::path readerFolder = (file.parent_path() / target.substr(0, dat)).parent_path();
        EXPECT_TRUE(fs::is_regular_file(readerFolder / magazine)) << file << " reads " << target;
      }
      target = target.substr(0, target.find_first_of("?#"));
      const fs::path resolved = fs::weakly_canonical(file.parent_path() / target);
      EXPECT_TRUE(fs::is_regular_file(resolved)) << file << " refers to " << (*it)[1].str();
      EXPECT_EQ(resolved.string().rfind(root.string(), 0), 0u) << file << " leads out: " << target;
    }
#ifndef _WIN32  // tidy is a Linux program
    const std::string command = "tidy -q -e '" + file.string() + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string report;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) report += buffer;
    pclose(pipe);
    EXPECT_EQ(report, "") << file;
#endif
  }
  EXPECT_GT(pages, 0);
}

// Where each magazine went: the folder its card links its original from, by its file's bytes.
std::map<std::string, std::string> slugsByCard(const std::string& shelf) {
  std::map<std::string, std::string> slugs;
  const std::regex card("<a href=\"([a-z0-9-]+)/SLD\\.DAT\" download=\"([^\"]*)\">");
  for (std::sregex_iterator it(shelf.begin(), shelf.end(), card), end; it != end; ++it) {
    slugs[(*it)[1].str()] = (*it)[2].str();
  }
  return slugs;
}

TEST(Sha256, PublishedDigests) {
  const std::string million(1000000, 'a');
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.message.data());
    EXPECT_EQ(sldtool::sha256Hex(std::span(bytes, c.message.size())), c.digest) << c.message.size() << " bytes";
    // Added in uneven pieces, across the blocks' edges.
    sldtool::Sha256 pieces;
    for (std::size_t at = 0, step = 1; at < c.message.size(); at += step, step = step * 3 % 97 + 1) {
      pieces.add(std::span(bytes + at, std::min(step, c.message.size() - at)));
    }
    std::string hex;
    for (const std::uint8_t b : pieces.finish()) {
      hex += "0123456789abcdef"[b >> 4];
      hex += "0123456789abcdef"[b & 15];
    }
    EXPECT_EQ(hex, c.digest) << c.message.size() << " bytes in pieces";
  }
}

TEST(Site, AHostileCollectionBecomesASoundSite) {
  fixtures::ReaderFolder folder;
  const fs::path base = folder.path();
  const Collection collection = writeCollection(base / "coll");
  writeReader(base / "reader-build");
#ifndef _WIN32
  fs::create_directory_symlink("..", base / "coll" / "loop");
  writeBytes(base / "elsewhere" / "outside.dat", magazine("Outside").build());
  fs::create_directory_symlink(base / "elsewhere", base / "coll" / "out-of-tree");
#endif
  const fixtures::RunResult run =
      sldtool(folder, {"site", "-o", "site", "--reader", "reader-build", "--jobs", "3", "coll"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find(fixtures::systemPath("coll/junk.dat") + ": not a magazine"), std::string::npos) << run.err;
#ifndef _WIN32
  EXPECT_NE(run.err.find("coll/loop: a symbolic link, not followed"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("coll/out-of-tree: a symbolic link, not followed"), std::string::npos) << run.err;
#endif
  EXPECT_NE(run.err.find("1 magazine cannot be read as it should:\n  " + fixtures::systemPath("coll/broken.dat") +
                         ": page 0: item L3 leads to page 40"),
            std::string::npos)
      << run.err;

  const fs::path site = base / "site";
  expectSoundSite(site);
  const std::string shelf = slurp(site / "index.html");
  const std::map<std::string, std::string> slugs = slugsByCard(shelf);
  EXPECT_EQ(count(shelf, "<article "), collection.magazines.size());
  EXPECT_EQ(slugs.size(), collection.magazines.size());
  EXPECT_NE(shelf.find(std::string("<p class=\"file\">") + kHostileShown + " <span class=\"folder\">in " +
                       fixtures::systemPath("coll/first") + "</span>"),
            std::string::npos);
  EXPECT_NE(shelf.find("<h2>Hostile &amp; &lt;named&gt;</h2>"), std::string::npos);
  EXPECT_NE(shelf.find("<h2>Café ░ owls</h2>"), std::string::npos);
  EXPECT_NE(shelf.find("<li>page 0: item L3 leads to page 40"), std::string::npos);
  for (const auto& [name, bytes] : collection.magazines) {
    // Each card holds the figures of its own file, and the site holds that file unchanged.
    const std::string file = sldtool::utf8Text(sldtool::pathFromUtf8(name).filename());
    std::string escaped = std::regex_replace(file, std::regex("&"), "&amp;");
    escaped = std::regex_replace(std::regex_replace(escaped, std::regex("<"), "&lt;"), std::regex(">"), "&gt;");
    escaped = std::regex_replace(escaped, std::regex("\""), "&quot;");
    std::string slug;
    for (const auto& [s, download] : slugs) {
      if (download == escaped && fs::exists(site / s / "SLD.DAT") &&
          slurp(site / s / "SLD.DAT") == std::string(bytes.begin(), bytes.end())) {
        slug = s;
      }
    }
    ASSERT_FALSE(slug.empty()) << name << " has no card with its own bytes";
    const std::size_t at = shelf.find("id=\"" + slug + "\"");
    const std::string text = shelf.substr(at, shelf.find("</article>", at) - at);
    EXPECT_NE(text.find("<dt>Pages</dt><dd>2</dd>\n<dt>Pictures</dt><dd>1</dd>\n<dt>Size</dt><dd>" +
                        std::to_string(bytes.size()) + " bytes</dd>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(sldtool::sha256Hex(bytes)), std::string::npos) << text;
    EXPECT_NE(text.find("reader/index.html?dat=../" + slug + "/SLD.DAT&amp;page=0"), std::string::npos) << text;
    // Its pages name themselves, and lead to the same page in the reader and back to the shelf.
    const std::string page = slurp(site / slug / "page-1.html");
    EXPECT_NE(page.find("<main id=\"page-1\">"), std::string::npos);
    EXPECT_NE(page.find("href=\"../reader/index.html?dat=../" + slug + "/SLD.DAT&amp;page=1\""), std::string::npos);
    EXPECT_NE(page.find("<a href=\"../index.html\">Shelf</a>"), std::string::npos);
  }
  for (const char* name : {"index.html", "site.js", "solmirada.wasm"}) {
    EXPECT_EQ(slurp(site / "reader" / name), slurp(base / "reader-build" / name));
  }
  EXPECT_FALSE(fs::exists(site / "reader" / "SLD.DAT"));
  const std::string catalog = slurp(site / "catalog.json");
  EXPECT_EQ(count(catalog, "{\"path\": "), collection.magazines.size());
  EXPECT_NE(catalog.find("broken.dat\", \"folder\": \"broken\""), std::string::npos) << catalog;
  EXPECT_NE(catalog.find("\"lint\": {\"problems\": 1, \"lines\": [\"page 0: item L3 leads to page 40"),
            std::string::npos);
}

// Every file of the site with the time it was last written.
std::map<fs::path, fs::file_time_type> writeTimes(const fs::path& site) {
  std::map<fs::path, fs::file_time_type> times;
  for (const fs::path& file : filesUnder(site)) times[fs::relative(file, site)] = fs::last_write_time(file);
  return times;
}

TEST(Site, ASecondRunWritesOnlyWhatChanged) {
  fixtures::ReaderFolder folder;
  const fs::path base = folder.path();
  writeBytes(base / "coll" / "one.dat", magazine("One").build());
  writeBytes(base / "coll" / "two.dat", magazine("Two").build());
  writeBytes(base / "coll" / "three.dat", magazine("Three").build());
  writeReader(base / "reader-build");
  const std::vector<std::string> command = {"site", "-o", "site", "--reader", "reader-build", "coll"};
  ASSERT_EQ(sldtool(folder, command).status, 0);
  const fs::path site = base / "site";
  // Every file back in the past, so that any write shows.
  const auto past = fs::file_time_type::clock::now() - std::chrono::hours(24);
  for (const fs::path& file : filesUnder(site)) fs::last_write_time(file, past);
  const auto before = writeTimes(site);

  const fixtures::RunResult again = sldtool(folder, command);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(writeTimes(site), before);

  // One magazine changed, one gone: only the changed one's folder and the pages that list them.
  writeBytes(base / "coll" / "two.dat", magazine("Two, again").build());
  fs::remove(base / "coll" / "three.dat");
  ASSERT_EQ(sldtool(folder, command).status, 0);
  std::set<std::string> written;
  for (const auto& [file, time] : writeTimes(site)) {
    if (!before.contains(file) || before.at(file) != time) written.insert(file.begin()->string());
  }
  EXPECT_EQ(written, (std::set<std::string>{"catalog.json", "two", "index.html", "search-index-1.js", "search.html"}));
  EXPECT_FALSE(fs::exists(site / "three"));
  EXPECT_NE(slurp(site / "index.html").find("Two, again"), std::string::npos);
}

TEST(Site, WhatItRefuses) {
  fixtures::ReaderFolder folder;
  const fs::path base = folder.path();
  writeBytes(base / "coll" / "one.dat", magazine("One").build());
  fs::create_directories(base / "mine");
  writeBytes(base / "mine" / "keep.txt", Bytes{'k'});
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"site", "-o", "mine", "coll"}, "sldtool site: mine is not empty and holds no site that sldtool site made\n"},
      {{"site", "-o", "new", "--reader", "coll", "coll"},
       "sldtool site: coll is not a built web reader: it has no index.html\n"},
      {{"site", "-o", "new", "--jobs", "0", "coll"},
       "sldtool site: --jobs needs a number from 1 to 1024 (usage: sldtool site -o FOLDER [--reader DIR] [--jobs N] "
       "PATH...)\n"},
  };
  for (const auto& c : cases) {
    const fixtures::RunResult run = sldtool(folder, c.args);
    EXPECT_NE(run.status, 0) << c.error;
    EXPECT_EQ(run.err, c.error);
  }
  EXPECT_EQ(slurp(base / "mine" / "keep.txt"), "k");
  EXPECT_FALSE(fs::exists(base / "new"));

  // A site inside its own collection is not read as part of it the second time.
  for (int pass = 0; pass < 2; ++pass) {
    const fixtures::RunResult run = sldtool(folder, {"site", "-o", "coll/site", "coll"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(count(slurp(base / "coll" / "site" / "index.html"), "<article "), 1u) << "pass " << pass;
  }
  const fixtures::RunResult none = sldtool(folder, {"site", "-o", "nothing", "mine"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no magazine found under the paths"), std::string::npos) << none.err;
}

}  // namespace
