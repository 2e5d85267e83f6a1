// What `sldtool info` and `sldtool pages` print: the directory and the page table, as
// aligned text for people or as JSON for scripts.
#pragma once

#include <string>

#include "archive/archive.h"

namespace sldtool {

std::string infoReport(archive::Archive& archive, const std::string& name, bool json);
std::string pagesReport(archive::Archive& archive, bool json);

// A JSON string of page bytes: code page 437 characters, control bytes as \u00XX.
std::string jsonString(const std::string& bytes);

}  // namespace sldtool
