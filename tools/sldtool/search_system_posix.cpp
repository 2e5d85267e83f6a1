/*
 * Classes and folds characters and runs extended regular expressions through the C library, which
 * reads characters by the process's LC_CTYPE locale. useUtf8CharacterType therefore has to run
 * before the rest, or towupper, iswalnum and regcomp would work by the wrong character set. An
 * ExtendedRegex is compiled once in its constructor and only read by search afterwards.
 */
#include <regex.h>

#include <clocale>
#include <cstdlib>
#include <cwctype>

#include "tools/sldtool/search.h"
#include "tools/sldtool/search_system.h"

namespace sldtool {

void useUtf8CharacterType() {
  if (MB_CUR_MAX > 1) return;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) throw PatternError("the C.UTF-8 locale is missing");
}

char32_t foldCase(char32_t c) { return static_cast<char32_t>(std::towlower(std::towupper(static_cast<wint_t>(c)))); }

bool isWordChar(char32_t c) { return c == '_' || std::iswalnum(static_cast<wint_t>(c)) != 0; }

// Made only once regcomp has succeeded, so that it is freed once.
struct ExtendedRegex::Compiled {
  // Copies the struct only: the buffers regcomp allocated pass to this object, so the
  // constructor's local must not be freed as well.
  explicit Compiled(const regex_t& from) : regex(from) {}
  ~Compiled() { regfree(&regex); }
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;
  regex_t regex;
};

ExtendedRegex::ExtendedRegex(const std::string& pattern, bool ignoreCase, bool bounds) {
  int flags = REG_EXTENDED;
  if (ignoreCase) flags |= REG_ICASE;
  if (!bounds) flags |= REG_NOSUB;
  regex_t compiled{};
  const int error = regcomp(&compiled, pattern.c_str(), flags);
  if (error != 0) {
    char message[256];
    regerror(error, &compiled, message, sizeof message);
    throw PatternError(std::string("bad regular expression: ") + message);
  }
  compiled_ = std::make_unique<Compiled>(compiled);
}

ExtendedRegex::~ExtendedRegex() = default;

bool ExtendedRegex::search(const std::string& subject, std::size_t start, std::size_t end, bool endIsLineEnd,
                           std::size_t& matchStart, std::size_t& matchEnd) const {
  regmatch_t match[1];
  match[0].rm_so = static_cast<regoff_t>(start);
  match[0].rm_eo = static_cast<regoff_t>(end);
  // REG_STARTEND takes the range from match[0] and reports offsets from the subject's first byte,
  // so start is not added to them.
  const int flags = REG_STARTEND | (endIsLineEnd ? 0 : REG_NOTEOL);
  if (regexec(&compiled_->regex, subject.c_str(), 1, match, flags) != 0) return false;
  matchStart = static_cast<std::size_t>(match[0].rm_so);
  matchEnd = static_cast<std::size_t>(match[0].rm_eo);
  return true;
}

}  // namespace sldtool
