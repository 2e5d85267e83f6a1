// The linter of sldtool on a magazine held in memory, where the build has it.
#pragma once

#include <string>
#include <vector>

#include "tests/corpus/corpus_support.h"

namespace corpus {

#ifdef SOLMIRADA_CORPUS_LINT
inline constexpr bool kLinterBuilt = true;
#else
inline constexpr bool kLinterBuilt = false;
#endif

// The problems `sldtool lint` reports for `sld`, one line each.
std::vector<std::string> lint(const Bytes& sld);
std::string joined(const std::vector<std::string>& lines);
// Checks that some line of the report names `mention`, or, with `mention` null, that the
// report is empty (a reader would see nothing wrong).
void expectLintMentions(const Bytes& sld, const char* mention);

}  // namespace corpus
