// sldtool on any SLD.DAT: the linter, the directory and page reports (text and JSON), the
// text of the pages and a search over them, and the rendering of one page. No input makes
// them fail other than with their own error, and the JSON reports are always well-formed.
// Input: the whole SLD.DAT; its last byte also picks the tool (bits 3 to 5, modulo 6: lint,
// info, pages, text, search, render) and the page to render (bits 0 to 2).
#include <cctype>
#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

#include "archive/archive.h"
#include "pages/page_record.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/magazine_sources/source_tree.h"
#include "tools/sldtool/lint.h"
#include "tools/sldtool/render.h"
#include "tools/sldtool/report.h"
#include "tools/sldtool/search.h"
#include "tools/sldtool/text.h"

namespace {

constexpr const char* kArchive = "SLD.DAT";
constexpr std::int64_t kRecordsPastTheEnd = 4;

// A JSON value, as RFC 8259 has it; strings hold no raw control characters.
class JsonChecker {
 public:
  explicit JsonChecker(std::string_view text) : text_(text) {}
  bool wholeText() {
    skipSpace();
    if (!value(0)) return false;
    skipSpace();
    return at_ == text_.size();
  }

 private:
  bool value(int depth) {
    if (depth > 64 || at_ >= text_.size()) return false;
    switch (text_[at_]) {
      case '{': return container(depth, '}', true);
      case '[': return container(depth, ']', false);
      case '"': return string();
      case 't': return word("true");
      case 'f': return word("false");
      case 'n': return word("null");
      default: return number();
    }
  }
  bool container(int depth, char close, bool object) {
    ++at_;
    skipSpace();
    if (at_ < text_.size() && text_[at_] == close) return ++at_, true;
    for (;;) {
      skipSpace();
      if (object) {
        if (at_ >= text_.size() || text_[at_] != '"' || !string()) return false;
        skipSpace();
        if (at_ >= text_.size() || text_[at_++] != ':') return false;
        skipSpace();
      }
      if (!value(depth + 1)) return false;
      skipSpace();
      if (at_ >= text_.size()) return false;
      const char c = text_[at_++];
      if (c == close) return true;
      if (c != ',') return false;
    }
  }
  bool string() {
    ++at_;
    while (at_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c == '\\') {
        if (at_ >= text_.size()) return false;
        const char e = text_[at_++];
        if (e == 'u') {
          for (int i = 0; i < 4; ++i) {
            if (at_ >= text_.size() || !std::isxdigit(static_cast<unsigned char>(text_[at_++]))) return false;
          }
        } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
          return false;
        }
      }
    }
    return false;
  }
  bool word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }
  bool number() {
    const std::size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    while (at_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[at_])) || text_[at_] == '.' ||
                                  text_[at_] == 'e' || text_[at_] == 'E' || text_[at_] == '+' || text_[at_] == '-')) {
      ++at_;
    }
    return at_ > start && std::isdigit(static_cast<unsigned char>(text_[at_ - 1]));
  }
  void skipSpace() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
      ++at_;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzing::enterPrivateFolder("fuzz_tools", argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::writeFile(kArchive, std::span<const std::uint8_t>(data, size));
  archive::Archive sld;
  FUZZ_CHECK(sld.open(kArchive), "open");
  // A page table that claims many more pages than the file holds is that many records of
  // zeros, each of them decoded by every report: thousands per input, and nothing new for
  // the tools. Inputs are kept to tables of at most a few whole records past the file's size.
  const std::int32_t records = archive::entrySize(sld, archive::kPageTableEntry) / pages::kPageRecordSize;
  if (records > static_cast<std::int64_t>(size) / pages::kPageRecordSize + kRecordsPastTheEnd) return -1;

  // One tool per input, picked by bits 3 to 5 of the last byte: each sees every kind of
  // input, and an input costs one tool's run instead of all of them.
  const std::uint8_t last = size > 0 ? data[size - 1] : 0;
  switch ((last >> 3) % 6) {
    case 0:
      for (const std::string& line : sldtool::lintArchive(sld)) {
        FUZZ_CHECK(line.rfind("entry ", 0) == 0 || line.rfind("page ", 0) == 0,
                   "a lint line names no entry or page: " + line);
      }
      break;
    case 1: {
      static_cast<void>(sldtool::infoReport(sld, kArchive, false));
      const std::string info = sldtool::infoReport(sld, kArchive, true);
      FUZZ_CHECK(JsonChecker(info).wholeText(), "sldtool info --json is not JSON:\n" + info.substr(0, 2000));
      break;
    }
    case 2: {
      static_cast<void>(sldtool::pagesReport(sld, false));
      const std::string pagesJson = sldtool::pagesReport(sld, true);
      FUZZ_CHECK(JsonChecker(pagesJson).wholeText(), "sldtool pages --json is not JSON:\n" + pagesJson.substr(0, 2000));
      break;
    }
    case 3:
      try {
        static_cast<void>(sldtool::textReport(sld, {}, false));
        std::istringstream textJson(sldtool::textReport(sld, {}, true));
        for (std::string line; std::getline(textJson, line);) {
          FUZZ_CHECK(JsonChecker(line).wholeText(), "sldtool text --json is not JSON:\n" + line.substr(0, 2000));
        }
      } catch (const sldtool::ToolError&) {
        // Not a magazine: reported to the user as such.
      }
      break;
    case 4: {
      // The same search every time: its matcher is built once.
      static const sldtool::SearchOptions options = [] {
        sldtool::SearchOptions o;
        o.pattern = "e";
        o.ignoreCase = o.wholeWords = o.json = true;
        return o;
      }();
      static const sldtool::ItemMatcher matcher(options);
      std::ostringstream hits, warnings;
      const int status = sldtool::searchPaths(matcher, options, {kArchive}, hits, warnings);
      FUZZ_CHECK(status == 0 || status == 1, "search of a file that exists gave status " + std::to_string(status));
      std::istringstream hitLines(hits.str());
      for (std::string line; std::getline(hitLines, line);) {
        FUZZ_CHECK(JsonChecker(line).wholeText(), "sldtool search --json is not JSON:\n" + line.substr(0, 2000));
      }
      break;
    }
    default: try { sldtool::renderPage(kArchive, last % 8, "page.png");
      } catch (const sldtool::ToolError&) {
        // A page the tool cannot draw is reported to the user as such.
      }
      break;
  }
  return 0;
}
