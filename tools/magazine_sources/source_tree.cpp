/*
 * Turns an archive into a folder of editable files with a manifest, builds archive bytes from such
 * a folder, and puts a finished file in place of its target. Unpacking walks the slots in order,
 * offers each entry to a table of forms, falls back to raw bytes and writes the manifest last.
 * Packing reads the manifest line by line into one PackedArchive that the line readers share. It
 * then moves the page table into its entry, builds the archive and stores the kept offsets over
 * the built ones. Failures are thrown as ToolError, or as SourceError when they belong to a line
 * of a source.
 */
#include "tools/magazine_sources/source_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>

#include "gfx/platform.h"
#include "pages/page_record.h"
#include "tools/magazine_sources/directory.h"
#include "tools/magazine_sources/paths.h"
#include "tools/magazine_sources/source_files.h"
#include "tools/magazine_sources/text_format.h"

namespace sldtool {

namespace fs = std::filesystem;

namespace {

// The message in readEntryLine spells out 4096 and 4097 by hand, so it must change together with
// this number.
constexpr int kMaxEntries = 4096;

// An empty answer from pictureProblem means the picture can be shown. Unpacking and packing both
// ask here, so a file unpacked as a picture passes the same test when it is packed again.
bool drawablePcx(std::span<const std::uint8_t> bytes, std::string* problem = nullptr) {
  const std::string why = pictureProblem(bytes);
  if (problem != nullptr) *problem = why;
  return why.empty();
}

// The pattern must take exactly one int. A result longer than 63 characters would be cut off,
// which the short patterns used here do not reach.
std::string numbered(const char* pattern, int n) {
  char name[64];
  std::snprintf(name, sizeof name, pattern, n);
  return name;
}

void writeBytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the last buffered bytes, so the stream is tested after it. The one test covers
  // a failed open, write or flush, because a stream keeps its failed state.
  out.close();
  if (!out) throw ToolError("cannot write " + utf8Text(path));
}

void writeText(const fs::path& path, const std::string& text) {
  writeBytes(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Gives false and a reason instead of throwing, so that each caller can add its own context:
// packSources a ToolError, ManifestLine::load a SourceError with the line number.
bool readBytes(const fs::path& path, std::vector<std::uint8_t>& bytes, std::string& reason) {
  std::error_code error;
  // On some systems a folder can be opened like a file and fails only at the first read, so it is
  // ruled out before the open.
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

// Goes to the top of the manifest, which packSources reads back. Each line therefore starts with
// "#": without it, its words would be taken for a manifest line and refused.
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

// Accepts a missing folder, which is made along with its parents, or an empty one. Anything else
// is refused before a file is written, so unpacking cannot mix its files with older ones or
// replace them.
void prepareOutputFolder(const fs::path& folder) {
  std::error_code error;
  if (fs::exists(folder, error)) {
    if (!fs::is_directory(folder, error)) throw ToolError(utf8Text(folder) + " exists and is not a folder");
    if (!fs::is_empty(folder, error)) throw ToolError(utf8Text(folder) + " is not empty");
  } else if (!fs::create_directories(folder, error)) {
    throw ToolError("cannot create " + utf8Text(folder) + ": " + error.message());
  }
}

namespace {

// An existing folder is fine, since writePicture asks for "pictures" once for each picture. The
// folder is thus made when the first file needs it.
void makeSubfolder(const fs::path& folder, const char* name) {
  std::error_code error;
  if (!fs::exists(folder / name, error) && !fs::create_directory(folder / name, error)) {
    throw ToolError("cannot create " + utf8Text(folder / name) + ": " + error.message());
  }
}

// Writes a page file for each whole record of the page table, and the bytes after the last
// as the tail; gives their manifest lines.
std::string unpackPageTable(std::span<const std::uint8_t> bytes, const fs::path& folder) {
  makeSubfolder(folder, "pages");
  std::string pageLines;
  // Division rounds down, so a part of a record is left for the tail. A table of two records and
  // 10 bytes gives page-000.txt, page-001.txt and a tail.bin of 10 bytes; an empty table gives no
  // lines at all.
  const std::size_t count = bytes.size() / pages::kPageRecordSize;
  for (std::size_t p = 0; p < count; ++p) {
    const std::span<const std::uint8_t, pages::kPageRecordSize> record(bytes.data() + p * pages::kPageRecordSize,
                                                                       pages::kPageRecordSize);
    // Page numbers start at 0 and are padded to three digits: page 7 becomes page-007.txt. Larger
    // numbers simply grow longer, as in page-1000.txt.
    const std::string name = numbered("pages/page-%03d.txt", static_cast<int>(p));
    writeText(folder / name, formatPageFile(pages::decodePageRecord(record), static_cast<int>(p)));
    pageLines += "page " + std::to_string(p) + " " + name + "\n";
  }
  if (bytes.size() % pages::kPageRecordSize != 0) {
    const std::span<const std::uint8_t> tail = bytes.subspan(count * pages::kPageRecordSize);
    writeBytes(folder / "pages/tail.bin", tail);
    pageLines += "# The table ends in " + std::to_string(tail.size()) + " bytes that are not a whole page.\n";
    pageLines += "tail pages/tail.bin\n";
  }
  return pageLines;
}

// ---- The forms an entry is unpacked in: each writes its file and gives "KIND FILE" ----

using EntryBytes = std::span<const std::uint8_t>;

// The exact size matters twice: writeFont copies into an array of that size, so more bytes would
// run past its end, and fewer would come back from packing padded with zeros.
bool isWholeFont(int n, EntryBytes bytes) { return n == archive::kFontEntry && bytes.size() == gfx::kFontRecordSize; }
std::string writeFont(int, EntryBytes bytes, const fs::path& folder) {
  gfx::FontRecord font{};
  std::copy(bytes.begin(), bytes.end(), font.begin());
  writeText(folder / "font.txt", formatGlyphFile(font));
  return "font font.txt";
}

bool isWholeClosingScreen(int n, EntryBytes bytes) {
  return n == archive::kClosingScreenEntry && bytes.size() == archive::kClosingScreenSize;
}
std::string writeClosingScreen(int, EntryBytes bytes, const fs::path& folder) {
  ClosingCells cells{};
  std::copy(bytes.begin(), bytes.end(), cells.begin());
  writeText(folder / "closing.txt", formatClosingFile(cells));
  return "closing closing.txt";
}

bool isDrawableBackground(int n, EntryBytes bytes) { return n == archive::kBackgroundEntry && drawablePcx(bytes); }
std::string writeBackground(int, EntryBytes bytes, const fs::path& folder) {
  writeBytes(folder / "background.pcx", bytes);
  return "background background.pcx";
}

bool isDrawablePicture(int n, EntryBytes bytes) { return n >= archive::kFirstPictureEntry && drawablePcx(bytes); }
std::string writePicture(int n, EntryBytes bytes, const fs::path& folder) {
  makeSubfolder(folder, "pictures");
  // The file carries the number that picture pages use, not the entry number, so that an editor
  // can match it to a page's "picture N" line.
  const std::string name = numbered("pictures/picture-%d.pcx", archive::pictureOfEntry(n));
  writeBytes(folder / name, bytes);
  return "picture " + name;
}

// A form's write may be called only after its fits gave true for the same entry, because the
// writers do not check the size or the contents again.
struct EntryForm {
  bool (*fits)(int entry, EntryBytes bytes);
  std::string (*write)(int entry, EntryBytes bytes, const fs::path& folder);
};

// The first word that each writer returns must be a name in kEntryKinds, with a reader there that
// undoes the writer. A new form needs both, or packing would refuse the manifest that unpacking
// wrote.
constexpr EntryForm kEntryForms[] = {
    {isWholeFont, writeFont},
    {isWholeClosingScreen, writeClosingScreen},
    {isDrawableBackground, writeBackground},
    {isDrawablePicture, writePicture},
};

// Writes entry n in the first form that fits it, or as its bytes with a note on why.
std::string unpackEntry(int n, EntryBytes bytes, const fs::path& folder, std::string& note) {
  for (const EntryForm& form : kEntryForms) {
    if (form.fits(n, bytes)) return form.write(n, bytes, folder);
  }
  // No form fits, so the bytes are kept under the kind "data", which packing copies without a
  // check. A damaged picture or a font of the wrong size thus survives the round trip.
  const std::string name = numbered("entry-%d.bin", n);
  writeBytes(folder / name, bytes);
  const std::string number = std::to_string(n);
  // Entries up to the closing screen have fixed roles, so the note names the role. Later ones are
  // pictures, and the note gives the reason found by the picture test. The page table does not
  // come here: unpackArchive handles it first.
  if (n <= archive::kClosingScreenEntry) {
    note += "# entry " + number + " is not a whole " + entryRole(n) + ": kept as its bytes.\n";
  } else {
    std::string problem;
    // Called again just for its reason; the result is known to be false, since the picture form
    // has already refused these bytes.
    drawablePcx(bytes, &problem);
    note += "# entry " + number + " is not a picture the reader can show (" + problem + "): kept as its bytes.\n";
  }
  return "data " + name;
}

}  // namespace

void unpackArchive(archive::Archive& archive, const fs::path& folder) {
  prepareOutputFolder(folder);
  const std::vector<Slot> slots = readDirectory(archive);
  std::string manifest = kManifestHeader;
  manifest += "\n";
  std::string pageLines;
  // Where pack puts each entry: after the slots, one after the other.
  std::int64_t packedOffset = static_cast<std::int64_t>(slots.size()) * archive::kSlotSize;

  for (int n = 1; n <= static_cast<int>(slots.size()); ++n) {
    const Slot& slot = slots[static_cast<std::size_t>(n - 1)];
    const std::vector<std::uint8_t> bytes = archive::readEntry(archive, static_cast<std::int16_t>(n));
    const std::string number = std::to_string(n);
    const std::int64_t expectedOffset = packedOffset;
    packedOffset += static_cast<std::int64_t>(bytes.size());
    std::string note;
    // The slot may claim more bytes than could be read. The note is a comment line for the person
    // reading the manifest; packing works from the bytes that were unpacked.
    if (static_cast<std::int64_t>(bytes.size()) != slot.size) {
      note = "# entry " + number + " claims " + std::to_string(slot.size) + " bytes; the file holds " +
             std::to_string(bytes.size()) + " of them.\n";
    }
    // Tested before the empty case, so a page table without bytes still gets its "pages" line, and
    // page lines can be added to it later.
    if (n == archive::kPageTableEntry) {
      pageLines = unpackPageTable(bytes, folder);
      manifest += note + "entry " + number + " pages\n";
    } else if (bytes.empty()) {
      // An empty entry has no bytes to show where it lies, so its offset is written down when
      // packing would give another. With three slots and a first entry of 10 bytes, entry 2 is
      // expected at 3 * kSlotSize + 10. If its slot says 0, the line becomes "entry 2 empty at 0";
      // if it says the expected value, just "entry 2 empty".
      const std::string at = slot.offset != expectedOffset ? " at " + std::to_string(slot.offset) : "";
      manifest += note + "entry " + number + " empty" + at + "\n";
    } else {
      // Needs its own statement: unpackEntry may add to the note, and the next line puts the note
      // before the entry line.
      const std::string kindAndFile = unpackEntry(n, bytes, folder, note);
      manifest += note + "entry " + number + " " + kindAndFile + "\n";
    }
  }
  if (!pageLines.empty()) manifest += "\n# The page table, page 0 first.\n" + pageLines;
  // Written last, so a run that failed part way leaves no manifest, and packSources refuses such a
  // folder.
  writeText(folder / kManifestName, manifest);
}

namespace {

// The archive as the manifest's lines build it.
struct PackedArchive {
  // Entry N sits at index N - 1. The entry readers rely on this: while they run, entries.size() is
  // the index of the entry being read.
  std::vector<std::vector<std::uint8_t>> entries;
  std::optional<std::size_t> pagesEntry;  // the entry that holds the page table
  std::vector<std::uint8_t> table;        // the page table: the pages, then the tail
  // Counts page lines without the tail, and so is also the number that the next page line must
  // carry.
  std::size_t pageCount = 0;
  std::vector<std::pair<std::size_t, std::int32_t>> emptyOffsets;  // slot index, offset to keep
  // The line of the first page or tail, or 0 if there is none. It gives the error a place when no
  // entry of kind pages exists.
  int firstPageLine = 0;
  // 0 until a tail is read; after that, further pages and a second tail are refused.
  int tailLine = 0;
  std::vector<std::string> warnings;
};

// One line of the manifest, with what reading it needs.
struct ManifestLine {
  // The folder and the file name are references, so both must outlive the line. packSources keeps
  // them for its whole loop.
  const fs::path& folder;
  const std::string& file;
  int number = 0;
  std::vector<Token> tokens;

  [[noreturn]] void fail(const std::string& message) const { throw SourceError{file, number, message}; }
  // Does not check the index, so a reader must test tokens.size() before it asks for a word.
  const std::string& word(std::size_t i) const { return tokens[i].text; }
  // Reads a file that the line names, relative to the source folder; gives its path.
  std::string load(const std::string& name, std::vector<std::uint8_t>& bytes) const {
    std::string why;
    // The name is the source's own, in UTF-8.
    const fs::path path = folder / pathFromUtf8(name);
    if (!readBytes(path, bytes, why)) fail("cannot read " + utf8Text(path) + ": " + why);
    return utf8Text(path);
  }
  // Reads the text file that the line names.
  std::string loadText(const std::string& name, std::string& path) const {
    std::vector<std::uint8_t> bytes;
    path = load(name, bytes);
    return std::string(bytes.begin(), bytes.end());
  }
};

// ---- The kinds of an entry line: each gives the entry's bytes ----

using EntryReader = std::vector<std::uint8_t> (*)(const ManifestLine& line, PackedArchive& packed);

std::vector<std::uint8_t> readFontEntry(const ManifestLine& line, PackedArchive&) {
  std::string path;
  const std::string text = line.loadText(line.word(3), path);
  const gfx::FontRecord font = parseGlyphFile(text, path);
  return {font.begin(), font.end()};
}

std::vector<std::uint8_t> readClosingEntry(const ManifestLine& line, PackedArchive&) {
  std::string path;
  const std::string text = line.loadText(line.word(3), path);
  const ClosingCells cells = parseClosingFile(text, path);
  return {cells.begin(), cells.end()};
}

std::vector<std::uint8_t> readPictureEntry(const ManifestLine& line, PackedArchive&) {
  std::vector<std::uint8_t> bytes;
  line.load(line.word(3), bytes);
  std::string problem;
  // Checked here so that a picture saved in the wrong format stops the packing with the manifest
  // line that names it.
  if (!drawablePcx(bytes, &problem))
    line.fail(line.word(3) + " is not a 256-colour PCX that the reader can show: " + problem);
  return bytes;
}

std::vector<std::uint8_t> readDataEntry(const ManifestLine& line, PackedArchive&) {
  std::vector<std::uint8_t> bytes;
  line.load(line.word(3), bytes);
  return bytes;
}

// The page lines fill it in at the end.
std::vector<std::uint8_t> readPagesEntry(const ManifestLine& line, PackedArchive& packed) {
  if (line.tokens.size() != 3) line.fail("entry " + line.word(1) + " pages takes no file");
  if (packed.pagesEntry) line.fail("the page table is already entry " + std::to_string(*packed.pagesEntry + 1));
  // The entry is not in the list yet, so the size is its future index. Recording it lets the
  // "pages" line stand before, between or after the page lines.
  packed.pagesEntry = packed.entries.size();
  return {};
}

std::vector<std::uint8_t> readEmptyEntry(const ManifestLine& line, PackedArchive& packed) {
  if (line.tokens.size() == 3) return {};
  long at = 0;
  // The offset is a signed 32-bit number, the width that packSources stores in the slot. "entry 7
  // empty at 1200" has five words and records index 6 with offset 1200; without "at", the offset
  // from buildArchive stays.
  if (line.tokens.size() != 5 || line.word(3) != "at" || !parseNumber(line.word(4), INT32_MIN, INT32_MAX, at)) {
    line.fail("an empty entry takes no file, only \"at OFFSET\"");
  }
  packed.emptyOffsets.emplace_back(packed.entries.size(), static_cast<std::int32_t>(at));
  return {};
}

struct EntryKind {
  std::string_view name;
  bool takesFile;  // "entry N KIND FILE"; the others check their own words
  EntryReader read;
};

// The kind settles how FILE is read, not where the entry may stand. background and picture share
// one reader, because both need a picture that can be shown.
constexpr EntryKind kEntryKinds[] = {
    {"font", true, readFontEntry},       {"background", true, readPictureEntry}, {"pages", false, readPagesEntry},
    {"closing", true, readClosingEntry}, {"picture", true, readPictureEntry},    {"data", true, readDataEntry},
    {"empty", false, readEmptyEntry},
};

// ---- The manifest's lines ----

void readEntryLine(const ManifestLine& line, PackedArchive& packed) {
  long n = 0;
  if (line.tokens.size() < 3 || !parseNumber(line.word(1), 1, 1L << 30, n))
    line.fail("an entry line is: entry N KIND [FILE]");
  const long expected = static_cast<long>(packed.entries.size()) + 1;
  // Numbers must run from 1 without gaps or repeats, since the position in the list becomes the
  // slot. After entries 1 and 2, the line "entry 4 ..." is refused with "entry 3 comes next".
  if (n != expected) line.fail("entry " + std::to_string(expected) + " comes next, not entry " + line.word(1));
  if (n > kMaxEntries) line.fail("an archive has at most 4096 entries: the reader cannot reach entry 4097");
  const std::string& kind = line.word(2);
  const auto known = std::find_if(std::begin(kEntryKinds), std::end(kEntryKinds),
                                  [&](const EntryKind& entryKind) { return entryKind.name == kind; });
  const bool found = known != std::end(kEntryKinds);
  // An unknown kind is told about its file first, as a kind that takes one.
  if ((!found || known->takesFile) && line.tokens.size() != 4)
    line.fail("entry " + line.word(1) + " " + kind + " needs one FILE");
  if (!found)
    line.fail("unknown kind '" + kind + "'; expected font, background, pages, closing, picture, data or empty");
  // The reader runs before the push, so it still sees entries.size() as this entry's index. Adding
  // the element first would shift the indexes kept for the page table and the empty offsets by
  // one.
  packed.entries.push_back(known->read(line, packed));
}

void readPageLine(const ManifestLine& line, PackedArchive& packed) {
  long p = 0;
  if (line.tokens.size() != 3 || !parseNumber(line.word(1), 0, 32767, p)) line.fail("a page line is: page P FILE");
  // Bytes are appended to the table in line order. A page after the tail would start in the middle
  // of a record and be read wrongly.
  if (packed.tailLine != 0) line.fail("pages come before the tail (line " + std::to_string(packed.tailLine) + ")");
  if (static_cast<std::size_t>(p) != packed.pageCount)
    line.fail("page " + std::to_string(packed.pageCount) + " comes next, not page " + line.word(1));
  if (packed.firstPageLine == 0) packed.firstPageLine = line.number;
  std::string path;
  const std::string text = line.loadText(line.word(2), path);
  // A warning does not stop the packing: parsePageFile adds it to the shared list, which
  // packSources hands to its caller.
  const auto record = pages::encodePageRecord(parsePageFile(text, path, packed.warnings));
  packed.table.insert(packed.table.end(), record.begin(), record.end());
  ++packed.pageCount;
}

void readTailLine(const ManifestLine& line, PackedArchive& packed) {
  if (line.tokens.size() != 2) line.fail("a tail line is: tail FILE");
  if (packed.tailLine != 0) line.fail("the tail is already given on line " + std::to_string(packed.tailLine));
  // A tail without any page needs an entry of kind pages too, so it counts as the first page line.
  if (packed.firstPageLine == 0) packed.firstPageLine = line.number;
  packed.tailLine = line.number;
  std::vector<std::uint8_t> bytes;
  line.load(line.word(1), bytes);
  packed.table.insert(packed.table.end(), bytes.begin(), bytes.end());
}

struct ManifestKey {
  std::string_view name;
  void (*read)(const ManifestLine& line, PackedArchive& packed);
};

constexpr ManifestKey kManifestKeys[] = {
    {"entry", readEntryLine},
    {"page", readPageLine},
    {"tail", readTailLine},
};

void readManifestLine(const ManifestLine& line, PackedArchive& packed) {
  // Checked for the whole line before its first word is looked up, so the readers can use every
  // token as a plain word.
  for (const Token& token : line.tokens) {
    if (token.quoted) line.fail("the manifest takes words and file names, not quoted strings");
  }
  for (const ManifestKey& key : kManifestKeys) {
    if (key.name == line.word(0)) return key.read(line, packed);
  }
  line.fail("expected entry, page or tail, found '" + line.word(0) + "'");
}

}  // namespace

PackResult packSources(const fs::path& folder) {
  const fs::path manifestPath = folder / kManifestName;
  const std::string manifestFile = utf8Text(manifestPath);
  std::vector<std::uint8_t> manifestBytes;
  std::string reason;
  if (!readBytes(manifestPath, manifestBytes, reason)) throw ToolError("cannot read " + manifestFile + ": " + reason);
  const std::string manifest(manifestBytes.begin(), manifestBytes.end());

  PackedArchive packed;
  const auto lines = splitLines(manifest);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    ManifestLine line{folder, manifestFile, number, tokenize(lines[i], manifestFile, number)};
    // A line that gives no tokens is skipped, yet it still counts in the numbering, so messages
    // match what an editor shows.
    if (!line.tokens.empty()) readManifestLine(line, packed);
  }
  // Can be decided only after the last line, because the "pages" entry may follow the page lines.
  // Without this check the pages would be dropped without a word.
  if (packed.firstPageLine != 0 && !packed.pagesEntry) {
    throw SourceError{manifestFile, packed.firstPageLine, "the pages need an entry of kind pages in the directory"};
  }
  // Must come before buildArchive, which would otherwise see the empty placeholder from
  // readPagesEntry. An entry of kind pages with no page lines stays empty.
  if (packed.pagesEntry) packed.entries[*packed.pagesEntry] = std::move(packed.table);
  PackResult result;
  result.warnings = std::move(packed.warnings);
  try {
    result.bytes = archive::buildArchive(packed.entries);
  } catch (const std::length_error& tooLarge) {
    throw ToolError(std::string("the archive would be too large: ") + tooLarge.what());
  }
  // Done after the build, since buildArchive fills in the slots itself. The offset is the first
  // field of a slot, so index 6 is written at 6 * kSlotSize; the other fields stay as built.
  for (const auto& [index, offset] : packed.emptyOffsets) {
    archive::storeLE32(result.bytes, index * archive::kSlotSize, offset);
  }
  return result;
}

namespace {

// A device or a pipe named as the target (/dev/null, a FIFO) is written into: a rename
// would put a plain file in its place, for every program that uses it.
bool isDeviceOrPipe(const fs::path& target) {
  // status follows symbolic links, so a link to a device counts as one. A missing target gives
  // false and takes the way through a temporary file.
  std::error_code error;
  const fs::file_status status = fs::status(target, error);
  return !error && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
}

void writeInto(const fs::path& target, std::span<const std::uint8_t> bytes) {
  std::ofstream out(target, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw ToolError("cannot write " + utf8Text(target));
}

}  // namespace

void writeFileAtomically(const fs::path& target, std::span<const std::uint8_t> bytes) {
  if (isDeviceOrPipe(target)) {
    writeInto(target, bytes);
    return;
  }
  // A bare file name has no parent path, so the current folder stands in. The temporary file has
  // to be in the target's own folder: a rename across file systems would fail.
  const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // A fresh name beside the target, made only if it does not exist, so that the rename at
  // the end replaces the target in one step and nothing else is ever overwritten.
  static constexpr char kNameCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  // The array holds 62 characters and the closing zero, so its size is 63 and the last index to
  // pick is 61. The bounds of the distribution are inclusive.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kNameCharacters - 2);
  fs::path temporary;
  std::FILE* file = nullptr;
  for (int attempt = 0; attempt < 100 && file == nullptr; ++attempt) {
    std::string suffix(6, 'X');
    for (char& c : suffix) c = kNameCharacters[pick(random)];
    temporary = parent / pathFromUtf8("." + utf8Text(target.filename()) + "." + suffix);
    file = gfx::platform::createNewFile(utf8Text(temporary));
    // A name already in use is tried again with a new suffix, up to 100 times. Another error, such
    // as a folder without write permission, would fail each time, so the loop stops and leaves
    // errno for the message.
    if (file == nullptr && errno != EEXIST) break;
  }
  if (file == nullptr) throw ToolError("cannot write in " + utf8Text(parent) + ": " + std::strerror(errno));
  const bool wrote = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Saved at once, because fclose may change errno.
  const int writeError = errno;
  // The last buffered bytes reach the file only when it is closed: a full disk may show
  // only there.
  const bool closed = std::fclose(file) == 0;
  const int closeError = errno;
  // Both results are taken before they are combined, so the file is closed even after a failed
  // write. It must be closed before the rename too, which some systems refuse for an open file.
  const bool written = wrote && closed;
  std::error_code renameError;
  if (written) {
    fs::rename(temporary, target, renameError);  // replaces an old target on every system
    if (!renameError) return;
  }
  // The earliest failure is the one reported: the write, then the close, then the rename.
  const std::string why = written ? renameError.message() : std::strerror(wrote ? closeError : writeError);
  std::error_code ignored;
  // The old target is still untouched here. A failure to remove the temporary file is ignored, so
  // that it does not hide the error that led here.
  fs::remove(temporary, ignored);
  throw ToolError("cannot write " + utf8Text(target) + ": " + why);
}

}  // namespace sldtool
