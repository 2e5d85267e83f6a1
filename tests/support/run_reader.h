// Runs the reader as a program in a fresh temporary folder, the way a user would.
#pragma once

#include <cstdint>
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

// The reader with --headless --console text, a script and a trace.
RunResult runHeadless(const ReaderFolder& folder, const std::string& script,
                      const std::vector<std::string>& extraArgs = {});

}  // namespace fixtures
