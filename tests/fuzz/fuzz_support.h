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

// Creates a fresh folder under the temporary directory, makes it the current one for the
// rest of the process and removes it at exit. Call once, from LLVMFuzzerInitialize, with
// its arguments: paths on the command line (corpora, inputs, the artifact prefix, the
// dictionary) are made absolute first, and crash files land in the folder the fuzzer was
// started in, as they would without the change of folder.
void enterPrivateFolder(const char* target, int* argc, char*** argv);
// Standard output goes nowhere: the reader's messages would flood the fuzzer's log.
void silenceStandardOutput();

void writeFile(const char* name, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> readFile(const char* name);
bool fileExists(const char* name);
// -1 when the file does not exist.
std::int64_t fileSize(const char* name);
void removeFile(const char* name);

// A headless display with the adapter detected and 640x480x256 set.
std::unique_ptr<gfx::Display> graphicsDisplay(bool mousePresent = false);

// Reports the failed check and aborts, which libFuzzer records as a crash with its input.
[[noreturn]] void checkFailed(const char* file, int line, const char* condition, const std::string& detail);

}  // namespace fuzzing

#define FUZZ_CHECK(condition, detail)                                                   \
  do {                                                                                  \
    if (!(condition)) ::fuzzing::checkFailed(__FILE__, __LINE__, #condition, (detail)); \
  } while (false)
