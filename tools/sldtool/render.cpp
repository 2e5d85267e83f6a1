/*
 * Draws magazine pages and single pictures on a headless display and gives them back as PNG files
 * or bytes. The free functions at the end build a PageRenderer, which opens the archive and counts
 * its pages, and then ask it for a result. Each drawing starts on a fresh Screen whose constructor
 * goes through the reader's start-up, so nothing from an earlier page can show through. What the
 * drawings share on disk is one scratch folder, where pictures are written under fixed names and
 * read back by name.
 */
#include "tools/sldtool/render.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "archive/archive.h"
#include "gfx/backends/headless.h"
#include "gfx/gfx.h"
#include "gfx/platform.h"
#include "gfx/png_writer.h"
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
  // A throw here leaves the object unbuilt, so the destructor does not run for a folder that was
  // never made.
  ScratchFolder() {
    const std::string folder = gfx::platform::makeTemporaryFolder("sldtool");
    if (folder.empty()) throw ToolError("cannot create a temporary folder");
    path_ = pathFromUtf8(folder);
  }
  ~ScratchFolder() {
    // The error_code overload reports a failed removal instead of throwing, which inside a
    // destructor would end the program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // Two copies would both remove the same folder.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::string file(const char* name) const { return utf8Text(path_ / name); }

 private:
  fs::path path_;
};

using ScreenRgb = std::array<std::uint8_t, gfx::kScreenWidth * gfx::kScreenHeight * 3>;

// The screen `factor` times smaller each way, each pixel the rounded mean of its block.
std::vector<std::uint8_t> shrunkPng(const ScreenRgb& rgb, int factor) {
  // The factor must be at least 1. Rows and columns that do not fill a whole block are dropped: a
  // width of 640 with factor 3 gives 213 columns and leaves the last source column out.
  const int width = gfx::kScreenWidth / factor;
  const int height = gfx::kScreenHeight / factor;
  const int area = factor * factor;
  std::vector<std::uint8_t> small(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int dy = 0; dy < factor; ++dy) {
          const std::size_t row = static_cast<std::size_t>(y * factor + dy) * gfx::kScreenWidth;
          for (int dx = 0; dx < factor; ++dx) sum += rgb[(row + static_cast<std::size_t>(x * factor + dx)) * 3 + c];
        }
        // Adding half the area rounds to nearest: with factor 2, a sum of 10 gives (10 + 2) / 4 =
        // 3, where 10 / 4 would give 2. A block of 255s still gives 255, so the cast loses
        // nothing.
        small[(static_cast<std::size_t>(y) * width + x) * 3 + c] = static_cast<std::uint8_t>((sum + area / 2) / area);
      }
    }
  }
  return gfx::encodeRgbPng(width, height, small);
}

class PageRenderer {
 public:
  explicit PageRenderer(const std::string& archivePath) : archivePath_(archivePath) {
    if (!probe_.open(archivePath)) throw ToolError("cannot open " + archivePath);
    pageCount_ = wholePageCount(readDirectory(probe_));
  }

  int pageCount() const { return pageCount_; }

  void render(int page, const std::string& png) { drawn(page)->write(png); }

  std::vector<std::uint8_t> thumbnail(int page, int factor) {
    const auto screen = drawn(page);
    const auto rgb = std::make_unique<ScreenRgb>();  // 900 KB: not on a thread's stack
    gfx::screenRgb(screen->display(), *rgb);
    return shrunkPng(*rgb, factor);
  }

  // Entry n drawn as a picture page draws its picture.
  void renderPicture(int entry, const std::string& png) {
    Screen screen(*this);
    const std::string picture = scratch_.file(pages::kPictureFile);
    // Screen's constructor has drawn the background, so it must be wiped or it would show around a
    // picture smaller than the screen.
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
    // A copy, so the conversion below does not touch the display's own colours.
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
      // This must come before the steps below: they read the background file at the path given
      // here, and renderPicture later extracts from state.archive.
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
    // Declared before state, which keeps a plain pointer to this display: members are destroyed in
    // reverse order, so the state goes first.
    std::unique_ptr<gfx::Display> owned;
    pages::ViewerState state;
  };

  std::unique_ptr<Screen> drawn(int page) {
    if (page < 0 || page >= pageCount_) {
      // With 12 pages, asking for page 12 says "(pages 0 to 11)"; an empty table has its own
      // wording because the range would read "0 to -1".
      throw ToolError("page " + std::to_string(page) + " is not in the table" +
                      (pageCount_ == 0 ? std::string(", which holds no whole page")
                                       : " (pages 0 to " + std::to_string(pageCount_ - 1) + ")"));
    }
    auto screen = std::make_unique<Screen>(*this);
    const std::string picture = scratch_.file(pages::kPictureFile);
    if (!pages::drawPageOnArrival(screen->state, static_cast<std::int16_t>(page), picture.c_str())) {
      throw ToolError("cannot write a temporary file");
    }
    return screen;
  }

  std::string archivePath_;
  archive::Archive probe_;
  int pageCount_ = 0;
  // If the constructor's body throws, this member is still destroyed, so the folder goes even when
  // the archive cannot be opened.
  ScratchFolder scratch_;
};

}  // namespace

void renderPage(const std::string& archivePath, int page, const std::string& png) {
  PageRenderer renderer(archivePath);
  renderer.render(page, png);
}

std::vector<std::uint8_t> renderThumbnail(const std::string& archivePath, int page, int factor) {
  PageRenderer renderer(archivePath);
  return renderer.thumbnail(page, factor);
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
  // One renderer serves the whole run, so the directory is read for the page count and the scratch
  // folder made just once.
  PageRenderer renderer(archivePath);
  std::error_code error;
  const fs::path folderPath = pathFromUtf8(folder);
  fs::create_directories(folderPath, error);
  // The outcome is judged here and not by the error above: a folder that already exists is fine, a
  // plain file of that name is not.
  if (!fs::is_directory(folderPath, error)) throw ToolError("cannot create " + folder);
  for (int page = 0; page < renderer.pageCount(); ++page) {
    // Calling an empty std::function would throw, so progress may be left out.
    if (progress) progress(page, renderer.pageCount());
    char name[32];
    // Three digits are a minimum: page 7 gives page-007.png and page 1000 gives page-1000.png, and
    // any int fits the buffer.
    std::snprintf(name, sizeof name, "page-%03d.png", page);
    renderer.render(page, utf8Text(folderPath / name));
  }
  return renderer.pageCount();
}

}  // namespace sldtool
