/*
 * Runs a program with its output sent to two files, waits for it to end or for the time to run
 * out, then reads the files back and removes them. The argument list becomes a single command
 * line, with each argument converted from UTF-8 and quoted so that the program splits it into the
 * same arguments again. A program that cannot be started gives status 127 and a message in err.
 */
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "tests/support/process.h"

namespace fixtures {

namespace {

std::wstring wide(const std::string& utf8) {
  // MultiByteToWideChar fails on a length of 0, so empty text is answered here. The first call
  // below measures and the second converts; with an explicit size, no terminator is counted.
  if (utf8.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), length);
  return text;
}

// One argument as the C run time's command-line parser reads it back.
std::wstring quoted(const std::wstring& argument) {
  // An empty argument still needs quotes, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring text = L"\"";
  // Backslashes are held back until the next character shows whether they must be doubled. The
  // argument say "hi" becomes "say \"hi\"".
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped; elsewhere they are plain.
    text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    text.push_back(c);
  }
  text.append(2 * backslashes, L'\\');
  text.push_back(L'"');
  return text;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

HANDLE inheritable(const std::string& path, bool write) {
  // TRUE makes the handle inheritable; the child receives it only because CreateProcessW is also
  // told to inherit handles.
  SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
  return CreateFileW(wide(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &security, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& folder, unsigned timeoutSeconds) {
  const std::string outPath = folder + ".out";
  const std::string errPath = folder + ".err";
  std::wstring commandLine;
  for (const std::string& argument : argv) {
    if (!commandLine.empty()) commandLine.push_back(L' ');
    commandLine += quoted(wide(argument));
  }
  const HANDLE in = inheritable("NUL", false);
  const HANDLE out = inheritable(outPath, true);
  const HANDLE err = inheritable(errPath, true);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  std::fflush(nullptr);
  // Under Wine a start very rarely fails at once when many programs start together; it is
  // tried again a few times before the run counts as one that could not start.
  BOOL started = FALSE;
  DWORD error = 0;
  for (int attempt = 0; attempt < 3 && started == 0; ++attempt) {
    if (attempt > 0) Sleep(200);
    started = CreateProcessW(wide(argv.at(0)).c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             wide(folder).c_str(), &startup, &process);
    // Kept at once, before another call can replace the thread's last error.
    if (started == 0) error = GetLastError();
  }
  // The child has its own copies by now, so the parent's are closed whether or not the start
  // worked.
  for (const HANDLE handle : {in, out, err}) {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  ProcessResult result;
  if (started == 0) {
    result.status = 127;
    result.err = "cannot start " + argv.at(0) + " (error " + std::to_string(error) + ")";
    return result;
  }
  const DWORD waited = WaitForSingleObject(process.hProcess, timeoutSeconds > 0 ? timeoutSeconds * 1000 : INFINITE);
  if (waited == WAIT_TIMEOUT) {
    TerminateProcess(process.hProcess, 1);
    // TerminateProcess only begins the ending; this wait makes sure the process is gone before its
    // output files are read and removed. The status stays -1.
    WaitForSingleObject(process.hProcess, INFINITE);
    result.timedOut = true;
  } else {
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code) != 0) result.status = static_cast<int>(code);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  result.out = slurp(outPath);
  result.err = slurp(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return result;
}

}  // namespace fixtures
