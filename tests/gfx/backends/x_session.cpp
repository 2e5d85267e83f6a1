/*
 * Runs a private Xvfb server and works on the windows that other processes open on it. The
 * VirtualScreen constructor forks the server, reads its display number from a pipe and puts it
 * into the environment, so programs started afterwards, xdotool included, inherit it. Its
 * connection is what the free functions take, and the id from findWindow feeds those that act on a
 * window. X errors are swallowed for the whole process, so failure shows only in what the Xlib
 * calls return.
 */
#include "tests/gfx/backends/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace windowtest {

namespace {

using namespace std::chrono_literals;

constexpr auto kServerEndTimeout = 5s;
constexpr unsigned kXdotoolTimeoutSeconds = 20;

// Xlib's default handler ends the process on an error, such as a request for a window that has
// just gone. With this one the test carries on.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

// The pointers lead into the strings of args, so args must outlive the result unchanged. execvp
// needs the closing null.
std::vector<char*> argvOf(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

// Counts the zero bits below the lowest set bit: 0xFF00 gives 8. Without the zero check an empty
// mask would loop forever.
int shiftOf(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

bool windowOfProcess(Display* x, Window window, Atom pidAtom, pid_t pid) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(x, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr) {
    // Xlib hands out 32-bit items as longs, which take 8 bytes on 64-bit Linux, hence the copy
    // into an unsigned long. A missing property leaves the format at 0.
    if (format == 32 && count == 1) {
      unsigned long value = 0;
      std::memcpy(&value, data, sizeof value);
      found = static_cast<pid_t>(value) == pid;
    }
    XFree(data);
  }
  if (!found) return false;
  XWindowAttributes attributes;
  // A window that is created but not yet mapped does not count, so findWindow keeps polling until
  // it shows.
  return XGetWindowAttributes(x, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// Goes depth first and tests each child before its descendants, so a window that a window manager
// has put inside a frame is found too.
Window searchTree(Display* x, Window parent, Atom pidAtom, pid_t pid) {
  Window root = 0;
  Window up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(x, parent, &root, &up, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    if (windowOfProcess(x, children[i], pidAtom, pid)) {
      found = children[i];
    } else {
      found = searchTree(x, children[i], pidAtom, pid);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

// ---- VirtualScreen ----

VirtualScreen::VirtualScreen(int width, int height) {
  int ready[2];
  if (pipe(ready) != 0) {
    error_ = "pipe failed";
    return;
  }
  const pid_t child = fork();
  if (child < 0) {
    error_ = "fork failed";
    return;
  }
  if (child == 0) {
    close(ready[0]);
    const int quiet = open("/dev/null", O_RDWR);
    dup2(quiet, 0);
    dup2(quiet, 1);
    dup2(quiet, 2);
    // The write end of the pipe stays open across exec, and -displayfd makes the server choose a
    // free display and write its number there. A size of 800 by 600 becomes "800x600x24".
    std::vector<std::string> args{
        "Xvfb",      "-displayfd", std::to_string(ready[1]),
        "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
        "-nolisten", "tcp",        "-noreset"};
    execvp("Xvfb", argvOf(args).data());
    // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
  }
  server_ = child;
  // While the parent held this end open, a server that died early would not show as end of file
  // below.
  close(ready[1]);

  // Xvfb writes its display number once it takes connections.
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd wait{ready[0], POLLIN, 0};
    // The short poll lets the deadline be checked again when nothing arrives.
    if (poll(&wait, 1, 100) <= 0) continue;
    char c = 0;
    if (read(ready[0], &c, 1) != 1 || c == '\n') break;
    number.push_back(c);
  }
  close(ready[0]);
  if (number.empty()) {
    error_ = "Xvfb did not start (is the xvfb package installed?)";
    return;
  }
  const std::string name = ":" + number;
  setenv("DISPLAY", name.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("SDL_VIDEODRIVER", "x11", 1);
  XSetErrorHandler(ignoreXErrors);
  connection_ = XOpenDisplay(name.c_str());
  if (connection_ == nullptr) error_ = "cannot connect to Xvfb on " + name;
}

void VirtualScreen::killServer() {
  if (connection_ != nullptr) XCloseDisplay(connection_);
  connection_ = nullptr;
  if (server_ > 0) {
    kill(server_, SIGKILL);
    // Reaps the child; the fields reset around this call make the destructor skip both the
    // connection and the server.
    waitpid(server_, nullptr, 0);
  }
  server_ = -1;
}

VirtualScreen::~VirtualScreen() {
  if (connection_ != nullptr) XCloseDisplay(connection_);
  if (server_ > 0) {
    // Asked to end, and ended for it when it does not within a few seconds.
    kill(server_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kServerEndTimeout;
    // With WNOHANG the result is 0 as long as the server still runs.
    while (waitpid(server_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(server_, SIGKILL);
        waitpid(server_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
  }
  unsetenv("DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
}

// ---- Windows ----

unsigned long findWindow(Display* x, pid_t pid, std::chrono::milliseconds timeout) {
  const Atom pidAtom = XInternAtom(x, "_NET_WM_PID", False);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Searches before looking at the clock, so even a zero timeout gets one try.
  do {
    const Window found = searchTree(x, DefaultRootWindow(x), pidAtom, pid);
    if (found != 0) return found;
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return 0;
}

bool position(Display* x, unsigned long window, int& left, int& top) {
  Window child = 0;
  // Translating the window's own origin gives root coordinates even inside a frame, where its
  // attributes are relative to the parent.
  return XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &left, &top, &child) != 0;
}

bool capture(Display* x, unsigned long window, Picture& picture) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(x, window, &attributes) == 0) return false;
  XImage* image = XGetImage(x, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  picture.width = attributes.width;
  picture.height = attributes.height;
  picture.rgb.assign(static_cast<std::size_t>(picture.width) * picture.height * 3, 0);
  const int redShift = shiftOf(image->red_mask);
  const int greenShift = shiftOf(image->green_mask);
  const int blueShift = shiftOf(image->blue_mask);
  std::size_t at = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int column = 0; column < picture.width; ++column) {
      const unsigned long pixel = XGetPixel(image, column, y);
      // With a red mask of 0xFF0000 the shift is 16, so pixel 0x123456 stores 0x12.
      picture.rgb[at++] = static_cast<std::uint8_t>((pixel & image->red_mask) >> redShift);
      picture.rgb[at++] = static_cast<std::uint8_t>((pixel & image->green_mask) >> greenShift);
      picture.rgb[at++] = static_cast<std::uint8_t>((pixel & image->blue_mask) >> blueShift);
    }
  }
  XDestroyImage(image);
  return true;
}

bool waitForFocus(Display* x, unsigned long window, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(x, &focused, &revert);
    // Only the window itself counts, not a child of it that holds the focus.
    if (focused == window) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
}

void destroyWindow(Display* x, unsigned long window) {
  XDestroyWindow(x, window);
  // Xlib buffers requests; without the flush this one could wait until a later call.
  XFlush(x);
}

void requestClose(Display* x, unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // An empty event mask sends the message to the client that created the window. That client
  // decides whether to close; nothing is destroyed here.
  XSendEvent(x, window, False, NoEventMask, &event);
  XFlush(x);
}

int xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    alarm(kXdotoolTimeoutSeconds);  // survives exec; its signal ends a stuck xdotool
    execvp("xdotool", argvOf(argv).data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(child, &wstatus, 0);
  // An exit status of 127 can mean that exec failed; death by the alarm signal gives -1.
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

}  // namespace windowtest
