#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "gfx/platform.h"

namespace gfx::platform {

namespace {

// Written before the handlers are installed, only read by them afterwards.
const char* const* temporaryFiles = nullptr;
volatile std::sig_atomic_t terminationRequests = 0;
void (*volatile abruptEndAction)() = nullptr;

void runAbruptEndAction() {
  void (*action)() = abruptEndAction;
  if (action != nullptr) action();
}

void removeTemporaryFiles() {
  for (const char* const* file = temporaryFiles; file != nullptr && *file != nullptr; ++file) unlink(*file);
}

// Runs with both termination signals blocked, so two requests never interleave here.
// Only async-signal-safe calls from here on.
void onTerminationRequest(int signal) {
  if (terminationRequests == 0) {
    terminationRequests = 1;  // the program's next input poll begins the orderly end
    return;
  }
  runAbruptEndAction();
  removeTemporaryFiles();
  constexpr char kMessage[] = "solmirada: ended at once by a second request to terminate\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  // Ended by the signal itself, as its sender expects: its default action, unblocked.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal, &plain, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);  // not reached
}

}  // namespace

const char* const kSdl2Library = "libSDL2-2.0.so.0";

void* loadLibrary(const char* name, std::string& error) {
  void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    error = reason != nullptr ? reason : std::string(name) + " cannot be loaded";
  }
  return library;
}

void* loadedLibrary(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD); }

void* librarySymbol(void* library, const char* name) { return dlsym(library, name); }

void ignoreInterrupt() { std::signal(SIGINT, SIG_IGN); }

void handleTerminationRequests(const char* const* files) {
  temporaryFiles = files;
  struct sigaction action {};
  action.sa_handler = onTerminationRequest;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGHUP);
  // Reads and writes go on after the request; a wait on the event queue (poll) returns
  // early all the same, so the request is seen at once.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

bool terminationRequested() { return terminationRequests != 0; }

void setAbruptEndAction(void (*action)()) { abruptEndAction = action; }

void endAbruptly(int status) {
  runAbruptEndAction();
  std::fflush(nullptr);
  removeTemporaryFiles();
  _exit(status);
}

void prepareConsole() {}

bool standardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void finishConsole() {}

void setBinaryMode(std::FILE*) {}

std::FILE* createNewFile(const std::string& path) { return std::fopen(path.c_str(), "wbx"); }

std::string makeTemporaryFolder(const std::string& prefix) {
  std::error_code error;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  if (error) return {};
  std::string pattern = (temporary / (prefix + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace gfx::platform
