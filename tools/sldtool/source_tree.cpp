/*
 * Converts a magazine archive into a folder of editable sources and back. Unpacking walks the
 * directory slots in order, writes the contents of the entries and page records to files, and ends
 * with a manifest that records the order and kind of the entries. Packing reads that manifest line
 * by line, turns the named files back into entry bytes and returns the archive image with any
 * warnings, leaving the writing to its caller. The manifest is what ties the two directions
 * together, so a change to its wording has to be made on both sides. Trouble is thrown as
 * ToolError, or as SourceError with file and line when a manifest line is at fault.
 */
#include "tools/sldtool/source_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "pages/page_record.h"
#include "tools/sldtool/directory.h"
#include "tools/sldtool/source_files.h"
#include "tools/sldtool/text_format.h"

namespace sldtool {

namespace fs = std::filesystem;

namespace {

// The error message in packSources spells out 4096 and 4097, so it has to change together with
// this limit.
constexpr int kMaxEntries = 4096;

// pictureProblem answers with an empty string when it has no complaint. `problem` is therefore
// overwritten on success too, and is empty then.
bool drawablePcx(std::span<const std::uint8_t> bytes, std::string* problem = nullptr) {
  const std::string why = pictureProblem(bytes);
  if (problem != nullptr) *problem = why;
  return why.empty();
}

// The pattern must take exactly one int, and a result longer than 63 characters would be cut. A
// width such as %03d is only a minimum: page 7 gives page-007, page 1000 gives page-1000.
std::string numbered(const char* pattern, int n) {
  char name[64];
  std::snprintf(name, sizeof name, pattern, n);
  return name;
}

void writeBytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing first flushes the buffered bytes, so the one check below covers a failed open, a
  // failed write and a disk that fills up at the last moment.
  out.close();
  if (!out) throw ToolError("cannot write " + path.string());
}

void writeText(const fs::path& path, const std::string& text) {
  writeBytes(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// On failure `reason` holds words to put after "cannot read X: ", and the caller chooses the
// exception. On success `reason` is left as it was.
bool readBytes(const fs::path& path, std::vector<std::uint8_t>& bytes, std::string& reason) {
  std::error_code error;
  // Opening a folder for reading can succeed on POSIX systems, so it is ruled out by hand. A path
  // that does not exist gives false here and is reported by the open below.
  if (fs::is_directory(path, error)) {
    reason = "it is a folder";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    reason = std::strerror(errno);
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) {
    reason = "read error";
    return false;
  }
  return true;
}

// The kinds and line forms described here must match the ones packSources accepts.
const char* const kManifestHeader =
    "# The sources of a Solmirada magazine. `sldtool pack FOLDER -o SLD.DAT` builds the\n"
    "# archive from them.\n"
    "#\n"
    "# \"entry N KIND FILE\" lines list the archive's directory slots in order, from 1. KIND\n"
    "# says how FILE is read:\n"
    "#   font        the glyph file of the magazine's font (entry 1)\n"
    "#   background  the 640x480 background picture, a 256-colour PCX (entry 2)\n"
    "#   pages       the page table (entry 3), made of the \"page\" lines below; no FILE\n"
    "#   closing     the text form of the closing screen (entry 4)\n"
    "#   picture     a 256-colour PCX; picture n of a picture page is entry n + 4\n"
    "#   data        bytes taken as they are\n"
    "#   empty       no bytes; no FILE, but \"at OFFSET\" may keep the offset its slot gives\n"
    "# \"page P FILE\" lines give the pages of the page table in order, from page 0;\n"
    "# \"tail FILE\" adds bytes after the last page (part of a record).\n";

}  // namespace

// The folder must be missing or empty, so no existing file is overwritten. Files are written as
// the entries are read and the manifest comes last; an exception part-way leaves the files written
// so far without a manifest.
void unpackArchive(archive::Archive& archive, const fs::path& folder) {
  std::error_code error;
  if (fs::exists(folder, error)) {
    if (!fs::is_directory(folder, error)) throw ToolError(folder.string() + " exists and is not a folder");
    if (!fs::is_empty(folder, error)) throw ToolError(folder.string() + " is not empty");
  } else if (!fs::create_directories(folder, error)) {
    throw ToolError("cannot create " + folder.string() + ": " + error.message());
  }

  const std::vector<Slot> slots = readDirectory(archive);
  std::string manifest = kManifestHeader;
  manifest += "\n";
  // Page lines are collected apart from the entry lines, because the manifest lists them after the
  // whole directory.
  std::string pageLines;
  // Where pack puts each entry: after the slots, one after the other.
  std::int64_t packedOffset = static_cast<std::int64_t>(slots.size()) * archive::kSlotSize;
  // Folders are made on demand, so a magazine without pictures gets no pictures folder. A repeated
  // call for a folder that is already there does nothing.
  auto makeFolder = [&](const char* name) {
    if (!fs::exists(folder / name, error) && !fs::create_directory(folder / name, error)) {
      throw ToolError("cannot create " + (folder / name).string() + ": " + error.message());
    }
  };

  for (int n = 1; n <= static_cast<int>(slots.size()); ++n) {
    const auto entry = static_cast<std::int16_t>(n);
    const std::vector<std::uint8_t> bytes = archive::readEntry(archive, entry);
    const std::string number = std::to_string(n);
    const std::int64_t offset = slots[static_cast<std::size_t>(n - 1)].offset;
    const std::int64_t expectedOffset = packedOffset;
    // Advances by the bytes really read, not by the size the slot claims, since those bytes are
    // what a packed archive will hold. The value before this step is kept as expectedOffset for
    // the empty entries below.
    packedOffset += static_cast<std::int64_t>(bytes.size());
    std::string note;
    // When the slot's size and the readable bytes differ, the bytes win. The claimed size survives
    // only in this remark, and packing works from the length of the data.
    if (static_cast<std::int64_t>(bytes.size()) != slots[static_cast<std::size_t>(n - 1)].size) {
      note = "# entry " + number + " claims " + std::to_string(slots[static_cast<std::size_t>(n - 1)].size) +
             " bytes; the file holds " + std::to_string(bytes.size()) + " of them.\n";
    }
    // Tested before the check for empty entries, so a page table without bytes is still listed as
    // "pages" and packs back to an empty table.
    if (n == archive::kPageTableEntry) {
      makeFolder("pages");
      // Integer division counts the whole records, and what is left over becomes the tail. A table
      // of two records and ten more bytes gives pages 0 and 1 and a ten-byte tail.bin.
      const std::size_t count = bytes.size() / pages::kPageRecordSize;
      for (std::size_t p = 0; p < count; ++p) {
        const std::span<const std::uint8_t, pages::kPageRecordSize> record(bytes.data() + p * pages::kPageRecordSize,
                                                                           pages::kPageRecordSize);
        const std::string name = numbered("pages/page-%03d.txt", static_cast<int>(p));
        writeText(folder / name, formatPageFile(pages::decodePageRecord(record), static_cast<int>(p)));
        pageLines += "page " + std::to_string(p) + " " + name + "\n";
      }
      if (bytes.size() % pages::kPageRecordSize != 0) {
        const std::span<const std::uint8_t> tail = std::span(bytes).subspan(count * pages::kPageRecordSize);
        writeBytes(folder / "pages/tail.bin", tail);
        pageLines += "# The table ends in " + std::to_string(tail.size()) + " bytes that are not a whole page.\n";
        pageLines += "tail pages/tail.bin\n";
      }
      manifest += note + "entry " + number + " pages\n";
      continue;
    }
    if (bytes.empty()) {
      // An empty entry has no data to place, yet its slot still holds some offset. If packing
      // would give 500 and the slot says 0, the line ends in "empty at 0" so that packSources can
      // restore it; when both agree nothing is added.
      const std::string at = offset != expectedOffset ? " at " + std::to_string(offset) : "";
      manifest += note + "entry " + number + " empty" + at + "\n";
      continue;
    }
    std::string kindAndFile;
    std::string problem;
    // The entry number suggests the kind, but the contents must fit as well. A font or closing
    // screen of any other length falls through to the last branch and is kept byte for byte, so
    // the copies into the fixed-size records below see only entries of the right size.
    if (n == archive::kFontEntry && bytes.size() == gfx::kFontRecordSize) {
      gfx::FontRecord font{};
      std::copy(bytes.begin(), bytes.end(), font.begin());
      writeText(folder / "font.txt", formatGlyphFile(font));
      kindAndFile = "font font.txt";
    } else if (n == archive::kClosingScreenEntry && bytes.size() == archive::kClosingScreenSize) {
      ClosingCells cells{};
      std::copy(bytes.begin(), bytes.end(), cells.begin());
      writeText(folder / "closing.txt", formatClosingFile(cells));
      kindAndFile = "closing closing.txt";
    } else if (n == archive::kBackgroundEntry && drawablePcx(bytes)) {
      // Pictures are checked but not converted: the file holds the entry's own bytes.
      writeBytes(folder / "background.pcx", bytes);
      kindAndFile = "background background.pcx";
    } else if (n >= archive::kFirstPictureEntry && drawablePcx(bytes, &problem)) {
      makeFolder("pictures");
      // Entry 12 becomes pictures/picture-8.pcx, the number by which a picture page refers to it.
      const std::string name = numbered("pictures/picture-%d.pcx", n - 4);
      writeBytes(folder / name, bytes);
      kindAndFile = "picture " + name;
    } else {
      const std::string name = numbered("entry-%d.bin", n);
      writeBytes(folder / name, bytes);
      kindAndFile = "data " + name;
      // Entries up to the closing screen have a set role, which the remark names. Later ones are
      // expected to be pictures, so there the remark gives the reason the picture was turned down.
      if (n <= archive::kClosingScreenEntry) {
        note += "# entry " + number + " is not a whole " + entryRole(n) + ": kept as its bytes.\n";
      } else {
        drawablePcx(bytes, &problem);
        note += "# entry " + number + " is not a picture the reader can show (" + problem + "): kept as its bytes.\n";
      }
    }
    manifest += note + "entry " + number + " " + kindAndFile + "\n";
  }
  if (!pageLines.empty()) manifest += "\n# The page table, page 0 first.\n" + pageLines;
  writeText(folder / kManifestName, manifest);
}

// Makes one pass over the manifest, with `entries` growing by one element for each entry line, so
// entry N sits at index N - 1. The page table and the kept offsets are filled in after the loop,
// because they depend on lines or positions not known earlier. Nothing is written to disk.
PackResult packSources(const fs::path& folder) {
  const fs::path manifestPath = folder / kManifestName;
  const std::string manifestFile = manifestPath.string();
  std::vector<std::uint8_t> manifestBytes;
  std::string reason;
  if (!readBytes(manifestPath, manifestBytes, reason)) throw ToolError("cannot read " + manifestFile + ": " + reason);
  const std::string manifest(manifestBytes.begin(), manifestBytes.end());

  PackResult result;
  std::vector<std::vector<std::uint8_t>> entries;
  // Index in `entries` of the place held for the page table, counted from 0; the error message
  // below adds 1 to get the entry number.
  std::optional<std::size_t> pagesEntry;
  std::vector<std::uint8_t> table;
  std::size_t pageCount = 0;
  std::vector<std::pair<std::size_t, std::int32_t>> emptyOffsets;  // slot index, offset to keep
  // Line numbers start at 1, so 0 means that no page or tail line has been seen. The same goes for
  // tailLine.
  int firstPageLine = 0;
  int tailLine = 0;

  const auto lines = splitLines(manifest);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    // Throws every time, so the code after a check can rely on the check having passed.
    auto fail = [&](const std::string& message) { throw SourceError{manifestFile, number, message}; };
    const auto tokens = tokenize(lines[i], manifestFile, number);
    if (tokens.empty()) continue;
    for (const Token& token : tokens) {
      if (token.quoted) fail("the manifest takes words and file names, not quoted strings");
    }
    const std::string& key = tokens[0].text;
    // Reads a file that a line names, relative to the source folder.
    auto load = [&](const std::string& name, std::vector<std::uint8_t>& bytes) {
      std::string why;
      if (!readBytes(folder / name, bytes, why)) fail("cannot read " + (folder / name).string() + ": " + why);
      // The path goes back to the caller, which hands it to the text parsers as the name of their
      // input.
      return (folder / name).string();
    };

    if (key == "entry") {
      long n = 0;
      // The upper bound is far above the entry limit on purpose: an entry 4097 gets past this line
      // and reaches the message about the limit instead of the one about syntax.
      if (tokens.size() < 3 || !parseNumber(tokens[1].text, 1, 1L << 30, n))
        fail("an entry line is: entry N KIND [FILE]");
      const long expected = static_cast<long>(entries.size()) + 1;
      if (n != expected) fail("entry " + std::to_string(expected) + " comes next, not entry " + tokens[1].text);
      // Comes after the order check, so it fires only for the entry that follows number 4096. A
      // stray "entry 5000" earlier on is reported as out of order.
      if (n > kMaxEntries) fail("an archive has at most 4096 entries: the reader cannot reach entry 4097");
      const std::string& kind = tokens[2].text;
      // An unknown kind counts as taking a file here. It is turned down by the last branch below
      // once its word count fits.
      const bool takesFile = kind != "pages" && kind != "empty";
      if (takesFile && tokens.size() != 4) fail("entry " + tokens[1].text + " " + kind + " needs one FILE");
      if (kind == "pages" && tokens.size() != 3) fail("entry " + tokens[1].text + " pages takes no file");
      if (kind == "empty" && tokens.size() != 3) {
        long at = 0;
        if (tokens.size() != 5 || tokens[3].text != "at" || !parseNumber(tokens[4].text, INT32_MIN, INT32_MAX, at)) {
          fail("an empty entry takes no file, only \"at OFFSET\"");
        }
        // The entry itself is pushed further down, so the current size is already its index.
        emptyOffsets.emplace_back(entries.size(), static_cast<std::int32_t>(at));
      }
      std::vector<std::uint8_t> bytes;
      // The KIND word alone decides how the file is read, whatever the entry number. That lets a
      // font entry that was kept as data come back with the same bytes.
      if (kind == "font") {
        std::vector<std::uint8_t> text;
        const std::string name = load(tokens[3].text, text);
        const gfx::FontRecord font = parseGlyphFile(std::string(text.begin(), text.end()), name);
        bytes.assign(font.begin(), font.end());
      } else if (kind == "closing") {
        std::vector<std::uint8_t> text;
        const std::string name = load(tokens[3].text, text);
        const ClosingCells cells = parseClosingFile(std::string(text.begin(), text.end()), name);
        bytes.assign(cells.begin(), cells.end());
      } else if (kind == "background" || kind == "picture") {
        load(tokens[3].text, bytes);
        std::string problem;
        if (!drawablePcx(bytes, &problem))
          fail(tokens[3].text + " is not a 256-colour PCX that the reader can show: " + problem);
      } else if (kind == "data") {
        load(tokens[3].text, bytes);
      } else if (kind == "pages") {
        if (pagesEntry) fail("the page table is already entry " + std::to_string(*pagesEntry + 1));
        // Only the place is noted and an empty entry is pushed. The records come from page lines,
        // which may stand before or after this line.
        pagesEntry = entries.size();
      } else if (kind != "empty") {
        fail("unknown kind '" + kind + "'; expected font, background, pages, closing, picture, data or empty");
      }
      entries.push_back(std::move(bytes));
    } else if (key == "page") {
      long p = 0;
      if (tokens.size() != 3 || !parseNumber(tokens[1].text, 0, 32767, p)) fail("a page line is: page P FILE");
      // Records and tail are appended to one buffer. A page after the tail could start off a
      // record boundary and be misread.
      if (tailLine != 0) fail("pages come before the tail (line " + std::to_string(tailLine) + ")");
      // A page's number is its position in the table, so a gap or a repeat would shift the later
      // pages and the links that point at them.
      if (static_cast<std::size_t>(p) != pageCount)
        fail("page " + std::to_string(pageCount) + " comes next, not page " + tokens[1].text);
      if (firstPageLine == 0) firstPageLine = number;
      std::vector<std::uint8_t> text;
      const std::string name = load(tokens[2].text, text);
      const auto record =
          pages::encodePageRecord(parsePageFile(std::string(text.begin(), text.end()), name, result.warnings));
      table.insert(table.end(), record.begin(), record.end());
      ++pageCount;
    } else if (key == "tail") {
      if (tokens.size() != 2) fail("a tail line is: tail FILE");
      if (tailLine != 0) fail("the tail is already given on line " + std::to_string(tailLine));
      // A tail alone also needs an entry of kind pages, so it counts for the check after the loop.
      if (firstPageLine == 0) firstPageLine = number;
      tailLine = number;
      std::vector<std::uint8_t> bytes;
      load(tokens[1].text, bytes);
      table.insert(table.end(), bytes.begin(), bytes.end());
    } else {
      fail("expected entry, page or tail, found '" + key + "'");
    }
  }
  // Can only be decided after the last line, since the entry line may follow the page lines. The
  // error points at the first page or tail line.
  if (firstPageLine != 0 && !pagesEntry) {
    throw SourceError{manifestFile, firstPageLine, "the pages need an entry of kind pages in the directory"};
  }
  // Replaces the empty placeholder. Without page or tail lines the table stays empty.
  if (pagesEntry) entries[*pagesEntry] = std::move(table);
  try {
    result.bytes = archive::buildArchive(entries);
  } catch (const std::length_error& tooLarge) {
    throw ToolError(std::string("the archive would be too large: ") + tooLarge.what());
  }
  // buildArchive has given the empty entries offsets of its own; the ones asked for are written
  // over them. The offset is the first four bytes of a slot, lowest byte first, and the slots
  // start the archive. Changing it moves no data, because these entries have none.
  for (const auto& [index, offset] : emptyOffsets) {
    // Going through an unsigned value keeps the bit pattern of a negative offset: -2 becomes
    // 0xFFFFFFFE and is stored as FE FF FF FF.
    const auto bits = static_cast<std::uint32_t>(offset);
    for (std::size_t b = 0; b < 4; ++b) {
      result.bytes[index * archive::kSlotSize + b] = static_cast<std::uint8_t>((bits >> (8 * b)) & 0xFFu);
    }
  }
  return result;
}

// Writes a temporary file beside the target and renames it over the target at the end, so the old
// contents stay in place until the new ones are complete. The temporary file must be in the same
// folder, because rename does not work across file systems.
void writeFileAtomically(const fs::path& target, std::span<const std::uint8_t> bytes) {
  const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string pattern = (parent / ("." + target.filename().string() + ".XXXXXX")).string();
  // mkstemp replaces the six X in place, so from here on `pattern` holds the real name of the
  // temporary file.
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw ToolError("cannot write in " + parent.string() + ": " + std::strerror(errno));
  // mkstemp makes the file private; give it the permissions an ordinary new file gets.
  const mode_t mask = umask(0);
  // The mask can only be read by setting it, so the old value is put back at once. It belongs to
  // the whole process.
  umask(mask);
  // With a mask of 022 the file gets mode 0644.
  bool written = fchmod(fd, 0666 & ~mask) == 0;
  std::size_t done = 0;
  // One write may take only part of the bytes, so the loop goes on from `done`. A call interrupted
  // by a signal is simply repeated.
  while (written && done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      written = false;
    else
      done += static_cast<std::size_t>(n);
  }
  // close may change errno, so the cause of a failed fchmod or write is saved first.
  const int savedErrno = errno;
  if (close(fd) != 0) written = false;
  // The rename comes after a successful close, so an error reported only on closing still leaves
  // the target untouched.
  if (written && std::rename(pattern.c_str(), target.c_str()) == 0) return;
  // If `written` is still true, the rename failed and errno describes it. The text is made before
  // the removal below, which could change errno.
  const std::string why = std::strerror(written ? errno : savedErrno);
  std::remove(pattern.c_str());
  throw ToolError("cannot write " + target.string() + ": " + why);
}

}  // namespace sldtool
