/*
 * Writes a magazine held in memory to a folder as SLD.DAT, opens it as an archive and lints it, so
 * that a test can look for a phrase among the problems. Without SOLMIRADA_CORPUS_LINT the report
 * is empty, so a caller checks kLinterBuilt before it expects a mention.
 */
#include "tests/corpus/lint_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "archive/archive.h"
#ifdef SOLMIRADA_CORPUS_LINT
#include "tools/sldtool/lint.h"
#endif

namespace corpus {

std::vector<std::string> lint(const Bytes& sld) {
#ifdef SOLMIRADA_CORPUS_LINT
  const fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", sld);
  archive::Archive opened;
  // A failed open becomes a problem line, so it cannot pass for an empty report.
  if (!opened.open(folder.file("SLD.DAT"))) return {"cannot open the archive"};
  return sldtool::lintArchive(opened);
#else
  static_cast<void>(sld);
  return {};
#endif
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

void expectLintMentions(const Bytes& sld, const char* mention) {
  const auto problems = lint(sld);
  if (mention == nullptr) {
    EXPECT_EQ(joined(problems), "") << "a reader would see nothing wrong here";
    return;
  }
  const bool found = std::any_of(problems.begin(), problems.end(),
                                 [&](const std::string& line) { return line.find(mention) != std::string::npos; });
  EXPECT_TRUE(found) << "no problem names \"" << mention << "\"; the report:\n" << joined(problems);
}

}  // namespace corpus
