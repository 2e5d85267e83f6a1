/*
 * Builds the text of the shelf, the search page, the search index scripts and the catalog as
 * strings; it opens and writes no file. The shelf, the index and the catalog each walk
 * site.entries in order and turn a magazine with its outcome into one piece: a card, an index
 * entry or a JSON object. The outcome's flags decide which links a card gets, so outcomes have to
 * be final before these functions run. Names and titles pass through escapeHtml on their way into
 * HTML and through jsonUtf8 on their way into scripts and JSON, while slugs go into HTML as they
 * stand, because they hold nothing but lower-case letters, digits and '-'.
 */
#include "tools/sldtool/site_pages.h"

#include <algorithm>
#include <map>

#include "gfx/text.h"
#include "tools/sldtool/export.h"
#include "tools/sldtool/search_system.h"
#include "tools/sldtool/text.h"

namespace sldtool {

namespace {

// Few enough that the first part is read at once, as many as keep the parts' count small.
constexpr std::size_t kMagazinesPerIndexPart = 20;

// The title is escaped here, so callers pass it plain; scripts goes in as markup and must already
// be complete tags. The stylesheet's address is relative, which ties these pages to the folder
// that holds shelf.css.
std::string head(const std::string& title, const std::string& scripts = "") {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         escapeHtml(title) +
         "</title>\n<link rel=\"stylesheet\" href=\"shelf.css\">\n<link rel=\"icon\" href=\"data:,\">\n" + scripts +
         "</head>\n";
}

// Only a count of exactly 1 takes the singular: 0 gives "0 magazines".
std::string plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The reader's address of a magazine's page, from the site's top folder.
std::string readerAddress(const SiteMagazine& magazine, int page) {
  // The dat address is resolved from the reader's page inside reader/, hence the "../" before the
  // magazine's folder, although the link itself starts at the top folder.
  return readerPageAddress("reader/index.html?dat=../" + magazine.slug + "/SLD.DAT", page);
}

// The values go in unescaped: the counts and the size are numbers, and sha256 has to be plain
// digest text without markup characters.
std::string figures(const MagazineOutcome& outcome) {
  return "<dl>\n<dt>Pages</dt><dd>" + std::to_string(outcome.pages) + "</dd>\n<dt>Pictures</dt><dd>" +
         std::to_string(outcome.pictures) + "</dd>\n<dt>Size</dt><dd>" + std::to_string(outcome.size) +
         " bytes</dd>\n<dt>SHA-256</dt><dd><code>" + outcome.sha256 + "</code></dd>\n</dl>\n";
}

// A link appears only when its target was made, so the shelf does not point at absent files. With
// no target at all the result is empty, and the card has no links paragraph.
std::string cardLinks(const SiteContents& site, const SiteMagazine& magazine, const MagazineOutcome& outcome) {
  std::string links;
  const auto add = [&links](const std::string& link) { links += (links.empty() ? "" : "\n") + link; };
  if (outcome.exported) add("<a href=\"" + magazine.slug + "/index.html\">Its pages</a>");
  // The reader loads the site's copy of the magazine, so this link needs both the reader and that
  // copy.
  if (site.hasReader && outcome.original) {
    add("<a href=\"" + escapeHtml(readerAddress(magazine, 0)) + "\">Read it in the reader</a>");
  }
  // The copy is stored under a fixed name; the download attribute offers it under the name the
  // file was found with.
  if (outcome.original) {
    add("<a href=\"" + magazine.slug + "/SLD.DAT\" download=\"" + escapeHtml(magazine.name) +
        "\">Download the original</a>");
  }
  return links.empty() ? "" : "<p class=\"links\">" + links + "</p>\n";
}

// A failure and lint problems are independent: a card may show both, one or neither, and neither
// gives an empty string.
std::string cardTrouble(const MagazineOutcome& outcome) {
  std::string html;
  if (!outcome.failure.empty()) html += "<p class=\"failure\">" + escapeHtml(outcome.failure) + "</p>\n";
  if (!outcome.problems.empty()) {
    html += "<details class=\"problems\">\n<summary>" + plural(outcome.problems.size(), "problem", "problems") +
            " a reader would meet</summary>\n<ul>\n";
    for (const std::string& problem : outcome.problems) html += "<li>" + escapeHtml(problem) + "</li>\n";
    html += "</ul>\n</details>\n";
  }
  return html;
}

// Both pointers of the entry are followed without a check, so they must be set and their targets
// must outlive the call. The slug is also the article's id, which is why it has to be unique on
// the shelf.
std::string card(const SiteContents& site, const ShelfEntry& entry) {
  const SiteMagazine& magazine = *entry.magazine;
  const MagazineOutcome& outcome = *entry.outcome;
  const bool troubled = !outcome.failure.empty() || !outcome.problems.empty();
  std::string html =
      "<article class=\"card" + std::string(troubled ? " troubled" : "") + "\" id=\"" + magazine.slug + "\">\n";
  // The thumbnail and the exported pages are separate results: a picture without pages stands in a
  // plain span, since a link would lead to a missing index.html.
  if (outcome.thumbnail) {
    const std::string image = "<img src=\"" + magazine.slug + "/thumbnail.png\" width=\"160\" height=\"120\" alt=\"" +
                              "The contents page of " + escapeHtml(magazine.name) + "\">";
    html += outcome.exported ? "<a class=\"thumbnail\" href=\"" + magazine.slug + "/index.html\">" + image + "</a>\n"
                             : "<span class=\"thumbnail\">" + image + "</span>\n";
  } else {
    html += "<span class=\"thumbnail missing\">No picture of its contents page</span>\n";
  }
  // A magazine without a title is headed by its file name, so the heading does not become empty
  // for want of a title.
  const std::string title = outcome.title.empty() ? magazine.name : outcome.title;
  html += "<div class=\"about\">\n<h2>" + escapeHtml(title) + "</h2>\n<p class=\"file\">" + escapeHtml(magazine.name) +
          (magazine.folder.empty() ? "" : " <span class=\"folder\">in " + escapeHtml(magazine.folder) + "</span>") +
          "</p>\n" + figures(outcome) + cardLinks(site, magazine, outcome) + cardTrouble(outcome) +
          "</div>\n</article>\n";
  return html;
}

// ---- The search index ----

// The characters the search page matches with, as `sldtool search` matches them: every
// character an item can show; those that are letters, digits or '_'; and for every
// character whose folded case is one an item can show, the character that stands for
// it (the first byte's with that folded case).
std::string matchingTables() {
  std::string shown;
  std::string word;
  std::map<char32_t, char32_t> standsFor;  // folded case -> the first byte's character
  // Byte 0 is left out: it ends an item's text and is not a character to match.
  for (int b = 1; b < 256; ++b) {
    const char32_t c = gfx::cp437ToUnicode(static_cast<std::uint8_t>(b));
    gfx::appendUtf8(shown, c);
    if (isWordChar(c)) gfx::appendUtf8(word, c);
    // emplace keeps the first entry for a folded case, so the lowest byte wins. With 'A' (65) and
    // 'a' (97) folding alike, 65 stays, and the table below gets the pairs [65,65] and [97,65].
    standsFor.emplace(foldCase(c), c);
  }
  std::string folds = "[";
  // The walk covers all of Unicode, not just the 256 byte characters, because a typed character
  // outside code page 437 may still fold to one inside it. Surrogates are skipped, as they are not
  // characters.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const auto found = standsFor.find(foldCase(c));
    if (found == standsFor.end()) continue;
    // folds starts as "[", so a size above 1 means that a pair is already there and a comma is
    // due.
    folds += (folds.size() > 1 ? "," : "") + std::string("[") + std::to_string(c) + "," +
             std::to_string(found->second) + "]";
  }
  // The piece ends with a comma, so searchIndex has to put another key right after it.
  return "\"shown\": " + jsonUtf8(shown) + ",\n\"word\": " + jsonUtf8(word) + ",\n\"fold\": " + folds + "],\n";
}

// Entry k of "items" tells where line k of "text" comes from. This pairing needs item texts that
// are not empty and hold no line break.
std::string indexedMagazine(const ShelfEntry& entry) {
  const SiteMagazine& magazine = *entry.magazine;
  const MagazineOutcome& outcome = *entry.outcome;
  std::string text;
  std::string items;
  for (const IndexedItem& item : outcome.items) {
    text += (text.empty() ? "" : "\n") + item.text;
    // Page and item are packed into one number, 36 items to a page: item 5 of page 2 becomes 2 *
    // 36 + 5 = 77, and 77 / 36 and 77 % 36 give them back.
    items += (items.empty() ? "" : ",") + std::to_string(item.page * 36 + item.item);
  }
  // "pages" is a yes or no here, whether the pages were exported, unlike the page count of the
  // same name in the catalog.
  return "{\"name\": " + jsonUtf8(magazine.name) + ", \"folder\": " + jsonUtf8(magazine.folder) +
         ", \"slug\": " + jsonUtf8(magazine.slug) + ", \"pages\": " + (outcome.exported ? "true" : "false") +
         ", \"original\": " + (outcome.original ? "true" : "false") + ",\n \"items\": [" + items +
         "],\n \"text\": " + jsonUtf8(text) + "}";
}

}  // namespace

std::string printableText(const std::string& text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    char32_t c = 0;
    // A successful decode moves `at` on; after a failed one the loop steps over a single byte, so
    // a run of bad bytes gives a replacement for each failed step.
    if (!gfx::decodeUtf8(text, at, c)) {
      ++at;
      c = gfx::kReplacementCharacter;
    } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      // Tabs and line breaks count as control characters here, so they are replaced as well.
      c = gfx::kReplacementCharacter;
    }
    gfx::appendUtf8(out, c);
  }
  return out;
}

// The cards keep the order of site.entries; an empty site still gives a whole page, headed "0
// magazines".
std::string shelfPage(const SiteContents& site) {
  const std::string count = plural(site.entries.size(), "magazine", "magazines");
  std::string html = head("A shelf of " + count) + "<body>\n<header>\n<h1>" + count +
                     "</h1>\n<nav aria-label=\"Site\">\n<a href=\"search.html\">Search every page</a>\n"
                     "<a href=\"catalog.json\">The catalog (JSON)</a>\n</nav>\n";
  if (site.hasReader) {
    html +=
        "<p class=\"note\">The pages, pictures and search work from a folder too; the reader needs the site "
        "served by a web server.</p>\n";
  }
  html += "</header>\n<main class=\"shelf\">\n";
  for (const ShelfEntry& entry : site.entries) html += card(site, entry);
  return html + "</main>\n</body>\n</html>\n";
}

// Deferred scripts run in document order, so window.solmiradaIndex is set before search.js starts.
std::string searchPage(const SiteContents& site) {
  return head("Search " + plural(site.entries.size(), "magazine", "magazines"),
              "<script defer src=\"search-index.js\"></script>\n<script defer src=\"search.js\"></script>\n") +
         "<body class=\"search\">\n<header>\n<h1>Search</h1>\n<nav aria-label=\"Site\">\n"
         "<a href=\"index.html\">The shelf</a>\n</nav>\n</header>\n<main>\n"
         "<form id=\"search\" role=\"search\">\n"
         "<label for=\"query\">Words</label>\n<input type=\"search\" id=\"query\" name=\"q\" autocomplete=\"off\">\n"
         "<label><input type=\"checkbox\" id=\"ignore-case\" checked> Ignore case</label>\n"
         "<label><input type=\"checkbox\" id=\"whole-words\"> Whole words</label>\n</form>\n"
         "<p id=\"summary\" aria-live=\"polite\"></p>\n<ol id=\"hits\"></ol>\n"
         "<p><button type=\"button\" id=\"more\" hidden>Show more</button></p>\n"
         "<noscript><p>The search runs as a script in the browser.</p></noscript>\n"
         "</main>\n</body>\n</html>\n";
}

// With 41 magazines the parts hold 20, 20 and 1. Without magazines there are no parts, and main
// carries an empty list of them.
SearchIndex searchIndex(const SiteContents& site) {
  SearchIndex index;
  for (std::size_t first = 0; first < site.entries.size(); first += kMagazinesPerIndexPart) {
    // A part is a call, so solmiradaIndexPart has to be defined in the page before the part's
    // script runs.
    std::string part =
        "// Words of the site's magazines for search.html; made by sldtool site.\nsolmiradaIndexPart([\n";
    const std::size_t end = std::min(site.entries.size(), first + kMagazinesPerIndexPart);
    for (std::size_t i = first; i < end; ++i) part += indexedMagazine(site.entries[i]) + (i + 1 < end ? ",\n" : "\n");
    index.parts.push_back(part + "]);\n");
  }
  std::string parts;
  // The names come from searchIndexPartFile, and the parts have to be saved under those same names
  // for the page to find them.
  for (std::size_t n = 0; n < index.parts.size(); ++n) parts += (n == 0 ? "" : ", ") + jsonUtf8(searchIndexPartFile(n));
  index.main =
      "// How search.html matches, and the parts of its index; made by sldtool site.\n"
      "window.solmiradaIndex = {\n\"reader\": " +
      std::string(site.hasReader ? "true" : "false") + ",\n" + matchingTables() + "\"parts\": [" + parts + "]};\n";
  return index;
}

std::string searchIndexPartFile(std::size_t part) { return "search-index-" + std::to_string(part + 1) + ".js"; }

// "folder" is the magazine's folder in the site, its slug, whereas in the search index "folder" is
// where the file was found. A magazine without a failure gets null, not an empty string.
std::string catalogJson(const SiteContents& site) {
  std::string json = "{\"generator\": " + jsonUtf8("sldtool " + site.toolVersion) + ",\n\"magazines\": [\n";
  for (std::size_t i = 0; i < site.entries.size(); ++i) {
    const SiteMagazine& magazine = *site.entries[i].magazine;
    const MagazineOutcome& outcome = *site.entries[i].outcome;
    std::string problems;
    for (const std::string& problem : outcome.problems) problems += (problems.empty() ? "" : ", ") + jsonUtf8(problem);
    json += "{\"path\": " + jsonUtf8(magazine.display) + ", \"folder\": " + jsonUtf8(magazine.slug) +
            ", \"size\": " + std::to_string(outcome.size) + ", \"sha256\": " + jsonUtf8(outcome.sha256) +
            ", \"pages\": " + std::to_string(outcome.pages) + ", \"pictures\": " + std::to_string(outcome.pictures) +
            ", \"textPages\": " + std::to_string(outcome.textPages) + ", \"title\": " + jsonUtf8(outcome.title) +
            ", \"lint\": {\"problems\": " + std::to_string(outcome.problems.size()) + ", \"lines\": [" + problems +
            "]}, \"failure\": " + (outcome.failure.empty() ? "null" : jsonUtf8(outcome.failure)) + "}" +
            (i + 1 < site.entries.size() ? ",\n" : "\n");
  }
  return json + "]}\n";
}

}  // namespace sldtool
