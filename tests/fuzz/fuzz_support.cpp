/*
 * Process-wide setup and small helpers that the fuzz targets call. The setup rewrites the command
 * line while the starting folder is still current, then changes folder, so the relative names
 * later given to the file helpers resolve inside the private folder. That folder's path is kept in
 * one function-local string, which the exit handler reads to delete it. The display helpers build
 * on one another, and the byte comparisons return plain results that a caller can pass to a check,
 * whose failure ends in an abort.
 */
#include "tests/fuzz/fuzz_support.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "gfx/backends/headless.h"
#include "gfx/platform.h"

namespace fuzzing {

namespace {

// Empty until a folder has been made and entered, which the exit handler takes as nothing to
// remove.
std::string& privateFolder() {
  static std::string folder;
  return folder;
}

#ifndef _WIN32
// Where the private folder goes: memory where the machine offers it to us.
std::filesystem::path scratchRoot() {
  std::error_code ignored;
  const std::filesystem::path shm = "/dev/shm";
  // Creating entries in a folder needs both write and search permission, hence the two flags.
  if (std::filesystem::is_directory(shm, ignored) && access(shm.c_str(), W_OK | X_OK) == 0) return shm;
  return std::filesystem::temp_directory_path();
}
#endif

void removePrivateFolder() {
  std::error_code ignored;
  if (!privateFolder().empty()) std::filesystem::remove_all(privateFolder(), ignored);
}

}  // namespace

void enterPrivateFolder(const char* target, int* argc, char*** argv) {
  // Static because argv points into these strings after the function has returned.
  static std::vector<std::string> arguments;
  static std::vector<char*> pointers;
  const std::filesystem::path started = std::filesystem::current_path();
  // Joining leaves a path that is already absolute as it is; from /work, "a/../seeds" becomes
  // "/work/seeds".
  const auto absolute = [&](const std::string& path) { return (started / path).lexically_normal().string(); };
  bool artifactPrefix = false;
  for (int i = 0; i < *argc; ++i) {
    std::string argument = (*argv)[i];
    const std::size_t equals = argument.find('=');
    if (i > 0 && !argument.empty() && argument[0] != '-') {
      argument = absolute(argument);
    } else if (equals != std::string::npos) {
      const std::string flag = argument.substr(0, equals + 1);
      const std::string value = argument.substr(equals + 1);
      // Only flags that carry a path are rewritten: from /work, "-dict=words" becomes
      // "-dict=/work/words", while "-runs=100" passes through unchanged.
      if (flag == "-artifact_prefix=" || flag == "-exact_artifact_path=" || flag == "-dict=" ||
          flag == "-merge_control_file=") {
        // A prefix that names a folder keeps its trailing slash.
        argument = flag + absolute(value) + (!value.empty() && value.back() == '/' ? "/" : "");
      }
      artifactPrefix = artifactPrefix || flag == "-artifact_prefix=";
    }
    arguments.push_back(argument);
  }
  if (!artifactPrefix) arguments.push_back("-artifact_prefix=" + started.string() + "/");
  // Pointers are taken only once the list is complete, since a later push_back could move the
  // strings and leave them dangling.
  for (auto& argument : arguments) pointers.push_back(argument.data());
  // argv ends in a null pointer that argc does not count.
  pointers.push_back(nullptr);
  *argc = static_cast<int>(arguments.size());
  *argv = pointers.data();

#ifdef _WIN32
  // The replays under Wine: a folder in the system's temporary folder.
  const std::string folder = gfx::platform::makeTemporaryFolder(target);
  std::error_code error;
  if (!folder.empty()) std::filesystem::current_path(folder, error);
  if (folder.empty() || error) {
    std::perror("fuzz: cannot make a working folder");
    std::abort();
  }
  privateFolder() = folder;
#else
  const std::filesystem::path root = scratchRoot();
  std::string pattern = (root / (std::string(target) + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so from here on the pattern holds the real folder name.
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
    std::perror("fuzz: cannot make a working folder");
    std::abort();
  }
  // Set after scratchRoot has run, because temp_directory_path may itself consult TMPDIR; the 1
  // replaces any existing value.
  setenv("TMPDIR", root.c_str(), 1);
  privateFolder() = pattern;
#endif
  // Registered after the string's first use, so at exit the handler runs before the string is
  // destroyed.
  std::atexit(removePrivateFolder);
}

void silenceStandardOutput() {
#ifdef _WIN32
  constexpr const char* kNowhere = "NUL";
#else
  constexpr const char* kNowhere = "/dev/null";
#endif
  // A failure here is only reported and the run goes on; stderr is left alone, so failed checks
  // stay visible.
  if (std::freopen(kNowhere, "w", stdout) == nullptr) std::perror(kNowhere);
}

void writeFile(const char* name, std::span<const std::uint8_t> bytes) {
  std::FILE* file = std::fopen(name, "wb");
  if (file == nullptr) {
    std::perror(name);
    std::abort();
  }
  // An empty span may have a null pointer, so fwrite is skipped and an empty file results. A short
  // write aborts rather than let the target run on truncated input.
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
  std::fclose(file);
}

bool readFile(const char* name, std::vector<std::uint8_t>& bytes) {
  // Cleared before the open, so a failure cannot leave the previous file's bytes behind.
  bytes.clear();
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return false;
  std::array<std::uint8_t, 65536> buffer;
  // Only the bytes actually read are appended: a file of 100000 bytes typically arrives as 65536
  // and then 34464.
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) {
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
  }
  std::fclose(file);
  return true;
}

bool fileExists(const char* name) {
  std::error_code ignored;
  return std::filesystem::exists(name, ignored);
}

void removeFile(const char* name) {
  std::error_code ignored;
  // Also takes a folder with its contents; a missing name is not an error.
  std::filesystem::remove_all(name, ignored);
}

std::unique_ptr<gfx::Display> graphicsDisplay(bool mousePresent) {
  gfx::DisplayConfig config;
  config.mousePresent = mousePresent;
  auto display = gfx::makeDisplay(config, gfx::makeHeadlessBackend());
  gfx::gfxDetectAdapter(*display);
  gfx::gfxSetMode640x480(*display);
  return display;
}

gfx::Display& reusedGraphicsDisplay(bool mousePresent) {
  // The first call builds both displays, whichever one it asks for; later calls return the same
  // objects, so an earlier reference sees its screen reset.
  static const std::unique_ptr<gfx::Display> withMouse = graphicsDisplay(true);
  static const std::unique_ptr<gfx::Display> withoutMouse = graphicsDisplay(false);
  gfx::Display& d = mousePresent ? *withMouse : *withoutMouse;
  // Off first, so that the pointer's saved block goes back before the screen is cleared.
  gfx::ptrDisable(d);
  gfx::gfxSetMode640x480(d);
  return d;
}

namespace {

// Raw pointers, since nothing with the sanitizers' checks is inlined into a function without them.
__attribute__((no_sanitize("address", "undefined"))) bool allAre(const std::uint8_t* bytes, std::size_t size,
                                                                 std::uint8_t value) {
  // A bool to gather the answer in keeps the vector lanes bytes (an int would widen them).
  bool same = true;
  // The loop has no early exit, which would stand in the way of vectorising it.
  FUZZ_BYTE_VECTORS
  for (std::size_t i = 0; i < size; ++i) same &= bytes[i] == value;
  return same;
}

}  // namespace

bool allBytesAre(std::span<const std::uint8_t> bytes, std::uint8_t value) {
  return allAre(bytes.data(), bytes.size(), value);
}

std::size_t firstDifference(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  // memcmp, which the sanitizers check once per call, settles the usual case at once.
  if (a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0)) return a.size();
  const std::size_t common = std::min(a.size(), b.size());
  const auto end = a.begin() + static_cast<std::ptrdiff_t>(common);
  // With unequal sizes the search stops at the shorter one: 4 bytes against 6 that begin alike
  // give 4.
  return static_cast<std::size_t>(std::mismatch(a.begin(), end, b.begin()).first - a.begin());
}

std::span<const std::uint8_t> screenRow(const gfx::VideoMemory& video, int row, int from, int to) {
  // Rows lie end to end: at a width of 640, row 2 from 10 to 20 is 10 bytes at offset 1290.
  // subspan checks nothing, so the range must lie within video memory and `from` must not exceed
  // `to`.
  return std::span<const std::uint8_t>(video).subspan(static_cast<std::size_t>(row) * gfx::kScreenWidth + from,
                                                      static_cast<std::size_t>(to - from));
}

void checkFailed(const char* file, int line, const char* condition, const std::string& detail) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n  %s\n", file, line, condition, detail.c_str());
  // Flushed explicitly, as abort need not flush open streams.
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzzing
