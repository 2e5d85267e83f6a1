// The parts of the host system that are neither the window nor the display: loading a
// shared library at run time, the requests from outside to end the run, the console the
// programs print to, and the few file operations whose form differs between systems.
// platform_posix.cpp and platform_windows.cpp implement them.
#pragma once

#include <cstdio>
#include <string>

namespace gfx::platform {

// ---- Shared libraries ----

// The file name SDL2 is loaded from.
extern const char* const kSdl2Library;

// Loads a shared library for the rest of the process (it is never unloaded: nothing is
// gained by unmapping it just before the end). Null with `error` set when it cannot be.
void* loadLibrary(const char* name, std::string& error);
// A library the process has loaded already, for instance as another one's dependency;
// null when it is not loaded. Never loads anything.
void* loadedLibrary(const char* name);
// A function or object of a loaded library; null when the library has no such symbol.
void* librarySymbol(void* library, const char* name);

// ---- Ending the run ----

// Ctrl-C and Ctrl-Break never end the run (on POSIX systems Ctrl-Break reaches the program
// as the same SIGINT as Ctrl-C).
void ignoreInterrupt();
// From now on a request to terminate (SIGTERM, or SIGHUP when the terminal goes) asks for
// the orderly end: terminationRequested() becomes true. A second request ends the process
// at once, after removing `files` (a null-terminated list of fixed names that lives as
// long as the process).
void handleTerminationRequests(const char* const* files);
bool terminationRequested();
// Ends the process at once with `status`: the standard streams are flushed, the files
// handed to handleTerminationRequests removed, nothing else runs. For a display that went
// away under the program.
[[noreturn]] void endAbruptly(int status);
// What every end at once (the second request to terminate, endAbruptly) does first, for a
// backend that has to give the terminal back: async-signal-safe. Null: nothing.
void setAbruptEndAction(void (*action)());

// ---- The console ----

// Makes standard output and error ready for the programs' text, once, before anything is
// printed: on Windows both binary (LF line ends, the same bytes as on Linux), and on a
// console the UTF-8 code page and colour escape sequences.
void prepareConsole();
// Whether standard output is a terminal that shows colour escape sequences.
bool standardOutputIsTerminal();
// Whether standard error is a terminal (progress lines are written there only then).
bool standardErrorIsTerminal();
// The last thing before the program ends: a console window opened only for this program
// (started from the desktop) stays open until a key is pressed, so that the closing
// screen can be read; the console's settings are given back.
void finishConsole();

// ---- Files ----

// Bytes written to `stream` go out as they are, with no CR put before LF.
void setBinaryMode(std::FILE* stream);
// Creates `path` for writing in binary, in one step and only if it does not exist yet;
// null otherwise (errno EEXIST when it exists).
std::FILE* createNewFile(const std::string& path);
// Creates a fresh folder "PREFIX-XXXXXX" in the system's temporary folder that only this
// user can enter, and gives its path; empty when none could be made.
std::string makeTemporaryFolder(const std::string& prefix);

}  // namespace gfx::platform
