// The terminal the reader shows itself in, taken and given back: raw input, the alternate
// screen, the cursor hidden, no line wrap, mouse reporting, and every one of them undone on
// every end: the orderly one, an end at once (a second request to terminate), a crash
// signal, a terminal that went away. While the reader holds the terminal, what the program
// prints to a standard stream that is this terminal is kept back and printed after it.
#pragma once

#include <string>
#include <string_view>

namespace gfx::terminal {

// The bytes that take the terminal and give it back.
std::string enterSequence(bool mouse);
std::string_view leaveSequence();

class Tty {
 public:
  // The terminal on `inputFd` and `outputFd` (standard input and output). Nothing is
  // changed until take().
  Tty(int inputFd, int outputFd) : input_(inputFd), output_(outputFd) {}
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;
  ~Tty() { giveBack(); }

  // False with `error` when either stream is not a terminal.
  static bool usable(int inputFd, int outputFd, std::string& error);
  // Takes the terminal; false with `error` when it cannot be.
  bool take(bool mouse, std::string& error);
  // Gives it back as it was, then prints what was kept back. Safe to call again.
  void giveBack();
  bool taken() const { return taken_; }

  // One write of `bytes`, whole. False once the terminal is gone (it hung up or gives EIO);
  // nothing is written after that.
  bool write(std::string_view bytes);
  // Whatever the terminal typed, appended to `out`; false once it is gone.
  bool read(std::string& out);
  bool lost() const { return lost_; }
  // The terminal's size in cells; false when it cannot be asked.
  bool size(int& columns, int& rows) const;
  // True once after each change of the terminal's size (SIGWINCH) since the last call.
  static bool takeResized();
  // Readable when a signal the backend waits for has arrived (poll it beside the input).
  static int wakeFd();
  // Empties wakeFd.
  static void drainWake();

  int inputFd() const { return input_; }

 private:
  int input_;
  int output_;
  int terminal_ = -1;  // output_'s terminal while taken
  bool taken_ = false;
  bool lost_ = false;
};

}  // namespace gfx::terminal
