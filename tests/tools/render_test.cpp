// sldtool render draws a page exactly as the reader shows it: compared pixel for pixel
// with a shot of the reader on the same page.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/support/fixtures.h"
#include "tests/support/png_read.h"
#include "tests/support/run_reader.h"
#include "tools/magazine_sources/source_tree.h"
#include "tools/sldtool/render.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes demoArchive() {
  std::ifstream in(SOLMIRADA_DEMO_ARCHIVE, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}

// Page 0 sits in the middle of a chain, its first link in the right column, text in the
// font's upper half; page 1 is a picture page that page 0 links to.
Bytes fixtureArchive() {
  fixtures::Magazine m;
  pages::PageRecord contents = fixtures::textPage(2, 3, 2, 2);
  fixtures::setItem(contents, 0, "Plain text \xB0\xB1\xB2\xDB");
  fixtures::setItem(contents, 17, std::string(44, 'L'));
  fixtures::setItem(contents, 20, "The first link", 1);
  fixtures::setItem(contents, 35, std::string(36, 'R'), 2);
  m.pages = {contents, fixtures::picturePage(1), fixtures::textPage(3, 3, 0, 0)};
  m.pictures = {fixtures::testPicture(640, 480, 77)};
  return m.build();
}

void expectSamePicture(const std::string& reader, const std::string& tool, const char* what) {
  int readerWidth = 0, readerHeight = 0, toolWidth = 0, toolHeight = 0;
  std::vector<std::uint8_t> readerRgb, toolRgb;
  ASSERT_TRUE(fixtures::readRgbPng(reader, readerWidth, readerHeight, readerRgb))
      << what << ": no shot from the reader";
  ASSERT_TRUE(fixtures::readRgbPng(tool, toolWidth, toolHeight, toolRgb)) << what << ": no picture from render";
  EXPECT_EQ(toolWidth, 640);
  EXPECT_EQ(toolHeight, 480);
  ASSERT_EQ(readerRgb.size(), toolRgb.size()) << what;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < readerRgb.size(); ++i) differing += readerRgb[i] != toolRgb[i];
  EXPECT_EQ(differing, 0u) << what << ": components that differ";
}

TEST(Render, TextPageIsWhatTheReaderShows) {
  const std::pair<const char*, Bytes> magazines[] = {{"the demo", demoArchive()}, {"a fixture", fixtureArchive()}};
  for (const auto& [name, bytes] : magazines) {
    fixtures::ReaderFolder folder;
    folder.write("SLD.DAT", bytes);
    const fixtures::RunResult run = fixtures::runHeadless(folder, "shot reader.png\n", {"--no-mouse"});
    ASSERT_EQ(run.status, 0) << name << ": " << run.out << run.err;
    sldtool::renderPage(folder.file("SLD.DAT"), 0, folder.file("render.png"));
    expectSamePicture(folder.file("reader.png"), folder.file("render.png"), name);
  }
}

TEST(Render, PicturePageIsWhatTheReaderShows) {
  fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", fixtureArchive());
  // Enter follows the first link, to the picture page; the shot is taken while it waits.
  const fixtures::RunResult run = fixtures::runHeadless(folder, "key enter\nshot reader.png\n", {"--no-mouse"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  sldtool::renderPage(folder.file("SLD.DAT"), 1, folder.file("render.png"));
  expectSamePicture(folder.file("reader.png"), folder.file("render.png"), "picture page");
}

TEST(Render, AllPagesAndPagesOutsideTheTable) {
  fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", fixtureArchive());
  std::vector<int> reported;
  const int count = sldtool::renderAllPages(folder.file("SLD.DAT"), folder.file("out"),
                                            [&](int page, int total) { reported.push_back(page * 10 + total); });
  EXPECT_EQ(count, 3);
  EXPECT_EQ(reported, (std::vector<int>{3, 13, 23}));
  for (int page = 0; page < count; ++page) {
    const std::string one = "one-" + std::to_string(page) + ".png";
    sldtool::renderPage(folder.file("SLD.DAT"), page, folder.file(one));
    expectSamePicture(folder.file("out/page-00" + std::to_string(page) + ".png"), folder.file(one), "--all");
  }
  EXPECT_THROW(sldtool::renderPage(folder.file("SLD.DAT"), 3, folder.file("x.png")), sldtool::ToolError);
  EXPECT_FALSE(folder.exists("x.png"));
}

}  // namespace
