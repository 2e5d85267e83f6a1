/*
 * Turns the text trace of a reader run into short events that tests can compare, such as "page 3
 * item 5", "draw 5 c4" or "picture". runReader writes the magazine into the folder, runs the
 * reader and passes its trace to readerEvents. That finds full page draws through pageDraws and
 * names the page by matching the drawn strings with the magazine's items, so pages need distinct
 * text to be told apart.
 */
#include "tests/support/reader_trace.h"

#include <cstdlib>
#include <sstream>

#include "pages/page_record.h"

namespace reading {

namespace {

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// This line opens a page's drawing pass; pageDraws and readerEvents both look for it by exact
// match.
const std::string kBarClear = "gfxFillBox 1 0 6 416 633 421";

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// x 352 is the right column and any other x counts as the left; rows are 16 pixels high from y
// 100. A string at y 148 in the left column is item 3.
int itemOfPlace(int x, int y) { return (x == 352 ? pages::kRows : 0) + (y - 100) / 16; }

// Needs a draw with all its items. Each string is compared by its place and not by its order in
// the trace; the first page that matches wins, and -1 means none did.
int pageOf(const fixtures::Magazine& magazine, const PageDraw& draw) {
  for (std::size_t p = 0; p < magazine.pages.size(); ++p) {
    bool same = true;
    for (int item = 0; item < pages::kItems && same; ++item) {
      const DrawnString& s = draw.items[static_cast<std::size_t>(item)];
      same = s.text == pages::itemText(magazine.pages[p], itemOfPlace(s.x, s.y));
    }
    if (same) return static_cast<int>(p);
  }
  return -1;
}

}  // namespace

fixtures::Magazine numberedMagazine(int count) {
  fixtures::Magazine magazine;
  for (int p = 0; p < count; ++p) {
    pages::PageRecord page = fixtures::textPage();
    // Gives each page text of its own, by which pageOf can recognise it; overwriting item 35
    // removes that mark.
    fixtures::setItem(page, 35, "page " + std::to_string(p));
    magazine.pages.push_back(page);
  }
  return magazine;
}

// A page that does not exist throws from at(), and so does a negative one, which becomes a huge
// index.
void setItem(fixtures::Magazine& magazine, int page, int item, const std::string& text, int link) {
  fixtures::setItem(magazine.pages.at(static_cast<std::size_t>(page)), item, text, static_cast<std::int16_t>(link));
}

void setChain(fixtures::Magazine& magazine, int page, int pageInChain, int chainLength, int prevPage, int nextPage) {
  pages::PageRecord& record = magazine.pages.at(static_cast<std::size_t>(page));
  record.pageInChain = static_cast<std::int16_t>(pageInChain);
  record.chainLength = static_cast<std::int16_t>(chainLength);
  record.prevPage = static_cast<std::int16_t>(prevPage);
  record.nextPage = static_cast<std::int16_t>(nextPage);
}

bool parseDrawString(const std::string& line, DrawnString& out) {
  if (!startsWith(line, "gfxDrawString ")) return false;
  std::istringstream head(line.substr(14));
  int mode = 0;
  int background = 0;
  head >> mode >> out.colour >> background;
  const std::size_t open = line.find('"');
  // The last quote on the line ends the text, so quotes inside it are kept.
  const std::size_t close = line.rfind('"');
  if (open == std::string::npos || close == open) return false;
  out.text.clear();
  for (std::size_t i = open + 1; i < close; ++i) {
    // An escape is four characters: \x41 gives 4 * 16 + 1 = 65, 'A'. The index moves by 3 here and
    // by 1 in the loop.
    if (line[i] == '\\' && i + 3 < close && line[i + 1] == 'x') {
      out.text.push_back(static_cast<char>(hexDigit(line[i + 2]) * 16 + hexDigit(line[i + 3])));
      i += 3;
    } else {
      out.text.push_back(line[i]);
    }
  }
  std::istringstream tail(line.substr(close + 1));
  tail >> out.x >> out.y;
  return true;
}

std::vector<PageDraw> pageDraws(const std::vector<std::string>& trace) {
  std::vector<PageDraw> draws;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    if (trace[i] != kBarClear) continue;
    PageDraw draw;
    std::size_t j = i + 1;
    DrawnString s;
    // The strings must follow the clear line directly; the first other line ends the run.
    while (j < trace.size() && draw.items.size() < pages::kItems && parseDrawString(trace[j], s)) {
      draw.items.push_back(s);
      ++j;
    }
    if (draw.items.size() != pages::kItems) continue;  // a picture page's pass draws no text
    if (j < trace.size() && startsWith(trace[j], "gfxFillBox 1 2 ")) {
      // The numbers left are x1, y1, x2 and y2; y1 is read only to reach x2. From "6 416 320 421"
      // the bar runs from 6 to 320.
      std::istringstream box(trace[j].substr(15));
      int y1 = 0;
      draw.hasBar = true;
      box >> draw.barX1 >> y1 >> draw.barX2;
    }
    draws.push_back(draw);
  }
  return draws;
}

std::vector<std::string> readerEvents(const fixtures::Magazine& magazine, const std::vector<std::string>& trace) {
  std::vector<std::string> events;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    const std::string& line = trace[i];
    DrawnString s;
    if (line == kBarClear) {
      const std::vector<PageDraw> draw = pageDraws(
          {trace.begin() + static_cast<long>(i), trace.begin() + static_cast<long>(std::min(trace.size(), i + 38))});
      if (draw.empty()) continue;
      const int page = pageOf(magazine, draw[0]);
      std::string lit = "none";
      for (const DrawnString& item : draw[0].items) {
        // Colour 4 marks the lit item; if several have it, the last one drawn is reported.
        if (item.colour == 4) lit = "item " + std::to_string(itemOfPlace(item.x, item.y));
      }
      events.push_back("page " + (page < 0 ? std::string("?") : std::to_string(page)) + " " + lit);
      // Steps over the page's strings, which would otherwise be reported again as single draws.
      i += pages::kItems;
    } else if (parseDrawString(line, s)) {
      // A string outside a full page pass, reported with its item number and colour.
      events.push_back("draw " + std::to_string(itemOfPlace(s.x, s.y)) + " c" + std::to_string(s.colour));
    } else if (startsWith(line, "ptrMoveTo ")) {
      events.push_back("move " + line.substr(10));
    } else if (startsWith(line, "gfxPcxPut 1 0 0 \"PCX.PCX\"")) {
      events.push_back("picture");
    } else if (line == "gfxFadePalette 0 255 -8") {
      events.push_back("end");
    }
  }
  return events;
}

Run runReader(const fixtures::ReaderFolder& folder, const fixtures::Magazine& magazine, const std::string& script,
              const std::vector<std::string>& extraArgs) {
  // Must come before the run, which reads the folder; the same magazine is then used to name the
  // pages in the trace.
  folder.write("SLD.DAT", magazine.build());
  Run run;
  run.result = fixtures::runHeadless(folder, script, extraArgs);
  run.trace = run.result.traceLines();
  run.events = readerEvents(magazine, run.trace);
  return run;
}

Run runReader(const fixtures::Magazine& magazine, const std::string& script,
              const std::vector<std::string>& extraArgs) {
  const fixtures::ReaderFolder folder;
  return runReader(folder, magazine, script, extraArgs);
}

std::vector<std::string> after(const std::vector<std::string>& events, std::size_t skip) {
  // Skipping as many events as there are, or more, gives an empty list; skipping 2 of 3 leaves the
  // last.
  if (skip >= events.size()) return {};
  return {events.begin() + static_cast<long>(skip), events.end()};
}

}  // namespace reading
