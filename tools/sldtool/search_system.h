// What `sldtool search` needs of the system: Unicode's character classes and case folding,
// and extended regular expressions over UTF-8 text. search_system_posix.cpp has them from
// the C library (C.UTF-8 and regcomp), search_system_windows.cpp from Windows and the C++
// library (Windows has no POSIX regular expressions).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace sldtool {

// Makes the program's character type UTF-8 where the system needs that for the rest;
// throws PatternError when it cannot.
void useUtf8CharacterType();
// Simple case folding: upper case, then lower, so that µ, Μ and μ meet as well as É and é.
char32_t foldCase(char32_t c);
// Letters, digits and '_'.
bool isWordChar(char32_t c);

// A POSIX extended regular expression, matched against UTF-8 text character by character.
class ExtendedRegex {
 public:
  // Throws PatternError for an expression that cannot be compiled. Without `bounds` only
  // whether there is a match is asked for, which may be quicker.
  ExtendedRegex(const std::string& pattern, bool ignoreCase, bool bounds);
  ~ExtendedRegex();
  ExtendedRegex(const ExtendedRegex&) = delete;
  ExtendedRegex& operator=(const ExtendedRegex&) = delete;

  // Whether it matches within subject[start, end) (byte offsets at character starts),
  // the text before `start` counting for '^'; `endIsLineEnd` false: '$' does not match at
  // `end`. With `bounds`, the leftmost longest match's bytes.
  bool search(const std::string& subject, std::size_t start, std::size_t end, bool endIsLineEnd,
              std::size_t& matchStart, std::size_t& matchEnd) const;

 private:
  struct Compiled;
  std::unique_ptr<Compiled> compiled_;
};

}  // namespace sldtool
