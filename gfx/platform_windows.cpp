// The Windows side. The programs carry a manifest that makes UTF-8 their code page, so
// every narrow file name and argument is UTF-8 here as on Linux.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "gfx/platform.h"

namespace gfx::platform {

namespace {

// How long a console that is being closed waits for the orderly end; Windows ends the
// program itself after 5 seconds.
constexpr DWORD kCloseGraceMillis = 4500;

// Written before the handler is installed, only read by it afterwards.
const char* const* temporaryFiles = nullptr;
std::atomic<bool> terminationHandled{false};
std::atomic<int> terminationRequests{0};
std::atomic<void (*)()> abruptEndAction{nullptr};

void removeTemporaryFiles() {
  for (const char* const* file = temporaryFiles; file != nullptr && *file != nullptr; ++file) DeleteFileA(*file);
}

// Runs on a thread of its own. Ctrl-C and Ctrl-Break are ignored. Closing the console (and
// logging off or shutting down) asks for the orderly end, as SIGTERM and SIGHUP do on
// Linux: Windows ends the program as soon as this returns, so it waits for the program to
// finish first; a second request ends it at once.
BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  if (!terminationHandled) return FALSE;  // the system's own handling: the program ends
  if (terminationRequests.fetch_add(1) == 0) {
    Sleep(kCloseGraceMillis);  // the program's next input poll begins the orderly end
    return TRUE;
  }
  if (void (*action)() = abruptEndAction; action != nullptr) action();
  removeTemporaryFiles();
  constexpr char kMessage[] = "solmirada: ended at once by a second request to terminate\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), kMessage, sizeof kMessage - 1, &written, nullptr);
  ExitProcess(1);
}

std::wstring wideText(const char* utf8) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), length);
  return wide;
}

struct ConsoleStream {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool console = false;  // the stream is a console, not a file or a pipe
  bool colour = false;   // it shows escape sequences
  DWORD originalMode = 0;
};

struct ConsoleState {
  bool prepared = false;
  ConsoleStream out;
  ConsoleStream err;
  UINT originalOutputCodePage = 0;
};

ConsoleState& state() {
  static ConsoleState console;
  return console;
}

void prepareStream(ConsoleStream& stream, DWORD which) {
  stream.handle = GetStdHandle(which);
  DWORD mode = 0;
  if (stream.handle == nullptr || stream.handle == INVALID_HANDLE_VALUE || GetConsoleMode(stream.handle, &mode) == 0) {
    return;
  }
  stream.console = true;
  stream.originalMode = mode;
  stream.colour =
      SetConsoleMode(stream.handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// A console that only this program uses was opened for it (a start from Explorer):
// it would vanish, and the closing screen with it, as the program ends.
bool consoleOpenedForUs() {
  DWORD processes[2];
  DWORD inputMode = 0;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  return GetConsoleWindow() != nullptr && GetConsoleProcessList(processes, 2) == 1 &&
         GetConsoleMode(input, &inputMode) != 0;
}

void waitForKey() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  FlushConsoleInputBuffer(input);
  for (;;) {
    INPUT_RECORD record;
    DWORD read = 0;
    if (ReadConsoleInputW(input, &record, 1, &read) == 0 || read == 0) return;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}

}  // namespace

// ---- Shared libraries ----

const char* const kSdl2Library = "SDL2.dll";

void* loadLibrary(const char* name, std::string& error) {
  HMODULE library = LoadLibraryW(wideText(name).c_str());
  if (library == nullptr)
    error = std::string(name) + " cannot be loaded (error " + std::to_string(GetLastError()) + ")";
  return reinterpret_cast<void*>(library);
}

void* loadedLibrary(const char* name) { return reinterpret_cast<void*>(GetModuleHandleW(wideText(name).c_str())); }

void* librarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

// ---- Ending the run ----

void ignoreInterrupt() {
  static const bool kInstalled = SetConsoleCtrlHandler(onConsoleEvent, TRUE) != 0;
  (void)kInstalled;
}

void handleTerminationRequests(const char* const* files) {
  temporaryFiles = files;
  terminationHandled = true;
  ignoreInterrupt();  // the one handler takes both
}

bool terminationRequested() { return terminationRequests.load() != 0; }

void setAbruptEndAction(void (*action)()) { abruptEndAction = action; }

void endAbruptly(int status) {
  if (void (*action)() = abruptEndAction; action != nullptr) action();
  std::fflush(nullptr);
  removeTemporaryFiles();
  ExitProcess(static_cast<UINT>(status));
}

// ---- The console ----

void prepareConsole() {
  ConsoleState& console = state();
  if (console.prepared) return;
  console.prepared = true;
  // The same bytes as on Linux, whether to a console, a pipe or a file: a console takes
  // LF alone as a new line.
  setBinaryMode(stdout);
  setBinaryMode(stderr);
  prepareStream(console.out, STD_OUTPUT_HANDLE);
  prepareStream(console.err, STD_ERROR_HANDLE);
  if (console.out.console || console.err.console) {
    console.originalOutputCodePage = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);  // the programs' text is UTF-8
  }
}

bool standardOutputIsTerminal() { return state().out.console && state().out.colour; }

bool standardErrorIsTerminal() { return state().err.console; }

void finishConsole() {
  std::fflush(stdout);
  std::fflush(stderr);
  ConsoleState& console = state();
  if (!console.prepared) return;
  if (console.out.console && consoleOpenedForUs()) {
    std::fputs("\nPress any key to close this window.", stdout);
    std::fflush(stdout);
    waitForKey();
  }
  for (const ConsoleStream* stream : {&console.out, &console.err}) {
    if (stream->console) SetConsoleMode(stream->handle, stream->originalMode);
  }
  if (console.originalOutputCodePage != 0) SetConsoleOutputCP(console.originalOutputCodePage);
  console.prepared = false;
}

// ---- Files ----

void setBinaryMode(std::FILE* stream) {
  std::fflush(stream);
  _setmode(_fileno(stream), _O_BINARY);
}

std::FILE* createNewFile(const std::string& path) {
  const int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) _close(fd);
  return file;
}

std::string makeTemporaryFolder(const std::string& prefix) {
  wchar_t wide[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, wide);
  if (length == 0 || length > MAX_PATH) return {};
  char folder[4 * MAX_PATH + 1];
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), folder, sizeof folder - 1, nullptr, nullptr);
  if (bytes <= 0) return {};
  const std::string temporary(folder, static_cast<std::size_t>(bytes));
  // The user's temporary folder is the user's own; a folder made in it inherits that.
  unsigned long long seed = GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 20);
  for (int attempt = 0; attempt < 100; ++attempt) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%06llx", (seed >> 40) & 0xFFFFFFULL);
    const std::string path = temporary + prefix + suffix;
    if (CreateDirectoryA(path.c_str(), nullptr) != 0) return path;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

}  // namespace gfx::platform
