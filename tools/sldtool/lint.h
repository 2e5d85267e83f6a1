// The problems a reader of a magazine would meet, found by reading its archive.
#pragma once

#include <string>
#include <vector>

#include "archive/archive.h"

namespace sldtool {

// One line per problem, each naming its page ("page 3: ...") or entry ("entry 1: ...").
// Empty when the magazine is sound.
std::vector<std::string> lintArchive(archive::Archive& archive);

}  // namespace sldtool
