/*
 * Writes one magazine as a folder of static HTML pages, PNG pictures and a style sheet. Building
 * the writer reads the page table and directory and notes which items lead to which page; writing
 * then goes from the style sheet to the pictures, the pages and the closing screen. The order
 * matters, because a picture page shows its image only if the picture step recorded it. Pages are
 * put together as strings, and text from the magazine must pass through the HTML escaping exactly
 * once on its way in.
 */
#include "tools/sldtool/export.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

#include "archive/archive.h"
#include "gfx/console.h"
#include "gfx/text.h"
#include "pages/page_record.h"
#include "pages/pages.h"
#include "tools/magazine_sources/directory.h"
#include "tools/magazine_sources/paths.h"
#include "tools/magazine_sources/source_tree.h"
#include "tools/magazine_sources/text_format.h"
#include "tools/sldtool/magazine_text.h"
#include "tools/sldtool/render.h"

namespace sldtool {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStyleFile = "style.css";
constexpr const char* kClosingFile = "closing.html";

// The PC's sixteen text colours, as its colour adapters show them.
constexpr const char* kTextModeColours[16] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
                                              "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
                                              "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

// Page 0 takes the name a web server looks for first. All links to pages must be built through
// this function, or those to page 0 would point at a missing page-0.html.
std::string pageFile(int page) { return page == 0 ? "index.html" : "page-" + std::to_string(page) + ".html"; }
std::string pictureFile(int picture) { return "picture-" + std::to_string(picture) + ".png"; }
// Page 0 has no special name here: its image is page-0.png although its page is index.html.
std::string pageImageFile(int page) { return "page-" + std::to_string(page) + ".png"; }

std::string hexColour(const gfx::Palette& palette, int entry) {
  // Holds '#', six hex digits and the final NUL. The palette is a flat run of red, green and blue,
  // so entry 5 is read from indexes 15, 16 and 17.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", palette[static_cast<std::size_t>(3 * entry)],
                palette[static_cast<std::size_t>(3 * entry + 1)], palette[static_cast<std::size_t>(3 * entry + 2)]);
  return text;
}

// Text of blanks alone comes back empty, which callers take as the sign to fall back on another
// title or label.
std::string trimmedStart(const std::string& text) {
  const std::size_t start = text.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : text.substr(start);
}

void writeText(const fs::path& file, const std::string& text) {
  // Binary mode keeps "\n" as one byte on every system, so the same magazine gives the same files.
  std::ofstream out(file, std::ios::binary);
  out << text;
  // Closing writes out what is still buffered, so the test after it also catches a disk that
  // filled up late. A file that could not be opened fails the same test.
  out.close();
  if (!out) throw ToolError("cannot write " + utf8Text(file));
}

class SiteWriter {
 public:
  SiteWriter(const std::string& archivePath, const fs::path& folder, const ExportOptions& options)
      : archivePath_(archivePath), folder_(folder), options_(options) {
    if (!archive_.open(archivePath)) throw ToolError("cannot open " + archivePath);
    table_ = readPageTable(archive_);
    slots_ = readDirectory(archive_);
    for (std::size_t p = 0; p < table_.size(); ++p) {
      // The link fields of a picture page are not counted, so the pages that lead somewhere are
      // always text pages.
      if (pages::isPicturePage(table_[p])) continue;
      for (int item = 0; item < pages::kItems; ++item) {
        const std::optional<int> target = leadsTo(table_[p].links[static_cast<std::size_t>(item)]);
        // Pages and items are visited in rising order, so the first element of each list is the
        // earliest link. A key is made only together with an element, which is why pictureTitle
        // may read element 0 without a test. Links outside the table are left out.
        if (target && inTable(*target)) linksTo_[*target].push_back({static_cast<int>(p), item});
      }
    }
  }

  // Call once on a new writer. A failure part of the way throws and leaves the files already
  // written in place.
  void write() {
    prepareOutputFolder(folder_);
    writeText(folder_ / kStyleFile, styleSheet(shownBackgroundPalette(archivePath_)));
    // Has to run before the page loop: picturePage looks in pictures_ to choose between the image
    // and the sentence that says there is none.
    writePictures();
    for (int p = 0; p < static_cast<int>(table_.size()); ++p) {
      const pages::PageRecord& record = table_[static_cast<std::size_t>(p)];
      if (pages::isPicturePage(record)) {
        writeText(folder_ / pageFile(p), picturePage(p, record));
      } else {
        // Written only with the images option, the same condition under which textPage refers to
        // the file.
        if (options_.images) renderPage(archivePath_, p, utf8Text(folder_ / pageImageFile(p)));
        writeText(folder_ / pageFile(p), textPage(p, record));
      }
    }
    writeText(folder_ / kClosingFile, closingPage());
  }

 private:
  struct LinkFrom {
    int page;
    int item;
  };

  bool inTable(int page) const { return page >= 0 && page < static_cast<int>(table_.size()); }

  // The picture entries that the reader can draw, each as a picture page shows it.
  void writePictures() {
    // Entry numbers start at 1, so the last one equals the number of slots. With fewer slots than
    // the first picture entry the loop does not run.
    for (int entry = archive::kFirstPictureEntry; entry <= static_cast<int>(slots_.size()); ++entry) {
      const auto bytes = archive::readEntry(archive_, static_cast<std::int16_t>(entry));
      // A non-empty answer is the reason the picture cannot be shown. Such an entry is passed over
      // without stopping the export, and its page says so instead.
      if (!pictureProblem(bytes).empty()) continue;
      const int picture = archive::pictureOfEntry(entry);
      renderPicture(archivePath_, entry, utf8Text(folder_ / pictureFile(picture)));
      pictures_.insert({picture, entry});
    }
  }

  std::string title(int page) const {
    const pages::PageRecord& record = table_[static_cast<std::size_t>(page)];
    if (pages::isPicturePage(record)) return pictureTitle(page, pages::pictureNumber(record));
    // A text page is titled by its own text, without leading blanks; if that leaves nothing, page
    // 12 becomes "Page 12".
    const std::string first = trimmedStart(pageTitle(record));
    return first.empty() ? "Page " + std::to_string(page) : first;
  }

  // A picture is named by the first item that leads to it.
  std::string pictureTitle(int page, int picture) const {
    const auto from = linksTo_.find(page);
    // Only the earliest link is tried. If no item leads here, or that item is blank, the title is
    // the picture's number.
    if (from != linksTo_.end()) {
      const std::string text =
          trimmedStart(itemUtf8(table_[static_cast<std::size_t>(from->second[0].page)], from->second[0].item));
      if (!text.empty()) return text;
    }
    return "Picture " + std::to_string(picture);
  }

  static std::string head(const std::string& title) {
    // The page's title is its heading too, for screen readers only: the page looks as the screen did.
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           escapeHtml(title) + "</title>\n<link rel=\"stylesheet\" href=\"" + kStyleFile +
           // No icon: a browser would otherwise ask the site for favicon.ico.
           "\">\n<link rel=\"icon\" href=\"data:,\">\n</head>\n<body>\n<header><h1 class=\"unseen\">" +
           escapeHtml(title) + "</h1></header>\n";
  }

  // The element that holds page N, which an address ending in #page-N names.
  static std::string mainStart(int page) { return "<main id=\"page-" + std::to_string(page) + "\">\n"; }

  // Escapes the text but puts href and attributes in as they are. Callers must pass plain text, or
  // it would be escaped twice, and must themselves escape any address or attribute value that did
  // not come from this file.
  static std::string link(const std::string& href, const std::string& text, const std::string& attributes = "") {
    return "<a href=\"" + href + "\"" + attributes + ">" + escapeHtml(text) + "</a>";
  }

  // The reader's ways on from a page: the contents, the article's previous and next pages
  // (Left and Right), its place in the article, and the quit button's closing screen.
  std::string navigation(int page, const pages::PageRecord& record) const {
    std::string nav = navigationStart();
    if (page != 0) nav += link(pageFile(0), "Contents") + "\n";
    const std::optional<int> previous = leadsTo(record.prevPage);
    // On an article's first page Left goes back where the reader came from, not to prevPage.
    if (record.pageInChain != 1 && previous && inTable(*previous)) {
      nav += link(pageFile(*previous), "Previous page", " rel=\"prev\"") + "\n";
    }
    // A chain length of 0 gives no meaningful "Page 1 of 0", so the place is left out.
    if (record.chainLength > 0) {
      nav += "<span class=\"place\">Page " + std::to_string(record.pageInChain) + " of " +
             std::to_string(record.chainLength) + "</span>\n";
    }
    const std::optional<int> next = leadsTo(record.nextPage);
    if (next && inTable(*next)) nav += link(pageFile(*next), "Next page", " rel=\"next\"") + "\n";
    nav += link(kClosingFile, "Closing screen") + "\n" + readerLink(page) + "</nav>\n";
    return nav;
  }

  // Leaves the nav element open for the caller to add its links; each caller must write the
  // closing tag itself.
  std::string navigationStart() const {
    std::string nav = "<nav aria-label=\"Pages\">\n";
    if (!options_.shelfAddress.empty()) nav += link(escapeHtml(options_.shelfAddress), "Shelf") + "\n";
    return nav;
  }

  std::string readerLink(int page) const {
    if (options_.readerAddress.empty()) return "";
    // Escaped because the address may hold '&': one with a query ends in "&page=3", which has to
    // stand in the attribute as "&amp;page=3".
    return link(escapeHtml(readerPageAddress(options_.readerAddress, page)), "Read this page in the reader",
                " class=\"reader\"") +
           "\n";
  }

  // One column's 18 rows; a linked row is a link the width of the column, as the reader's
  // hit box is the whole row.
  std::string column(const pages::PageRecord& record, int firstItem, int width, const char* name) const {
    std::string out = "<pre class=\"" + std::string(name) + "\">";
    for (int row = 0; row < pages::kRows; ++row) {
      // The items of both columns lie in one array, the left column first. The right column passes
      // kRows as firstItem, so its row 0 is the item just after the left column's last.
      const int item = firstItem + row;
      const std::string text = itemUtf8(record, item);
      const std::optional<int> target = leadsTo(record.links[static_cast<std::size_t>(item)]);
      if (target && inTable(*target)) {
        std::string padded = text;
        // Counts the item's original bytes, one for each character, since the UTF-8 text can be
        // longer: an é is one byte in code page 437 and two in UTF-8. For a width of 44, an item
        // of 40 bytes gets 4 blanks however long its UTF-8 form is.
        const std::size_t characters = itemBytes(record, item).size();
        if (characters < static_cast<std::size_t>(width)) padded += std::string(width - characters, ' ');
        // A link that shows only blanks would have no name for a screen reader, so it is given the
        // title of the page it leads to.
        const std::string label =
            trimmedStart(text).empty() ? " aria-label=\"" + escapeHtml(title(*target)) + "\"" : std::string();
        out += link(pageFile(*target), padded, label);
      } else if (target) {
        // A link outside the table leads to an empty page in the reader; here to nothing.
        out += "<span class=\"link\" title=\"page " + std::to_string(*target) + " is not in this magazine\">" +
               escapeHtml(text) + "</span>";
      } else {
        out += escapeHtml(text);
      }
      // Newlines go between rows only, so the column does not end in an extra one.
      out += row + 1 < pages::kRows ? "\n" : "";
    }
    return out + "</pre>\n";
  }

  std::string textPage(int page, const pages::PageRecord& record) const {
    std::string html = head(title(page)) + navigation(page, record) + mainStart(page) + "<div class=\"screen\">\n" +
                       column(record, 0, pages::kLeftItemLength, "left") +
                       column(record, pages::kRows, pages::kRightItemLength, "right") + "</div>\n";
    if (options_.images) {
      std::string alternative;
      // The image repeats the words above it, so its alternative text is those words, one item to
      // a line. They are joined raw and escaped once as a whole below.
      for (const TextItem& item : visibleItems(record)) alternative += (alternative.empty() ? "" : "\n") + item.text;
      html += "<figure>\n<img src=\"" + pageImageFile(page) + "\" width=\"640\" height=\"480\" alt=\"" +
              escapeHtml(alternative) + "\">\n</figure>\n";
    }
    return html + "</main>\n</body>\n</html>\n";
  }

  // A picture page: the picture, and a way back to each page that leads to it, as the
  // reader returns to the page it came from.
  std::string picturePage(int page, const pages::PageRecord& record) const {
    const int picture = pages::pictureNumber(record);
    std::string html = head(title(page)) + navigationStart();
    const auto from = linksTo_.find(page);
    if (from != linksTo_.end()) {
      // Several items of one page may lead to the same picture. If items 2 and 7 of page 4 both
      // do, the page gets a single "Back to" link, in the order the sources were found.
      std::vector<int> seen;
      for (const LinkFrom& source : from->second) {
        if (std::find(seen.begin(), seen.end(), source.page) != seen.end()) continue;
        seen.push_back(source.page);
        html += link(pageFile(source.page), "Back to " + title(source.page), " rel=\"prev\"") + "\n";
      }
    }
    if (page != 0) html += link(pageFile(0), "Contents") + "\n";
    html += link(kClosingFile, "Closing screen") + "\n" + readerLink(page) + "</nav>\n" + mainStart(page);
    if (pictures_.contains(picture)) {
      html += "<img class=\"picture\" src=\"" + pictureFile(picture) + "\" width=\"640\" height=\"480\" alt=\"" +
              escapeHtml(title(page)) + "\">\n";
    } else {
      html += "<p>Picture " + std::to_string(picture) + " (entry " +
              std::to_string(archive::pictureEntry(static_cast<std::int16_t>(picture))) +
              ") is not a picture the reader can show.</p>\n";
    }
    return html + "</main>\n</body>\n</html>\n";
  }

  // The closing screen as the reader prints it: through the text console, so that its
  // control bytes act as they do there, in the cells' colours.
  std::string closingPage() {
    gfx::TextConsole console;
    archive::printClosingScreen(archive::readClosingScreen(archive_), console);
    std::string html = head("Closing screen") + navigationStart() + link(pageFile(0), "Contents") +
                       "\n</nav>\n<main>\n<pre class=\"closing\">";
    for (int row = 0; row <= console.lastRowWritten(); ++row) {
      // Minus one means that no span is open yet, so the first cell of each row opens one. Cells
      // with equal attributes then share it, and each row closes its own last span.
      int attribute = -1;
      for (int column = 0; column < gfx::TextConsole::kColumns; ++column) {
        const gfx::TextConsole::Cell& cell = console.cell(row, column);
        if (cell.attribute != attribute) {
          if (attribute != -1) html += "</span>";
          attribute = cell.attribute;
          char open[40];
          // The low four bits are the text colour, the next three the background, and the top bit
          // blinks. Attribute 0x9E gives "fe b1 blink": 14, then 9 & 7 = 1, then the bit 0x80.
          // These names must match the rules that styleSheet writes.
          std::snprintf(open, sizeof open, "<span class=\"f%x b%x%s\">", attribute & 0x0F, (attribute >> 4) & 0x07,
                        (attribute & 0x80) != 0 ? " blink" : "");
          html += open;
        }
        html += escapeHtml(gfx::cp437ToUtf8(cell.character));
      }
      html += "</span>";
      if (row < console.lastRowWritten()) html += "\n";
    }
    return html + "</pre>\n</main>\n</body>\n</html>\n";
  }

  static std::string styleSheet(const gfx::Palette& palette) {
    const std::string background = hexColour(palette, pages::kColourTextBackground);
    std::string css =
        "/* The magazine's own colours: its text background, linked items, items without a\n"
        "   link, and the chosen link, from the background picture's palette. */\n"
        "body { background: " +
        background + "; color: " + hexColour(palette, pages::kColourNoLink) +
        "; font-family: monospace; margin: 1em; }\n"
        "a, .link { color: " +
        hexColour(palette, pages::kColourLink) +
        "; }\n"
        "a:hover, a:focus { color: " +
        hexColour(palette, pages::kColourSelected) +
        "; }\n"
        ".unseen { position: absolute; width: 1px; height: 1px; overflow: hidden; clip-path: inset(50%); }\n"
        "nav { display: flex; flex-wrap: wrap; gap: 2ch; margin-bottom: 1em; }\n"
        ".screen { display: flex; flex-wrap: wrap; }\n"
        "pre { margin: 0; font-family: inherit; line-height: 1.25; }\n"
        ".left { width: 44ch; }\n"
        ".right { width: 36ch; }\n"
        "figure { margin: 1em 0; }\n"
        "img { max-width: 100%; height: auto; image-rendering: pixelated; }\n"
        "/* The closing screen in the PC's text colours; 8 to F behind the text blink. */\n"
        ".closing { display: inline-block; background: #000000; line-height: normal; }\n"
        ".blink { animation: blink 1s steps(1) infinite; }\n"
        "@keyframes blink { 50% { color: transparent; } }\n";
    // Sixteen text colours but only eight backgrounds, because the fourth background bit is used
    // for blinking. The %x makes colour 10 ".fa", the same spelling closingPage uses.
    for (int c = 0; c < 16; ++c) {
      char rule[64];
      std::snprintf(rule, sizeof rule, ".f%x { color: %s; }\n", c, kTextModeColours[c]);
      css += rule;
      if (c < 8) {
        std::snprintf(rule, sizeof rule, ".b%x { background: %s; }\n", c, kTextModeColours[c]);
        css += rule;
      }
    }
    return css;
  }

  // Kept beside the open archive because the render functions take a path, not an archive.
  std::string archivePath_;
  fs::path folder_;
  ExportOptions options_;
  archive::Archive archive_;
  std::vector<pages::PageRecord> table_;
  std::vector<Slot> slots_;
  std::map<int, std::vector<LinkFrom>> linksTo_;  // page -> the items that lead to it
  std::map<int, int> pictures_;                   // picture written -> its entry
};

}  // namespace

// Goes through the text once, so the '&' of an entity it has just written is not escaped again.
// UTF-8 sequences pass unchanged, as their bytes are never one of these four characters. An
// apostrophe is left alone, so attribute values must be put in double quotes.
std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Joins with '&' when the address already has a query: "index.html?dat=a" and page 3 give
// "index.html?dat=a&page=3", while "index.html" gives "index.html?page=3". The result is not
// escaped for HTML; that is left to the caller.
std::string readerPageAddress(const std::string& readerAddress, int page) {
  return readerAddress + (readerAddress.find('?') == std::string::npos ? "?" : "&") + "page=" + std::to_string(page);
}

void exportSite(const std::string& archivePath, const fs::path& folder, const ExportOptions& options) {
  SiteWriter(archivePath, folder, options).write();
}

}  // namespace sldtool
