// `sldtool export`: a magazine as a static web site that a browser, a search engine and a
// screen reader can read: an HTML page for each page, its pictures as PNG, no script.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace sldtool {

struct ExportOptions {
  // Also page-N.png for every text page, as `sldtool render` draws it.
  bool images = false;
  // The web reader's address of this magazine, relative to the export's folder (such as
  // "../reader/index.html?dat=../issue-1/SLD.DAT"): each page links to it with "page=N"
  // added. Empty: no such links.
  std::string readerAddress;
  // A page the export belongs to (such as a shelf of magazines), linked from every page;
  // empty: none.
  std::string shelfAddress;
};

// Text with &, <, > and " as HTML writes them, for an element or an attribute's value.
std::string escapeHtml(std::string_view text);

// The reader's address of page `page`, from a reader address as ExportOptions takes it.
std::string readerPageAddress(const std::string& readerAddress, int page);

// Writes the site into `folder`, which must not exist or be empty: index.html (page 0),
// page-N.html for every other page, picture-N.png for every picture entry the reader can
// draw, closing.html and style.css. The element that holds page N has id="page-N".
// Throws ToolError.
void exportSite(const std::string& archivePath, const std::filesystem::path& folder, const ExportOptions& options);

}  // namespace sldtool
