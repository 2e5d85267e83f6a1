#include "gfx/backends/terminal_tty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "gfx/platform.h"

namespace gfx::terminal {

namespace {

// Reset attributes, mouse reporting off, line wrap on, the cursor shown, the main screen
// back (which restores the cursor's place).
constexpr char kLeave[] = "\x1b[0m\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?7h\x1b[?25h\x1b[?1049l";

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// What a signal handler needs to give the terminal back: plain data, set before the
// handlers can run and only read by them.
struct Restore {
  volatile std::sig_atomic_t armed = 0;
  int outputFd = -1;
  termios saved{};
  // Standard output and error (1 and 2) as they were, where they were this terminal and
  // have been sent to the file `heldFd` meanwhile.
  int savedStream[3] = {-1, -1, -1};
  int heldFd = -1;
};
Restore restore;

int wakePipe[2] = {-1, -1};
volatile std::sig_atomic_t resized = 0;

void wake() {
  if (wakePipe[1] < 0) return;
  const int keep = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(wakePipe[1], &byte, 1);
  errno = keep;
}

// Async-signal-safe: write, tcsetattr and dup2 only.
void restoreNow() {
  if (restore.armed == 0) return;
  restore.armed = 0;
  for (int fd = 1; fd <= 2; ++fd) {
    if (restore.savedStream[fd] >= 0) dup2(restore.savedStream[fd], fd);
  }
  [[maybe_unused]] const ssize_t written = ::write(restore.outputFd, kLeave, sizeof kLeave - 1);
  tcsetattr(restore.outputFd, TCSADRAIN, &restore.saved);
}

void onCrash(int signal) {
  restoreNow();
  std::signal(signal, SIG_DFL);
  raise(signal);
}

void onResize(int) {
  resized = 1;
  wake();
}

void installHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  if (pipe(wakePipe) == 0) {
    for (const int fd : wakePipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    for (const int fd : wakePipe) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = onCrash;
  action.sa_flags = SA_RESETHAND;
  for (const int signal : kCrashSignals) sigaction(signal, &action, nullptr);
  action.sa_handler = onResize;
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);
  platform::setAbruptEndAction(restoreNow);
}

bool sameTerminal(int fd, int terminalFd) {
  if (isatty(fd) != 1) return false;
  const char* a = ttyname(fd);
  if (a == nullptr) return false;
  const std::string first = a;
  const char* b = ttyname(terminalFd);
  return b != nullptr && first == b;
}

// Standard output and error, where they are this terminal, go to a file of their own until
// the terminal is given back: a message printed meanwhile would land on the alternate
// screen and be gone with it.
void holdStandardStreams(int terminalFd) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::FILE* held = std::tmpfile();
  if (held == nullptr) return;
  for (int fd = 1; fd <= 2; ++fd) {
    if (!sameTerminal(fd, terminalFd)) continue;
    restore.savedStream[fd] = dup(fd);
    if (restore.savedStream[fd] >= 0) dup2(fileno(held), fd);
  }
  // The file lives on as its own descriptor; the stream itself is done.
  restore.heldFd = dup(fileno(held));
  std::fclose(held);
}

void printHeldStreams(int terminalFd, bool terminalLost) {
  const int heldFd = restore.heldFd;
  restore.heldFd = -1;
  if (heldFd < 0) return;
  if (!terminalLost && lseek(heldFd, 0, SEEK_SET) == 0) {
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(heldFd, buffer, sizeof buffer)) > 0) {
      for (ssize_t done = 0; done < got;) {
        const ssize_t put = ::write(terminalFd, buffer + done, static_cast<std::size_t>(got - done));
        if (put <= 0) break;
        done += put;
      }
    }
  }
  close(heldFd);
}

}  // namespace

std::string enterSequence(bool mouse) {
  // The alternate screen (saving the cursor), the cursor hidden, no wrap at the last column,
  // attributes reset and the screen cleared; every motion reported in SGR form.
  std::string bytes = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J";
  if (mouse) bytes += "\x1b[?1003h\x1b[?1006h";
  return bytes;
}

std::string_view leaveSequence() { return {kLeave, sizeof kLeave - 1}; }

bool Tty::usable(int inputFd, int outputFd, std::string& error) {
  if (isatty(inputFd) != 1 || isatty(outputFd) != 1) {
    error = "standard input and output are not a terminal";
    return false;
  }
  return true;
}

bool Tty::take(bool mouse, std::string& error) {
  if (taken_) return true;
  installHandlers();
  termios saved{};
  if (tcgetattr(output_, &saved) != 0) {
    error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return false;
  }
  termios raw = saved;
  // Bytes as typed: no echo, no lines, no signals from keys (Ctrl-C reaches the reader as
  // its character, as it did the PC's keyboard), no translation either way.
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // The terminal through a descriptor of its own, which stays the terminal while standard
  // output is held.
  terminal_ = dup(output_);
  if (terminal_ < 0) {
    error = std::string("cannot use the terminal: ") + std::strerror(errno);
    return false;
  }
  fcntl(terminal_, F_SETFD, FD_CLOEXEC);
  restore.outputFd = terminal_;
  restore.saved = saved;
  holdStandardStreams(terminal_);
  restore.armed = 1;
  taken_ = true;
  if (tcsetattr(terminal_, TCSADRAIN, &raw) != 0) {
    error = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
    giveBack();
    return false;
  }
  if (!write(enterSequence(mouse))) {
    error = "the terminal went away";
    giveBack();
    return false;
  }
  return true;
}

void Tty::giveBack() {
  if (!taken_) return;
  taken_ = false;
  std::fflush(stdout);
  std::fflush(stderr);
  restoreNow();
  for (int fd = 1; fd <= 2; ++fd) {
    if (restore.savedStream[fd] >= 0) close(restore.savedStream[fd]);
    restore.savedStream[fd] = -1;
  }
  printHeldStreams(terminal_, lost_);
  close(terminal_);
  terminal_ = -1;
}

bool Tty::write(std::string_view bytes) {
  if (lost_ || terminal_ < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(terminal_, bytes.data() + done, bytes.size() - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else {
      lost_ = true;
      return false;
    }
  }
  return true;
}

bool Tty::read(std::string& out) {
  if (lost_) return false;
  char buffer[512];
  const ssize_t got = ::read(input_, buffer, sizeof buffer);
  if (got > 0) {
    out.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  lost_ = true;  // end of file or EIO: the terminal hung up
  return false;
}

bool Tty::size(int& columns, int& rows) const {
  winsize window{};
  if (ioctl(terminal_ >= 0 ? terminal_ : output_, TIOCGWINSZ, &window) != 0 || window.ws_col == 0 || window.ws_row == 0)
    return false;
  columns = window.ws_col;
  rows = window.ws_row;
  return true;
}

bool Tty::takeResized() {
  const bool was = resized != 0;
  resized = 0;
  return was;
}

int Tty::wakeFd() {
  installHandlers();
  return wakePipe[0];
}

void Tty::drainWake() {
  char buffer[64];
  while (wakePipe[0] >= 0 && ::read(wakePipe[0], buffer, sizeof buffer) > 0) {
  }
}

}  // namespace gfx::terminal
