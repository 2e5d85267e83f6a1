// The real window: video memory shown through the colour table, a 60 Hz retrace of our
// own, and the desktop's keyboard and mouse turned into the PC's.
#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>

#include "gfx/backends/window.h"
#include "gfx/backends/window_clock.h"
#include "gfx/backends/window_geometry.h"
#include "gfx/backends/window_keys.h"
#include "gfx/backends/window_screenshot.h"

namespace gfx {

namespace {

using window::KeyAction;
using window::RetraceClock;
using Clock = RetraceClock::Clock;

// A present that keeps taking longer than this many ticks means the monitor is slower
// than 60 Hz and vsync would slow the retrace down with it: vsync is then dropped.
constexpr double kSlowPresentTicks = 1.25;
constexpr int kSlowPresentsBeforeNoVsync = 8;
// A button change waits at most this many ticks for the program to read the pointer.
constexpr std::int64_t kButtonHoldTicks = 2;

struct SdlDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
  void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
  void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};

// SDL's video subsystem for as long as the window lives.
class SdlVideo {
 public:
  SdlVideo() = default;
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
  ~SdlVideo() {
    if (started_) SDL_Quit();
  }
  bool start(std::string& error);

 private:
  bool started_ = false;
};

// SDL's drivers that open no window a person could see.
bool showsNothing(const std::string& driver) { return driver == "offscreen" || driver == "dummy" || driver == "evdev"; }

bool SdlVideo::start(std::string& error) {
  // A driver named in SDL_VIDEODRIVER is the user's choice, whatever it is.
  if (SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr) {
    started_ = SDL_Init(SDL_INIT_VIDEO) == 0;
    if (!started_) error = SDL_GetError();
    return started_;
  }
  // Otherwise only a real display will do: left to itself, SDL would settle for its
  // offscreen driver and run the reader where nobody can see it.
  std::string reasons;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const std::string driver = SDL_GetVideoDriver(i);
    if (showsNothing(driver)) continue;
    if (!reasons.empty()) reasons += "; ";
    // Without a compositor to name, libwayland would only print a complaint of its own.
    if (driver == "wayland" && SDL_getenv("WAYLAND_DISPLAY") == nullptr) {
      reasons += "wayland: WAYLAND_DISPLAY is not set";
      continue;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
      started_ = true;
      return true;
    }
    reasons += SDL_GetError();
  }
  SDL_Quit();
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
  WindowBackend() : clock_(Clock::now()) {}

  bool open(const WindowConfig& config, std::string& error);
  void waitForRetrace(Display& display) override;
  void pumpInput(Display& display, bool idle) override;

 private:
  void collectEvents();
  void handlePendingEvents(Display& display);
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

  SdlVideo video_;  // first in, last out
  std::unique_ptr<SDL_Window, SdlDeleter> window_;
  std::unique_ptr<SDL_Renderer, SdlDeleter> renderer_;
  std::unique_ptr<SDL_Texture, SdlDeleter> texture_;

  RetraceClock clock_;
  std::int64_t lastPresentedTick_ = -1;
  bool changed_ = true;    // what the window shows is out of date
  bool obscured_ = false;  // minimised or hidden: nothing to present to
  bool vsync_ = true;
  int slowPresents_ = 0;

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
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (!video_.start(error)) return false;

  SDL_Rect usable{0, 0, kScreenWidth, kScreenHeight};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, kScreenWidth, kScreenHeight};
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
    if (SDL_GetDisplayBounds(0, &desktop) == 0) {
      width = desktop.w;
      height = desktop.h;
    }
  }
  window_.reset(
      SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags));
  if (!window_) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_.get(), kScreenWidth, kScreenHeight);

  renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_PRESENTVSYNC));
  if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
  if (!renderer_) {
    error = SDL_GetError();
    return false;
  }
  texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                   kScreenHeight));
  if (!texture_) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);

  // Until the window has the focus the desktop's pointer is the one to click with.
  SDL_ShowCursor(SDL_ENABLE);
  SDL_StartTextInput();
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, SDL_ALPHA_OPAQUE);
  SDL_RenderClear(renderer_.get());
  SDL_RenderPresent(renderer_.get());
  return true;
}

// ---- Timing and presenting ----

void WindowBackend::waitForRetrace(Display& display) {
  const Clock::time_point retrace = clock_.nextRetrace(Clock::now());
  std::this_thread::sleep_until(retrace);
  // The mouse is followed during fades too, as the driver's interrupt did.
  collectEvents();
  handlePendingEvents(display);
  presentIfChanged(display, clock_.tickAt(retrace));
}

void WindowBackend::pumpInput(Display& display, bool idle) {
  collectEvents();
  handlePendingEvents(display);
  presentIfChanged(display, clock_.tickAt(Clock::now()));
  if (!idle || !pending_.empty() || hostQuitRequested(display)) return;

  // Nothing to do until the next tick or the next event: sleep on the event queue.
  const std::int64_t tick = clock_.tickAt(Clock::now());
  const Clock::time_point nextTick = clock_.tickTime(tick + 1);
  const auto wholeMillis = std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - Clock::now()).count();
  SDL_Event event;
  if (wholeMillis > 0 && SDL_WaitEventTimeout(&event, static_cast<int>(wholeMillis)) == 1) {
    pending_.push_back(event);
  } else {
    std::this_thread::sleep_until(nextTick);  // the last fraction of a millisecond
  }
  collectEvents();
  handlePendingEvents(display);
  presentIfChanged(display, clock_.tickAt(Clock::now()));
}

void WindowBackend::presentIfChanged(Display& display, std::int64_t tick) {
  if (takeFrameChanged(display)) changed_ = true;
  // At most one frame per tick: the screen changes at the retrace, as the monitor showed it.
  if (!changed_ || obscured_ || tick <= lastPresentedTick_) return;
  lastPresentedTick_ = tick;
  changed_ = false;
  present(display);
}

void WindowBackend::present(const Display& display) {
  SDL_Renderer* renderer = renderer_.get();
  const bool graphics = inGraphicsMode(display);
  if (graphics) {
    // The DAC's 6 bits widened to 8 exactly as screenshots are, so both show one picture.
    std::array<std::uint32_t, 256> colours{};
    const Palette& table = colourTable(display);
    for (std::size_t i = 0; i < colours.size(); ++i) {
      std::uint32_t argb = 0xFF000000u;
      for (std::size_t c = 0; c < 3; ++c) {
        const std::uint32_t six = table[3 * i + c] & 0x3Fu;
        argb |= ((six << 2) | (six >> 4)) << (16 - 8 * c);
      }
      colours[i] = argb;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) == 0) {
      const VideoMemory& video = videoMemory(display);
      auto* bytes = static_cast<std::uint8_t*>(pixels);
      std::array<std::uint32_t, kScreenWidth> row{};
      for (int y = 0; y < kScreenHeight; ++y) {
        const std::size_t first = static_cast<std::size_t>(y) * kScreenWidth;
        for (std::size_t x = 0; x < row.size(); ++x) row[x] = colours[video[first + x]];
        std::memcpy(bytes + static_cast<std::ptrdiff_t>(y) * pitch, row.data(), sizeof row);
      }
      SDL_UnlockTexture(texture_.get());
    }
  }

  int drawableWidth = 0;
  int drawableHeight = 0;
  SDL_GetRendererOutputSize(renderer, &drawableWidth, &drawableHeight);
  const window::Rect view = window::pictureViewport(drawableWidth, drawableHeight);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
  SDL_RenderClear(renderer);
  // In text mode the PC's screen showed text; that goes to the terminal, the window stays black.
  if (graphics) {
    const SDL_Rect target{view.x, view.y, view.w, view.h};
    SDL_RenderCopy(renderer, texture_.get(), nullptr, &target);
  }

  const Clock::time_point before = Clock::now();
  SDL_RenderPresent(renderer);
  if (vsync_) {
    const double ticks = std::chrono::duration<double>(Clock::now() - before).count() * kRetraceHz;
    slowPresents_ = ticks > kSlowPresentTicks ? slowPresents_ + 1 : 0;
    if (slowPresents_ >= kSlowPresentsBeforeNoVsync) {
      // A monitor slower than 60 Hz: keep our retrace, accept a possible tear.
      SDL_RenderSetVSync(renderer, 0);
      vsync_ = false;
    }
  }
}

window::WindowSize WindowBackend::windowSize() const {
  window::WindowSize size;
  SDL_GetWindowSize(window_.get(), &size.width, &size.height);
  SDL_GetRendererOutputSize(renderer_.get(), &size.drawableWidth, &size.drawableHeight);
  return size;
}

// ---- Events ----

void WindowBackend::collectEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event) == 1) pending_.push_back(event);
}

bool WindowBackend::buttonHeldBack(const Display& display) const {
  if (!buttonChanged_ || !mouseDetected(display)) return false;
  if (pointerReads(display) != readsAtButtonChange_) return false;
  // A program that does not read the pointer just now does not hold up the rest for long.
  return clock_.tickAt(Clock::now()) < tickAtButtonChange_ + kButtonHoldTicks;
}

void WindowBackend::handlePendingEvents(Display& display) {
  while (!pending_.empty()) {
    if (isButtonEvent(pending_.front()) && buttonHeldBack(display)) return;
    const SDL_Event event = pending_.front();
    pending_.pop_front();
    handleEvent(display, event);
  }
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
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET: changed_ = true; break;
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
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: changed_ = true; break;
    default: break;
  }
}

void WindowBackend::handleKey(Display& display, const SDL_KeyboardEvent& event) {
  const KeyAction action = window::translateKeyDown(event.keysym.sym, event.keysym.mod, event.repeat != 0);
  switch (action.kind) {
    case KeyAction::Kind::kCharacter: hostKey(display, action.code); break;
    case KeyAction::Kind::kExtended: hostExtendedKey(display, action.code); break;
    case KeyAction::Kind::kToggleFullscreen: toggleFullscreen(); break;
    case KeyAction::Kind::kScreenshot: {
      const std::string name = window::reserveScreenshotName();
      if (!name.empty() && writeScreenshot(display, name)) {
        std::fprintf(stderr, "solmirada: screenshot saved as %s\n", name.c_str());
      } else {
        if (!name.empty()) std::remove(name.c_str());
        std::fprintf(stderr, "solmirada: screenshot not saved: the current folder cannot be written\n");
      }
      break;
    }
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
  if (SDL_GetMouseFocus() == window_.get()) {
    int windowX = 0;
    int windowY = 0;
    SDL_GetMouseState(&windowX, &windowY);
    int x = 0;
    int y = 0;
    window::windowToScreen(windowSize(), windowX, windowY, x, y);
    hostPointerTo(display, x, y);
  }
  relativeMotion_ = SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
  SDL_ShowCursor(SDL_DISABLE);
}

void WindowBackend::givePointerBack(Display& display) {
  focused_ = false;
  if (relativeMotion_) SDL_SetRelativeMouseMode(SDL_FALSE);
  relativeMotion_ = false;
  SDL_ShowCursor(SDL_ENABLE);
  // The releases of buttons held now go to another window.
  hostReleaseAllButtons(display);
}

void WindowBackend::toggleFullscreen() {
  SDL_Window* window = window_.get();
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0) {
    SDL_GetWindowSize(window, &windowedWidth_, &windowedHeight_);
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    SDL_SetWindowFullscreen(window, 0);
    SDL_SetWindowSize(window, windowedWidth_, windowedHeight_);
  }
  changed_ = true;
}

}  // namespace

std::unique_ptr<Backend> makeWindowBackend(const WindowConfig& config, std::string& error) {
  auto backend = std::make_unique<WindowBackend>();
  if (!backend->open(config, error)) return nullptr;
  return backend;
}

bool windowBackendAvailable() { return true; }

}  // namespace gfx
