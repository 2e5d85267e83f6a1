// Broken magazines made from a sound one by changing a few bytes, and the checks every
// run of the reader on one of them must pass.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/run_reader.h"

namespace corpus {

using Bytes = std::vector<std::uint8_t>;

// Page 0: item 0 "Contents", item 2 links to page 1, item 20 to picture page 3, item 21 to
// picture page 4. Pages 1 and 2 are one chain of two; page 3 shows picture 1 (entry 5),
// page 4 picture 2 (entry 6).
fixtures::Magazine soundMagazine();
Bytes soundArchive();

std::int32_t slotOffset(const Bytes& sld, int entry);
std::int32_t slotSize(const Bytes& sld, int entry);
void setSlot(Bytes& sld, int entry, std::int32_t offset, std::int32_t size);
void putLE16(Bytes& bytes, std::size_t at, std::int16_t value);
// Where page p of the page table starts in the archive.
std::size_t pageStart(const Bytes& sld, int page);

struct ReaderRun {
  fixtures::RunResult result;
  std::vector<std::string> trace;
  bool backgroundFileLeft = false;  // IMAGE.PCX
  bool pictureFileLeft = false;     // PCX.PCX
};

// A run that has not ended after this long is stopped and counts as a hang.
inline constexpr unsigned kRunSeconds = 20;

// The reader, headless (--headless --console text, a trace), on `sld` in a fresh folder
// with `script`. A run stopped as a hang has status -1 and says so on standard error.
ReaderRun runReader(const Bytes& sld, const std::string& script, const std::vector<std::string>& extraArgs = {});
ReaderRun runReader(const fixtures::ReaderFolder& folder, const Bytes& sld, const std::string& script,
                    const std::vector<std::string>& extraArgs = {});

// An orderly end: status 0, nothing on standard error, the closing screen printed, and
// neither temporary picture file left behind.
void expectOrderlyEnd(const ReaderRun& run, const std::string& what);

// The lines of the trace that start with `prefix`.
std::vector<std::string> traceLines(const ReaderRun& run, const std::string& prefix);

}  // namespace corpus
