/*
 * Prints the message as given, adding no newline, then throws.
 */
#include "pages/viewer_state.h"

#include <cstdio>

namespace pages {

void failWithMessage(const char* message) {
  std::fputs(message, stdout);
  throw ProgramExit{1};
}

}  // namespace pages
