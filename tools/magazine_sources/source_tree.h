// A magazine as a folder of sources that a person can read and edit, and back.
//
// The folder holds manifest.txt, which lists the archive's directory slots in order
// ("entry N KIND [FILE]") and the pages of the page table ("page P FILE"); the files
// it names hold the entries in the forms of source_files.h, or as they are.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/archive.h"

namespace sldtool {

// A failure that is not a line of a source file: a file that cannot be read or written.
struct ToolError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kManifestName = "manifest.txt";

// Makes `folder` ready to be written into: created when it does not exist; refused when it
// is not a folder or is not empty, so that nothing of the user's is overwritten. Throws ToolError.
void prepareOutputFolder(const std::filesystem::path& folder);

// Writes the sources of `archive` into `folder`, which must not exist or be empty. Every
// name written is one of ours; nothing in the archive names a file. Throws ToolError.
void unpackArchive(archive::Archive& archive, const std::filesystem::path& folder);

struct PackResult {
  std::vector<std::uint8_t> bytes;    // the archive: the directory, then the entries in order
  std::vector<std::string> warnings;  // "FILE:LINE: warning: ..."
};
// Builds the archive from the sources in `folder`. Throws SourceError or ToolError.
PackResult packSources(const std::filesystem::path& folder);

// Writes `bytes` under a temporary name in the target's folder and renames it to `target`,
// so that `target` is either the old file or the whole new one. Throws ToolError.
void writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

}  // namespace sldtool
