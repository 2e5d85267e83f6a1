/*
 * Implements each sldtool command as a function from parsed arguments to an exit status, and keeps
 * them in one constant table. A caller looks up a command by name, parses its options with the
 * help of that table entry, and calls its function pointer. The functions check the command line
 * first and throw UsageError for a wrong one, then open the archive or hand its path on, and leave
 * the real work to the report, render, export, search and site modules. The synopsis and the
 * overview are built from the same table, so a new entry appears in both.
 */
#include "tools/sldtool/commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>

#include "archive/archive.h"
#include "gfx/platform.h"
#include "tools/magazine_sources/directory.h"
#include "tools/magazine_sources/paths.h"
#include "tools/magazine_sources/source_tree.h"
#include "tools/magazine_sources/text_format.h"
#include "tools/sldtool/export.h"
#include "tools/sldtool/lint.h"
#include "tools/sldtool/render.h"
#include "tools/sldtool/report.h"
#include "tools/sldtool/search.h"
#include "tools/sldtool/site.h"
#include "tools/sldtool/text.h"

namespace sldtool {
namespace {

// Demands exactly `count` positional arguments. With a count of 2, one argument gives "missing
// ..." and three give "unexpected argument" naming the third, args.positional[2], which is the
// first one too many.
void requirePositional(const Arguments& args, std::size_t count, const char* what) {
  if (args.positional.size() < count) throw UsageError{std::string("missing ") + what};
  if (args.positional.size() > count) throw UsageError{"unexpected argument '" + args.positional[count] + "'"};
}

// An output that was not given and one given as an empty string look the same here; both are
// refused.
void requireOutput(const Arguments& args) {
  if (args.output.empty()) throw UsageError{"missing -o"};
}

// Opens an archive or throws, so callers never hold one that failed to open. A folder gets its own
// wording in the message; otherwise the text comes from errno.
archive::Archive openArchive(const std::string& path) {
  archive::Archive archive;
  if (!archive.open(path)) {
    throw ToolError("cannot open " + path + ": " +
                    (std::filesystem::is_directory(pathFromUtf8(path)) ? "it is a folder" : std::strerror(errno)));
  }
  return archive;
}

// Passes the path along with the archive because the report takes both. The report is built as one
// string before anything is printed, so an exception while building it leaves standard output
// empty.
int runInfo(const Arguments& args) {
  requirePositional(args, 1, "ARCHIVE");
  auto archive = openArchive(args.positional[0]);
  std::cout << infoReport(archive, args.positional[0], args.json);
  return 0;
}

int runPages(const Arguments& args) {
  requirePositional(args, 1, "ARCHIVE");
  auto archive = openArchive(args.positional[0]);
  std::cout << pagesReport(archive, args.json);
  return 0;
}

// Checks run from cheap to costly: the argument count, -o, the form of N, and only then the
// archive. A mistyped command line is thus reported as a usage error even when the archive is
// missing too.
int runExtract(const Arguments& args) {
  requirePositional(args, 2, "ARCHIVE or N");
  requireOutput(args);
  long n = 0;
  // The fixed range 1 to 4096 can be checked without the archive, and it also keeps N small enough
  // for the 16-bit cast further down.
  if (!parseNumber(args.positional[1], 1, 4096, n)) throw UsageError{"N must be an entry number from 1 to 4096"};
  auto archive = openArchive(args.positional[0]);
  const auto slots = readDirectory(archive);
  // Entry numbers start at 1, so N equal to the number of slots is still valid. With 7 slots, N =
  // 7 passes and N = 8 is refused. This is a ToolError, since the command line is well formed and
  // only this archive lacks the entry.
  if (n > static_cast<long>(slots.size())) {
    throw ToolError("entry " + std::to_string(n) + " is not in the directory, which has " +
                    std::to_string(slots.size()) + " entries");
  }
  const auto bytes = archive::readEntry(archive, static_cast<std::int16_t>(n));
  if (args.output == "-") {
    // Must come before the first write: in text mode, Windows would write each 0x0A byte as 0x0D
    // 0x0A and change the entry.
    gfx::platform::setBinaryMode(stdout);  // the entry's bytes as they are, on every system
    std::cout.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The write may only fill a buffer. Flushing before the test makes a full disk or a closed
    // pipe show up in the stream's state while it can still be reported.
    std::cout.flush();
    if (!std::cout) throw ToolError("cannot write to standard output");
  } else {
    writeFileAtomically(pathFromUtf8(args.output), bytes);
  }
  return 0;
}

// The output names a folder here, not a file, so "-" has no special meaning as it does for
// extract.
int runUnpack(const Arguments& args) {
  requirePositional(args, 1, "ARCHIVE");
  requireOutput(args);
  auto archive = openArchive(args.positional[0]);
  unpackArchive(archive, pathFromUtf8(args.output));
  return 0;
}

int runPack(const Arguments& args) {
  requirePositional(args, 1, "FOLDER");
  requireOutput(args);
  // The whole archive is built in memory before the output is touched. A source error thrown from
  // here therefore leaves an existing output file as it was.
  const PackResult result = packSources(pathFromUtf8(args.positional[0]));
  // Warnings go to standard error and do not change the exit status: a pack with warnings still
  // writes its archive and returns 0.
  for (const std::string& warning : result.warnings) std::cerr << warning << '\n';
  writeFileAtomically(pathFromUtf8(args.output), result.bytes);
  return 0;
}

// The problems are the command's result, so they go to standard output, and the exit status tells
// a script whether there were any. An archive that cannot be opened does not get this far, as
// openArchive throws.
int runLint(const Arguments& args) {
  requirePositional(args, 1, "ARCHIVE");
  auto archive = openArchive(args.positional[0]);
  const auto problems = lintArchive(archive);
  for (const std::string& problem : problems) std::cout << problem << '\n';
  return problems.empty() ? 0 : kExitBad;
}

// Serves both forms of the command. They differ in their positional arguments, ARCHIVE alone with
// --all and ARCHIVE PAGE without, so the count can be checked only once the form is known. Neither
// opens the archive here; the render functions take its path.
int runRender(const Arguments& args) {
  requireOutput(args);
  if (args.all) {
    requirePositional(args, 1, "ARCHIVE");
    // Asked once, before the drawing starts, and captured by value in the callback. When standard
    // error goes to a file or a pipe, no progress is written at all.
    const bool terminal = gfx::platform::standardErrorIsTerminal();
    const int count = renderAllPages(args.positional[0], args.output, [terminal](int page, int total) {
      // The carriage return puts each message over the one before it. Pages count from 0, so page
      // 0 of 40 is shown as "rendering page 1 of 40".
      if (terminal) std::fprintf(stderr, "\rrendering page %d of %d", page + 1, total);
    });
    // The progress line has no newline of its own. This ends it so that the shell's prompt starts
    // on a fresh line; with no pages drawn there is no line to end.
    if (terminal && count > 0) std::fprintf(stderr, "\n");
    return 0;
  }
  requirePositional(args, 2, "ARCHIVE or PAGE");
  long page = 0;
  // 32767 is the largest signed 16-bit value. Whether the page exists in this archive is not
  // checked here.
  if (!parseNumber(args.positional[1], 0, 32767, page)) throw UsageError{"PAGE must be a page number from 0 to 32767"};
  renderPage(args.positional[0], static_cast<int>(page), args.output);
  return 0;
}

// Takes one or more arguments, so it cannot use requirePositional, which wants an exact count.
// Every page argument is parsed before the archive is opened.
int runText(const Arguments& args) {
  if (args.positional.empty()) throw UsageError{"missing ARCHIVE"};
  // Stays empty when only ARCHIVE is given, which asks the report for every page. Numbers are
  // passed on as typed, repeats and order included.
  std::vector<int> selected;
  for (std::size_t i = 1; i < args.positional.size(); ++i) {
    long page = 0;
    if (!parseNumber(args.positional[i], 0, 32767, page))
      throw UsageError{"PAGE must be a page number from 0 to 32767, not '" + args.positional[i] + "'"};
    selected.push_back(static_cast<int>(page));
  }
  auto archive = openArchive(args.positional[0]);
  std::cout << textReport(archive, selected, args.json);
  return 0;
}

// Two separate tests, so that the message names what is missing: with no argument it is PATTERN,
// with one it is PATH, since the first argument is always taken as the pattern.
int runSearch(const Arguments& args) {
  if (args.positional.empty()) throw UsageError{"missing PATTERN"};
  if (args.positional.size() < 2) throw UsageError{"missing PATH"};
  SearchOptions options;
  options.pattern = args.positional[0];
  options.ignoreCase = args.has("-i");
  options.extended = args.has("-E");
  options.wholeWords = args.has("-w");
  options.json = args.json;
  // Held by pointer so that the matcher can be made inside the try block and used after it.
  std::unique_ptr<ItemMatcher> matcher;
  try {
    matcher = std::make_unique<ItemMatcher>(options);
  } catch (const PatternError& error) {
    // A bad pattern is a mistake on the command line, so it is turned into a UsageError. As the
    // matcher is built before any path is walked, it is reported before any file is read.
    throw UsageError{error.what()};
  }
  // Lets the C++ streams buffer on their own, which makes many short result lines cheaper. It has
  // to come before any output, and from here on C stdio and std::cout must not be mixed, as their
  // output could come out of order.
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> paths(args.positional.begin() + 1, args.positional.end());
  // The search's own return value becomes the exit status, in which 1 means no match, not a bad
  // archive as in other commands.
  return searchPaths(*matcher, options, paths, std::cout, std::cerr);
}

int runExport(const Arguments& args) {
  requirePositional(args, 1, "ARCHIVE");
  requireOutput(args);
  ExportOptions options;
  options.images = args.has("--images");
  // Without the option the address keeps its default. The pointer refers to the string held in
  // args, so it is copied into the options.
  if (const std::string* address = args.value("--reader-link")) options.readerAddress = *address;
  exportSite(args.positional[0], pathFromUtf8(args.output), options);
  return 0;
}

// Checks -o before the paths, so a bare "sldtool site" reports the missing -o first.
int runSite(const Arguments& args) {
  requireOutput(args);
  if (args.positional.empty()) throw UsageError{"missing PATH"};
  SiteOptions options;
  options.paths = args.positional;
  options.output = pathFromUtf8(args.output);
  // The reader named by the user and the installed one are kept in separate fields, so that
  // buildSite can tell a folder that was asked for from the default.
  if (const std::string* reader = args.value("--reader")) options.reader = pathFromUtf8(*reader);
  options.installedReader = pathFromUtf8(SOLMIRADA_WEB_READER_DIR);
  if (const std::string* jobs = args.value("--jobs")) {
    long count = 0;
    // Text that is not a number and a number outside the range give the same error: both "0" and
    // "many" are refused. Without the option, options.jobs keeps its default.
    if (!parseNumber(*jobs, 1, 1024, count)) throw UsageError{"--jobs needs a number from 1 to 1024"};
    options.jobs = static_cast<int>(count);
  }
  // Handed to the site builder because a magazine is drawn again when the sldtool that drew it has
  // changed, even if its bytes have not.
  options.toolVersion = SOLMIRADA_VERSION;
  options.progress = gfx::platform::standardErrorIsTerminal();
  return buildSite(options, std::cerr);
}

// The commands, in the overview's order. Each help is the text of "sldtool NAME --help"
// after its usage line.
constexpr std::array kCommands = {
    Command{
        .name = "info",
        .forms = {{{"ARCHIVE [--json]", "the directory: every entry and what it holds"}}},
        .help = "Lists the archive's directory: every entry with its offset, size and what it holds\n"
                "(font, background, page table, closing screen, picture n), then the number of whole\n"
                "page records in the table, the font's glyph size and the background's size.\n"
                "  --json  the same as a JSON object\n",
        .takesJson = true,
        .run = runInfo,
    },
    Command{
        .name = "pages",
        .forms = {{{"ARCHIVE [--json]", "one line per page of the page table"}}},
        .help = "Prints one line per page of the page table: its number, text or picture (with the\n"
                "picture's number), its place in its chain and the chain's length, its previous and\n"
                "next page, how many of its items have links, and the text of its first item.\n"
                "  --json  the same as a JSON array\n",
        .takesJson = true,
        .run = runPages,
    },
    Command{
        .name = "extract",
        .forms = {{{"ARCHIVE N -o FILE", "the bytes of entry N"}}},
        .help = "Writes the bytes of entry N (1 font, 2 background, 3 page table, 4 closing screen,\n"
                "n + 4 picture n) to FILE, or to standard output with -o -.\n",
        .takesOutput = true,
        .run = runExtract,
    },
    Command{
        .name = "unpack",
        .forms = {{{"ARCHIVE -o FOLDER", "the magazine as sources a person can edit"}}},
        .help = "Writes the magazine as sources a person can read and edit into FOLDER, which must\n"
                "not exist or be empty: manifest.txt (the entries and the pages), font.txt (the font\n"
                "as glyphs of '#' and '.'), background.pcx, pages/page-NNN.txt (one file per page),\n"
                "closing.txt (the closing screen's characters and colours) and pictures/picture-N.pcx.\n"
                "\"sldtool pack\" builds the same archive from them again.\n",
        .takesOutput = true,
        .run = runUnpack,
    },
    Command{
        .name = "pack",
        .forms = {{{"FOLDER -o ARCHIVE", "an archive built from such sources"}}},
        .help = "Builds ARCHIVE from the sources in FOLDER (as \"sldtool unpack\" writes them; see\n"
                "FOLDER/manifest.txt). A mistake in a source file is reported as FILE:LINE: what is\n"
                "wrong, and then no archive is written.\n",
        .takesOutput = true,
        .run = runPack,
    },
    Command{
        .name = "lint",
        .forms = {{{"ARCHIVE", "the problems a reader would meet"}}},
        .help = "Prints every problem a reader of the magazine would meet, one line each naming the\n"
                "page or entry: links, previous or next pages outside the page table; chains whose\n"
                "fields disagree; a chain length of 0; right items without their NUL; picture pages\n"
                "whose picture is missing or not an 8-bit PCX with its palette; a short font or\n"
                "glyph sizes that cannot be drawn; a short closing screen; a background that is not\n"
                "640x480. Exit status 0 when there is none, 1 when there are problems.\n",
        .run = runLint,
    },
    Command{
        .name = "render",
        .forms = {{{"ARCHIVE PAGE -o FILE.png", "a page as the reader shows it"},
                   {"ARCHIVE --all -o FOLDER", "every page, as page-000.png, page-001.png, ..."}}},
        .help = "Draws a page as the reader shows it when it is first reached (its first linked item\n"
                "selected, no pointer), with the reader's own drawing code, and writes it as a PNG.\n"
                "A picture page gives its picture.\n"
                "  --all  every page of the table, into FOLDER as page-000.png, page-001.png, ...\n",
        .takesOutput = true,
        .takesAll = true,
        .run = runRender,
    },
    Command{
        .name = "text",
        .forms = {{{"ARCHIVE [PAGE...] [--json]", "the words of every page, or of the pages named"}}},
        .help = "Prints the words of every page of the magazine, or of the pages named, in page order:\n"
                "for each page a heading with its number, its place in its article, its previous and\n"
                "next pages and its links, then one line per item that shows text or has a link, as\n"
                "\"L3   text\" (L0-L17 the left column, R0-R17 the right, top down), trailing blanks\n"
                "dropped. A picture page is named with its picture and entry. The bytes are read as\n"
                "code page 437 and written as UTF-8.\n"
                "  --json  one JSON object per line and page\n",
        .takesJson = true,
        .run = runText,
    },
    Command{
        .name = "search",
        .forms = {{{"[-i] [-E] [-w] [--json] PATTERN PATH...",
                    "the items of magazines that match, as grep finds lines"}}},
        .help = "Prints every item of a text page whose text matches PATTERN, one line each, as\n"
                "FILE:PAGE:ITEM: text. PATTERN is a fixed string, matched against the text as UTF-8\n"
                "(so it may hold characters such as \u00e9 or \u2591). A PATH that is a folder is searched\n"
                "for files whose names end in .dat (in any case), in its subfolders too, in name\n"
                "order; a file that is not a magazine is named in a warning and left out.\n"
                "  -E      PATTERN is an extended regular expression, as grep -E takes it\n"
                "  -i      ignore case (ASCII and the code page's letters)\n"
                "  -w      match whole words only\n"
                "  --json  one JSON object per line and match, with its article's first page and title\n"
                "Exit status: 0 something matched, 1 nothing did, 2 a wrong command line or a path\n"
                "that cannot be read.\n",
        .takesJson = true,
        .switches = {"-i", "-E", "-w"},
        .run = runSearch,
    },
    Command{
        .name = "export",
        .forms = {{{"ARCHIVE -o FOLDER [--images] [--reader-link ADDRESS]", "the magazine as a static web site"}}},
        .help = "Writes the magazine as a static web site into FOLDER, which must not exist or be\n"
                "empty: index.html is page 0, page-N.html page N, with every link a link, the\n"
                "article's previous and next pages, the contents and the page's place in its\n"
                "article; the text in the magazine's colours, in its two columns. picture-N.png holds\n"
                "picture N as the reader shows it, closing.html the closing screen in its colours,\n"
                "style.css the colours. No script, nothing from elsewhere: any static web host serves it.\n"
                "  --images  also page-N.png, each text page as the reader shows it (as \"sldtool\n"
                "            render\" draws it), with the page's text as its alternative\n"
                "  --reader-link ADDRESS\n"
                "            every page links to the same page in the web reader: ADDRESS is the\n"
                "            reader's address of this magazine from FOLDER (such as\n"
                "            ../reader/index.html?dat=../issue/SLD.DAT), and page=N is added to it\n"
                "Every page's element that holds it has the id page-N.\n",
        .takesOutput = true,
        .switches = {"--images"},
        .valueOptions = {"--reader-link"},
        .run = runExport,
    },
    Command{
        .name = "site",
        .forms = {{{"-o FOLDER [--reader DIR] [--jobs N] PATH...", "a collection of magazines as one static site"}}},
        .help = "Makes one static site of the magazines under the PATHs (files, and folders searched as\n"
                "\"sldtool search\" searches them) in FOLDER, which must not exist, be empty, or hold a\n"
                "site this command made, which is brought up to date: a magazine whose bytes and whose\n"
                "sldtool are unchanged is not drawn again. FOLDER holds index.html, the shelf: a card\n"
                "for each magazine with a picture of its contents page, its figures and SHA-256 and\n"
                "links to its pages, to the reader and to the original; a folder for each magazine\n"
                "with its export (as \"sldtool export --images\" writes it), its original as SLD.DAT\n"
                "(checked by its hash after the copy) and that picture; reader/, the web reader;\n"
                "search.html, a search of every page that runs in the browser, from a folder too;\n"
                "and catalog.json, one record per magazine. A file that is not a magazine is named in\n"
                "a warning and left out; symbolic links inside the folders are not followed.\n"
                "  --reader DIR  the built web reader to copy (the folder scripts/build-web leaves);\n"
                "                by default the installed one, and without either no reader\n"
                "  --jobs N      N magazines at once (default: one for each processor)\n"
                "Exit status: 0 done, 1 a magazine a reader cannot read as it should (its card says\n"
                "why; the list goes to standard error), a path that cannot be read, or no magazine.\n",
        .takesOutput = true,
        .valueOptions = {"--reader", "--jobs"},
        .run = runSite,
    },
};

// Both halves must end in a newline: the command lines are added straight after this one, and the
// tail begins with the blank line that closes the list.
constexpr std::string_view kOverviewHead =
    "Usage: sldtool COMMAND [ARGUMENTS]\n"
    "Inspects, checks, unpacks, packs and renders SLD.DAT magazine archives.\n"
    "\n"
    "Commands:\n";
constexpr std::string_view kOverviewTail =
    "\n"
    "\"sldtool COMMAND --help\" tells more about a command.\n"
    "Exit status: 0 done, 1 a bad archive or source (or, for lint, problems found),\n"
    "2 a wrong command line (search: 0 a match, 1 none, 2 a wrong command line or a\n"
    "path that cannot be read).\n";
// The column of the overview's summaries; a longer form puts its summary on the next line.
constexpr std::size_t kSummaryColumn = 35;

// The length of the words that `a` and `b` begin with alike, with the blank after them.
std::size_t sharedLeadingWords(std::string_view a, std::string_view b) {
  // Counts only up to a blank, so a word is never split. "ARCHIVE PAGE" and "ARCHIVE --all" agree
  // up to index 7, the blank, and give 8. "ARCHIVE" against "ARCHIVE N" gives 0, because the
  // shorter one ends before a blank is compared.
  std::size_t shared = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i) {
    if (a[i] == ' ') shared = i + 1;
  }
  return shared;
}

}  // namespace

// The empty word is ruled out first: a command with fewer than three switches leaves empty strings
// in the array, and an empty argument would match one of them.
bool Command::takesSwitch(std::string_view word) const {
  return !word.empty() && std::find(switches.begin(), switches.end(), word) != switches.end();
}

// Guards against unused, empty slots as takesSwitch does. It wants the bare name, so for
// "--jobs=4" the caller must cut off "=4" before asking.
bool Command::takesValue(std::string_view name) const {
  return !name.empty() && std::find(valueOptions.begin(), valueOptions.end(), name) != valueOptions.end();
}

// The table is a constant with static storage, so the span, and the pointers findCommand returns,
// stay valid for the whole run.
std::span<const Command> commands() { return kCommands; }

// Wants the exact name, with case counted and no abbreviations: "Info" and "inf" both give null,
// which the caller has to handle.
const Command* findCommand(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// For render the forms share "ARCHIVE ", 8 characters, which gives "sldtool render ARCHIVE (PAGE
// -o FILE.png | --all -o FOLDER)". Forms with no common first word would share 0 characters and go
// into the parentheses whole.
std::string synopsis(const Command& command) {
  std::string line = "sldtool " + std::string(command.name);
  const std::string_view first = command.forms[0].arguments;
  const std::string_view second = command.forms[1].arguments;
  // Adds the blank only when something follows it, so a command without arguments would not end in
  // one.
  if (!first.empty()) line += " ";
  // An empty second form means that the command has just one, and no parentheses are needed.
  if (second.empty()) return line + std::string(first);
  const std::size_t shared = sharedLeadingWords(first, second);
  return line + std::string(first.substr(0, shared)) + "(" + std::string(first.substr(shared)) + " | " +
         std::string(second.substr(shared)) + ")";
}

std::string overview() {
  std::string text(kOverviewHead);
  for (const Command& command : kCommands) {
    for (const CommandForm& form : command.forms) {
      // Each command has room for two forms, and an unused one is empty; without this test it
      // would print a line with a bare name.
      if (form.arguments.empty()) continue;
      // A form of up to 33 characters keeps its summary on the same line. "  info ARCHIVE
      // [--json]" has 23 and gets 12 blanks; "  render ARCHIVE PAGE -o FILE.png" has exactly 33
      // and gets 2. The forms of search and site are longer, so their summaries start on the next
      // line at the same column.
      std::string line = "  " + std::string(command.name) + " " + std::string(form.arguments);
      // At least two blanks between the form and its summary.
      line += line.size() + 2 <= kSummaryColumn ? std::string(kSummaryColumn - line.size(), ' ')
                                                : "\n" + std::string(kSummaryColumn, ' ');
      text += line + std::string(form.summary) + "\n";
    }
  }
  return text + std::string(kOverviewTail);
}

}  // namespace sldtool
