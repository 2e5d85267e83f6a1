// Windows has no POSIX regular expressions: the C++ library's POSIX extended grammar stands
// in, over the text as UTF-16 (every character of code page 437 is one unit), with case
// folded and characters classed by Windows' own Unicode tables rather than a C locale.
#include <windows.h>

#include <regex>
#include <vector>

#include "gfx/text.h"
#include "tools/magazine_sources/text_format.h"
#include "tools/sldtool/search.h"
#include "tools/sldtool/search_system.h"

namespace sldtool {

namespace {

wchar_t mapCase(wchar_t c, DWORD how) {
  wchar_t mapped = c;
  return LCMapStringEx(LOCALE_NAME_INVARIANT, how, &c, 1, &mapped, 1, nullptr, nullptr, 0) == 1 ? mapped : c;
}

// The regular expressions fold case as the fixed strings do.
struct FoldingTraits : std::regex_traits<wchar_t> {
  wchar_t translate_nocase(wchar_t c) const { return static_cast<wchar_t>(foldCase(c)); }
};

using Regex = std::basic_regex<wchar_t, FoldingTraits>;

// UTF-8 as UTF-16, with the byte at which each unit's character starts (and one past the end).
std::wstring wideText(const std::string& text, std::vector<std::size_t>* byteOf = nullptr) {
  std::wstring wide;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    char32_t c = 0;
    if (!gfx::decodeUtf8(text, at, c)) {
      c = 0xFFFD;
      at = start + 1;
    }
    if (c >= 0x10000) {
      wide.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
      if (byteOf != nullptr) byteOf->push_back(start);
      c = 0xDC00 + ((c - 0x10000) & 0x3FF);
    }
    wide.push_back(static_cast<wchar_t>(c));
    if (byteOf != nullptr) byteOf->push_back(start);
  }
  if (byteOf != nullptr) byteOf->push_back(text.size());
  return wide;
}

}  // namespace

void useUtf8CharacterType() {}

char32_t foldCase(char32_t c) {
  if (c >= 0xD800 && (c < 0xE000 || c > 0xFFFF)) return c;  // surrogates and beyond: as they are
  const auto unit = static_cast<wchar_t>(c);
  return mapCase(mapCase(unit, LCMAP_UPPERCASE), LCMAP_LOWERCASE);
}

bool isWordChar(char32_t c) {
  if (c == '_') return true;
  if (c > 0xFFFF || (c >= 0xD800 && c < 0xE000)) return false;
  const auto unit = static_cast<wchar_t>(c);
  WORD type = 0;
  return GetStringTypeW(CT_CTYPE1, &unit, 1, &type) != 0 && (type & (C1_ALPHA | C1_DIGIT)) != 0;
}

struct ExtendedRegex::Compiled {
  Regex regex;
};

ExtendedRegex::ExtendedRegex(const std::string& pattern, bool ignoreCase, bool bounds) {
  auto flags = std::regex_constants::extended;
  if (ignoreCase) flags |= std::regex_constants::icase;
  if (!bounds) flags |= std::regex_constants::nosubs;
  try {
    compiled_ = std::make_unique<Compiled>(Compiled{Regex(wideText(pattern), flags)});
  } catch (const std::regex_error& error) {
    throw PatternError(std::string("bad regular expression: ") + error.what());
  }
}

ExtendedRegex::~ExtendedRegex() = default;

bool ExtendedRegex::search(const std::string& subject, std::size_t start, std::size_t end, bool endIsLineEnd,
                           std::size_t& matchStart, std::size_t& matchEnd) const {
  std::vector<std::size_t> byteOf;
  const std::wstring wide = wideText(subject, &byteOf);
  std::size_t first = 0;
  while (first < wide.size() && byteOf[first] < start) ++first;
  std::size_t last = first;
  while (last < wide.size() && byteOf[last] < end) ++last;
  auto flags = std::regex_constants::match_default;
  if (first > 0) flags |= std::regex_constants::match_prev_avail;  // '^' only at the text's start
  if (!endIsLineEnd) flags |= std::regex_constants::match_not_eol;
  std::match_results<std::wstring::const_iterator> match;
  const auto begin = wide.begin() + static_cast<std::ptrdiff_t>(first);
  if (!std::regex_search(begin, wide.begin() + static_cast<std::ptrdiff_t>(last), match, compiled_->regex, flags)) {
    return false;
  }
  const auto matchFirst = static_cast<std::size_t>(match[0].first - wide.begin());
  const auto matchLast = static_cast<std::size_t>(match[0].second - wide.begin());
  matchStart = byteOf[matchFirst];
  matchEnd = byteOf[matchLast];
  return true;
}

}  // namespace sldtool
