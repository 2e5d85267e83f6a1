#include <dlfcn.h>

#include "gfx/platform.h"

namespace gfx::platform {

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

}  // namespace gfx::platform
