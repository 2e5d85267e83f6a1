// The real window: video memory shown through the colour table, a 60 Hz retrace of our
// own, and the desktop's keyboard and mouse turned into the PC's. SDL2 is reached only
// through the functions looked up when the window opens (sdl_functions.h).
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>

#include "gfx/backends/sdl_functions.h"
#include "gfx/backends/window.h"
#include "gfx/backends/window_clock.h"
#include "gfx/backends/window_geometry.h"
#include "gfx/backends/window_keys.h"
#include "gfx/backends/window_picture.h"
#include "gfx/backends/window_screenshot.h"
#include "gfx/backends/window_x11.h"
#include "gfx/platform.h"

namespace gfx {

namespace {

using window::KeyAction;
using window::RetraceClock;
using window::SdlFunctions;
using Clock = RetraceClock::Clock;

// A button change waits at most this many ticks for the program to read the pointer.
constexpr std::int64_t kButtonHoldTicks = 2;
// The longest an idle poll sleeps on the event queue while the screen does not change.
// Any event ends the sleep at once; the limit only bounds how late a termination request
// that arrives just before the sleep begins is seen.
constexpr auto kIdleSleep = std::chrono::milliseconds(250);
// An input poll sleeps only when this many polls in a row have found nothing new: no event
// and no change of the screen. The input loop polls twice a pass (keys, then the pointer),
// so whatever one poll brought or the program did is seen by the other poll's reader
// before anything sleeps again.
constexpr int kQuietPollsBeforeSleep = 2;

// SDL's video subsystem for as long as the window lives.
class SdlVideo {
 public:
  explicit SdlVideo(const SdlFunctions& sdl) : sdl_(sdl) {}
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
  ~SdlVideo() {
    if (started_) sdl_.Quit();
  }
  bool start(std::string& error);

 private:
  const SdlFunctions& sdl_;
  bool started_ = false;
};

// SDL's drivers that open no window a person could see.
bool showsNothing(const std::string& driver) { return driver == "offscreen" || driver == "dummy" || driver == "evdev"; }

bool SdlVideo::start(std::string& error) {
  // A driver named in SDL_VIDEODRIVER is the user's choice, whatever it is.
  if (sdl_.GetHint(SDL_HINT_VIDEODRIVER) != nullptr) {
    started_ = sdl_.Init(SDL_INIT_VIDEO) == 0;
    if (!started_) error = sdl_.GetError();
    return started_;
  }
  // Otherwise only a real display will do: left to itself, SDL would settle for its
  // offscreen driver and run the reader where nobody can see it.
  std::string reasons;
  for (int i = 0; i < sdl_.GetNumVideoDrivers(); ++i) {
    const std::string driver = sdl_.GetVideoDriver(i);
    if (showsNothing(driver)) continue;
    if (!reasons.empty()) reasons += "; ";
    // Without a compositor to name, libwayland would only print a complaint of its own.
    if (driver == "wayland" && sdl_.getenv("WAYLAND_DISPLAY") == nullptr) {
      reasons += "wayland: WAYLAND_DISPLAY is not set";
      continue;
    }
    sdl_.SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
    if (sdl_.Init(SDL_INIT_VIDEO) == 0) {
      started_ = true;
      return true;
    }
    reasons += sdl_.GetError();
  }
  sdl_.Quit();
  error = reasons.empty() ? std::string("SDL has no video driver") : reasons;
  return false;
}

bool isButtonEvent(const SDL_Event& event) {
  return event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP;
}

bool libraryButton(std::uint8_t sdlButton, PointerButton& button) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: button = kButtonLeft; return true;
    case SDL_BUTTON_RIGHT: button = kButtonRight; return true;
    case SDL_BUTTON_MIDDLE: button = kButtonMiddle; return true;
    default: return false;
  }
}

class WindowBackend : public Backend {
 public:
  explicit WindowBackend(const SdlFunctions& sdl) : sdl_(sdl), video_(sdl_), clock_(Clock::now()) {}
  WindowBackend(const WindowBackend&) = delete;
  WindowBackend& operator=(const WindowBackend&) = delete;
  ~WindowBackend() override {
    if (window_ != nullptr) sdl_.DestroyWindow(window_);
  }

  bool open(const WindowConfig& config, std::string& error);
  void waitForRetrace(Display& display) override;
  void pumpInput(Display& display, bool idle) override;

 private:
  void collectEvents();
  bool handlePendingEvents(Display& display);
  void handleEvent(Display& display, const SDL_Event& event);
  void handleWindowEvent(Display& display, const SDL_WindowEvent& event);
  void handleKey(Display& display, const SDL_KeyboardEvent& event);
  void handleMotion(Display& display, const SDL_MouseMotionEvent& event);
  void handleButton(Display& display, const SDL_MouseButtonEvent& event);
  bool buttonHeldBack(const Display& display) const;
  void takePointer(Display& display);
  void givePointerBack(Display& display);
  void toggleFullscreen();
  void presentIfChanged(Display& display, std::int64_t tick);
  void present(const Display& display);
  window::WindowSize windowSize() const;

  const SdlFunctions sdl_;  // a copy: the table outlives everything below
  SdlVideo video_;          // started before the window, ended after it
  SDL_Window* window_ = nullptr;

  RetraceClock clock_;
  std::int64_t lastPresentedTick_ = -1;
  bool changed_ = true;      // what the window shows is out of date
  bool wholeWindow_ = true;  // the bars too: the window was resized, exposed or restored
  bool obscured_ = false;    // minimised or hidden: nothing to present to
  window::PictureScaler scaler_;
  int quietPolls_ = 0;  // input polls in a row that handled no event

  int windowedWidth_ = 0;  // the size to return to when leaving fullscreen
  int windowedHeight_ = 0;

  bool focused_ = false;
  bool relativeMotion_ = false;  // the pointer is ours: hidden, confined, relative motion
  window::MotionScaler motion_;

  // Events not handled yet, in their order. A button change waits here until the program
  // has read the pointer since the previous one, so that a quick click is never a press
  // and a release between two reads, which the program could not see.
  std::deque<SDL_Event> pending_;
  bool buttonChanged_ = false;
  std::uint64_t readsAtButtonChange_ = 0;
  std::int64_t tickAtButtonChange_ = 0;
};

bool WindowBackend::open(const WindowConfig& config, std::string& error) {
  // Ctrl-C stays the program's business (it is ignored); SDL must not turn it into a quit.
  sdl_.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window's own pixels, filled by our whole-factor blit: no OpenGL, so no software
  // rasteriser and its threads where there is no GPU. SDL_FRAMEBUFFER_ACCELERATION=1 in
  // the environment still lets SDL put them through its renderer.
  sdl_.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  sdl_.SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  sdl_.SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  sdl_.SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (!video_.start(error)) return false;
  window::watchX11(sdl_);

  SDL_Rect usable{0, 0, kScreenWidth, kScreenHeight};
  if (sdl_.GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, kScreenWidth, kScreenHeight};
  const int scale = window::initialScale(config.scale, usable.w, usable.h);
  windowedWidth_ = kScreenWidth * scale;
  windowedHeight_ = kScreenHeight * scale;

  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  int width = windowedWidth_;
  int height = windowedHeight_;
  if (config.fullscreen) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Opened at the desktop's size, so that it also fills an X server without a window
    // manager (a kiosk), where nobody acts on the request for fullscreen.
    SDL_Rect desktop;
    if (sdl_.GetDisplayBounds(0, &desktop) == 0) {
      width = desktop.w;
      height = desktop.h;
    }
  }
  window_ =
      sdl_.CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (window_ == nullptr) {
    error = sdl_.GetError();
    return false;
  }
  sdl_.SetWindowMinimumSize(window_, kScreenWidth, kScreenHeight);
  if (sdl_.GetWindowSurface(window_) == nullptr) {
    error = sdl_.GetError();
    return false;
  }

  // Until the window has the focus the desktop's pointer is the one to click with.
  sdl_.ShowCursor(SDL_ENABLE);
  sdl_.StartTextInput();
  return true;
}

// ---- Timing and presenting ----

void WindowBackend::waitForRetrace(Display& display) {
  quietPolls_ = 0;  // a program waiting for the retrace is busy, not at rest
  const Clock::time_point retrace = clock_.nextRetrace(Clock::now());
  // Once a request to terminate has come, the fades still under way and the last one run
  // through unseen and without waiting, so that the run ends within a second.
  if (platform::terminationRequested()) return;
  std::this_thread::sleep_until(retrace);
  // The mouse is followed during fades too, as the driver's interrupt did.
  collectEvents();
  handlePendingEvents(display);
  presentIfChanged(display, clock_.tickAt(retrace));
}

void WindowBackend::pumpInput(Display& display, bool idle) {
  collectEvents();
  quietPolls_ = handlePendingEvents(display) ? 0 : quietPolls_ + 1;
  presentIfChanged(display, clock_.tickAt(Clock::now()));
  if (!idle || quietPolls_ < kQuietPollsBeforeSleep || !pending_.empty() || hostQuitRequested(display) ||
      platform::terminationRequested()) {
    return;
  }

  // Nothing to do but wait: for the next event, or for the next tick when a frame is
  // still to be shown, in one sleep on the event queue.
  const Clock::time_point now = Clock::now();
  const Clock::time_point until = changed_ && !obscured_ ? clock_.tickTime(clock_.tickAt(now) + 1) : now + kIdleSleep;
  // Whole milliseconds, rounded up: a frame shown a fraction of a millisecond after its
  // tick is not late, a second sleep for the fraction would be one more wake-up.
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(until - now).count();
  const int millis = static_cast<int>((nanos + 999'999) / 1'000'000);
  SDL_Event event;
  if (sdl_.WaitEventTimeout(&event, millis < 1 ? 1 : millis) == 1) pending_.push_back(event);
  collectEvents();
  if (handlePendingEvents(display)) quietPolls_ = 0;
  presentIfChanged(display, clock_.tickAt(Clock::now()));
}

void WindowBackend::presentIfChanged(Display& display, std::int64_t tick) {
  if (takeFrameChanged(display)) {
    changed_ = true;
    // The program is drawing (a fade, the pointer put somewhere): it polls a few times
    // more before it comes to rest, and none of those polls may sleep.
    quietPolls_ = 0;
  }
  // At most one frame per tick: the screen changes at the retrace, as the monitor showed it.
  if (!changed_ || obscured_ || tick <= lastPresentedTick_) return;
  lastPresentedTick_ = tick;
  changed_ = false;
  present(display);
}

void WindowBackend::present(const Display& display) {
  SDL_Surface* surface = sdl_.GetWindowSurface(window_);
  if (surface == nullptr || surface->pixels == nullptr) return;
  const window::PixelBuffer pixels{static_cast<std::uint8_t*>(surface->pixels), surface->w, surface->h, surface->pitch,
                                   surface->format->BytesPerPixel};
  const window::Rect view = window::pictureViewport(surface->w, surface->h);
  const std::uint32_t black = sdl_.MapRGB(surface->format, 0, 0, 0);
  if (wholeWindow_) fillPixels(pixels, window::Rect{0, 0, surface->w, surface->h}, black);

  if (inGraphicsMode(display)) {
    // The DAC's 6 bits widened to 8 exactly as screenshots are, so both show one picture.
    window::PixelValues values{};
    const Palette& table = colourTable(display);
    for (std::size_t i = 0; i < values.size(); ++i) {
      std::array<std::uint8_t, 3> rgb{};
      for (std::size_t c = 0; c < 3; ++c) {
        const auto six = static_cast<std::uint8_t>(table[3 * i + c] & 0x3F);
        rgb[c] = static_cast<std::uint8_t>((six << 2) | (six >> 4));
      }
      values[i] = sdl_.MapRGB(surface->format, rgb[0], rgb[1], rgb[2]);
    }
    scaler_.draw(videoMemory(display), values, pixels, view);
  } else {
    // In text mode the PC's screen showed text; that goes to the terminal, the window stays black.
    fillPixels(pixels, view, black);
  }

  if (wholeWindow_) {
    wholeWindow_ = false;
    sdl_.UpdateWindowSurface(window_);
  } else {
    const SDL_Rect area{view.x, view.y, view.w, view.h};
    sdl_.UpdateWindowSurfaceRects(window_, &area, 1);
  }
}

window::WindowSize WindowBackend::windowSize() const {
  window::WindowSize size;
  sdl_.GetWindowSize(window_, &size.width, &size.height);
  // The window's pixels are its surface's; they are its points unless SDL scales them.
  size.drawableWidth = size.width;
  size.drawableHeight = size.height;
  if (SDL_Surface* surface = sdl_.GetWindowSurface(window_)) {
    size.drawableWidth = surface->w;
    size.drawableHeight = surface->h;
  }
  return size;
}

// ---- Events ----

void WindowBackend::collectEvents() {
  SDL_Event event;
  while (sdl_.PollEvent(&event) == 1) pending_.push_back(event);
}

bool WindowBackend::buttonHeldBack(const Display& display) const {
  if (!buttonChanged_ || !mouseDetected(display)) return false;
  if (pointerReads(display) != readsAtButtonChange_) return false;
  // A program that does not read the pointer just now does not hold up the rest for long.
  return clock_.tickAt(Clock::now()) < tickAtButtonChange_ + kButtonHoldTicks;
}

bool WindowBackend::handlePendingEvents(Display& display) {
  bool handled = false;
  while (!pending_.empty()) {
    if (isButtonEvent(pending_.front()) && buttonHeldBack(display)) break;
    const SDL_Event event = pending_.front();
    pending_.pop_front();
    handleEvent(display, event);
    handled = true;
  }
  return handled;
}

void WindowBackend::handleEvent(Display& display, const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: hostRequestQuit(display); break;
    case SDL_WINDOWEVENT: handleWindowEvent(display, event.window); break;
    case SDL_KEYDOWN: handleKey(display, event.key); break;
    case SDL_TEXTINPUT:
      for (const char character : window::textToCodePage437(event.text.text)) {
        hostKey(display, static_cast<std::uint8_t>(character));
      }
      break;
    case SDL_MOUSEMOTION: handleMotion(display, event.motion); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: handleButton(display, event.button); break;
    default: break;
  }
}

void WindowBackend::handleWindowEvent(Display& display, const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: takePointer(display); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: givePointerBack(display); break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN: obscured_ = true; break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_MAXIMIZED:
      obscured_ = false;
      changed_ = true;
      wholeWindow_ = true;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      changed_ = true;
      wholeWindow_ = true;
      break;
    default: break;
  }
}

void WindowBackend::handleKey(Display& display, const SDL_KeyboardEvent& event) {
  const KeyAction action = window::translateKeyDown(event.keysym.sym, event.keysym.mod, event.repeat != 0);
  switch (action.kind) {
    case KeyAction::Kind::kCharacter: hostKey(display, action.code); break;
    case KeyAction::Kind::kExtended: hostExtendedKey(display, action.code); break;
    case KeyAction::Kind::kToggleFullscreen: toggleFullscreen(); break;
    case KeyAction::Kind::kScreenshot: window::saveScreenshot(display); break;
    case KeyAction::Kind::kNothing: break;
  }
}

void WindowBackend::handleMotion(Display& display, const SDL_MouseMotionEvent& event) {
  if (!focused_) return;  // passing over a window in the background moves nothing
  int x = 0;
  int y = 0;
  if (relativeMotion_) {
    // The pointer's position is ours: motion moves it from wherever the program put it.
    int dx = 0;
    int dy = 0;
    motion_.scale(windowSize(), event.xrel, event.yrel, dx, dy);
    if (dx == 0 && dy == 0) return;
    hostPointerPosition(display, x, y);
    hostPointerTo(display, x + dx, y + dy);
  } else {
    // Without relative motion the desktop's pointer position is all there is.
    window::windowToScreen(windowSize(), event.x, event.y, x, y);
    hostPointerTo(display, x, y);
  }
}

void WindowBackend::handleButton(Display& display, const SDL_MouseButtonEvent& event) {
  PointerButton button = kButtonLeft;
  if (!libraryButton(event.button, button)) return;
  const bool down = event.type == SDL_MOUSEBUTTONDOWN;
  if (down && !focused_) return;
  hostButton(display, button, down);
  buttonChanged_ = true;
  readsAtButtonChange_ = pointerReads(display);
  tickAtButtonChange_ = clock_.tickAt(Clock::now());
}

void WindowBackend::takePointer(Display& display) {
  focused_ = true;
  // Coming back with the mouse over the window: the pointer appears where the desktop's
  // was, so that the click that brought the focus acts where it was aimed.
  if (sdl_.GetMouseFocus() == window_) {
    int windowX = 0;
    int windowY = 0;
    sdl_.GetMouseState(&windowX, &windowY);
    int x = 0;
    int y = 0;
    window::windowToScreen(windowSize(), windowX, windowY, x, y);
    hostPointerTo(display, x, y);
  }
  relativeMotion_ = sdl_.SetRelativeMouseMode(SDL_TRUE) == 0;
  sdl_.ShowCursor(SDL_DISABLE);
}

void WindowBackend::givePointerBack(Display& display) {
  focused_ = false;
  if (relativeMotion_) sdl_.SetRelativeMouseMode(SDL_FALSE);
  relativeMotion_ = false;
  sdl_.ShowCursor(SDL_ENABLE);
  // The releases of buttons held now go to another window.
  hostReleaseAllButtons(display);
}

void WindowBackend::toggleFullscreen() {
  SDL_Window* window = window_;
  if ((sdl_.GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0) {
    sdl_.GetWindowSize(window, &windowedWidth_, &windowedHeight_);
    sdl_.SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    sdl_.SetWindowFullscreen(window, 0);
    sdl_.SetWindowSize(window, windowedWidth_, windowedHeight_);
  }
  changed_ = true;
  wholeWindow_ = true;
}

}  // namespace

std::unique_ptr<Backend> makeWindowBackend(const WindowConfig& config, std::string& error) {
  SdlFunctions sdl;
  if (!window::loadSdl(sdl, error)) return nullptr;
  auto backend = std::make_unique<WindowBackend>(sdl);
  if (!backend->open(config, error)) return nullptr;
  return backend;
}

bool windowBackendAvailable() { return true; }

}  // namespace gfx
