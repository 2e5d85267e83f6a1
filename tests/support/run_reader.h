// Runs the reader as a program in a fresh temporary folder, the way a user would.
#pragma once

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fixtures {

struct RunResult {
  int status = -1;    // exit status, or -1 when the program did not exit normally
  std::string out;    // standard output
  std::string err;    // standard error
  std::string trace;  // the --trace file, when one was asked for
  std::vector<std::string> traceLines() const;
};

class ReaderFolder {
 public:
  ReaderFolder();
  ~ReaderFolder();
  ReaderFolder(const ReaderFolder&) = delete;
  ReaderFolder& operator=(const ReaderFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
  void writeText(const std::string& name, const std::string& text) const;
  bool exists(const std::string& name) const;
  std::vector<std::uint8_t> read(const std::string& name) const;

  // Runs `program` (default: solmirada) with `args` in this folder. With `script`
  // non-empty it is written to "script.txt" and passed as --script; with `trace` the
  // run gets --trace trace.txt. Standard input is empty.
  RunResult run(const std::vector<std::string>& args, const std::string& script = "", bool trace = true,
                const std::string& program = "") const;

 private:
  std::string path_;
};

#ifndef _WIN32
// The reader as a program in `folder`, started and left running (POSIX systems only).
// `program` is what starts it, the words before `args` (by default the reader itself).
class BackgroundReader {
 public:
  BackgroundReader(const ReaderFolder& folder, const std::vector<std::string>& args,
                   const std::vector<std::string>& program = {});
  ~BackgroundReader();  // a reader still running is killed
  BackgroundReader(const BackgroundReader&) = delete;
  BackgroundReader& operator=(const BackgroundReader&) = delete;

  pid_t pid() const { return pid_; }
  // The exit status once it has ended within `timeout`; -1 when a signal ended it.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout);
  // The signal that ended it, 0 for none.
  int signal() const { return signal_; }
  // Whether the running program has set `signal` to be ignored (from /proc).
  bool ignores(int signal) const;
  std::string out() const;
  std::string err() const;

 private:
  const ReaderFolder& folder_;
  pid_t pid_ = -1;
  std::optional<int> status_;
  int signal_ = 0;
};
#endif

// `path` with the system's own folder separator, as the programs join names ("a\\b" on
// Windows, "a/b" elsewhere).
std::string systemPath(std::string path);

// The reader with --headless --console text, a script and a trace.
RunResult runHeadless(const ReaderFolder& folder, const std::string& script,
                      const std::vector<std::string>& extraArgs = {});

}  // namespace fixtures
