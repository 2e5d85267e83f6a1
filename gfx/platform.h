// The parts of the host system that are neither the window nor the display: loading a
// shared library at run time. platform_posix.cpp implements them with dlopen; a build for
// another system brings its own implementation of this header.
#pragma once

#include <string>

namespace gfx::platform {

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

}  // namespace gfx::platform
