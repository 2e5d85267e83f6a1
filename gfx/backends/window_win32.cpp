// The real window on Windows, on the Win32 API alone: video memory shown through the
// colour table as an 8-bit DIB, and the desktop's keyboard and mouse turned into the PC's;
// the pacer keeps the time, sleeping on a high-resolution waitable timer.
#include <windows.h>

// These need windows.h first.
#include <mmsystem.h>
#include <windowsx.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "gfx/backends/pacer.h"
#include "gfx/backends/window.h"
#include "gfx/backends/window_geometry.h"
#include "gfx/backends/window_keymap.h"
#include "gfx/backends/window_keys_win32.h"
#include "gfx/backends/window_screenshot.h"

namespace gfx {

namespace {

using window::KeyAction;

constexpr wchar_t kWindowClass[] = L"SolmiradaWindow";
constexpr DWORD kWindowedStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kFullscreenStyle = WS_POPUP;
constexpr UINT kDefaultDpi = 96;
// Windows 10 1803's flag for timers that keep to their time within a fraction of a
// millisecond; mingw-w64's headers do not name it yet.
constexpr DWORD kHighResolutionTimer = 0x00000002;
// The host's own events, handled in their turn among the others.
enum HostEventCode : std::uint8_t { kToggleFullscreen, kScreenshot, kDropCapture };

// The DPI functions of Windows 10 1607 and later, looked up so that an older system still
// starts the program (at 96 DPI).
struct DpiFunctions {
  UINT(WINAPI* dpiForWindow)(HWND) = nullptr;
  BOOL(WINAPI* adjustForDpi)(LPRECT, DWORD, BOOL, DWORD, UINT) = nullptr;

  DpiFunctions() {
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) return;
    dpiForWindow =
        reinterpret_cast<decltype(dpiForWindow)>(reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
    adjustForDpi = reinterpret_cast<decltype(adjustForDpi)>(
        reinterpret_cast<void*>(GetProcAddress(user32, "AdjustWindowRectExForDpi")));
  }
};

const DpiFunctions& dpiFunctions() {
  static const DpiFunctions kFunctions;
  return kFunctions;
}

// The outer size of a window whose client area is the given points at `dpi`: the client in
// the monitor's pixels plus the frame Windows draws around it.
SIZE windowSizeFor(int pointsWide, int pointsHigh, UINT dpi) {
  RECT frame{0, 0, MulDiv(pointsWide, static_cast<int>(dpi), kDefaultDpi),
             MulDiv(pointsHigh, static_cast<int>(dpi), kDefaultDpi)};
  if (dpiFunctions().adjustForDpi != nullptr) {
    dpiFunctions().adjustForDpi(&frame, kWindowedStyle, FALSE, 0, dpi);
  } else {
    AdjustWindowRectEx(&frame, kWindowedStyle, FALSE, 0);
  }
  return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

std::wstring wideText(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

std::string systemMessage(const char* what, DWORD code) {
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = what;
  if (text != nullptr) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr);
    while (!utf8.empty() && (utf8.back() == '\0' || utf8.back() == '\n' || utf8.back() == '\r')) utf8.pop_back();
    message += ": " + utf8;
    LocalFree(text);
  }
  return message;
}

// The 8-bit screen as a top-down DIB whose colour table is the display's.
struct ScreenBitmap {
  BITMAPINFOHEADER header;
  std::array<RGBQUAD, 256> colours;
};

class Win32WindowBackend : public PacedBackend {
 public:
  Win32WindowBackend() : PacedBackend(Focus::kFromHost, IdleSleep::kBounded) {}
  Win32WindowBackend(const Win32WindowBackend&) = delete;
  Win32WindowBackend& operator=(const Win32WindowBackend&) = delete;
  ~Win32WindowBackend() override;

  bool open(const WindowConfig& config, std::string& error);

 private:
  void collectEvents(const Display& display) override;
  void sleepUntil(Clock::time_point when, bool wakeOnInput) override;
  void present(const Display& display) override;
  void handleHostEvent(Display& display, const InputEvent& event) override;
  void afterInput(Display& display) override;

  bool createTimer(std::string& error);
  bool createWindow(const WindowConfig& config, std::string& error);
  void placeWindow(const WindowConfig& config);

  static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  std::optional<LRESULT> handleInputMessage(UINT message, WPARAM wParam, LPARAM lParam);
  std::optional<LRESULT> handleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);
  bool handleKeyMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void handleCharacter(wchar_t unit);
  void handleMotionMessage(LPARAM lParam);
  void handleButtonMessage(PointerButton button, bool down);
  void handleFocusMessage(bool gained);
  void handlePaintMessage();
  void handleDpiMessage(LPARAM lParam);
  bool limitTrackingSize(LPARAM lParam) const;

  void followProgramPointer(const Display& display);
  void updateCursor(const Display& display);
  void toggleFullscreen();
  void enterFullscreen();
  void paint(HDC dc);
  UINT dpi() const;
  window::WindowSize clientSize() const;
  bool cursorInClient(POINT& client) const;

  HWND window_ = nullptr;
  HANDLE timer_ = nullptr;
  bool coarseTimer_ = false;          // no high-resolution timer: timeBeginPeriod stands in
  const Display* display_ = nullptr;  // known from the first poll on, for painting

  bool fullscreen_ = false;
  WINDOWPLACEMENT windowedPlacement_{};  // where to go back to when leaving fullscreen

  bool cursorHidden_ = false;
  int buttonsDown_ = 0;  // for the mouse capture while a button is held
  wchar_t highSurrogate_ = 0;
  POINT lastCursor_{-1, -1};  // the desktop's pointer at the last motion, in screen pixels

  ScreenBitmap bitmap_{};
};

Win32WindowBackend::~Win32WindowBackend() {
  if (window_ != nullptr) DestroyWindow(window_);
  if (timer_ != nullptr) CloseHandle(timer_);
  if (coarseTimer_) timeEndPeriod(1);
}

bool Win32WindowBackend::open(const WindowConfig& config, std::string& error) {
  if (!createTimer(error) || !createWindow(config, error)) return false;
  placeWindow(config);
  windowedPlacement_.length = sizeof windowedPlacement_;
  GetWindowPlacement(window_, &windowedPlacement_);
  GetCursorPos(&lastCursor_);  // where the desktop's pointer rests: no motion yet
  if (config.fullscreen) enterFullscreen();
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
  UpdateWindow(window_);
  return true;
}

// The retrace's timer: high resolution where the system has it (Windows 10 1803 on).
bool Win32WindowBackend::createTimer(std::string& error) {
  timer_ = CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
  if (timer_ == nullptr) {
    timer_ = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    coarseTimer_ = timeBeginPeriod(1) == TIMERR_NOERROR;
  }
  if (timer_ == nullptr) {
    error = systemMessage("no timer", GetLastError());
    return false;
  }
  return true;
}

bool Win32WindowBackend::createWindow(const WindowConfig& config, std::string& error) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = windowProcedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.lpszClassName = kWindowClass;
  if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    error = systemMessage("cannot register the window class", GetLastError());
    return false;
  }
  const std::wstring title = wideText(config.title);
  window_ = CreateWindowExW(0, kWindowClass, title.c_str(), kWindowedStyle, CW_USEDEFAULT, CW_USEDEFAULT, kScreenWidth,
                            kScreenHeight, nullptr, nullptr, instance, this);
  if (window_ == nullptr) {
    error = systemMessage("cannot open a window", GetLastError());
    return false;
  }
  return true;
}

// The opening size in the desktop's points, then in this monitor's pixels, centred on the
// work area; a window larger than it (--scale) starts at its top-left.
void Win32WindowBackend::placeWindow(const WindowConfig& config) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT work = monitor.rcWork;
  const UINT windowDpi = dpi();
  const int usableWidth = MulDiv(work.right - work.left, kDefaultDpi, static_cast<int>(windowDpi));
  const int usableHeight = MulDiv(work.bottom - work.top, kDefaultDpi, static_cast<int>(windowDpi));
  const int scale = window::initialScale(config.scale, usableWidth, usableHeight);
  const SIZE size = windowSizeFor(kScreenWidth * scale, kScreenHeight * scale, windowDpi);
  const int width = static_cast<int>(size.cx);
  const int height = static_cast<int>(size.cy);
  const int left = static_cast<int>(work.left) + std::max(0, (static_cast<int>(work.right - work.left) - width) / 2);
  const int top = static_cast<int>(work.top) + std::max(0, (static_cast<int>(work.bottom - work.top) - height) / 2);
  SetWindowPos(window_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- The window procedure: messages become InputEvents ----

LRESULT CALLBACK Win32WindowBackend::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    // The backend comes with the window's creation; its handle is known from here on.
    auto* created = static_cast<Win32WindowBackend*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    created->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
  }
  auto* backend = reinterpret_cast<Win32WindowBackend*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (backend == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return backend->handleMessage(message, wParam, lParam);
}

// One switch over every message the window takes: over the tree's 60 lines until its
// events go through the pacer.
// NOLINTNEXTLINE(readability-function-size)
LRESULT Win32WindowBackend::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (const std::optional<LRESULT> result = handleInputMessage(message, wParam, lParam)) return *result;
  if (const std::optional<LRESULT> result = handleWindowMessage(message, wParam, lParam)) return *result;
  return DefWindowProcW(window_, message, wParam, lParam);
}

// The keyboard, the mouse, the focus and the close button; nothing when the system's
// default is to act.
std::optional<LRESULT> Win32WindowBackend::handleInputMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // The orderly end: the reader fades out and prints its closing screen; the window
      // goes with the backend.
      post(InputEvent::of(InputEvent::Kind::kQuit));
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (handleKeyMessage(message, wParam, lParam)) return 0;
      return std::nullopt;
    case WM_CHAR: handleCharacter(static_cast<wchar_t>(wParam)); return 0;
    case WM_SYSCHAR:
      // Alt with a character types nothing; only Alt+Space (the window menu) is the system's.
      if (wParam != L' ') return 0;
      return std::nullopt;
    case WM_SYSCOMMAND:
      // Alt or F10 alone would put the window into menu mode, which holds up the reader.
      if ((wParam & 0xFFF0) == SC_KEYMENU && lParam == 0) return 0;
      return std::nullopt;
    case WM_MOUSEMOVE: handleMotionMessage(lParam); return 0;
    case WM_LBUTTONDOWN: handleButtonMessage(kButtonLeft, true); return 0;
    case WM_LBUTTONUP: handleButtonMessage(kButtonLeft, false); return 0;
    case WM_RBUTTONDOWN: handleButtonMessage(kButtonRight, true); return 0;
    case WM_RBUTTONUP: handleButtonMessage(kButtonRight, false); return 0;
    case WM_MBUTTONDOWN: handleButtonMessage(kButtonMiddle, true); return 0;
    case WM_MBUTTONUP: handleButtonMessage(kButtonMiddle, false); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: handleFocusMessage(message == WM_SETFOCUS); return 0;
    default: return std::nullopt;
  }
}

// Painting, the cursor's shape and the window's size.
std::optional<LRESULT> Win32WindowBackend::handleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETCURSOR:
      if (LOWORD(lParam) != HTCLIENT) return std::nullopt;
      SetCursor(cursorHidden_ ? nullptr : LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
      return TRUE;
    case WM_ERASEBKGND: return 1;  // painting covers every pixel
    case WM_PAINT: handlePaintMessage(); return 0;
    case WM_SIZE:
      setObscured(wParam == SIZE_MINIMIZED);
      screenOutOfDate();
      return 0;
    case WM_DPICHANGED: handleDpiMessage(lParam); return 0;
    case WM_GETMINMAXINFO:
      if (limitTrackingSize(lParam)) return 0;
      return std::nullopt;
    default: return std::nullopt;
  }
}

// True when the key was the reader's or the window's; the rest goes to the system
// (Alt+F4, Alt+Space, Alt+Tab).
bool Win32WindowBackend::handleKeyMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  const bool extended = (lParam & (1L << 24)) != 0;
  const bool repeat = (lParam & (1L << 30)) != 0;
  const window::HostKey key = window::hostKeyFromVirtualKey(static_cast<unsigned>(wParam), extended);
  // Windows sends PrintScreen only as a release; every other key acts when it goes down.
  if ((key == window::HostKey::kPrintScreen) == down) return false;
  const bool alt = GetKeyState(VK_MENU) < 0;  // also AltGr, which is Ctrl with the right Alt
  const bool numLock = (GetKeyState(VK_NUMLOCK) & 1) != 0;
  const KeyAction action = window::translateHostKey(key, alt, numLock, down && repeat);
  switch (action.kind) {
    case KeyAction::Kind::kCharacter: post(InputEvent::key(action.code)); return true;
    case KeyAction::Kind::kExtended: post(InputEvent::extendedKey(action.code)); return true;
    case KeyAction::Kind::kToggleFullscreen: post(InputEvent::host(kToggleFullscreen)); return true;
    case KeyAction::Kind::kScreenshot: post(InputEvent::host(kScreenshot)); return true;
    case KeyAction::Kind::kNothing: break;
  }
  return message == WM_KEYDOWN || message == WM_KEYUP;
}

void Win32WindowBackend::handleCharacter(wchar_t unit) {
  char32_t point = unit;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    highSurrogate_ = unit;
    return;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    if (highSurrogate_ == 0) return;
    point = 0x10000 + ((static_cast<char32_t>(highSurrogate_) - 0xD800) << 10) + (unit - 0xDC00);
  }
  highSurrogate_ = 0;
  // Enter, Esc, Backspace and Tab come as keys; Ctrl with a letter types nothing.
  if (point < 0x20 || point == 0x7F) return;
  const std::uint8_t byte = window::typedCharacterByte(point);
  if (byte != 0) post(InputEvent::key(byte));
}

void Win32WindowBackend::handleMotionMessage(LPARAM lParam) {
  // Windows also reports the mouse when the window moves or changes size under a pointer
  // that stays where it is (Alt+Enter): only real motion moves the reader's.
  POINT onScreen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ClientToScreen(window_, &onScreen);
  if (onScreen.x == lastCursor_.x && onScreen.y == lastCursor_.y) return;
  lastCursor_ = onScreen;
  int x = 0;
  int y = 0;
  window::windowToScreen(clientSize(), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), x, y);
  post(InputEvent::pointerTo(x, y));
}

void Win32WindowBackend::handleButtonMessage(PointerButton button, bool down) {
  // While a button is held the window keeps the mouse, so that its release is seen.
  buttonsDown_ = down ? buttonsDown_ | button : buttonsDown_ & ~button;
  if (down && GetCapture() != window_) SetCapture(window_);
  if (buttonsDown_ == 0 && GetCapture() == window_) ReleaseCapture();
  post(InputEvent::buttonChange(button, down));
}

void Win32WindowBackend::handleFocusMessage(bool gained) {
  if (!gained) {
    post(InputEvent::host(kDropCapture));
    post(InputEvent::of(InputEvent::Kind::kFocusLost));
    return;
  }
  post(InputEvent::of(InputEvent::Kind::kFocusGained));
  // The pointer appears where the desktop's is, so that the click that brought the focus
  // acts where it was aimed.
  POINT client;
  if (cursorInClient(client)) {
    int x = 0;
    int y = 0;
    window::windowToScreen(clientSize(), client.x, client.y, x, y);
    post(InputEvent::pointerTo(x, y));
  }
}

void Win32WindowBackend::handlePaintMessage() {
  PAINTSTRUCT paintStruct;
  const HDC dc = BeginPaint(window_, &paintStruct);
  paint(dc);
  EndPaint(window_, &paintStruct);
}

void Win32WindowBackend::handleDpiMessage(LPARAM lParam) {
  if (!fullscreen_) {
    // The size Windows suggests keeps the window's points on the new monitor.
    const auto* suggested = reinterpret_cast<const RECT*>(lParam);
    SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  screenOutOfDate();
}

// Never smaller than 640x480 points while in a window; false when the system's own limits stand.
bool Win32WindowBackend::limitTrackingSize(LPARAM lParam) const {
  if (fullscreen_ || window_ == nullptr) return false;
  const SIZE smallest = windowSizeFor(kScreenWidth, kScreenHeight, dpi());
  auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
  limits->ptMinTrackSize.x = smallest.cx;
  limits->ptMinTrackSize.y = smallest.cy;
  return true;
}

// ---- Sleeping and presenting ----

void Win32WindowBackend::sleepUntil(Clock::time_point when, bool wakeOnInput) {
  const auto remaining = std::chrono::duration_cast<std::chrono::nanoseconds>(when - Clock::now()).count();
  if (remaining <= 0) return;
  LARGE_INTEGER due;
  due.QuadPart = -std::max<long long>(1, remaining / 100);  // relative, in 100 ns
  if (SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE) == 0) return;
  if (wakeOnInput) {
    MsgWaitForMultipleObjectsEx(1, &timer_, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  } else {
    WaitForSingleObject(timer_, INFINITE);
  }
}

void Win32WindowBackend::present(const Display& display) {
  display_ = &display;
  const HDC dc = GetDC(window_);
  if (dc == nullptr) return;
  paint(dc);
  ReleaseDC(window_, dc);
}

void Win32WindowBackend::paint(HDC dc) {
  RECT client;
  GetClientRect(window_, &client);
  const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  // In text mode the PC's screen showed text; that goes to the console, the window stays black.
  if (display_ == nullptr || !inGraphicsMode(*display_)) {
    FillRect(dc, &client, black);
    return;
  }
  const window::Rect view = window::pictureViewport(static_cast<int>(client.right), static_cast<int>(client.bottom));
  // The bars around the picture.
  const RECT bars[] = {{0, 0, client.right, view.y},
                       {0, view.y + view.h, client.right, client.bottom},
                       {0, view.y, view.x, view.y + view.h},
                       {view.x + view.w, view.y, client.right, view.y + view.h}};
  for (const RECT& bar : bars) {
    if (bar.right > bar.left && bar.bottom > bar.top) FillRect(dc, &bar, black);
  }
  // The DAC's 6 bits widened to 8 exactly as screenshots are, so both show one picture.
  const Palette& table = colourTable(*display_);
  for (std::size_t i = 0; i < bitmap_.colours.size(); ++i) {
    auto wide = [&](std::size_t c) {
      const unsigned six = table[3 * i + c] & 0x3Fu;
      return static_cast<BYTE>((six << 2) | (six >> 4));
    };
    bitmap_.colours[i] = RGBQUAD{wide(2), wide(1), wide(0), 0};
  }
  bitmap_.header.biSize = sizeof bitmap_.header;
  bitmap_.header.biWidth = kScreenWidth;
  bitmap_.header.biHeight = -kScreenHeight;  // rows from the top, as in video memory
  bitmap_.header.biPlanes = 1;
  bitmap_.header.biBitCount = 8;
  bitmap_.header.biCompression = BI_RGB;
  bitmap_.header.biClrUsed = 256;
  SetStretchBltMode(dc, COLORONCOLOR);  // whole pixels, never blended
  StretchDIBits(dc, view.x, view.y, view.w, view.h, 0, 0, kScreenWidth, kScreenHeight, videoMemory(*display_).data(),
                reinterpret_cast<const BITMAPINFO*>(&bitmap_), DIB_RGB_COLORS, SRCCOPY);
}

UINT Win32WindowBackend::dpi() const {
  if (dpiFunctions().dpiForWindow != nullptr && window_ != nullptr) {
    const UINT windowDpi = dpiFunctions().dpiForWindow(window_);
    if (windowDpi != 0) return windowDpi;
  }
  return kDefaultDpi;
}

window::WindowSize Win32WindowBackend::clientSize() const {
  // Aware of each monitor's DPI, the program gets pixels everywhere: points and pixels agree.
  RECT client;
  GetClientRect(window_, &client);
  const int width = static_cast<int>(client.right);
  const int height = static_cast<int>(client.bottom);
  return window::WindowSize{width, height, width, height};
}

bool Win32WindowBackend::cursorInClient(POINT& client) const {
  if (GetCursorPos(&client) == 0 || ScreenToClient(window_, &client) == 0) return false;
  RECT area;
  GetClientRect(window_, &area);
  return PtInRect(&area, client) != 0;
}

// ---- Events ----

void Win32WindowBackend::collectEvents(const Display& display) {
  display_ = &display;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void Win32WindowBackend::handleHostEvent(Display& display, const InputEvent& event) {
  switch (event.code) {
    case kToggleFullscreen: toggleFullscreen(); break;
    case kScreenshot: window::saveScreenshot(display); break;
    case kDropCapture:
      // The focus went elsewhere, and with it the releases of the buttons held.
      buttonsDown_ = 0;
      if (GetCapture() == window_) ReleaseCapture();
      break;
    default: break;
  }
}

void Win32WindowBackend::afterInput(Display& display) {
  followProgramPointer(display);
  updateCursor(display);
}

// The desktop's mouse is never held: the reader's pointer follows it over the window. When
// the program moves its pointer itself (keyboard selection, a turn at the screen's edge),
// the desktop's pointer is moved along, so that the next motion goes on from there.
void Win32WindowBackend::followProgramPointer(const Display& display) {
  if (!focused() || !mouseDetected(display) || !inGraphicsMode(display)) return;
  int x = 0;
  int y = 0;
  if (!programMovedPointer(display, x, y)) return;
  POINT client;
  if (!cursorInClient(client) || buttonsDown_ != 0) return;
  const window::WindowSize size = clientSize();
  int targetX = 0;
  int targetY = 0;
  window::screenToDrawable(size.drawableWidth, size.drawableHeight, x, y, targetX, targetY);
  POINT target{targetX, targetY};
  ClientToScreen(window_, &target);
  SetCursorPos(target.x, target.y);
  lastCursor_ = target;  // the motion this reports is the program's own
}

void Win32WindowBackend::updateCursor(const Display& display) {
  // The reader draws its own pointer; the desktop's is hidden over the window meanwhile.
  const bool hide = focused() && mouseDetected(display) && inGraphicsMode(display);
  if (hide == cursorHidden_) return;
  cursorHidden_ = hide;
  POINT client;
  if (cursorInClient(client)) SetCursor(hide ? nullptr : LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
}

void Win32WindowBackend::enterFullscreen() {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT area = monitor.rcMonitor;
  SetWindowLongPtrW(window_, GWL_STYLE, kFullscreenStyle | (GetWindowLongPtrW(window_, GWL_STYLE) & WS_VISIBLE));
  fullscreen_ = true;
  SetWindowPos(window_, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
               SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

// Borderless fullscreen on the window's monitor and back to the window as it was.
void Win32WindowBackend::toggleFullscreen() {
  if (!fullscreen_) {
    windowedPlacement_.length = sizeof windowedPlacement_;
    GetWindowPlacement(window_, &windowedPlacement_);
    enterFullscreen();
  } else {
    fullscreen_ = false;
    SetWindowLongPtrW(window_, GWL_STYLE, kWindowedStyle | WS_VISIBLE);
    SetWindowPlacement(window_, &windowedPlacement_);
    SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  }
  screenOutOfDate();
  InvalidateRect(window_, nullptr, FALSE);
}

}  // namespace

std::unique_ptr<Backend> makeWindowBackend(const WindowConfig& config, std::string& error) {
  auto backend = std::make_unique<Win32WindowBackend>();
  if (!backend->open(config, error)) return nullptr;
  return backend;
}

bool windowBackendAvailable() { return true; }

}  // namespace gfx
