/*
 * Builds the report of a magazine's words from its page table. textReport settles which pages are
 * wanted and hands each record to the plain or the JSON formatter; both take their items from
 * visibleItems and treat picture pages apart. Plain output turns link fields into page numbers for
 * a reader, while JSON gives the values as the record stores them. Item text is escaped by the
 * same routine that jsonUtf8 offers to other code.
 */
#include "tools/sldtool/text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "gfx/text.h"
#include "pages/page_record.h"
#include "tools/magazine_sources/source_files.h"
#include "tools/magazine_sources/source_tree.h"
#include "tools/magazine_sources/text_format.h"
#include "tools/sldtool/magazine_text.h"

namespace sldtool {

namespace {

// A JSON string of UTF-8 text, appended to `out`.
void appendJsonUtf8(std::string& out, std::string_view text) {
  // Bytes that stand for themselves in a JSON string: printable ASCII but '"' and '\\'.
  static constexpr auto kPlain = [] {
    // Byte 0x7F counts as plain too: JSON asks for escapes only below 0x20 and for the quote and
    // the backslash.
    std::array<bool, 256> plain{};
    for (int b = 0x20; b < 0x80; ++b) plain[static_cast<std::size_t>(b)] = b != '"' && b != '\\';
    return plain;
  }();
  out += '"';
  std::size_t at = 0;
  while (at < text.size()) {
    // Takes the longest run of plain bytes and appends it in one piece, so only the byte that
    // stops the run needs a closer look. For a"b that means a, then the escaped quote, then b.
    std::size_t end = at;
    while (end < text.size() && kPlain[static_cast<unsigned char>(text[end])]) ++end;
    out.append(text.substr(at, end - at));
    at = end;
    // The text ended in a plain run, so there is nothing left to decode.
    if (at == text.size()) break;
    const std::size_t start = at;
    char32_t c = 0;
    // On success decodeUtf8 moves `at` past the character. On failure one replacement character is
    // written and a single byte skipped, so decoding starts again at the very next byte and a
    // valid character there is not lost.
    if (!gfx::decodeUtf8(text, at, c)) {
      gfx::appendUtf8(out, gfx::kReplacementCharacter);
      ++at;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out.append(text.substr(start, at - start));  // a well-formed character, as it stands
    }
  }
  out += '"';
}

// The page a field leads to, as a person reads it: "-" for none, page 0 for -1.
std::string target(std::int16_t value) {
  const std::optional<int> page = leadsTo(value);
  return page ? std::to_string(*page) : std::string("-");
}

// The entry named is the one the reader reads: the 16-bit sum, as lint gives it.
std::string pictureHeading(int page, const pages::PageRecord& record) {
  const std::int16_t picture = pages::pictureNumber(record);
  return "page " + std::to_string(page) + ": picture " + std::to_string(picture) + " (entry " +
         std::to_string(archive::pictureEntry(picture)) + ")\n";
}

// Gives a line such as "page 3: 2 of 4 in its article, previous 2, next 4; links L3 -> 7", or ends
// it in "no links".
std::string textHeading(int page, const pages::PageRecord& record, const std::vector<TextItem>& items) {
  std::string links;
  for (const TextItem& item : items) {
    // Zero in a link field means that the item leads nowhere.
    if (item.link == 0) continue;
    links += (links.empty() ? "" : ", ") + itemName(item.item) + " -> " + target(item.link);
  }
  return "page " + std::to_string(page) + ": " + std::to_string(record.pageInChain) + " of " +
         std::to_string(record.chainLength) + " in its article, previous " + target(record.prevPage) + ", next " +
         target(record.nextPage) + "; " + (links.empty() ? "no links" : "links " + links) + "\n";
}

std::string plainPage(int page, const pages::PageRecord& record) {
  // A picture page has no item lines; its heading is the whole output.
  if (pages::isPicturePage(record)) return pictureHeading(page, record);
  const std::vector<TextItem> items = visibleItems(record);
  std::string out = textHeading(page, record, items);
  for (const TextItem& item : items) {
    std::string line = itemName(item.item);
    // An item without text shows just its name, with no trailing spaces. Otherwise the name is
    // padded to five columns, so the texts line up whether it is L3 or L12.
    if (!item.text.empty()) {
      line.resize(5, ' ');
      line += item.text;
    }
    out += line;
    out += '\n';
  }
  return out;
}

// The object is put together by hand, and only the item text passes through the escaper. A new
// field that holds free text has to do the same.
std::string jsonPage(int page, const pages::PageRecord& record) {
  const auto number = [](long value) { return std::to_string(value); };
  const bool picture = pages::isPicturePage(record);
  std::string out = "{\"page\": " + number(page);
  if (picture) {
    const std::int16_t pictureNumber = pages::pictureNumber(record);
    out += ", \"kind\": \"picture\", \"picture\": " + number(pictureNumber) +
           ", \"entry\": " + number(archive::pictureEntry(pictureNumber));
  } else {
    out += ", \"kind\": \"text\"";
  }
  // These four fields are given for both kinds of page, as stored numbers and not as resolved page
  // numbers.
  out += ", \"pageInChain\": " + number(record.pageInChain) + ", \"chainLength\": " + number(record.chainLength) +
         ", \"prevPage\": " + number(record.prevPage) + ", \"nextPage\": " + number(record.nextPage);
  if (!picture) {
    out += ", \"items\": [";
    bool first = true;
    for (const TextItem& item : visibleItems(record)) {
      out += first ? "{\"item\": \"" : ", {\"item\": \"";
      first = false;
      out += itemName(item.item);
      // Items are numbered down the left column and then down the right, kRows to a column. Item
      // kRows + 2 is therefore in the right column, row 2, with rows counted from 0.
      out += item.item < pages::kRows ? "\", \"column\": \"left\", \"row\": " : "\", \"column\": \"right\", \"row\": ";
      out += number(item.item % pages::kRows);
      out += ", \"link\": ";
      out += number(item.link);
      out += ", \"text\": ";
      appendJsonUtf8(out, item.text);
      out += '}';
    }
    out += ']';
  }
  // Line breaks inside item text have been escaped, so this is the only one in the object and a
  // reader can split the output by lines.
  out += "}\n";
  return out;
}

}  // namespace

std::string jsonUtf8(const std::string& text) {
  std::string out;
  // Room for the text and its two quotes; escapes can still make the string grow.
  out.reserve(text.size() + 2);
  appendJsonUtf8(out, text);
  return out;
}

std::string textReport(archive::Archive& archive, const std::vector<int>& selected, bool json) {
  const std::vector<pages::PageRecord> table = readPageTable(archive);
  const auto count = static_cast<int>(table.size());
  std::vector<int> wanted = selected;
  // An empty selection stands for the whole table. If the table is empty too, the report is an
  // empty string.
  if (wanted.empty()) {
    for (int p = 0; p < count; ++p) wanted.push_back(p);
  }
  // unique drops only neighbours that are equal, so the sort has to come first: 5, 2, 5 becomes 2,
  // 5.
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  // Checks the whole selection before formatting, so one bad number stops the report before any
  // page is built.
  for (const int p : wanted) {
    if (p < 0 || p >= count) {
      throw ToolError("page " + std::to_string(p) + " is not in the table (pages 0 to " + std::to_string(count - 1) +
                      ")");
    }
  }
  std::string out;
  for (const int p : wanted) {
    const pages::PageRecord& record = table[static_cast<std::size_t>(p)];
    if (json) {
      out += jsonPage(p, record);
    } else {
      // Each page ends in a line break of its own, so one more in front of every page but the
      // first leaves a blank line between them.
      out += (out.empty() ? "" : "\n") + plainPage(p, record);
    }
  }
  return out;
}

}  // namespace sldtool
