// `sldtool text`: the words of a magazine, page by page, as plain UTF-8 or JSON lines.
#pragma once

#include <string>
#include <vector>

#include "archive/archive.h"

namespace sldtool {

// The text of the pages named in `selected` (every page when it is empty), each once
// and in page order. Plain text: a heading line per page, then one line per item that
// shows something, "L3  text", and a blank line between pages. JSON: one object per
// line and page. Throws ToolError for a page outside the table.
std::string textReport(archive::Archive& archive, const std::vector<int>& selected, bool json);

// A JSON string of UTF-8 text; bytes that are not UTF-8 become U+FFFD.
std::string jsonUtf8(const std::string& text);

}  // namespace sldtool
