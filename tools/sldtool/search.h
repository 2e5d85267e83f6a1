// `sldtool search`: the items of a collection of magazines that match a pattern, with
// grep's conventions (fixed strings, -E, -i, -w; exit status 0, 1 or 2).
#pragma once

#include <array>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sldtool {

struct SearchOptions {
  std::string pattern;      // UTF-8, as the user typed it
  bool ignoreCase = false;  // -i
  bool extended = false;    // -E: an extended regular expression, else a fixed string
  bool wholeWords = false;  // -w
  bool json = false;        // one JSON object per hit
};

// A pattern that cannot be used, such as a malformed regular expression.
struct PatternError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Matches the text of items against the pattern. The text is the item's bytes read as
// code page 437 and written as UTF-8, so the pattern may hold any of its characters.
// Case is folded as Unicode folds it (ASCII and the code page's letters: É and é, Σ and
// σ), word characters are letters, digits and '_'. Building one sets the program's
// character type to UTF-8 (C.UTF-8), which the regular expressions need.
class ItemMatcher {
 public:
  explicit ItemMatcher(const SearchOptions& options);  // throws PatternError
  ~ItemMatcher();
  ItemMatcher(const ItemMatcher&) = delete;
  ItemMatcher& operator=(const ItemMatcher&) = delete;

  // Whether the item whose bytes (code page 437) are `item` matches.
  bool matches(std::string_view item) const;
  // False when no item that lies within `bytes` (such as a whole page table) can match:
  // a quick test that spares reading the items one by one.
  bool mayMatchWithin(std::string_view bytes) const;

 private:
  struct Regex;
  bool fixedMatch(std::string_view subject) const;
  bool regexMatch(const std::string& subject) const;
  std::string_view fixedSubject(std::string_view bytes) const;

  SearchOptions options_;
  // A fixed string is matched in code page 437 itself: each byte stands for the first byte
  // with its character (with -i: its character with the case folded), and the pattern is
  // turned into such bytes.
  std::array<char, 256> canonical_{};
  std::array<bool, 256> wordByte_{};
  std::string needle_;
  std::string firstBytes_;               // with -i: every byte that stands for the needle's first
  bool needleCanOccur_ = true;           // false when the pattern holds a character no item holds
  std::array<std::string, 256> utf8Of_;  // what a regular expression is matched against
  std::unique_ptr<Regex> regex_;
  mutable std::string subject_;
};

// Searches every path in order (a folder: its files whose names end in ".dat" in any
// case, recursively and in name order, symbolic links inside it left out) and writes
// one line per matching item to `out`: "FILE:PAGE:ITEM: text", or a JSON object with
// the article's first page and title. A file that is not a magazine gets one warning
// on `err`; a path that cannot be read gets one error there. Gives the exit status:
// 0 something matched, 1 nothing did, 2 a path could not be read.
int searchPaths(const ItemMatcher& matcher, const SearchOptions& options, const std::vector<std::string>& paths,
                std::ostream& out, std::ostream& err);

}  // namespace sldtool
