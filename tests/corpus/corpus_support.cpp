/*
 * Builds one small sound magazine, gives byte-level access to its directory and page table so that
 * tests can damage it, and runs the reader on the result. A run writes the archive and the script
 * into a folder, starts the reader there with a time limit, then collects its exit status, output,
 * trace and any leftover picture files in a ReaderRun. The checks at the end work on that record
 * alone. Damage has to be done before the run, on the byte vector.
 */
#include "tests/corpus/corpus_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "archive/archive.h"
#include "pages/page_record.h"
#include "tests/support/process.h"

namespace corpus {

// A page's number is its place in magazine.pages, and the links 1, 3 and 4 on the home page count
// on that order. Pictures follow the same pattern: picturePage(1) shows the first of
// magazine.pictures. Reordering either list breaks the links and the page and entry numbers tests
// expect.
fixtures::Magazine soundMagazine() {
  fixtures::Magazine magazine;
  auto home = fixtures::textPage();
  fixtures::setItem(home, 0, "Contents");
  fixtures::setItem(home, 2, "A chain of two", 1);
  fixtures::setItem(home, 20, "A picture", 3);
  fixtures::setItem(home, 21, "Another picture", 4);
  auto first = fixtures::textPage(1, 2, 0, 2);
  fixtures::setItem(first, 0, "Page one of two");
  auto second = fixtures::textPage(2, 2, 1, 0);
  fixtures::setItem(second, 0, "Page two of two");
  magazine.pages = {home, first, second, fixtures::picturePage(1), fixtures::picturePage(2)};
  magazine.pictures = {fixtures::testPicture(64, 48, 3), fixtures::testPicture(32, 20, 7)};
  return magazine;
}

Bytes soundArchive() { return soundMagazine().build(); }

// Entries count from 1, so entry 1's slot is at byte 0. Entry 0 would wrap to a huge position in
// the cast.
std::int32_t slotOffset(const Bytes& sld, int entry) {
  return archive::loadLE32(sld, static_cast<std::size_t>(entry - 1) * archive::kSlotSize);
}

std::int32_t slotSize(const Bytes& sld, int entry) {
  return archive::loadLE32(sld, static_cast<std::size_t>(entry - 1) * archive::kSlotSize + 4);
}

// Replaces both fields without a range check: the archive must still hold the whole slot, so
// shorten it after this call, not before.
void setSlot(Bytes& sld, int entry, std::int32_t offset, std::int32_t size) {
  Bytes slot;
  archive::appendLE32(slot, offset);
  archive::appendLE32(slot, size);
  std::copy(slot.begin(), slot.end(), sld.begin() + (entry - 1) * archive::kSlotSize);
}

// Low byte first: -2 is stored as FE FF. at() throws if either byte lies outside the vector.
void putLE16(Bytes& bytes, std::size_t at, std::int16_t value) {
  bytes.at(at) = static_cast<std::uint8_t>(value & 0xFF);
  bytes.at(at + 1) = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// Goes by the offset now in the directory, so call it before that slot is damaged; a negative
// offset would turn huge in the cast.
std::size_t pageStart(const Bytes& sld, int page) {
  return static_cast<std::size_t>(slotOffset(sld, archive::kPageTableEntry)) +
         static_cast<std::size_t>(page) * pages::kPageRecordSize;
}

namespace {

// A file that cannot be opened gives an empty string, so a reader that wrote no trace ends up with
// an empty one.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Like fixtures::ReaderFolder::run, with an alarm set in the child: a reader that hangs on
// a broken magazine is stopped and reported instead of holding up the whole suite.
fixtures::RunResult runBounded(const fixtures::ReaderFolder& folder, const std::string& script,
                               const std::vector<std::string>& extraArgs) {
  folder.writeText("script.txt", script);
  // The script and trace are bare file names, which works because the child runs in folder.path().
  std::vector<std::string> argv{SOLMIRADA_EXE, "--headless", "--console", "text",
                                "--script",    "script.txt", "--trace",   "trace.txt"};
  argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
  const fixtures::ProcessResult process = fixtures::runProcess(argv, folder.path(), kRunSeconds);
  fixtures::RunResult result;
  result.status = process.timedOut ? -1 : process.status;
  result.out = process.out;
  result.err = process.err;
  if (process.timedOut) {
    result.err += "corpus: the reader did not end within " + std::to_string(kRunSeconds) + " s\n";
  }
  result.trace = slurp(folder.file("trace.txt"));
  return result;
}

}  // namespace

ReaderRun runReader(const fixtures::ReaderFolder& folder, const Bytes& sld, const std::string& script,
                    const std::vector<std::string>& extraArgs) {
  folder.write("SLD.DAT", sld);
  ReaderRun run;
  run.result = runBounded(folder, script, extraArgs);
  run.trace = run.result.traceLines();
  // Looked up only after the process has ended. With a folder used before, a file left by an
  // earlier run would count as well.
  run.backgroundFileLeft = folder.exists("IMAGE.PCX");
  run.pictureFileLeft = folder.exists("PCX.PCX");
  return run;
}

ReaderRun runReader(const Bytes& sld, const std::string& script, const std::vector<std::string>& extraArgs) {
  const fixtures::ReaderFolder folder;
  return runReader(folder, sld, script, extraArgs);
}

void expectOrderlyEnd(const ReaderRun& run, const std::string& what) {
  EXPECT_EQ(run.result.status, 0) << what << "\nstdout:\n" << run.result.out << "\nstderr:\n" << run.result.err;
  EXPECT_EQ(run.result.err, "") << what;
  const std::string banner = "SOLMIRADA Reader v1.0 by Brennock/KVORN\n";
  const std::string out = run.result.out;
  // rfind with position 0 tests for a prefix. The line about the missing mouse may come first, but
  // nothing else may precede the banner.
  EXPECT_TRUE(out.rfind(banner, 0) == 0 || out.rfind("No mouse ?\n" + banner, 0) == 0) << what << "\n" << out;
  // Must be an assertion that returns, since back() on an empty vector is undefined.
  ASSERT_FALSE(run.trace.empty()) << what;
  EXPECT_EQ(run.trace.back().rfind("gfxSetVideoMode 3", 0), 0u) << what << ": the run did not end in text mode";
  EXPECT_FALSE(run.backgroundFileLeft) << what << ": IMAGE.PCX left behind";
  EXPECT_FALSE(run.pictureFileLeft) << what << ": PCX.PCX left behind";
}

std::vector<std::string> traceLines(const ReaderRun& run, const std::string& prefix) {
  std::vector<std::string> lines;
  for (const auto& line : run.trace) {
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

}  // namespace corpus
