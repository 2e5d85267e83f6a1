// The real window: video memory shown through the colour table, and the desktop's keyboard
// and mouse turned into the PC's; the pacer keeps the time. SDL2 is reached only through
// the functions looked up when the window opens (sdl_functions.h).
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "gfx/backends/pacer.h"
#include "gfx/backends/sdl_functions.h"
#include "gfx/backends/window.h"
#include "gfx/backends/window_geometry.h"
#include "gfx/backends/window_keys.h"
#include "gfx/backends/window_picture.h"
#include "gfx/backends/window_screenshot.h"
#include "gfx/backends/window_x11.h"

namespace gfx {

namespace {

using window::KeyAction;
using window::SdlFunctions;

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

bool libraryButton(std::uint8_t sdlButton, PointerButton& button) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: button = kButtonLeft; return true;
    case SDL_BUTTON_RIGHT: button = kButtonRight; return true;
    case SDL_BUTTON_MIDDLE: button = kButtonMiddle; return true;
    default: return false;
  }
}

// The host's own events, handled in their turn among the others.
enum HostEventCode : std::uint8_t { kScreenshot };

class WindowBackend : public PacedBackend {
 public:
  explicit WindowBackend(const SdlFunctions& sdl)
      : PacedBackend(Focus::kFromHost, IdleSleep::kBounded), sdl_(sdl), video_(sdl_) {}
  WindowBackend(const WindowBackend&) = delete;
  WindowBackend& operator=(const WindowBackend&) = delete;
  ~WindowBackend() override {
    if (window_ != nullptr) sdl_.DestroyWindow(window_);
  }

  bool open(const WindowConfig& config, std::string& error);

 private:
  void collectEvents(const Display& display) override;
  void sleepUntil(Clock::time_point when, bool wakeOnInput) override;
  void present(const Display& display) override;
  void handleHostEvent(Display& display, const InputEvent& event) override;

  void translate(const SDL_Event& event);
  void translateWindowEvent(const SDL_WindowEvent& event);
  void translateKey(const SDL_KeyboardEvent& event);
  void translateMotion(const SDL_MouseMotionEvent& event);
  void translateButton(const SDL_MouseButtonEvent& event);
  void takePointer();
  void givePointerBack();
  void toggleFullscreen();
  void redrawWholeWindow();
  window::WindowSize windowSize() const;

  const SdlFunctions sdl_;  // a copy: the table outlives everything below
  SdlVideo video_;          // started before the window, ended after it
  SDL_Window* window_ = nullptr;

  bool wholeWindow_ = true;  // the bars too: the window was resized, exposed or restored
  window::PictureScaler scaler_;

  int windowedWidth_ = 0;  // the size to return to when leaving fullscreen
  int windowedHeight_ = 0;

  // The pointer is ours while the window has the focus: hidden, confined, relative motion.
  // Events are translated in their order, so this is the state each one arrived in.
  bool relativeMotion_ = false;
  window::MotionScaler motion_;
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

// ---- Sleeping and presenting ----

void WindowBackend::sleepUntil(Clock::time_point when, bool wakeOnInput) {
  if (!wakeOnInput) {
    std::this_thread::sleep_until(when);
    return;
  }
  // One sleep on the event queue. Whole milliseconds, rounded up: a frame shown a fraction
  // of a millisecond after its tick is not late, a second sleep for the fraction would be
  // one more wake-up.
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(when - Clock::now()).count();
  const int millis = static_cast<int>((nanos + 999'999) / 1'000'000);
  SDL_Event event;
  if (sdl_.WaitEventTimeout(&event, millis < 1 ? 1 : millis) == 1) translate(event);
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

void WindowBackend::collectEvents(const Display&) {
  SDL_Event event;
  while (sdl_.PollEvent(&event) == 1) translate(event);
}

void WindowBackend::translate(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: post(InputEvent::of(InputEvent::Kind::kQuit)); break;
    case SDL_WINDOWEVENT: translateWindowEvent(event.window); break;
    case SDL_KEYDOWN: translateKey(event.key); break;
    case SDL_TEXTINPUT:
      for (const char character : window::textToCodePage437(event.text.text)) {
        post(InputEvent::key(static_cast<std::uint8_t>(character)));
      }
      break;
    case SDL_MOUSEMOTION: translateMotion(event.motion); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: translateButton(event.button); break;
    default: break;
  }
}

void WindowBackend::translateWindowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: takePointer(); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: givePointerBack(); break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN: setObscured(true); break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_MAXIMIZED:
      setObscured(false);
      redrawWholeWindow();
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: redrawWholeWindow(); break;
    default: break;
  }
}

void WindowBackend::translateKey(const SDL_KeyboardEvent& event) {
  const KeyAction action = window::translateKeyDown(event.keysym.sym, event.keysym.mod, event.repeat != 0);
  switch (action.kind) {
    case KeyAction::Kind::kCharacter: post(InputEvent::key(action.code)); break;
    case KeyAction::Kind::kExtended: post(InputEvent::extendedKey(action.code)); break;
    case KeyAction::Kind::kToggleFullscreen: toggleFullscreen(); break;
    case KeyAction::Kind::kScreenshot: post(InputEvent::host(kScreenshot)); break;
    case KeyAction::Kind::kNothing: break;
  }
}

void WindowBackend::handleHostEvent(Display& display, const InputEvent& event) {
  if (event.code == kScreenshot) window::saveScreenshot(display);
}

void WindowBackend::translateMotion(const SDL_MouseMotionEvent& event) {
  if (relativeMotion_) {
    // The pointer's position is ours: motion moves it from wherever the program put it.
    int dx = 0;
    int dy = 0;
    motion_.scale(windowSize(), event.xrel, event.yrel, dx, dy);
    if (dx != 0 || dy != 0) post(InputEvent::pointerBy(dx, dy));
    return;
  }
  // Without relative motion the desktop's pointer position is all there is.
  int x = 0;
  int y = 0;
  window::windowToScreen(windowSize(), event.x, event.y, x, y);
  post(InputEvent::pointerTo(x, y));
}

void WindowBackend::translateButton(const SDL_MouseButtonEvent& event) {
  PointerButton button = kButtonLeft;
  if (libraryButton(event.button, button)) post(InputEvent::buttonChange(button, event.type == SDL_MOUSEBUTTONDOWN));
}

void WindowBackend::takePointer() {
  post(InputEvent::of(InputEvent::Kind::kFocusGained));
  // Coming back with the mouse over the window: the pointer appears where the desktop's
  // was, so that the click that brought the focus acts where it was aimed.
  if (sdl_.GetMouseFocus() == window_) {
    int windowX = 0;
    int windowY = 0;
    sdl_.GetMouseState(&windowX, &windowY);
    int x = 0;
    int y = 0;
    window::windowToScreen(windowSize(), windowX, windowY, x, y);
    post(InputEvent::pointerTo(x, y));
  }
  relativeMotion_ = sdl_.SetRelativeMouseMode(SDL_TRUE) == 0;
  sdl_.ShowCursor(SDL_DISABLE);
}

void WindowBackend::givePointerBack() {
  if (relativeMotion_) sdl_.SetRelativeMouseMode(SDL_FALSE);
  relativeMotion_ = false;
  sdl_.ShowCursor(SDL_ENABLE);
  post(InputEvent::of(InputEvent::Kind::kFocusLost));
}

void WindowBackend::redrawWholeWindow() {
  screenOutOfDate();
  wholeWindow_ = true;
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
  redrawWholeWindow();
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
