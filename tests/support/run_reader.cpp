/*
 * Starts a program in a temporary folder and gathers its exit status, standard output and error,
 * and trace into one RunResult. A headless run goes through runHeadless to ReaderFolder::run,
 * which writes the script, builds the argument list, waits for runProcess and then reads the trace
 * back from the folder. The folder lasts as long as its ReaderFolder, so files from one run are
 * still there for the next. Captured copies are taken at the end of each run, before the
 * destructor removes the folder.
 */
#include "tests/support/run_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "gfx/platform.h"
#include "tests/support/process.h"

namespace fixtures {

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// With SOLMIRADA_CAPTURE_DIR set, every run leaves a copy of what it produced (status,
// standard output and error, every file in its folder) under DIR/<suite>.<test>/<n>/, so
// that scripts/compare-output can show that a change leaves the reader's output alone.
void captureRun(const std::string& folder, const RunResult& result) {
  const char* root = std::getenv("SOLMIRADA_CAPTURE_DIR");
  if (root == nullptr || *root == '\0') return;
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = test == nullptr ? "outside-a-test" : std::string(test->test_suite_name()) + "." + test->name();
  // A parameterised test has '/' in its name, which would otherwise split into nested folders.
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  namespace fs = std::filesystem;
  const fs::path testDir = fs::path(root) / name;
  std::error_code ignored;
  fs::create_directories(testDir, ignored);
  // Takes the first free number, so a test that runs programs three times fills 0, 1 and 2.
  int n = 0;
  while (fs::exists(testDir / std::to_string(n))) ++n;
  const fs::path runDir = testDir / std::to_string(n);
  fs::create_directories(runDir, ignored);
  // Regular files directly in the folder are copied; subfolders and what they hold are skipped.
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    if (entry.is_regular_file()) fs::copy_file(entry.path(), runDir / entry.path().filename(), ignored);
  }
  std::ofstream(runDir / "=status") << result.status << '\n';
  std::ofstream(runDir / "=stdout", std::ios::binary) << result.out;
  std::ofstream(runDir / "=stderr", std::ios::binary) << result.err;
}

}  // namespace

std::vector<std::string> RunResult::traceLines() const {
  std::vector<std::string> lines;
  std::istringstream in(trace);
  // A final newline adds no empty line: "a\nb\n" gives two lines, and an empty trace gives none.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

ReaderFolder::ReaderFolder() {
  path_ = gfx::platform::makeTemporaryFolder("solmirada-test");
  if (path_.empty()) throw std::runtime_error("cannot make a temporary folder");
}

ReaderFolder::~ReaderFolder() {
  std::error_code ignored;
  // A test may have taken away the owner's rights to the folder, which would stop the removal.
  // Errors are ignored because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void ReaderFolder::write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void ReaderFolder::writeText(const std::string& name, const std::string& text) const {
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out << text;
}

bool ReaderFolder::exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

std::vector<std::uint8_t> ReaderFolder::read(const std::string& name) const {
  const std::string text = slurp(file(name));
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

RunResult ReaderFolder::run(const std::vector<std::string>& args, const std::string& script, bool trace,
                            const std::string& program) const {
  std::vector<std::string> argv{program.empty() ? std::string(SOLMIRADA_EXE) : program};
  if (!script.empty()) {
    writeText("script.txt", script);
    argv.push_back("--script");
    argv.push_back("script.txt");
  }
  const std::string tracePath = file("trace.txt");
  // Without this, a run that writes no trace would hand back the trace of the run before. A
  // missing file is no error here.
  std::filesystem::remove(tracePath);
  if (trace) {
    argv.push_back("--trace");
    argv.push_back("trace.txt");
  }
  argv.insert(argv.end(), args.begin(), args.end());

  const ProcessResult process = runProcess(argv, path_);
  RunResult result;
  result.status = process.status;
  result.out = process.out;
  result.err = process.err;
  if (trace) result.trace = slurp(tracePath);
  captureRun(path_, result);
  return result;
}

std::string systemPath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = static_cast<char>(std::filesystem::path::preferred_separator);
  }
  return path;
}

RunResult runHeadless(const ReaderFolder& folder, const std::string& script,
                      const std::vector<std::string>& extraArgs) {
  std::vector<std::string> args{"--headless", "--console", "text"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  // run() leaves out --script for an empty script, so a lone comment line stands in for it.
  return folder.run(args, script.empty() ? "# nothing\n" : script);
}

}  // namespace fixtures
