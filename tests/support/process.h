// Starting a program the way a user would, on Linux and (for the cross-built tests under
// Wine) on Windows.
#pragma once

#include <string>
#include <vector>

namespace fixtures {

struct ProcessResult {
  int status = -1;        // exit status, or -1 when the program did not exit normally
  bool timedOut = false;  // it was still running after the time allowed and was ended
  std::string out;        // standard output, as the bytes the program wrote
  std::string err;        // standard error
};

// Runs argv[0] with the arguments `argv` in `folder`, with an empty standard input.
// With `timeoutSeconds` above 0, a program still running then is ended.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& folder, unsigned timeoutSeconds = 0);

}  // namespace fixtures
