// Extracting a picture-sized entry from the archive, as a picture page does each time it is shown.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive.h"

namespace {

constexpr std::size_t kPictureSize = 300 * 1024;

// A temporary folder with an archive of one 300 KB entry, removed afterwards.
class ArchiveFolder {
 public:
  // Any failure returns early with ready_ still false; once directory_ is set, the destructor
  // removes the folder even then.
  ArchiveFolder() {
    // mkdtemp overwrites the X's in place, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "solmirada-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    directory_ = pattern;
    std::vector<std::uint8_t> picture(kPictureSize);
    // 31 is odd, so the bytes run through all 256 values before repeating: 7, 38, 69 and so on.
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i * 31 + 7);
    // The 4098 zero bytes take entry 1, which makes the picture entry 2, at offset 16 + 4098 =
    // 4114.
    const auto image = archive::buildArchive({std::vector<std::uint8_t>(4098), picture});
    std::FILE* out = std::fopen(file("SLD.DAT").c_str(), "wb");
    if (out == nullptr) return;
    const bool written = std::fwrite(image.data(), 1, image.size(), out) == image.size();
    // fclose comes first so that it runs even after a short write; it can also report a failed
    // flush.
    ready_ = std::fclose(out) == 0 && written;
  }
  ~ArchiveFolder() {
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
  }
  ArchiveFolder(const ArchiveFolder&) = delete;
  ArchiveFolder& operator=(const ArchiveFolder&) = delete;

  bool ready() const { return ready_; }
  std::string file(const std::string& name) const { return directory_ + "/" + name; }

 private:
  std::string directory_;
  bool ready_ = false;
};

// The folder is declared before the archive, so the stream is closed before the folder is deleted.
void BM_ExtractEntry(benchmark::State& state) {
  ArchiveFolder folder;
  archive::Archive sld;
  if (!folder.ready() || !sld.open(folder.file("SLD.DAT"))) {
    state.SkipWithError("cannot set up the archive");
    return;
  }
  const std::string out = folder.file("PCX.PCX");
  for (auto _ : state) {
    // Each pass empties and rewrites the same file, in 307200 / 1024 = 300 chunks.
    if (!archive::extractEntry(sld, out.c_str(), 2)) {
      state.SkipWithError("extraction failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kPictureSize));
  if (std::filesystem::file_size(out) != kPictureSize) state.SkipWithError("extracted file has the wrong size");
}
BENCHMARK(BM_ExtractEntry)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
