// The position bar's integer emulation against the hardware's 80-bit long double, on every
// page of every chain of 1 to 32767 pages (537 million pairs), or with --all on the whole
// square of 16-bit page and chain length numbers (4.3 billion). Prints the first pairs that
// differ and ends with status 1 if there is one. Where long double is not the extended
// format there is nothing to compare with: it says so and ends with status 0.
//
// With --digests, one line per chain length from FIRST to LAST in steps of STEP: the
// length and a digest of the ends of every page of that chain, by the emulation or by long
// double. A machine without the extended format (arm64, s390x) checks its emulation so
// against an x86-64's long double: the two lists must be the same.
//
//   position_bar_sweep [--all] [--jobs N]
//   position_bar_sweep --digests emulated|long-double FIRST LAST STEP [--jobs N]
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pages/pages.h"

namespace {

constexpr long kDifferencesShown = 20;

struct Sweep {
  bool wholeSquare = false;
  std::atomic<int> nextLength{0};
  std::atomic<long> pairs{0};
  std::atomic<long> differences{0};
  std::mutex printing;

  void compare(int page, int length) {
    pages::BarEnds hardware{};
    pages::BarEnds emulated{};
    const auto p = static_cast<std::int16_t>(page);
    const auto l = static_cast<std::int16_t>(length);
    const bool hardwareBar = pages::positionBarLongDouble(p, l, hardware);
    const bool emulatedBar = pages::positionBarEmulated(p, l, emulated);
    if (hardwareBar == emulatedBar && (!hardwareBar || (hardware.x1 == emulated.x1 && hardware.x2 == emulated.x2)))
      return;
    if (++differences <= kDifferencesShown) {
      const std::lock_guard<std::mutex> lock(printing);
      std::printf("page %d of %d: long double %d..%d, emulated %d..%d\n", page, length, hardware.x1, hardware.x2,
                  emulated.x1, emulated.x2);
    }
  }

  // Each worker takes the next chain length until none is left.
  void work() {
    const int lastLength = 32767;
    long done = 0;
    for (int length = nextLength++; length <= lastLength; length = nextLength++) {
      const int firstPage = wholeSquare ? -32768 : 1;
      const int lastPage = wholeSquare ? 32767 : length;
      for (int page = firstPage; page <= lastPage; ++page) compare(page, length);
      done += lastPage - firstPage + 1;
    }
    pairs += done;
  }
};

// FNV-1a over the ends of every page of the chain, one way or the other.
std::uint64_t chainDigest(int length, bool emulated) {
  std::uint64_t digest = 14695981039346656037u;
  auto mix = [&digest](std::int16_t value) {
    for (const unsigned shift : {0u, 8u}) {
      digest ^= (static_cast<std::uint16_t>(value) >> shift) & 0xFFu;
      digest *= 1099511628211u;
    }
  };
  for (int page = 1; page <= length; ++page) {
    pages::BarEnds ends{};
    const auto p = static_cast<std::int16_t>(page);
    const auto l = static_cast<std::int16_t>(length);
    const bool bar = emulated ? pages::positionBarEmulated(p, l, ends) : pages::positionBarLongDouble(p, l, ends);
    mix(bar ? ends.x1 : -1);
    mix(bar ? ends.x2 : -1);
  }
  return digest;
}

int printDigests(bool emulated, int first, int last, int step, unsigned jobs) {
  std::vector<int> lengths;
  for (int length = first; length <= last; length += step) lengths.push_back(length);
  std::vector<std::uint64_t> digests(lengths.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned j = 0; j < jobs; ++j) {
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < lengths.size(); i = next++) digests[i] = chainDigest(lengths[i], emulated);
    });
  }
  for (auto& worker : workers) worker.join();
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    std::printf("%d %016llx\n", lengths[i], static_cast<unsigned long long>(digests[i]));
  }
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: position_bar_sweep [--all] [--jobs N]\n"
               "       position_bar_sweep --digests emulated|long-double FIRST LAST STEP [--jobs N]\n");
  return 2;
}

int sweepAll(Sweep& sweep, unsigned jobs) {
  if (!pages::kLongDoubleIsExtended) {
    std::printf("position_bar_sweep: long double is not the 80-bit format here; nothing to compare with\n");
    return 0;
  }
  sweep.nextLength = sweep.wholeSquare ? -32768 : 1;

  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (unsigned j = 0; j < jobs; ++j) workers.emplace_back([&sweep] { sweep.work(); });
  for (auto& worker : workers) worker.join();
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;

  std::printf("position_bar_sweep: %ld pairs (%s), %ld differ; %.1f s on %u threads\n", sweep.pairs.load(),
              sweep.wholeSquare ? "every page number with every chain length" : "every page of every chain",
              sweep.differences.load(), seconds.count(), jobs);
  return sweep.differences == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Sweep sweep;
  unsigned jobs = std::thread::hardware_concurrency();
  std::string digests;
  long range[3] = {0, 0, 0};
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--all") {
      sweep.wholeSquare = true;
    } else if (argument == "--jobs" && i + 1 < argc) {
      jobs = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (argument == "--digests" && i + 4 < argc) {
      digests = argv[++i];
      for (long& bound : range) bound = std::strtol(argv[++i], nullptr, 10);
    } else {
      return usage();
    }
  }
  if (jobs == 0) jobs = 1;
  if (digests.empty()) return sweepAll(sweep, jobs);
  const bool emulated = digests == "emulated";
  if ((!emulated && digests != "long-double") || range[0] < 1 || range[1] > 32767 || range[2] < 1) return usage();
  if (!emulated && !pages::kLongDoubleIsExtended) {
    std::fprintf(stderr, "position_bar_sweep: long double is not the 80-bit format here\n");
    return 2;
  }
  return printDigests(emulated, static_cast<int>(range[0]), static_cast<int>(range[1]), static_cast<int>(range[2]),
                      jobs);
}
