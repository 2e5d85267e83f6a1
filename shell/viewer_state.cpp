/*
 * Failures print their message on standard output and leave by throwing ProgramExit with 1, so
 * callers check nothing.
 */
#include "shell/viewer_state.h"

#include <cstdio>

namespace shell {

void failWithMessage(const char* message) {
  std::fputs(message, stdout);
  throw ProgramExit{1};
}

void extractEntryOrFail(ViewerState& state, const char* name, std::int16_t n) {
  if (!archive::extractEntry(state.archive, name, n)) failWithMessage("Enable to write on disk :(\n");
}

}  // namespace shell
