// Running the reader on a small magazine and reading what it drew from its call trace.
#pragma once

#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/run_reader.h"

namespace reading {

// `count` text pages, each alone in its chain, page n's item 35 reading "page n" so that
// every page can be told from the others.
fixtures::Magazine numberedMagazine(int count);
void setItem(fixtures::Magazine& magazine, int page, int item, const std::string& text, int link);
// Places a page in a chain, keeping its items.
void setChain(fixtures::Magazine& magazine, int page, int pageInChain, int chainLength, int prevPage, int nextPage);

struct DrawnString {
  int colour = 0;
  std::string text;
  int x = 0;
  int y = 0;
};

// What the trace shows, one event per string:
//   "page N item I"  a text page drawn with item I highlighted ("page N none": nothing highlighted)
//   "draw I cC"      one item redrawn in colour C
//   "move X Y"       the pointer moved by the program
//   "picture"        a picture page drawn
//   "end"            the shutdown fade
// A page that matches no page of the magazine shows as "page ?".
std::vector<std::string> readerEvents(const fixtures::Magazine& magazine, const std::vector<std::string>& trace);

// The 36 strings and the bar of each text page drawn, in order.
struct PageDraw {
  std::vector<DrawnString> items;  // in drawing order
  bool hasBar = false;
  int barX1 = 0;
  int barX2 = 0;
};
std::vector<PageDraw> pageDraws(const std::vector<std::string>& trace);

bool parseDrawString(const std::string& line, DrawnString& out);

struct Run {
  fixtures::RunResult result;
  std::vector<std::string> events;
  std::vector<std::string> trace;
};

// Writes the magazine as SLD.DAT into `folder` and runs the reader headless with `script`.
Run runReader(const fixtures::ReaderFolder& folder, const fixtures::Magazine& magazine, const std::string& script,
              const std::vector<std::string>& extraArgs = {});
Run runReader(const fixtures::Magazine& magazine, const std::string& script,
              const std::vector<std::string>& extraArgs = {});

// The events after start-up's first page, for tests that only look at what an action did.
std::vector<std::string> after(const std::vector<std::string>& events, std::size_t skip);

}  // namespace reading
