#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "gfx/backends/headless.h"

namespace fuzzing {

namespace {

std::string& privateFolder() {
  static std::string folder;
  return folder;
}

void removePrivateFolder() {
  std::error_code ignored;
  if (!privateFolder().empty()) std::filesystem::remove_all(privateFolder(), ignored);
}

}  // namespace

void enterPrivateFolder(const char* target, int* argc, char*** argv) {
  static std::vector<std::string> arguments;
  static std::vector<char*> pointers;
  const std::filesystem::path started = std::filesystem::current_path();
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
  for (auto& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(arguments.size());
  *argv = pointers.data();

  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(target) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
    std::perror("fuzz: cannot make a working folder");
    std::abort();
  }
  privateFolder() = pattern;
  std::atexit(removePrivateFolder);
}

void silenceStandardOutput() {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::perror("fuzz: /dev/null");
}

void writeFile(const char* name, std::span<const std::uint8_t> bytes) {
  std::FILE* file = std::fopen(name, "wb");
  if (file == nullptr) {
    std::perror(name);
    std::abort();
  }
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
  std::fclose(file);
}

std::vector<std::uint8_t> readFile(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool fileExists(const char* name) {
  std::error_code ignored;
  return std::filesystem::exists(name, ignored);
}

std::int64_t fileSize(const char* name) {
  std::error_code error;
  const auto size = std::filesystem::file_size(name, error);
  return error ? -1 : static_cast<std::int64_t>(size);
}

void removeFile(const char* name) {
  std::error_code ignored;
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

void checkFailed(const char* file, int line, const char* condition, const std::string& detail) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n  %s\n", file, line, condition, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzzing
