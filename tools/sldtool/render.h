// Pages drawn as the reader shows them on first arrival, with the reader's own code, on a
// headless display, and written as PNG pictures.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gfx/gfx.h"

namespace sldtool {

// Draws `page` of the archive at `archivePath` and writes it to `png`. A text page is
// drawn over the background with its default selection and no pointer; a picture page
// as its picture with its own palette. Throws ToolError.
void renderPage(const std::string& archivePath, int page, const std::string& png);

// Page `page` as renderPage draws it, made `factor` times smaller each way (every pixel
// the mean of its factor x factor block), as the bytes of a PNG. Throws ToolError.
std::vector<std::uint8_t> renderThumbnail(const std::string& archivePath, int page, int factor);

// Draws entry n as a picture page shows its picture (over a screen filled with colour 0,
// with its own palette) and writes it to `png`. Throws ToolError.
void renderPicture(const std::string& archivePath, int entry, const std::string& png);

// The background's palette as the reader loads it, in the 8-bit colours the screen shows.
gfx::Palette shownBackgroundPalette(const std::string& archivePath);

// Renders every page of the table into `folder` as page-000.png, page-001.png, ...;
// `progress` is called before each page with its number and the count. Gives the count.
int renderAllPages(const std::string& archivePath, const std::string& folder,
                   const std::function<void(int page, int count)>& progress);

}  // namespace sldtool
