/*
 * Finds the text items that match a pattern and prints a line for each. ItemMatcher prepares the
 * pattern once: a fixed string becomes bytes compared directly with the page bytes, while an
 * extended expression is compiled and run on the item's UTF-8 text. For each file of the walk,
 * Searcher first tests the whole page table at once and decodes the records only if something in
 * it may match. Hits and unreadable paths each set a flag, from which the exit status is made. The
 * matcher's const methods share the buffer subject_, so one matcher serves one thread at a time.
 */
#include "tools/sldtool/search.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "archive/archive.h"
#include "gfx/text.h"
#include "pages/page_record.h"
#include "tools/magazine_sources/paths.h"
#include "tools/magazine_sources/source_files.h"
#include "tools/magazine_sources/source_tree.h"
#include "tools/magazine_sources/text_format.h"
#include "tools/sldtool/collection.h"
#include "tools/sldtool/magazine_text.h"
#include "tools/sldtool/search_system.h"
#include "tools/sldtool/text.h"

namespace sldtool {

namespace fs = std::filesystem;

namespace {

constexpr int kMatched = 0;
constexpr int kNothingMatched = 1;
constexpr int kTrouble = 2;

// UTF-8 continuation bytes have 10 as their top bits: in é, stored as C3 A9, the A9 is one and the
// C3 is not.
bool isContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The character that ends at `at`, or that starts there; 0 at the text's ends.
char32_t charBefore(const std::string& text, std::size_t at) {
  if (at == 0) return 0;
  // Steps back over continuation bytes to the character's first byte, as decoding can only begin
  // there.
  std::size_t start = at - 1;
  while (start > 0 && isContinuation(text[start])) --start;
  char32_t c = 0;
  return gfx::decodeUtf8(text, start, c) ? c : 0;
}

char32_t charAt(const std::string& text, std::size_t at) {
  char32_t c = 0;
  return gfx::decodeUtf8(text, at, c) ? c : 0;
}

// Always moves at least one byte on. From the text's end it gives size + 1, which is what stops
// the loop in regexMatch.
std::size_t nextCharStart(const std::string& text, std::size_t at) {
  ++at;
  while (at < text.size() && isContinuation(text[at])) ++at;
  return at;
}

// With this test "cat" is a whole word in "a cat." but not in "cats".
bool wordBounded(const std::string& text, std::size_t start, std::size_t end) {
  return !isWordChar(charBefore(text, start)) && !isWordChar(charAt(text, end));
}

}  // namespace

struct ItemMatcher::Regex {
  Regex(const std::string& pattern, bool ignoreCase, bool bounds) : expression(pattern, ignoreCase, bounds) {}
  ExtendedRegex expression;
};

ItemMatcher::ItemMatcher(const SearchOptions& options) : options_(options) {
  // Comes first because the regular expression compiled at the end needs this character type.
  useUtf8CharacterType();
  std::map<char32_t, int> byteOfChar;  // a character (folded with -i) and the first byte that shows it
  for (int b = 0; b < 256; ++b) {
    const std::string utf8 = gfx::cp437ToUtf8(static_cast<std::uint8_t>(b));
    utf8Of_[static_cast<std::size_t>(b)] = utf8;
    std::size_t at = 0;
    char32_t c = 0;
    gfx::decodeUtf8(utf8, at, c);
    wordByte_[static_cast<std::size_t>(b)] = isWordChar(c);
    if (options.ignoreCase) c = foldCase(c);
    // Byte 0 never shows in an item (it ends one), so the space it shares with 32 is 32's.
    const int first = b == 0 ? 0 : byteOfChar.emplace(c, b).first->second;
    // emplace keeps the first byte seen for a character, so that byte stands for all later ones:
    // with -i both "A" (65) and "a" (97) become 65.
    canonical_[static_cast<std::size_t>(b)] = static_cast<char>(first);
  }
  if (!options.extended) {
    std::size_t at = 0;
    // Stops at the first character that cannot be decoded or has no byte. The needle is then
    // incomplete, but matches and mayMatchWithin test needleCanOccur_ before they use it.
    while (at < options.pattern.size() && needleCanOccur_) {
      char32_t c = 0;
      needleCanOccur_ = gfx::decodeUtf8(options.pattern, at, c);
      if (options.ignoreCase) c = foldCase(c);
      const auto found = byteOfChar.find(c);
      needleCanOccur_ = needleCanOccur_ && found != byteOfChar.end() && found->second != 0;
      if (needleCanOccur_) needle_ += static_cast<char>(found->second);
    }
    // For the pattern "cat" with -i this collects "C" and "c". An empty needle has no first byte,
    // so the loop is skipped.
    for (int b = 0; b < 256 && !needle_.empty(); ++b) {
      if (canonical_[static_cast<std::size_t>(b)] == needle_[0]) firstBytes_ += static_cast<char>(b);
    }
    return;
  }
  regex_ = std::make_unique<Regex>(options.pattern, options.ignoreCase, options.wholeWords);
}

// Defined here and not in the header because unique_ptr can only delete a Regex where the type is
// complete.
ItemMatcher::~ItemMatcher() = default;

// With -i the view points into subject_ and holds only until the next call that changes that
// buffer; otherwise it is the caller's own bytes.
std::string_view ItemMatcher::fixedSubject(std::string_view bytes) const {
  if (!options_.ignoreCase) return bytes;
  subject_.resize(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) subject_[i] = canonical_[static_cast<unsigned char>(bytes[i])];
  return subject_;
}

bool ItemMatcher::matches(std::string_view item) const {
  if (!options_.extended) return needleCanOccur_ && fixedMatch(fixedSubject(item));
  subject_.clear();
  for (const char c : item) subject_ += utf8Of_[static_cast<unsigned char>(c)];
  return regexMatch(subject_);
}

// May say true wrongly but must not say false wrongly. A hit can run across two items, lie outside
// any text or break the whole-word rule; matches decides on each item later.
bool ItemMatcher::mayMatchWithin(std::string_view bytes) const {
  if (options_.extended) return true;
  if (!needleCanOccur_) return false;
  // An empty needle also goes this way: it is found at once, whereas the scan below would have no
  // first byte to look for.
  if (!options_.ignoreCase || needle_.empty()) return bytes.find(needle_) != std::string_view::npos;
  // Folding every byte of a whole page table would cost more than the search it spares:
  // only the bytes that stand for the needle's first character can start a match, the C
  // library finds those quickly, and the rest of the needle is compared only there.
  const auto matchesAt = [&](std::size_t at) {
    if (bytes.size() - at < needle_.size()) return false;
    // Starts at 1, as the byte at 0 is already known to stand for the needle's first character.
    for (std::size_t i = 1; i < needle_.size(); ++i) {
      if (canonical_[static_cast<unsigned char>(bytes[at + i])] != needle_[i]) return false;
    }
    return true;
  };
  for (const char first : firstBytes_) {
    for (std::size_t at = bytes.find(first); at != std::string_view::npos; at = bytes.find(first, at + 1)) {
      if (matchesAt(at)) return true;
    }
  }
  return false;
}

bool ItemMatcher::fixedMatch(std::string_view subject) const {
  const auto isWord = [&](std::size_t at) { return wordByte_[static_cast<unsigned char>(subject[at])]; };
  // A candidate that fails the word test does not end the search: for "cat" in "cats cat" the hit
  // at 0 fails on the "s", and the one at 5 reaches the end and passes.
  for (std::size_t at = subject.find(needle_); at != std::string_view::npos; at = subject.find(needle_, at + 1)) {
    if (!options_.wholeWords) return true;
    const std::size_t end = at + needle_.size();
    if ((at == 0 || !isWord(at - 1)) && (end == subject.size() || !isWord(end))) return true;
  }
  return false;
}

bool ItemMatcher::regexMatch(const std::string& subject) const {
  const ExtendedRegex& regex = regex_->expression;
  std::size_t matchStart = 0;
  std::size_t matchEnd = 0;
  if (!options_.wholeWords) return regex.search(subject, 0, subject.size(), true, matchStart, matchEnd);
  // As grep -w does: a match that is not a whole word is tried shorter from the same
  // start, then the search goes on one character later.
  std::size_t start = 0;
  // The end itself is a valid start, since an expression may match the empty string there.
  while (start <= subject.size()) {
    if (!regex.search(subject, start, subject.size(), true, matchStart, matchEnd)) return false;
    for (;;) {
      // For the pattern foo-?b? in "foo-bar", "foo-b" fails because "a" follows, "foo-" fails
      // because "b" follows, and "foo" passes because "-" is no word character.
      if (wordBounded(subject, matchStart, matchEnd)) return true;
      // An empty match cannot be made shorter.
      if (matchEnd == matchStart) break;
      // Drops one whole character, so that the shortened range never ends in the middle of a UTF-8
      // sequence.
      std::size_t limit = matchEnd - 1;
      while (limit > matchStart && isContinuation(subject[limit])) --limit;
      std::size_t shorterStart = 0;
      std::size_t shorterEnd = 0;
      // Only a match from the same start counts as shorter; one that starts later is left to the
      // outer loop.
      if (!regex.search(subject, matchStart, limit, false, shorterStart, shorterEnd) || shorterStart != matchStart) {
        break;
      }
      matchEnd = shorterEnd;
    }
    start = nextCharStart(subject, matchStart);
  }
  return false;
}

namespace {

// Keeps references to the matcher, options and streams, so all of them must outlive it.
class Searcher {
 public:
  Searcher(const ItemMatcher& matcher, const SearchOptions& options, std::ostream& out, std::ostream& err)
      : matcher_(matcher), options_(options), out_(out), err_(err) {}

  void searchPaths(const std::vector<std::string>& paths) {
    CollectionWalk walk;
    walk.file = [this](const std::string& file, const fs::path&) { searchFile(file); };
    walk.problem = [this](const std::string& path, const std::string& why) { problem(path, why); };
    walkCollection(paths, walk);
  }

  // Trouble outranks a match: a run with hits and one unreadable path gives 2.
  int status() const { return troubled_ ? kTrouble : matched_ ? kMatched : kNothingMatched; }

 private:
  void problem(const std::string& path, const std::string& what) {
    err_ << "sldtool search: " << path << ": " << what << '\n';
    troubled_ = true;
  }

  void searchFile(const std::string& path) {
    archive::Archive archive;
    if (!archive.open(path)) {
      problem(path, fs::is_directory(pathFromUtf8(path)) ? "it is a folder" : std::strerror(errno));
      return;
    }
    std::vector<std::uint8_t> bytes;
    try {
      bytes = readPageTableBytes(archive);
    } catch (const ToolError& notMagazine) {
      // Unlike problem(), this leaves troubled_ alone, so a file that is no magazine does not
      // change the exit status.
      err_ << "sldtool search: warning: " << path << ": " << notMagazine.what() << '\n';
      return;
    }
    if (!matcher_.mayMatchWithin(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) return;
    const std::vector<pages::PageRecord> table = decodePageTable(bytes);
    std::string hits;
    for (std::size_t p = 0; p < table.size(); ++p) {
      const pages::PageRecord& record = table[p];
      if (pages::isPicturePage(record)) continue;
      for (int item = 0; item < pages::kItems; ++item) {
        const std::string_view text = itemBytes(record, item);
        // Without the test for empty text, an empty pattern would report every unused item.
        if (text.empty() || !matcher_.matches(text)) continue;
        hits += hitLine(path, table, static_cast<int>(p), item, gfx::utf8FromCp437(text));
      }
    }
    if (!hits.empty()) matched_ = true;
    out_ << hits;
  }

  std::string hitLine(const std::string& path, const std::vector<pages::PageRecord>& table, int page, int item,
                      const std::string& text) const {
    if (!options_.json) return path + ":" + std::to_string(page) + ":" + itemName(item) + ": " + text + "\n";
    // articleStart gives an index into the same table, from which the article's title is then
    // read.
    const int article = articleStart(table, page);
    return "{\"file\": " + jsonUtf8(path) + ", \"page\": " + std::to_string(page) + ", \"item\": \"" + itemName(item) +
           "\", \"text\": " + jsonUtf8(text) + ", \"articlePage\": " + std::to_string(article) +
           ", \"articleTitle\": " + jsonUtf8(pageTitle(table[static_cast<std::size_t>(article)])) + "}\n";
  }

  const ItemMatcher& matcher_;
  const SearchOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  bool matched_ = false;
  bool troubled_ = false;
};

}  // namespace

int searchPaths(const ItemMatcher& matcher, const SearchOptions& options, const std::vector<std::string>& paths,
                std::ostream& out, std::ostream& err) {
  Searcher searcher(matcher, options, out, err);
  searcher.searchPaths(paths);
  // Pushes out the buffered hits before the caller gets the status.
  out.flush();
  return searcher.status();
}

}  // namespace sldtool
