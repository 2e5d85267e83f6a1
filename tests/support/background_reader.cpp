// The reader left running in the background, on POSIX systems (the tests that need it
// send it signals or drive its window under X).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "tests/support/run_reader.h"

namespace fixtures {

namespace {

// Binary mode keeps the bytes as written; a file that cannot be opened reads as an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

BackgroundReader::BackgroundReader(const ReaderFolder& folder, const std::vector<std::string>& args,
                                   const std::vector<std::string>& program)
    : folder_(folder) {
  // A given program replaces the reader entirely, and its own leading arguments stay ahead of
  // args.
  std::vector<std::string> argv = program.empty() ? std::vector<std::string>{SOLMIRADA_EXE} : program;
  argv.insert(argv.end(), args.begin(), args.end());
  const bool window = std::find(args.begin(), args.end(), "--headless") == args.end();
  const std::string outPath = folder.path() + ".out";
  const std::string errPath = folder.path() + ".err";
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // From here to execv the child leaves only through _exit, so it never runs the test process's
    // exit handlers or flushes its copied stdio buffers. Status 126 means the set-up failed, 127
    // that execv did.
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
    // The pointers refer to argv's strings, which must stay unchanged until execv. It searches no
    // PATH, and after the chdir a relative program path is resolved inside the folder.
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
}

BackgroundReader::~BackgroundReader() {
  // Once status_ is set the child has been reaped and its pid may belong to another process, so it
  // must not be signalled.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ignored;
  std::filesystem::remove(folder_.path() + ".out", ignored);
  std::filesystem::remove(folder_.path() + ".err", ignored);
}

// Polls every 5 ms, checking at least once even with a zero timeout. Exit status 3 gives 3; death
// by SIGTERM gives -1, with 15 in signal_. On a timeout the result is empty and the child runs on,
// so a later call can wait again.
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
      // Signal n is bit n - 1 of the hexadecimal mask: SIGINT, 2, is ignored when bit 1 is set, as
      // in 0x2.
      return ((mask >> (signal - 1)) & 1) != 0;
    }
  }
  return false;
}

std::string BackgroundReader::out() const { return slurp(folder_.path() + ".out"); }
std::string BackgroundReader::err() const { return slurp(folder_.path() + ".err"); }

}  // namespace fixtures
