#include "tools/sldtool/render.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>

#include "archive/archive.h"
#include "gfx/backends/headless.h"
#include "gfx/gfx.h"
#include "pages/pages.h"
#include "pages/viewer_state.h"
#include "tools/sldtool/directory.h"
#include "tools/sldtool/source_tree.h"

namespace sldtool {

namespace fs = std::filesystem;

namespace {

// A private folder for the picture files that the library reads by name.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "sldtool-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw ToolError("cannot create a temporary folder");
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::string file(const char* name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// A picture's palette as start-up and picture pages load it: 8-bit components divided by
// 4, loaded, and read back.
void loadPictureFile(gfx::Display& d, const std::string& file, gfx::Palette& palette) {
  std::int16_t width = 0, height = 0, colours = 0;
  gfxPcxInfo(d, file.c_str(), width, height, colours, palette);
  pages::convertPalette(d, palette);
}

class PageRenderer {
 public:
  explicit PageRenderer(const std::string& archivePath) : archivePath_(archivePath) {
    if (!probe_.open(archivePath)) throw ToolError("cannot open " + archivePath);
    pageCount_ = wholePageCount(readDirectory(probe_));
  }

  int pageCount() const { return pageCount_; }

  void render(int page, const std::string& png) {
    if (page < 0 || page >= pageCount_) {
      throw ToolError("page " + std::to_string(page) + " is not in the table" +
                      (pageCount_ == 0 ? std::string(", which holds no whole page")
                                       : " (pages 0 to " + std::to_string(pageCount_ - 1) + ")"));
    }
    // A fresh display and state for each page, as the reader has on its first page.
    const auto display = gfx::makeDisplay(gfx::DisplayConfig{}, gfx::makeHeadlessBackend());
    gfx::Display& d = *display;
    pages::ViewerState state;
    state.display = &d;
    if (!state.archive.open(archivePath_)) throw ToolError("cannot open " + archivePath_);
    const std::string background = scratch_.file(pages::kBackgroundFile);
    if (!archive::extractEntry(state.archive, background.c_str(), archive::kBackgroundEntry)) {
      throw ToolError("cannot write a temporary file");
    }
    state.pageTableOffset = archive::entryOffset(state.archive, archive::kPageTableEntry);
    gfxDetectAdapter(d);
    gfxSetMode640x480(d);
    archive::loadFontRecord(state.archive, d, state.fontBuffer);
    loadPictureFile(d, background, state.mainPalette);
    gfxPcxPut(d, 1, 0, 0, background.c_str());

    pages::readPageRecord(state, static_cast<std::int16_t>(page));
    if (pages::isPicturePage(state.page)) {
      const std::string picture = scratch_.file(pages::kPictureFile);
      const auto entry = static_cast<std::int16_t>(static_cast<std::uint16_t>(pages::pictureNumber(state.page)) + 4u);
      gfxFillScreen(d, 0);
      if (!archive::extractEntry(state.archive, picture.c_str(), entry))
        throw ToolError("cannot write a temporary file");
      loadPictureFile(d, picture, state.picturePalette);
      gfxPcxPut(d, 1, 0, 0, picture.c_str());
    } else {
      // The page change clears the text area and the bar's span before the page is drawn.
      gfxFillBox(d, 1, 0, 0, 100, 640, 390);
      gfxFillBox(d, 1, 0, 6, 416, 633, 421);
      pages::drawTextPage(state);
    }
    if (!gfx::writeScreenshot(d, png)) throw ToolError("cannot write " + png);
  }

 private:
  std::string archivePath_;
  archive::Archive probe_;
  int pageCount_ = 0;
  ScratchFolder scratch_;
};

}  // namespace

void renderPage(const std::string& archivePath, int page, const std::string& png) {
  PageRenderer renderer(archivePath);
  renderer.render(page, png);
}

int renderAllPages(const std::string& archivePath, const std::string& folder,
                   const std::function<void(int page, int count)>& progress) {
  PageRenderer renderer(archivePath);
  std::error_code error;
  fs::create_directories(folder, error);
  if (!fs::is_directory(folder, error)) throw ToolError("cannot create " + folder);
  for (int page = 0; page < renderer.pageCount(); ++page) {
    if (progress) progress(page, renderer.pageCount());
    char name[32];
    std::snprintf(name, sizeof name, "page-%03d.png", page);
    renderer.render(page, (fs::path(folder) / name).string());
  }
  return renderer.pageCount();
}

}  // namespace sldtool
