/*
 * Each Tmux object drives its own tmux server by running the tmux binary once per command against
 * a private socket, and success is that command's exit status. The constructor must have
 * succeeded, as ok() tells, before windows are started, typed into and captured by name. waitFor
 * polls capture until a caller's condition holds. Text captured with escapes can then go to
 * parseCapture, which walks it once, keeping a pen of current colours and attributes that applySgr
 * updates and stamping it on each cell.
 */
#include "tests/gfx/backends/tmux_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "gfx/platform.h"
#include "gfx/text.h"

namespace terminaltest {

namespace {

// The pointers borrow the strings' own buffers, so `args` must outlive the result and stay
// unchanged. The closing null is how execv finds the end.
std::vector<char*> argvOf(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

std::string hex(std::string_view bytes) {
  std::string out;
  char two[3];
  for (const char c : bytes) {
    // The cast keeps bytes from 0x80 up from being sign-extended, which would print more than two
    // digits.
    std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
    if (!out.empty()) out += ' ';
    out += two;
  }
  return out;
}

// The parent process id of `pid`, from /proc; -1 when it is gone.
pid_t parentOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  // The command name stands in parentheses and may itself hold spaces or ')', so fields are
  // counted from the last one: "12 (a) b) S 7" gives state S and parent 7. A process that is gone
  // gives empty text and so -1.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  char state = 0;
  pid_t parent = -1;
  rest >> state >> parent;
  return parent;
}

}  // namespace

Tmux::Tmux() {
  folder_ = gfx::platform::makeTemporaryFolder("solmirada-tmux");
  if (folder_.empty()) {
    error_ = "no temporary folder";
    return;
  }
  if (std::string(SOLMIRADA_TMUX).empty()) {
    error_ = "tmux was not found when the build was configured (scripts/deps.sh installs it)";
    return;
  }
  socket_ = folder_ + "/socket";
  const std::string config = folder_ + "/tmux.conf";
  // No delay after Esc, no status line, and a window as large as asked whatever the
  // (absent) client.
  std::ofstream(config) << "set -g escape-time 0\nset -g status off\nset -g remain-on-exit off\n";
  // Only this command passes the configuration, since it is the one that starts the server. Its
  // sleeping window keeps the session alive while test windows come and go.
  if (!run({"-f", config, "new-session", "-d", "-s", "keep", "-x", "80", "-y", "30", "sleep 100000"})) {
    error_ = "tmux did not start a server";
  }
}

Tmux::~Tmux() {
  // An empty socket_ means the constructor returned before trying to start a server. The kill
  // comes before the folder is removed, because the socket that reaches the server lies in it.
  if (!socket_.empty()) run({"kill-server"});
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

bool Tmux::run(const std::vector<std::string>& args, std::string* out) {
  std::vector<std::string> argv{SOLMIRADA_TMUX, "-S", socket_};
  argv.insert(argv.end(), args.begin(), args.end());
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    dup2(pipeFds[1], 1);
    close(pipeFds[0]);
    close(pipeFds[1]);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    // tmux wants to know a terminal type even for a server without clients.
    setenv("TERM", "xterm-256color", 1);
    execv(argv[0].c_str(), argvOf(argv).data());
    // Reached only when execv fails. _exit leaves the parent's buffered output and exit handlers
    // alone, and 127 makes run return false.
    _exit(127);
  }
  // While the parent held this write end, read would never report the end of the output. Reading
  // to that end before waitpid also keeps a child with much output from blocking on a full pipe.
  close(pipeFds[1]);
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (out != nullptr) *out = std::move(text);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Tmux::start(const std::string& name, const std::string& command, int columns, int rows) {
  // `$?` must be read straight after the command: "false" leaves "[exit 1]" on the screen. exec
  // then puts sleep in the shell's place under the same process id, which keeps the window open.
  const std::string shell = command + "; echo \"[exit $?]\"; exec sleep 100000";
  return run({"new-window", "-d", "-n", name, shell}) && resize(name, columns, rows);
}

bool Tmux::resize(const std::string& name, int columns, int rows) {
  return run({"resize-window", "-t", name, "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::string Tmux::capture(const std::string& name, bool escapes) {
  std::string out;
  if (escapes) {
    run({"capture-pane", "-p", "-e", "-N", "-t", name}, &out);
  } else {
    run({"capture-pane", "-p", "-t", name}, &out);
  }
  return out;
}

bool Tmux::keys(const std::string& name, const std::vector<std::string>& keys) {
  std::vector<std::string> args{"send-keys", "-t", name};
  args.insert(args.end(), keys.begin(), keys.end());
  return run(args);
}

bool Tmux::bytes(const std::string& name, std::string_view bytes) {
  std::vector<std::string> args{"send-keys", "-t", name, "-H"};
  // Each byte becomes an argument of its own: "\x1b[A" is sent as 1b, 5b and 41.
  std::istringstream words(hex(bytes));
  for (std::string word; words >> word;) args.push_back(word);
  return run(args);
}

std::string Tmux::query(const std::string& name, const std::string& format) {
  std::string out;
  run({"display", "-p", "-t", name, format}, &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

pid_t Tmux::program(const std::string& name) {
  const std::string pane = query(name, "#{pane_pid}");
  if (pane.empty()) return -1;
  const pid_t shell = std::stoi(pane);
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return -1;
  pid_t found = -1;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    // Names that are not numbers, such as "self", come out of atoi as 0 and are skipped. If the
    // shell has several children, the last one listed wins.
    if (pid > 0 && parentOf(pid) == shell) found = pid;
  }
  closedir(proc);
  return found;
}

bool Tmux::killPane(const std::string& name) { return run({"kill-pane", "-t", name}); }

bool Tmux::record(const std::string& name, const std::string& file) {
  // With -o, a second call while the pipe is open closes it instead of opening another.
  return run({"pipe-pane", "-o", "-t", name, "cat >> '" + file + "'"});
}

std::string Tmux::waitFor(const std::string& name, const std::function<bool(const std::string&)>& done,
                          std::chrono::milliseconds timeout, bool escapes) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string last;
  for (;;) {
    last = capture(name, escapes);
    // The capture comes before the clock is checked, so even a zero timeout gets one look. A
    // timeout returns the last text just the same, so callers must test the result themselves.
    if (done(last) || std::chrono::steady_clock::now() >= deadline) return last;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

namespace {

// One SGR sequence's parameters applied to the pen.
bool applySgr(const std::vector<int>& n, ScreenCell& pen) {
  for (std::size_t k = 0; k < n.size(); ++k) {
    // Reads the extended colour that starts at k and leaves k on its last parameter, so the loop's
    // own step lands on the next one. In 38;5;196;4 it takes entry 196 and moves k from 0 to 2,
    // and then 4 sets underline. A cut-off sequence gives false.
    const auto colour = [&](CellColour& into) {
      if (k + 2 < n.size() && n[k + 1] == 5) {
        into = CellColour{CellColour::Kind::kIndexed, static_cast<std::uint32_t>(n[k + 2])};
        k += 2;
        return true;
      }
      if (k + 4 < n.size() && n[k + 1] == 2) {
        into = CellColour::rgb(static_cast<std::uint8_t>(n[k + 2]), static_cast<std::uint8_t>(n[k + 3]),
                               static_cast<std::uint8_t>(n[k + 4]));
        k += 4;
        return true;
      }
      return false;
    };
    const int p = n[k];
    if (p == 0) {
      pen = ScreenCell{};
    } else if (p == 4) {
      pen.underline = true;
    } else if (p == 7) {
      pen.reverse = true;
    } else if (p == 24) {
      pen.underline = false;
    } else if (p == 27) {
      pen.reverse = false;
    } else if (p == 39) {
      pen.foreground = CellColour{};
    } else if (p == 49) {
      pen.background = CellColour{};
    } else if (p == 38 || p == 48) {
      if (!colour(p == 38 ? pen.foreground : pen.background)) return false;
    } else if (p >= 30 && p <= 37) {
      // 31 becomes entry 1, the same value that 38;5;1 gives, so the two spellings compare equal.
      pen.foreground = CellColour{CellColour::Kind::kIndexed, static_cast<std::uint32_t>(p - 30)};
    } else if (p >= 40 && p <= 47) {
      pen.background = CellColour{CellColour::Kind::kIndexed, static_cast<std::uint32_t>(p - 40)};
    } else {
      // An attribute the pen cannot hold, such as bold (1), fails the whole parse rather than
      // being dropped silently.
      return false;
    }
  }
  return true;
}

}  // namespace

bool parseCapture(const std::string& capture, int columns, int rows, TerminalScreen& screen) {
  // The old contents of `screen` are replaced at once, even if parsing fails later. Cells the
  // capture does not reach stay blank in default colours.
  screen = TerminalScreen{columns, rows, std::vector<ScreenCell>(static_cast<std::size_t>(columns * rows))};
  // The pen lives outside the loop and is not reset at a line end, so colours carry over to the
  // next row until a sequence changes them.
  ScreenCell pen;
  int column = 0;
  int row = 0;
  for (std::size_t at = 0; at < capture.size();) {
    if (capture[at] == '\n') {
      ++row;
      column = 0;
      ++at;
      continue;
    }
    if (capture.compare(at, 2, "\x1b[") == 0) {
      const std::size_t end = capture.find('m', at);
      if (end == std::string::npos) return false;
      std::vector<int> numbers;
      std::istringstream fields(capture.substr(at + 2, end - at - 2));
      for (std::string field; std::getline(fields, field, ';');)
        numbers.push_back(field.empty() ? 0 : std::stoi(field));
      // "\x1b[m" has no fields and means a reset, the same as "\x1b[0m".
      if (numbers.empty()) numbers.push_back(0);
      if (!applySgr(numbers, pen)) return false;
      at = end + 1;
      continue;
    }
    const std::size_t start = at;
    char32_t c = 0;
    // decodeUtf8 moves `at` past the character, so the bytes from `start` to `at` are its glyph.
    // Control characters other than the line end and escape sequences handled above are refused.
    if (!gfx::decodeUtf8(capture, at, c) || c < 0x20) return false;
    // Characters outside the grid are still decoded and counted but not stored. Inside it, cells
    // run row by row: with 80 columns, column 5 of row 2 is cell 165.
    if (row < rows && column < columns) {
      ScreenCell& cell = screen.cells[static_cast<std::size_t>(row * columns + column)];
      // The pen carries a blank glyph of its own, so the character must be written after this
      // copy.
      cell = pen;
      cell.glyph = capture.substr(start, at - start);
    }
    ++column;
  }
  return true;
}

}  // namespace terminaltest
