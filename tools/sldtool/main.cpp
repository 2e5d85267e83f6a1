// sldtool: inspect, check, unpack, pack and render SLD.DAT magazine archives.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "gfx/platform.h"
#include "tools/sldtool/directory.h"
#include "tools/sldtool/export.h"
#include "tools/sldtool/lint.h"
#include "tools/sldtool/paths.h"
#include "tools/sldtool/render.h"
#include "tools/sldtool/report.h"
#include "tools/sldtool/search.h"
#include "tools/sldtool/source_tree.h"
#include "tools/sldtool/text.h"
#include "tools/sldtool/text_format.h"

namespace {

constexpr int kExitBad = 1;    // a bad archive or source, or problems found
constexpr int kExitUsage = 2;  // the command line itself is wrong

const char* const kOverview =
    "Usage: sldtool COMMAND [ARGUMENTS]\n"
    "Inspects, checks, unpacks, packs and renders SLD.DAT magazine archives.\n"
    "\n"
    "Commands:\n"
    "  info ARCHIVE [--json]            the directory: every entry and what it holds\n"
    "  pages ARCHIVE [--json]           one line per page of the page table\n"
    "  extract ARCHIVE N -o FILE        the bytes of entry N\n"
    "  unpack ARCHIVE -o FOLDER         the magazine as sources a person can edit\n"
    "  pack FOLDER -o ARCHIVE           an archive built from such sources\n"
    "  lint ARCHIVE                     the problems a reader would meet\n"
    "  render ARCHIVE PAGE -o FILE.png  a page as the reader shows it\n"
    "  render ARCHIVE --all -o FOLDER   every page, as page-000.png, page-001.png, ...\n"
    "  text ARCHIVE [PAGE...] [--json]  the words of every page, or of the pages named\n"
    "  search [-i] [-E] [-w] [--json] PATTERN PATH...\n"
    "                                   the items of magazines that match, as grep finds lines\n"
    "  export ARCHIVE -o FOLDER [--images]\n"
    "                                   the magazine as a static web site\n"
    "\n"
    "\"sldtool COMMAND --help\" tells more about a command.\n"
    "Exit status: 0 done, 1 a bad archive or source (or, for lint, problems found),\n"
    "2 a wrong command line (search: 0 a match, 1 none, 2 a wrong command line or a\n"
    "path that cannot be read).\n";

struct UsageError {
  std::string message;
};

struct Arguments {
  std::vector<std::string> positional;
  std::string output;
  bool json = false;
  bool all = false;
  std::set<std::string> switches;  // the command's own switches that were given
  bool has(const char* name) const { return switches.contains(name); }
};

struct Command {
  const char* synopsis;
  const char* help;
  bool takesJson;
  bool takesOutput;
  bool takesAll;
  int (*run)(const Arguments&);
  std::set<std::string> switches = {};  // further switches of this command alone
};

void requirePositional(const Arguments& args, std::size_t count, const char* what) {
  if (args.positional.size() < count) throw UsageError{std::string("missing ") + what};
  if (args.positional.size() > count) throw UsageError{"unexpected argument '" + args.positional[count] + "'"};
}

void requireOutput(const Arguments& args) {
  if (args.output.empty()) throw UsageError{"missing -o"};
}

archive::Archive openArchive(const std::string& path) {
  archive::Archive archive;
  if (!archive.open(path)) {
    throw sldtool::ToolError(
        "cannot open " + path + ": " +
        (std::filesystem::is_directory(sldtool::pathFromUtf8(path)) ? "it is a folder" : std::strerror(errno)));
  }
  return archive;
}

int runInfo(const Arguments& args) {
  requirePositional(args, 1, "ARCHIVE");
  auto archive = openArchive(args.positional[0]);
  std::cout << sldtool::infoReport(archive, args.positional[0], args.json);
  return 0;
}

int runPages(const Arguments& args) {
  requirePositional(args, 1, "ARCHIVE");
  auto archive = openArchive(args.positional[0]);
  std::cout << sldtool::pagesReport(archive, args.json);
  return 0;
}

int runExtract(const Arguments& args) {
  requirePositional(args, 2, "ARCHIVE or N");
  requireOutput(args);
  long n = 0;
  if (!sldtool::parseNumber(args.positional[1], 1, 4096, n))
    throw UsageError{"N must be an entry number from 1 to 4096"};
  auto archive = openArchive(args.positional[0]);
  const auto slots = sldtool::readDirectory(archive);
  if (n > static_cast<long>(slots.size())) {
    throw sldtool::ToolError("entry " + std::to_string(n) + " is not in the directory, which has " +
                             std::to_string(slots.size()) + " entries");
  }
  const auto bytes = archive::readEntry(archive, static_cast<std::int16_t>(n));
  if (args.output == "-") {
    gfx::platform::setBinaryMode(stdout);  // the entry's bytes as they are, on every system
    std::cout.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::cout.flush();
    if (!std::cout) throw sldtool::ToolError("cannot write to standard output");
  } else {
    sldtool::writeFileAtomically(sldtool::pathFromUtf8(args.output), bytes);
  }
  return 0;
}

int runUnpack(const Arguments& args) {
  requirePositional(args, 1, "ARCHIVE");
  requireOutput(args);
  auto archive = openArchive(args.positional[0]);
  sldtool::unpackArchive(archive, sldtool::pathFromUtf8(args.output));
  return 0;
}

int runPack(const Arguments& args) {
  requirePositional(args, 1, "FOLDER");
  requireOutput(args);
  const sldtool::PackResult result = sldtool::packSources(sldtool::pathFromUtf8(args.positional[0]));
  for (const std::string& warning : result.warnings) std::cerr << warning << '\n';
  sldtool::writeFileAtomically(sldtool::pathFromUtf8(args.output), result.bytes);
  return 0;
}

int runLint(const Arguments& args) {
  requirePositional(args, 1, "ARCHIVE");
  auto archive = openArchive(args.positional[0]);
  const auto problems = sldtool::lintArchive(archive);
  for (const std::string& problem : problems) std::cout << problem << '\n';
  return problems.empty() ? 0 : kExitBad;
}

int runRender(const Arguments& args) {
  requireOutput(args);
  if (args.all) {
    requirePositional(args, 1, "ARCHIVE");
    const bool terminal = gfx::platform::standardErrorIsTerminal();
    const int count = sldtool::renderAllPages(args.positional[0], args.output, [terminal](int page, int total) {
      if (terminal) std::fprintf(stderr, "\rrendering page %d of %d", page + 1, total);
    });
    if (terminal && count > 0) std::fprintf(stderr, "\n");
    return 0;
  }
  requirePositional(args, 2, "ARCHIVE or PAGE");
  long page = 0;
  if (!sldtool::parseNumber(args.positional[1], 0, 32767, page))
    throw UsageError{"PAGE must be a page number from 0 to 32767"};
  sldtool::renderPage(args.positional[0], static_cast<int>(page), args.output);
  return 0;
}

int runText(const Arguments& args) {
  if (args.positional.empty()) throw UsageError{"missing ARCHIVE"};
  std::vector<int> selected;
  for (std::size_t i = 1; i < args.positional.size(); ++i) {
    long page = 0;
    if (!sldtool::parseNumber(args.positional[i], 0, 32767, page))
      throw UsageError{"PAGE must be a page number from 0 to 32767, not '" + args.positional[i] + "'"};
    selected.push_back(static_cast<int>(page));
  }
  auto archive = openArchive(args.positional[0]);
  std::cout << sldtool::textReport(archive, selected, args.json);
  return 0;
}

int runSearch(const Arguments& args) {
  if (args.positional.empty()) throw UsageError{"missing PATTERN"};
  if (args.positional.size() < 2) throw UsageError{"missing PATH"};
  sldtool::SearchOptions options;
  options.pattern = args.positional[0];
  options.ignoreCase = args.has("-i");
  options.extended = args.has("-E");
  options.wholeWords = args.has("-w");
  options.json = args.json;
  std::unique_ptr<sldtool::ItemMatcher> matcher;
  try {
    matcher = std::make_unique<sldtool::ItemMatcher>(options);
  } catch (const sldtool::PatternError& error) {
    throw UsageError{error.what()};
  }
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> paths(args.positional.begin() + 1, args.positional.end());
  return sldtool::searchPaths(*matcher, options, paths, std::cout, std::cerr);
}

int runExport(const Arguments& args) {
  requirePositional(args, 1, "ARCHIVE");
  requireOutput(args);
  sldtool::exportSite(args.positional[0], args.output, args.has("--images"));
  return 0;
}

const std::map<std::string, Command>& commands() {
  static const std::map<std::string, Command> kTable = {
      {"info",
       {"sldtool info ARCHIVE [--json]",
        "Lists the archive's directory: every entry with its offset, size and what it holds\n"
        "(font, background, page table, closing screen, picture n), then the number of whole\n"
        "page records in the table, the font's glyph size and the background's size.\n"
        "  --json  the same as a JSON object\n",
        true, false, false, runInfo}},
      {"pages",
       {"sldtool pages ARCHIVE [--json]",
        "Prints one line per page of the page table: its number, text or picture (with the\n"
        "picture's number), its place in its chain and the chain's length, its previous and\n"
        "next page, how many of its items have links, and the text of its first item.\n"
        "  --json  the same as a JSON array\n",
        true, false, false, runPages}},
      {"extract",
       {"sldtool extract ARCHIVE N -o FILE",
        "Writes the bytes of entry N (1 font, 2 background, 3 page table, 4 closing screen,\n"
        "n + 4 picture n) to FILE, or to standard output with -o -.\n",
        false, true, false, runExtract}},
      {"unpack",
       {"sldtool unpack ARCHIVE -o FOLDER",
        "Writes the magazine as sources a person can read and edit into FOLDER, which must\n"
        "not exist or be empty: manifest.txt (the entries and the pages), font.txt (the font\n"
        "as glyphs of '#' and '.'), background.pcx, pages/page-NNN.txt (one file per page),\n"
        "closing.txt (the closing screen's characters and colours) and pictures/picture-N.pcx.\n"
        "\"sldtool pack\" builds the same archive from them again.\n",
        false, true, false, runUnpack}},
      {"pack",
       {"sldtool pack FOLDER -o ARCHIVE",
        "Builds ARCHIVE from the sources in FOLDER (as \"sldtool unpack\" writes them; see\n"
        "FOLDER/manifest.txt). A mistake in a source file is reported as FILE:LINE: what is\n"
        "wrong, and then no archive is written.\n",
        false, true, false, runPack}},
      {"lint",
       {"sldtool lint ARCHIVE",
        "Prints every problem a reader of the magazine would meet, one line each naming the\n"
        "page or entry: links, previous or next pages outside the page table; chains whose\n"
        "fields disagree; a chain length of 0; right items without their NUL; picture pages\n"
        "whose picture is missing or not an 8-bit PCX with its palette; a short font or\n"
        "glyph sizes that cannot be drawn; a short closing screen; a background that is not\n"
        "640x480. Exit status 0 when there is none, 1 when there are problems.\n",
        false, false, false, runLint}},
      {"render",
       {"sldtool render ARCHIVE (PAGE -o FILE.png | --all -o FOLDER)",
        "Draws a page as the reader shows it when it is first reached (its first linked item\n"
        "selected, no pointer), with the reader's own drawing code, and writes it as a PNG.\n"
        "A picture page gives its picture.\n"
        "  --all  every page of the table, into FOLDER as page-000.png, page-001.png, ...\n",
        false, true, true, runRender}},
      {"text",
       {"sldtool text ARCHIVE [PAGE...] [--json]",
        "Prints the words of every page of the magazine, or of the pages named, in page order:\n"
        "for each page a heading with its number, its place in its article, its previous and\n"
        "next pages and its links, then one line per item that shows text or has a link, as\n"
        "\"L3   text\" (L0-L17 the left column, R0-R17 the right, top down), trailing blanks\n"
        "dropped. A picture page is named with its picture and entry. The bytes are read as\n"
        "code page 437 and written as UTF-8.\n"
        "  --json  one JSON object per line and page\n",
        true, false, false, runText}},
      {"search",
       {"sldtool search [-i] [-E] [-w] [--json] PATTERN PATH...",
        "Prints every item of a text page whose text matches PATTERN, one line each, as\n"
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
        true,
        false,
        false,
        runSearch,
        {"-i", "-E", "-w"}}},
      {"export",
       {"sldtool export ARCHIVE -o FOLDER [--images]",
        "Writes the magazine as a static web site into FOLDER, which must not exist or be\n"
        "empty: index.html is page 0, page-N.html page N, with every link a link, the\n"
        "article's previous and next pages, the contents and the page's place in its\n"
        "article; the text in the magazine's colours, in its two columns. picture-N.png holds\n"
        "picture N as the reader shows it, closing.html the closing screen in its colours,\n"
        "style.css the colours. No script, nothing from elsewhere: any static web host serves it.\n"
        "  --images  also page-N.png, each text page as the reader shows it (as \"sldtool\n"
        "            render\" draws it), with the page's text as its alternative\n",
        false,
        true,
        false,
        runExport,
        {"--images"}}},
  };
  return kTable;
}

Arguments parseArguments(const Command& command, const std::vector<std::string>& words, bool& help) {
  Arguments args;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (optionsEnded || word.empty() || word[0] != '-' || word == "-") {
      args.positional.push_back(word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (word == "--help" || word == "-h") {
      help = true;
    } else if (word == "--json" && command.takesJson) {
      args.json = true;
    } else if (word == "--all" && command.takesAll) {
      args.all = true;
    } else if (command.switches.contains(word)) {
      args.switches.insert(word);
    } else if (word.size() > 2 && word[1] != '-' && std::all_of(word.begin() + 1, word.end(), [&](char c) {
                 return command.switches.contains(std::string{'-', c});
               })) {
      // Single-letter switches given together, as in "-iw".
      for (std::size_t c = 1; c < word.size(); ++c) args.switches.insert(std::string{'-', word[c]});
    } else if ((word == "-o" || word == "--output") && command.takesOutput) {
      if (i + 1 >= words.size()) throw UsageError{word + " needs a value"};
      args.output = words[++i];
      if (args.output.empty()) throw UsageError{word + " needs a value"};
    } else if (word.rfind("--output=", 0) == 0 && command.takesOutput) {
      args.output = word.substr(9);
      if (args.output.empty()) throw UsageError{"--output needs a value"};
    } else {
      throw UsageError{"unknown option '" + word + "'"};
    }
  }
  return args;
}

int runTool(const std::vector<std::string>& words) {
  if (words.empty()) {
    std::cerr << "sldtool: missing command (\"sldtool --help\" lists them)\n";
    return kExitUsage;
  }
  const std::string name = words[0];
  if (name == "--help" || name == "-h" || name == "help") {
    if (name == "help" && words.size() > 1 && commands().contains(words[1])) {
      const Command& command = commands().at(words[1]);
      std::cout << "Usage: " << command.synopsis << "\n" << command.help;
    } else {
      std::cout << kOverview;
    }
    return 0;
  }
  if (name == "--version") {
    std::cout << "sldtool " << SOLMIRADA_VERSION << "\n";
    return 0;
  }
  const auto found = commands().find(name);
  if (found == commands().end()) {
    std::cerr << "sldtool: unknown command '" << name << "' (\"sldtool --help\" lists them)\n";
    return kExitUsage;
  }
  const Command& command = found->second;
  try {
    bool help = false;
    const Arguments args = parseArguments(command, std::vector<std::string>(words.begin() + 1, words.end()), help);
    if (help) {
      std::cout << "Usage: " << command.synopsis << "\n" << command.help;
      return 0;
    }
    return command.run(args);
  } catch (const UsageError& error) {
    std::cerr << "sldtool " << name << ": " << error.message << " (usage: " << command.synopsis << ")\n";
    return kExitUsage;
  } catch (const sldtool::SourceError& error) {
    std::cerr << error.text() << '\n';
    return kExitBad;
  } catch (const sldtool::ToolError& error) {
    std::cerr << "sldtool " << name << ": " << error.what() << '\n';
    return kExitBad;
  } catch (const std::exception& error) {
    std::cerr << "sldtool " << name << ": " << error.what() << '\n';
    return kExitBad;
  }
}
}  // namespace

int main(int argc, char** argv) {
  gfx::platform::prepareConsole();
  const int status = runTool(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  gfx::platform::finishConsole();
  return status;
}
