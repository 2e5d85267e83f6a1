// Drawing PCX files with gfxPcxPut, as start-up and picture pages do: the file opened by
// name, decoded onto the 640x480 screen at (0, 0). Each file named on the command line is
// one benchmark (bench/pcx_vs_pillow.py names the three kinds of picture).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "gfx/backends/headless.h"
#include "gfx/gfx.h"

namespace {

void drawPicture(benchmark::State& state, const std::string& path) {
  const auto display = gfx::makeDisplay(gfx::DisplayConfig{}, gfx::makeHeadlessBackend());
  gfx::gfxDetectAdapter(*display);
  gfx::gfxSetMode640x480(*display);
  if (gfx::gfxPcxPut(*display, 1, 0, 0, path.c_str()) != 1) {
    state.SkipWithError(("cannot draw " + path).c_str());
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(gfx::gfxPcxPut(*display, 1, 0, 0, path.c_str()));
    benchmark::ClobberMemory();
  }
  std::error_code ignored;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(path, ignored)));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: pcx_bench [benchmark options] FILE.pcx...\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    benchmark::RegisterBenchmark(("gfxPcxPut/" + std::filesystem::path(path).filename().string()).c_str(),
                                 [path](benchmark::State& state) { drawPicture(state, path); })
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
