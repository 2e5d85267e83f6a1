// `sldtool export`: the site's files, its links (every one to a file of the site), HTML
// that tidy finds well formed, the magazine's colours, pictures and page images as the
// reader shows them, and an output folder that is not empty left alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "tests/support/fixtures.h"
#include "tests/support/run_reader.h"

namespace {

namespace fs = std::filesystem;

fixtures::RunResult sldtool(const fixtures::ReaderFolder& folder, const std::vector<std::string>& args) {
  return folder.run(args, "", false, SLDTOOL_EXE);
}

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Page 0 leads to the article of pages 1 and 2, to page 3 (no text), to the picture page 4,
// to a page outside the table, and (by a blank item) to page 2; page 5 shows an entry that
// is not a picture.
fixtures::Magazine magazine() {
  fixtures::Magazine m;
  m.pages = {fixtures::textPage(),           fixtures::textPage(1, 2, 0, 2), fixtures::textPage(2, 2, 1, 0),
             fixtures::textPage(1, 1, 2, 0), fixtures::picturePage(1),       fixtures::picturePage(2)};
  pages::PageRecord& contents = m.pages[0];
  fixtures::setItem(contents, 0, "Contents & <more>");
  fixtures::setItem(contents, 2, "First article", 1);
  fixtures::setItem(contents, 3, "Look at this", 4);
  fixtures::setItem(contents, 4, "Nowhere", 30);
  fixtures::setItem(contents, 5, "", 2);
  fixtures::setItem(contents, 6, "Empty page", 3);
  fixtures::setItem(contents, 7, "Broken picture", 5);
  fixtures::setItem(contents, 18, "Caf\x82 \xB0\x01");
  fixtures::setItem(m.pages[1], 0, "Article One");
  fixtures::setItem(m.pages[1], 17, "Back", -1);
  fixtures::setItem(m.pages[2], 0, "   ");
  fixtures::setItem(m.pages[2], 1, "  More of it");
  m.pictures = {fixtures::testPicture(320, 200, 2), {1, 2, 3}};
  return m;
}

const std::set<std::string> kSiteFiles = {"index.html",  "page-1.html",   "page-2.html",  "page-3.html", "page-4.html",
                                          "page-5.html", "picture-1.png", "closing.html", "style.css"};

// Every href and src of every HTML file names a file of the site (but the empty icon, which
// spares the browser a request), and tidy reports nothing.
void expectSoundSite(const fs::path& site) {
  const std::regex reference("(?:href|src)=\"([^\"]*)\"");
  const std::set<std::string> names = namesIn(site);
  int pagesChecked = 0;
  for (const std::string& name : names) {
    if (!name.ends_with(".html")) continue;
    ++pagesChecked;
    std::string html = slurp(site / name);
    EXPECT_EQ(html.find("<script"), std::string::npos) << name;
    const std::string icon = "<link rel=\"icon\" href=\"data:,\">";
    ASSERT_NE(html.find(icon), std::string::npos) << name;
    html.erase(html.find(icon), icon.size());
    int references = 0;
    for (std::sregex_iterator it(html.begin(), html.end(), reference), end; it != end; ++it) {
      ++references;
      EXPECT_TRUE(names.contains((*it)[1].str())) << name << " refers to " << (*it)[1].str();
    }
    EXPECT_GT(references, 1) << name;
#ifndef _WIN32  // tidy is a Linux program; tests/windows compares Windows' export with this one
    const std::string command = "tidy -q -e " + (site / name).string() + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string report;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) report += buffer;
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << ":\n" << report;
    EXPECT_EQ(report, "") << name;
#endif
  }
  EXPECT_GT(pagesChecked, 0);
}

TEST(Export, ASiteOfLinkedPages) {
  fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", magazine().build());
  const fixtures::RunResult run = sldtool(folder, {"export", "SLD.DAT", "-o", "site"});
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path site = folder.file("site");
  EXPECT_EQ(namesIn(site), kSiteFiles);
  expectSoundSite(site);

  const std::string index = slurp(site / "index.html");
  EXPECT_NE(index.find("<title>Contents &amp; &lt;more&gt;</title>"), std::string::npos) << index;
  // Linked rows are links as wide as their column; a link outside the table is none.
  EXPECT_NE(index.find("<a href=\"page-1.html\">First article" + std::string(31, ' ') + "</a>\n"), std::string::npos);
  EXPECT_NE(index.find("<a href=\"page-4.html\">Look at this"), std::string::npos);
  EXPECT_NE(index.find("<span class=\"link\" title=\"page 30 is not in this magazine\">Nowhere</span>"),
            std::string::npos);
  EXPECT_NE(index.find("<a href=\"page-2.html\" aria-label=\"More of it\">" + std::string(44, ' ') + "</a>"),
            std::string::npos);
  EXPECT_NE(index.find("<pre class=\"right\">Café ░☺\n"), std::string::npos);
  EXPECT_EQ(index.find("Contents</a>"), std::string::npos);  // the contents do not link to themselves

  const std::string first = slurp(site / "page-1.html");
  EXPECT_NE(first.find("<title>Article One</title>"), std::string::npos);
  EXPECT_NE(first.find("<a href=\"index.html\">Contents</a>\n<span class=\"place\">Page 1 of 2</span>\n"
                       "<a href=\"page-2.html\" rel=\"next\">Next page</a>\n"),
            std::string::npos)
      << first;
  EXPECT_NE(first.find("<a href=\"index.html\">Back" + std::string(40, ' ') + "</a>"), std::string::npos);
  const std::string second = slurp(site / "page-2.html");
  EXPECT_NE(second.find("<title>More of it</title>"), std::string::npos);
  EXPECT_NE(second.find("<a href=\"page-1.html\" rel=\"prev\">Previous page</a>\n<span class=\"place\">Page 2 of 2"),
            std::string::npos)
      << second;
  EXPECT_EQ(second.find("Next page"), std::string::npos);
  // The first page of an article has no previous page, whatever prevPage says.
  const std::string empty = slurp(site / "page-3.html");
  EXPECT_NE(empty.find("<title>Page 3</title>"), std::string::npos);
  EXPECT_EQ(empty.find("Previous page"), std::string::npos);

  const std::string picture = slurp(site / "page-4.html");
  EXPECT_NE(picture.find("<title>Look at this</title>"), std::string::npos) << picture;
  EXPECT_NE(picture.find("<a href=\"index.html\" rel=\"prev\">Back to Contents &amp; &lt;more&gt;</a>"),
            std::string::npos);
  EXPECT_NE(picture.find("<img class=\"picture\" src=\"picture-1.png\""), std::string::npos);
  EXPECT_NE(slurp(site / "page-5.html").find("Picture 2 (entry 6) is not a picture the reader can show."),
            std::string::npos);
  // The picture as its picture page shows it.
  ASSERT_EQ(sldtool(folder, {"render", "SLD.DAT", "4", "-o", "picture.png"}).status, 0);
  EXPECT_EQ(slurp(site / "picture-1.png"), slurp(folder.file("picture.png")));

  // The text colours as the reader loads them: the 8-bit palette over 4, shown again in 8 bits.
  const std::string css = slurp(site / "style.css");
  EXPECT_NE(css.find("body { background: #000000; color: #828282;"), std::string::npos) << css;
  EXPECT_NE(css.find("a, .link { color: #00ff00;"), std::string::npos) << css;
  EXPECT_NE(css.find("a:hover, a:focus { color: #ffff00;"), std::string::npos) << css;

  const std::string closing = slurp(site / "closing.html");
  EXPECT_NE(closing.find("<span class=\"fe b1\">" + std::string(80, 'x') + "</span>\n"), std::string::npos);
}

TEST(Export, ImagesOfTheTextPages) {
  fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", magazine().build());
  ASSERT_EQ(sldtool(folder, {"export", "--images", "SLD.DAT", "-o", "site"}).status, 0);
  const fs::path site = folder.file("site");
  std::set<std::string> withImages = kSiteFiles;
  withImages.insert({"page-0.png", "page-1.png", "page-2.png", "page-3.png"});
  EXPECT_EQ(namesIn(site), withImages);
  expectSoundSite(site);
  ASSERT_EQ(sldtool(folder, {"render", "SLD.DAT", "1", "-o", "page.png"}).status, 0);
  EXPECT_EQ(slurp(site / "page-1.png"), slurp(folder.file("page.png")));
  EXPECT_NE(slurp(site / "page-1.html")
                .find("<img src=\"page-1.png\" width=\"640\" height=\"480\" alt=\"Article "
                      "One\nBack\">"),
            std::string::npos);
}

TEST(Export, AFolderThatIsNotEmptyIsRefused) {
  fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", magazine().build());
  fs::create_directory(folder.file("site"));
  folder.writeText("site/mine.txt", "keep me");
  const fixtures::RunResult run = sldtool(folder, {"export", "SLD.DAT", "-o", "site"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "sldtool export: site is not empty\n");
  EXPECT_EQ(namesIn(folder.file("site")), std::set<std::string>{"mine.txt"});
}

TEST(Export, TheDemoIsASoundSite) {
  fixtures::ReaderFolder folder;
  const fixtures::RunResult run = sldtool(folder, {"export", SOLMIRADA_DEMO_ARCHIVE, "-o", "site"});
  ASSERT_EQ(run.status, 0) << run.err;
  expectSoundSite(folder.file("site"));
}

}  // namespace
