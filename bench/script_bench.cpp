// The memory of a parsed input script: heap bytes held per command once the script is
// loaded, and the peak while it is read, counted by replacing the global allocator. A long
// soak keeps its whole script from the start, so these bytes are what grows with its length.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <string>

#include "shell/script.h"

namespace {

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* allocate(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  const std::size_t live = liveBytes += malloc_usable_size(block);
  std::size_t peak = peakBytes.load();
  while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
  }
  return block;
}

void release(void* block) {
  if (block == nullptr) return;
  liveBytes -= malloc_usable_size(block);
  std::free(block);
}

// One line of a script that mixes commands as the soak does: keys, moves, clicks (three
// commands each), key codes and middle-button presses.
std::string commandLine(std::size_t i) {
  switch (i % 8) {
    case 0: return "key down\n";
    case 1: return "move " + std::to_string(i % 640) + " " + std::to_string(i % 480) + "\n";
    case 2: return "click " + std::to_string(i % 601) + " " + std::to_string(i % 439) + "\n";
    case 3: return "code " + std::to_string(1 + i % 200) + "\n";
    case 4: return "key enter\n";
    case 5: return "press middle\n";
    case 6: return "release middle\n";
    default: return "key right\n";
  }
}

void BM_LoadScript(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  std::string pattern = (std::filesystem::temp_directory_path() / "solmirada-bench-XXXXXX").string();
  const int fd = mkstemp(pattern.data());
  std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "w");
  if (file == nullptr) {
    state.SkipWithError("cannot write the script");
    return;
  }
  for (std::size_t i = 0; i < lines; ++i) std::fputs(commandLine(i).c_str(), file);
  std::fclose(file);

  std::size_t commands = 0;
  std::size_t heldBytes = 0;
  std::size_t peakWhileReading = 0;
  for (auto _ : state) {
    std::optional<shell::ScriptError> error;
    const std::size_t before = liveBytes.load();
    peakBytes = before;
    const shell::Script script = shell::loadScript(pattern, error);
    if (error) {
      state.SkipWithError(shell::formatScriptError(*error).c_str());
      break;
    }
    commands = script.commands.size();
    heldBytes = liveBytes.load() - before;
    peakWhileReading = peakBytes.load() - before;
    benchmark::DoNotOptimize(script.commands.data());
  }
  std::remove(pattern.c_str());
  if (commands == 0) return;
  state.counters["commands"] = static_cast<double>(commands);
  state.counters["bytes_per_command"] = static_cast<double>(heldBytes) / static_cast<double>(commands);
  state.counters["peak_bytes_per_command"] = static_cast<double>(peakWhileReading) / static_cast<double>(commands);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * commands));
}
BENCHMARK(BM_LoadScript)->Arg(1000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }

BENCHMARK_MAIN();
