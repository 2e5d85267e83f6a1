// Runs a fuzz target's LLVMFuzzerTestOneInput once on every file named on the command line
// (folders: every file in them), without libFuzzer: the ordinary test suite replays the
// seeds and every input that once failed, with the target's own checks, under any compiler.
// No input at all, or a folder without one, fails the replay.
#ifndef _WIN32
#include <unistd.h>
#endif

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

// One input that runs this long is a hang, as libFuzzer's -timeout would call it.
constexpr unsigned kSecondsPerInput = 60;
const char* currentInput = "";

// Windows has no alarm: there the test's own time limit stands in.
#ifndef _WIN32
void onAlarm(int) {
  static const char kMessage[] = "replay: the input did not finish within the time limit (a hang): ";
  [[maybe_unused]] auto ignored = write(2, kMessage, sizeof kMessage - 1);
  ignored = write(2, currentInput, std::char_traits<char>::length(currentInput));
  ignored = write(2, "\n", 1);
  _exit(1);
}
#endif

void limitTime([[maybe_unused]] unsigned seconds) {
#ifndef _WIN32
  alarm(seconds);
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
  std::signal(SIGALRM, onAlarm);
#endif
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.empty() || argument[0] == '-') continue;  // libFuzzer's flags
    std::error_code error;
    if (std::filesystem::is_directory(argument, error)) {
      const std::size_t before = inputs.size();
      for (const auto& entry : std::filesystem::directory_iterator(argument)) {
        if (entry.is_regular_file()) inputs.push_back(entry.path());
      }
      // An emptied folder would make the replay pass without checking anything.
      if (inputs.size() == before) {
        std::fprintf(stderr, "replay: no inputs in %s\n", argument.c_str());
        return 2;
      }
    } else if (std::filesystem::is_regular_file(argument, error)) {
      inputs.push_back(argument);
    } else {
      std::fprintf(stderr, "replay: no such input: %s\n", argument.c_str());
      return 2;
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "replay: no inputs named\n");
    return 2;
  }
  for (const auto& path : inputs) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    const std::string name = path.string();
    std::fprintf(stderr, "replay: %s (%zu bytes)\n", name.c_str(), bytes.size());
    currentInput = name.c_str();
    limitTime(kSecondsPerInput);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  limitTime(0);
  std::fprintf(stderr, "replay: %zu inputs, all passed\n", inputs.size());
  return 0;
}
