// The CPU time of a page change, headless: showPage as the reader calls it for a link,
// the two fades it makes alone, and the work between them (the pointer hidden and shown,
// the text area and bar cleared, the record read, the 36 items and the bar drawn).
//   build/bench/page_bench [benchmark options] [SLD.DAT]   (default: the demo magazine)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "gfx/backends/headless.h"
#include "gfx/gfx.h"
#include "pages/pages.h"
#include "pages/viewer_state.h"

namespace {

std::string archivePath = SOLMIRADA_DEMO_ARCHIVE;

// The reader just after start-up, with a mouse: graphics mode, the font and the
// background's palette loaded, the pointer shown; and the magazine's text pages.
struct Reader {
  std::unique_ptr<gfx::Display> display = gfx::makeDisplay(gfx::DisplayConfig{}, gfx::makeHeadlessBackend());
  std::unique_ptr<pages::ViewerState> state = std::make_unique<pages::ViewerState>();
  std::vector<std::int16_t> textPages;

  bool open(benchmark::State& bench) {
    gfx::Display& d = *display;
    pages::ViewerState& s = *state;
    s.display = &d;
    const std::string background =
        (std::filesystem::temp_directory_path() / ("solmirada-page-bench-" + std::to_string(getpid()) + ".pcx"))
            .string();
    if (pages::openMagazine(s, archivePath, background.c_str()) != pages::OpenResult::kOpened) {
      bench.SkipWithError(("cannot open " + archivePath).c_str());
      return false;
    }
    gfx::gfxDetectAdapter(d);
    pages::setUpScreen(s, background.c_str());
    std::filesystem::remove(background);
    s.mousePresent = gfx::ptrDetect(d) != 0;
    gfx::ptrEnable(d);
    gfx::ptrShow(d);
    const std::int32_t records = archive::entrySize(s.archive, archive::kPageTableEntry) / pages::kPageRecordSize;
    for (std::int16_t p = 0; p < records; ++p) {
      pages::readPageRecord(s, p);
      if (!pages::isPicturePage(s.page)) textPages.push_back(p);
    }
    if (textPages.empty()) {
      bench.SkipWithError("the magazine has no text page");
      return false;
    }
    return true;
  }

  // The next text page, as a click on a link asks for it.
  void aimAtNextPage(std::size_t& next) {
    state->currentPage = textPages[next++ % textPages.size()];
    state->arrival = pages::kArrivalLink;
    state->restoreSelection = -1;
  }
};

void BM_ShowPage(benchmark::State& bench) {
  Reader reader;
  if (!reader.open(bench)) return;
  std::size_t next = 0;
  for (auto _ : bench) {
    reader.aimAtNextPage(next);
    pages::showPage(*reader.state);
  }
}
BENCHMARK(BM_ShowPage)->Unit(benchmark::kMicrosecond);

void BM_PageChangeFades(benchmark::State& bench) {
  Reader reader;
  if (!reader.open(bench)) return;
  gfx::Display& d = *reader.display;
  for (auto _ : bench) {
    gfx::gfxFadePalette(d, reader.state->mainPalette, 2, 4, -28);
    gfx::gfxFadePalette(d, reader.state->mainPalette, 2, 4, 28);
  }
}
BENCHMARK(BM_PageChangeFades)->Unit(benchmark::kMicrosecond);

// What showPage does for a text page between its fade-out and its fade-in.
void BM_PageChangeBeyondFades(benchmark::State& bench) {
  Reader reader;
  if (!reader.open(bench)) return;
  gfx::Display& d = *reader.display;
  pages::ViewerState& s = *reader.state;
  std::size_t next = 0;
  for (auto _ : bench) {
    reader.aimAtNextPage(next);
    gfx::ptrHide(d);
    pages::clearPageArea(s);
    pages::readPageRecord(s, s.currentPage);
    pages::applyPushRule(s);
    pages::drawTextPage(s);
    gfx::ptrShow(d);
  }
}
BENCHMARK(BM_PageChangeBeyondFades)->Unit(benchmark::kMicrosecond);

// The 36 items and the bar alone.
void BM_DrawTextPage(benchmark::State& bench) {
  Reader reader;
  if (!reader.open(bench)) return;
  pages::ViewerState& s = *reader.state;
  pages::readPageRecord(s, reader.textPages.front());
  for (auto _ : bench) pages::drawTextPage(s);
}
BENCHMARK(BM_DrawTextPage)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc > 2) {
    std::fprintf(stderr, "usage: page_bench [benchmark options] [SLD.DAT]\n");
    return 2;
  }
  if (argc == 2) archivePath = argv[1];
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
