#include "tools/sldtool/render.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "archive/archive.h"
#include "gfx/backends/headless.h"
#include "gfx/gfx.h"
#include "gfx/platform.h"
#include "pages/pages.h"
#include "tools/magazine_sources/directory.h"
#include "tools/magazine_sources/paths.h"
#include "tools/magazine_sources/source_tree.h"

namespace sldtool {

namespace fs = std::filesystem;

namespace {

// A private folder for the picture files that the library reads by name.
class ScratchFolder {
 public:
  ScratchFolder() {
    const std::string folder = gfx::platform::makeTemporaryFolder("sldtool");
    if (folder.empty()) throw ToolError("cannot create a temporary folder");
    path_ = pathFromUtf8(folder);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::string file(const char* name) const { return utf8Text(path_ / name); }

 private:
  fs::path path_;
};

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
    Screen screen(*this);
    const std::string picture = scratch_.file(pages::kPictureFile);
    if (!pages::drawPageOnArrival(screen.state, static_cast<std::int16_t>(page), picture.c_str())) {
      throw ToolError("cannot write a temporary file");
    }
    screen.write(png);
  }

  // Entry n drawn as a picture page draws its picture.
  void renderPicture(int entry, const std::string& png) {
    Screen screen(*this);
    const std::string picture = scratch_.file(pages::kPictureFile);
    gfx::gfxFillScreen(screen.display(), 0);
    if (!archive::extractEntry(screen.state.archive, picture.c_str(), static_cast<std::int16_t>(entry))) {
      throw ToolError("cannot write a temporary file");
    }
    pages::loadPicturePalette(screen.display(), picture.c_str(), screen.state.picturePalette);
    pages::drawPicture(screen.display(), picture.c_str());
    screen.write(png);
  }

  gfx::Palette shownBackgroundPalette() {
    Screen screen(*this);
    gfx::Palette shown = gfx::colourTable(screen.display());
    for (auto& component : shown) component = gfx::shownComponent(component);
    return shown;
  }

 private:
  // A fresh display and state, as the reader has them on its first page: its start-up's
  // tests passed, the screen set up and the background drawn, without fades.
  struct Screen {
    explicit Screen(PageRenderer& renderer)
        : owned(gfx::makeDisplay(gfx::DisplayConfig{}, gfx::makeHeadlessBackend())) {
      gfx::Display& d = *owned;
      state.display = &d;
      const std::string background = renderer.scratch_.file(pages::kBackgroundFile);
      switch (pages::openMagazine(state, renderer.archivePath_, background.c_str())) {
        case pages::OpenResult::kArchiveUnreadable: throw ToolError("cannot open " + renderer.archivePath_);
        case pages::OpenResult::kCannotWrite: throw ToolError("cannot write a temporary file");
        case pages::OpenResult::kOpened: break;
      }
      gfxDetectAdapter(d);
      pages::setUpScreen(state, background.c_str());
      pages::drawPicture(d, background.c_str());
    }
    gfx::Display& display() { return *owned; }
    void write(const std::string& png) {
      if (!gfx::writeScreenshot(*owned, png)) throw ToolError("cannot write " + png);
    }
    std::unique_ptr<gfx::Display> owned;
    pages::ViewerState state;
  };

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

void renderPicture(const std::string& archivePath, int entry, const std::string& png) {
  PageRenderer renderer(archivePath);
  renderer.renderPicture(entry, png);
}

gfx::Palette shownBackgroundPalette(const std::string& archivePath) {
  PageRenderer renderer(archivePath);
  return renderer.shownBackgroundPalette();
}

int renderAllPages(const std::string& archivePath, const std::string& folder,
                   const std::function<void(int page, int count)>& progress) {
  PageRenderer renderer(archivePath);
  std::error_code error;
  const fs::path folderPath = pathFromUtf8(folder);
  fs::create_directories(folderPath, error);
  if (!fs::is_directory(folderPath, error)) throw ToolError("cannot create " + folder);
  for (int page = 0; page < renderer.pageCount(); ++page) {
    if (progress) progress(page, renderer.pageCount());
    char name[32];
    std::snprintf(name, sizeof name, "page-%03d.png", page);
    renderer.render(page, utf8Text(folderPath / name));
  }
  return renderer.pageCount();
}

}  // namespace sldtool
