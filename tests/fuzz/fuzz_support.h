// What every fuzz target shares: a private working folder, files written from fuzz bytes,
// a headless display in graphics mode, and checks that stop the run with a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gfx/gfx.h"

namespace fuzzing {

// Creates a fresh folder in memory (/dev/shm where it can be written, else under the
// temporary directory), makes it the current one for the rest of the process and removes it
// at exit; TMPDIR names the same place, so that whatever the code under test writes to a
// temporary folder stays in memory too. Call once, from LLVMFuzzerInitialize, with
// its arguments: paths on the command line (corpora, inputs, the artifact prefix, the
// dictionary) are made absolute first, and crash files land in the folder the fuzzer was
// started in, as they would without the change of folder.
void enterPrivateFolder(const char* target, int* argc, char*** argv);
// Standard output goes nowhere: the reader's messages would flood the fuzzer's log.
void silenceStandardOutput();

void writeFile(const char* name, std::span<const std::uint8_t> bytes);
// The file's bytes (none when it cannot be read), into `bytes`; false when it cannot be opened.
bool readFile(const char* name, std::vector<std::uint8_t>& bytes);
bool fileExists(const char* name);
void removeFile(const char* name);

// A headless display with the adapter detected and 640x480x256 set.
std::unique_ptr<gfx::Display> graphicsDisplay(bool mousePresent = false);
// The same, made once per process (one with a mouse, one without) and handed back as a
// fresh mode set leaves it: the pointer off, the screen cleared, the clip window whole. The
// font and the colour table are whatever the last input left. A new display per input
// would spend most of the run mapping and clearing memory.
gfx::Display& reusedGraphicsDisplay(bool mousePresent = false);

// Before a loop over bytes: have clang work on 16 at a time (on its own it widens them to
// 32-bit lanes and goes four times slower).
#if defined(__clang__)
#define FUZZ_BYTE_VECTORS _Pragma("clang loop vectorize_width(16) interleave_count(2)")
#else
#define FUZZ_BYTE_VECTORS
#endif

// Screen checks, as plain loops over memory that the compiler vectorises; the sanitizers
// are left out of them (they read the display's own memory, in bounds by construction).
bool allBytesAre(std::span<const std::uint8_t> bytes, std::uint8_t value);
// The offset of the first byte where `a` and `b`, of the same size, differ; their size where
// they are the same.
std::size_t firstDifference(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);
// A screen row's bytes from column `from` to column `to` (exclusive).
std::span<const std::uint8_t> screenRow(const gfx::VideoMemory& video, int row, int from = 0,
                                        int to = gfx::kScreenWidth);

// Reports the failed check and aborts, which libFuzzer records as a crash with its input.
[[noreturn]] void checkFailed(const char* file, int line, const char* condition, const std::string& detail);

}  // namespace fuzzing

#define FUZZ_CHECK(condition, detail)                                                   \
  do {                                                                                  \
    if (!(condition)) ::fuzzing::checkFailed(__FILE__, __LINE__, #condition, (detail)); \
  } while (false)
