// What the window tests need from X: a private virtual screen, the reader's window found,
// photographed and closed, and xdotool for the hands. (The reader itself runs in the
// background as a fixtures::BackgroundReader.)
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/run_reader.h"

struct _XDisplay;

namespace windowtest {

// An Xvfb of our own on a free display number, so that tests never type into a real
// desktop. DISPLAY points at it (and SDL at X11) for the programs the test starts.
class VirtualScreen {
 public:
  VirtualScreen(int width, int height);
  ~VirtualScreen();
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  bool ok() const { return connection_ != nullptr; }
  // Ends the server at once, as a crash would (our own connection is closed first).
  void killServer();
  const std::string& error() const { return error_; }
  _XDisplay* connection() const { return connection_; }

 private:
  pid_t server_ = -1;
  _XDisplay* connection_ = nullptr;
  std::string error_;
};

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // rows top to bottom, 3 bytes a pixel
};

// The top-level window that process `pid` mapped, or 0 when none appears in time.
unsigned long findWindow(_XDisplay* x, pid_t pid, std::chrono::milliseconds timeout);
// Where the window's top-left corner is on the screen.
bool position(_XDisplay* x, unsigned long window, int& left, int& top);
// The window's pixels as the X server holds them.
bool capture(_XDisplay* x, unsigned long window, Picture& picture);
// Whether the window has the keyboard's focus, or gets it within `timeout`.
bool waitForFocus(_XDisplay* x, unsigned long window, std::chrono::milliseconds timeout);
// Destroys the window, as another program may.
void destroyWindow(_XDisplay* x, unsigned long window);
// What a window manager sends when its close button is pressed.
void requestClose(_XDisplay* x, unsigned long window);
// Runs xdotool with `args`; its exit status, -1 when it did not end by itself within 20 s.
int xdotool(const std::vector<std::string>& args);

}  // namespace windowtest
