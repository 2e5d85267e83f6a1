// What the reader with --terminal writes to its terminal, read from the other side of a
// pseudo-terminal of 80x30 on the demo magazine: the bytes of the start-up, of a page change
// with its fades (and how many frames carry them), of a time at rest, the CPU at rest, and
// the time from a key to the first byte of the answer. Once with 24-bit colours, once with
// the 256-colour table.
//   build/bench/terminal_bench [--rest SECONDS] [--changes N] [--keys N] [SLD.DAT]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Writes closer together than this belong to one frame (frames are 1/60 s apart).
constexpr auto kFrameGap = 4ms;
// A page change is over when nothing more comes for this long.
constexpr auto kQuiet = 1000ms;

struct Options {
  int restSeconds = 60;
  int changes = 4;
  int keys = 20;
  std::string archive = SOLMIRADA_DEMO_ARCHIVE;
};

struct Output {
  std::size_t bytes = 0;
  int frames = 0;
};

class Terminal {
 public:
  Terminal(const std::string& folder, const char* colourTerm) {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 30;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(126);
      setenv("COLORTERM", colourTerm, 1);
      unsetenv("NO_COLOR");
      execl(SOLMIRADA_EXE, SOLMIRADA_EXE, "--terminal", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Terminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return pid_ > 0 && master_ >= 0; }
  pid_t pid() const { return pid_; }

  void type(const char* bytes) { [[maybe_unused]] const ssize_t put = write(master_, bytes, std::strlen(bytes)); }

  // Everything written until nothing has come for `quiet`.
  Output readUntilQuiet(Clock::duration quiet = kQuiet) {
    Output out;
    Clock::time_point last{};
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(quiet).count())) <= 0) {
        return out;
      }
      char buffer[65536];
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) return out;
      const auto now = Clock::now();
      if (now - last > kFrameGap) ++out.frames;
      last = now;
      out.bytes += static_cast<std::size_t>(got);
    }
  }

  // The time from now until the first byte comes (at most `limit`).
  Clock::duration firstByteAfter(const char* key, Clock::duration limit = 2s) {
    const auto start = Clock::now();
    type(key);
    pollfd p{master_, POLLIN, 0};
    poll(&p, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count()));
    return Clock::now() - start;
  }

  // The CPU time the reader has used.
  double cpuSeconds() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::size_t at = text.rfind(')');
    if (at == std::string::npos) return 0;
    // Fields after the name: state is field 3; utime and stime are 14 and 15.
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t i = at + 2; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == ' ') {
        fields.push_back(field);
        field.clear();
      } else {
        field += text[i];
      }
    }
    if (fields.size() < 13) return 0;
    return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

  int finish() {
    type("\x1b");  // Esc on the contents page ends the reading
    readUntilQuiet(3s);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void report(const char* name, const char* keys, std::vector<double> latencies) {
  if (latencies.empty()) return;
  std::sort(latencies.begin(), latencies.end());
  std::printf("%s: key to first byte, %s, %zu keys: median %.1f ms, at most %.1f ms\n", name, keys, latencies.size(),
              latencies[latencies.size() / 2], latencies.back());
}

bool measure(const Options& options, const std::string& folder, const char* colourTerm, const char* name) {
  Terminal terminal(folder, colourTerm);
  if (!terminal.ok()) {
    std::fprintf(stderr, "terminal_bench: no pseudo-terminal\n");
    return false;
  }
  const Output startUp = terminal.readUntilQuiet();
  std::printf("%s: start-up: %zu bytes in %d frames\n", name, startUp.bytes, startUp.frames);

  // Enter follows a link of the contents and Esc comes back: two page changes for each of
  // the first `changes` links (Down chooses the next).
  std::size_t most = 0;
  std::size_t total = 0;
  int frames = 0;
  int fewest = 1 << 30;
  std::vector<double> enterLatencies;
  std::vector<double> escLatencies;
  for (int i = 0; i < 2 * options.changes; ++i) {
    if (i % 2 == 0 && i > 0) {
      for (int k = 0; k < i / 2; ++k) {
        terminal.type("\x1b[B");
        terminal.readUntilQuiet(300ms);
      }
    }
    const double latency = ms(terminal.firstByteAfter(i % 2 == 0 ? "\r" : "\x1b"));
    (i % 2 == 0 ? enterLatencies : escLatencies).push_back(latency);
    const Output change = terminal.readUntilQuiet();
    most = std::max(most, change.bytes);
    total += change.bytes;
    frames += change.frames;
    fewest = std::min(fewest, change.frames);
  }
  const int changes = std::max(1, 2 * options.changes);
  std::printf(
      "%s: page change (%d links of the contents followed and left): %zu bytes on average, %zu at most; "
      "%.1f frames on average, %d at fewest (the reader draws 40 fade frames around each)\n",
      name, options.changes, total / static_cast<std::size_t>(changes), most, static_cast<double>(frames) / changes,
      fewest);

  std::vector<double> latencies;
  for (int i = 0; i < options.keys; ++i) {
    latencies.push_back(ms(terminal.firstByteAfter(i % 2 == 0 ? "\x1b[B" : "\x1b[A")));
    terminal.readUntilQuiet(300ms);
  }
  report(name, "Down and Up (a new link chosen)", latencies);
  report(name, "Enter (a new page)", enterLatencies);
  report(name, "Esc (a new page, after the 30 ms that tell Esc from a sequence)", escLatencies);

  const double cpuBefore = terminal.cpuSeconds();
  const auto restStart = Clock::now();
  const Output rest = terminal.readUntilQuiet(std::chrono::seconds(options.restSeconds));
  const double restSeconds = std::chrono::duration<double>(Clock::now() - restStart).count();
  const double cpu = terminal.cpuSeconds() - cpuBefore;
  std::printf("%s: at rest for %d s: %zu bytes, CPU %.3f%% of a core\n", name, options.restSeconds, rest.bytes,
              100.0 * cpu / restSeconds);
  const int status = terminal.finish();
  if (status != 0) std::fprintf(stderr, "terminal_bench: the reader ended with status %d\n", status);
  return status == 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--rest" || arg == "--changes" || arg == "--keys") && i + 1 < argc) {
      const int value = std::atoi(argv[++i]);
      (arg == "--rest" ? options.restSeconds : arg == "--changes" ? options.changes : options.keys) = value;
    } else if (!arg.starts_with("--")) {
      options.archive = arg;
    } else {
      std::fprintf(stderr, "usage: terminal_bench [--rest SECONDS] [--changes N] [--keys N] [SLD.DAT]\n");
      return 2;
    }
  }
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("solmirada-terminal-bench-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(options.archive, folder + "/SLD.DAT");
  const bool ok = measure(options, folder, "truecolor", "24-bit") && measure(options, folder, "", "256-colour");
  std::filesystem::remove_all(folder);
  return ok ? 0 : 1;
}
