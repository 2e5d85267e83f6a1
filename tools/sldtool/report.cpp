/*
 * Builds the two reports on an archive, one on its entries and one on its page table, each as
 * aligned text or as JSON. Both begin with the slots from readDirectory and use their offsets to
 * read further bytes. infoReport first describes every entry in a list parallel to the slots and
 * then prints either form from that list, while pagesReport decodes and prints one record at a
 * time. Entries are numbered from 1, but slots and pages are indexed from 0.
 */
#include "tools/sldtool/report.h"

#include <cstdio>
#include <optional>

#include "gfx/pcx.h"
#include "gfx/text.h"
#include "pages/page_record.h"
#include "tools/magazine_sources/directory.h"
#include "tools/magazine_sources/text_format.h"

namespace sldtool {

namespace {

// Taking long long lets offsets, sizes and counts share one function, and makes a std::uint8_t
// print as a number and not as a character.
std::string str(long long value) { return std::to_string(value); }

// Text as wide as the column or wider comes back whole, so a long value shifts its row but loses
// no digits. The test also keeps the unsigned subtraction from wrapping round to a huge count.
std::string padLeft(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string padRight(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// For an entry that fits none of describeEntry's cases, detail stays empty and picture unset;
// infoReport tests for both.
struct EntryFacts {
  std::string holds;                     // "font", "picture 2", ...
  std::string detail;                    // "glyphs 8x16", "PCX 640x480", ...
  std::optional<gfx::PcxCheck> picture;  // for the background and pictures
};

// The entry must be one of the directory's, from 1 to slots.size(), as infoReport's loop ensures;
// slots[0] therefore exists in the font case.
EntryFacts describeEntry(archive::Archive& archive, const std::vector<Slot>& slots, int entry) {
  EntryFacts facts;
  facts.holds = entryRole(entry);
  if (entry == archive::kFontEntry) {
    std::array<std::uint8_t, 2> size{};
    // The font entry begins with the glyph's width and then its height, one byte each: 8 and 16
    // print as "glyphs 8x16".
    archive.readAt(slots[0].offset, size);
    facts.detail = "glyphs " + str(size[0]) + "x" + str(size[1]);
  } else if (entry == archive::kPageTableEntry) {
    const int count = wholePageCount(slots);
    facts.detail = str(count) + (count == 1 ? " page" : " pages");
  } else if (entry == archive::kBackgroundEntry || entry >= archive::kFirstPictureEntry) {
    const gfx::PcxCheck check = gfx::checkPcx(archive::readEntry(archive, static_cast<std::int16_t>(entry)));
    if (check.readable) {
      // Set only for a readable PCX, so the JSON leaves out width, height and palette for a
      // damaged one and the text gives the problem instead.
      facts.picture = check;
      facts.detail = "PCX " + str(check.width) + "x" + str(check.height) + (check.hasPalette ? "" : ", no palette");
    } else {
      facts.detail = "not a PCX the reader can draw: " + check.problem;
    }
  }
  return facts;
}

}  // namespace

std::string jsonString(const std::string& bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the range tests below.
    const auto b = static_cast<std::uint8_t>(c);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += c;
    } else if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else if (b >= 0x80 && gfx::cp437ToUnicode(b) != 0) {
      gfx::appendUtf8(out, gfx::cp437ToUnicode(b));
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", b);
      out += escape;
    }
  }
  return out + "\"";
}

std::string infoReport(archive::Archive& archive, const std::string& name, bool json) {
  const std::vector<Slot> slots = readDirectory(archive);
  // Stays zero when there are no entries; both forms then print null or "none" instead of 0x0.
  std::array<std::uint8_t, 2> glyphSize{};
  if (!slots.empty()) archive.readAt(slots[0].offset, glyphSize);
  std::optional<gfx::PcxCheck> background;
  // facts[i] belongs to slots[i], which is entry i + 1.
  std::vector<EntryFacts> facts;
  for (int n = 1; n <= static_cast<int>(slots.size()); ++n) {
    facts.push_back(describeEntry(archive, slots, n));
    if (n == archive::kBackgroundEntry) background = facts.back().picture;
  }
  const int pageCount = wholePageCount(slots);

  std::string out;
  if (json) {
    out =
        "{\n  \"file\": " + jsonString(name) + ",\n  \"fileSize\": " + str(archive.fileSize()) + ",\n  \"entries\": [";
    for (std::size_t i = 0; i < slots.size(); ++i) {
      // The comma goes in front of each element but the first, since JSON allows none after the
      // last.
      out += i == 0 ? "\n" : ",\n";
      out += "    {\"entry\": " + str(static_cast<long long>(i) + 1) + ", \"offset\": " + str(slots[i].offset) +
             ", \"size\": " + str(slots[i].size) + ", \"holds\": " + jsonString(facts[i].holds);
      if (facts[i].picture) {
        out += ", \"width\": " + str(facts[i].picture->width) + ", \"height\": " + str(facts[i].picture->height) +
               ", \"palette\": " + (facts[i].picture->hasPalette ? "true" : "false");
      }
      out += "}";
    }
    out += slots.empty() ? "],\n" : "\n  ],\n";
    out += "  \"pages\": " + str(pageCount) + ",\n";
    if (slots.empty()) {
      out += "  \"glyphWidth\": null,\n  \"glyphHeight\": null,\n";
    } else {
      out += "  \"glyphWidth\": " + str(glyphSize[0]) + ",\n  \"glyphHeight\": " + str(glyphSize[1]) + ",\n";
    }
    out += "  \"background\": ";
    out += background ? "{\"width\": " + str(background->width) + ", \"height\": " + str(background->height) + "}"
                      : "null";
    return out + "\n}\n";
  }

  out = name + ": " + str(archive.fileSize()) + " bytes, " + str(static_cast<long long>(slots.size())) +
        (slots.size() == 1 ? " entry\n" : " entries\n");
  out += "entry      offset        size  holds\n";
  for (std::size_t i = 0; i < slots.size(); ++i) {
    // The widths 5, 12 and 12 match the heading above, so the two must change together.
    out += padLeft(str(static_cast<long long>(i) + 1), 5) + padLeft(str(slots[i].offset), 12) +
           padLeft(str(slots[i].size), 12) + "  " + facts[i].holds +
           (facts[i].detail.empty() ? "" : ": " + facts[i].detail) + "\n";
  }
  out += "pages: " + str(pageCount) + "\n";
  out += "glyph size: " + (slots.empty() ? std::string("none") : str(glyphSize[0]) + "x" + str(glyphSize[1])) + "\n";
  out += "background: " + (background ? str(background->width) + "x" + str(background->height) : std::string("none")) +
         "\n";
  return out;
}

std::string pagesReport(archive::Archive& archive, bool json) {
  const std::vector<Slot> slots = readDirectory(archive);
  const int count = wholePageCount(slots);
  // Slot 2 is entry 3, and the size test keeps the index within a shorter directory.
  const std::int32_t tableOffset = slots.size() >= 3 ? slots[2].offset : 0;
  std::string out = json ? "[" : "page  kind           chain   prev   next  links  first item\n";
  for (int p = 0; p < count; ++p) {
    std::array<std::uint8_t, pages::kPageRecordSize> bytes{};
    // Records lie back to back, so page p starts p record sizes into the table. The sum is done in
    // 64 bits so that it cannot overflow 32.
    archive.readAt(static_cast<std::int64_t>(tableOffset) + static_cast<std::int64_t>(p) * pages::kPageRecordSize,
                   bytes);
    const pages::PageRecord page = pages::decodePageRecord(bytes);
    const bool picture = pages::isPicturePage(page);
    int links = 0;
    // The comparison adds 1 for each link that is not zero: links 5, 0 and 9 count as 2.
    for (const std::int16_t link : page.links) links += link != 0;
    const std::string first = pages::itemText(page, 0);
    if (json) {
      out += p == 0 ? "\n" : ",\n";
      out += "  {\"page\": " + str(p) + ", \"kind\": " + (picture ? "\"picture\"" : "\"text\"");
      if (picture) out += ", \"picture\": " + str(pages::pictureNumber(page));
      out += ", \"pageInChain\": " + str(page.pageInChain) + ", \"chainLength\": " + str(page.chainLength) +
             ", \"prevPage\": " + str(page.prevPage) + ", \"nextPage\": " + str(page.nextPage) +
             ", \"links\": " + str(links) + ", \"firstItem\": " + jsonString(first) + "}";
      continue;
    }
    // The table prints a dash for a zero neighbour, while the JSON above keeps the number 0.
    const auto dash = [](std::int16_t value) { return value == 0 ? std::string("-") : str(value); };
    const std::string kind = picture ? "picture " + str(pages::pictureNumber(page)) : "text";
    const std::string chain = str(page.pageInChain) + "/" + str(page.chainLength);
    // These widths follow the heading set before the loop: a kind such as "picture 2" has 9
    // characters and gets 4 spaces to fill its 13.
    out += padLeft(str(p), 4) + "  " + padRight(kind, 13) + padLeft(chain, 7) + padLeft(dash(page.prevPage), 7) +
           padLeft(dash(page.nextPage), 7) + padLeft(str(links), 7) + "  " +
           quoteBytes(std::span(reinterpret_cast<const std::uint8_t*>(first.data()), first.size())) + "\n";
  }
  // An empty table closes on the same line, as [].
  if (json) out += count == 0 ? "]\n" : "\n]\n";
  return out;
}

}  // namespace sldtool
