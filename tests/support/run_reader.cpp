#include "tests/support/run_reader.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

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
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  namespace fs = std::filesystem;
  const fs::path testDir = fs::path(root) / name;
  std::error_code ignored;
  fs::create_directories(testDir, ignored);
  int n = 0;
  while (fs::exists(testDir / std::to_string(n))) ++n;
  const fs::path runDir = testDir / std::to_string(n);
  fs::create_directories(runDir, ignored);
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
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

ReaderFolder::ReaderFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "solmirada-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ReaderFolder::~ReaderFolder() {
  std::error_code ignored;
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
  std::filesystem::remove(tracePath);
  if (trace) {
    argv.push_back("--trace");
    argv.push_back("trace.txt");
  }
  argv.insert(argv.end(), args.begin(), args.end());

  const std::string outPath = path_ + "/../" + std::filesystem::path(path_).filename().string() + ".out";
  const std::string errPath = path_ + "/../" + std::filesystem::path(path_).filename().string() + ".err";
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(path_.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  RunResult result;
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.out = slurp(outPath);
  result.err = slurp(errPath);
  if (trace) result.trace = slurp(tracePath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  captureRun(path_, result);
  return result;
}

BackgroundReader::BackgroundReader(const ReaderFolder& folder, const std::vector<std::string>& args) : folder_(folder) {
  std::vector<std::string> argv{SOLMIRADA_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  const bool window = std::find(args.begin(), args.end(), "--headless") == args.end();
  const std::string outPath = folder.path() + ".out";
  const std::string errPath = folder.path() + ".err";
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(folder.path().c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // In a sanitizer build: what the desktop's libraries (D-Bus, X) leave allocated at
    // exit is not ours to find. Our own code is leak-checked in the headless runs.
    if (window) setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
}

BackgroundReader::~BackgroundReader() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ignored;
  std::filesystem::remove(folder_.path() + ".out", ignored);
  std::filesystem::remove(folder_.path() + ".err", ignored);
}

std::optional<int> BackgroundReader::waitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_ && pid_ > 0) {
    int wstatus = 0;
    const pid_t done = waitpid(pid_, &wstatus, WNOHANG);
    if (done == pid_) {
      status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
      signal_ = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status_;
}

bool BackgroundReader::ignores(int signal) const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigIgn:", 0) == 0) {
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return ((mask >> (signal - 1)) & 1) != 0;
    }
  }
  return false;
}

std::string BackgroundReader::out() const { return slurp(folder_.path() + ".out"); }
std::string BackgroundReader::err() const { return slurp(folder_.path() + ".err"); }

RunResult runHeadless(const ReaderFolder& folder, const std::string& script,
                      const std::vector<std::string>& extraArgs) {
  std::vector<std::string> args{"--headless", "--console", "text"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  return folder.run(args, script.empty() ? "# nothing\n" : script);
}

}  // namespace fixtures
