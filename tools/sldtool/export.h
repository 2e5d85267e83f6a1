// `sldtool export`: a magazine as a static web site that a browser, a search engine and a
// screen reader can read: an HTML page for each page, its pictures as PNG, no script.
#pragma once

#include <filesystem>
#include <string>

namespace sldtool {

// Writes the site into `folder`, which must not exist or be empty: index.html (page 0),
// page-N.html for every other page, picture-N.png for every picture entry the reader can
// draw, closing.html and style.css; with `images` also page-N.png for every text page, as
// `sldtool render` draws it. Throws ToolError.
void exportSite(const std::string& archivePath, const std::filesystem::path& folder, bool images);

}  // namespace sldtool
