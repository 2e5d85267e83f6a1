// The parts of the host system that are neither the window nor the display: loading a
// shared library at run time, and the requests from outside to end the run.
// platform_posix.cpp implements them; a build for another system brings its own
// implementation of this header.
#pragma once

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

// Ctrl-C (and Ctrl-Break, which reaches the program as the same request) never ends the run.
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

}  // namespace gfx::platform
