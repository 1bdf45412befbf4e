#include "platform/system/window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/input/sdl_key_map.h"
#include "platform/system/system.h"

namespace {
// Tried in order: the full feature level, then the compatibility level.
constexpr int kGlVersions[][2] = {{4, 3}, {3, 3}};
// The software rasteriser (llvmpipe) starts one thread a core unless told otherwise here. On
// every core, its threads and the game's own would take turns, and the main thread, on which
// the frame waits, would be slowed most. A count set by the user or a test is kept.
constexpr const char* kRasteriserThreadsEnv = "LP_NUM_THREADS";
// The rasteriser keeps at least 1 / this of the cores, whatever the game's threads ask.
constexpr int kRasteriserShareDivisor = 2;

// Read by the rasteriser when its screen is made, so before the video system starts.
void share_cores_with_rasteriser(int busy_threads) {
  if (System::has_env(kRasteriserThreadsEnv)) return;
  const int cores = int(std::thread::hardware_concurrency());
  if (cores <= 0) return;
  const std::string threads = std::to_string(Window::rasteriser_threads(cores, busy_threads));
  setenv(kRasteriserThreadsEnv, threads.c_str(), 0);
}
}  // namespace

int Window::rasteriser_threads(int cores, int busy_threads) {
  return std::max({cores - std::max(busy_threads, 0), cores / kRasteriserShareDivisor, 1});
}

Window::~Window() {
  close();
}

std::string Window::open(const std::string& title, glm::ivec2 size, const WindowOptions& options) {
  if (window_) return "";
  share_cores_with_rasteriser(options.busy_threads);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::string("no display: ") + SDL_GetError();
  // SDL falls back to its display-less drivers when no window system answers; a window there
  // would never be seen, so that counts as no display unless it was asked for by name (tests).
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string name = driver ? driver : "";
  if ((name == "offscreen" || name == "dummy") && !System::has_env("SDL_VIDEODRIVER")) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return "no display: no window system is running";
  }
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  std::string err;
  for (const auto& v : kGlVersions) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, v[0]);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, v[1]);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x, size.y,
                               flags);
    if (!window_) return std::string("cannot open a window: ") + SDL_GetError();
    gl_context_ = SDL_GL_CreateContext(window_);
    if (gl_context_) break;
    err = std::string("cannot create an OpenGL 3.3 context: ") + SDL_GetError();
    SDL_DestroyWindow(window_);
    window_ = nullptr;
  }
  if (!gl_context_) return err;
  SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(gl_context_));
  gl_version_ = epoxy_gl_version();
  if (gl_version_ < 33) {
    close();
    return "the OpenGL driver offers less than version 3.3";
  }
  set_vsync(options.vsync);
  close_requested_ = false;
  return "";
}

void Window::close() {
  // Headless again: the game's input state goes back to trusting the capture it asked for.
  if (hold_reported_) Input::get().forget_pointer_report();
  hold_reported_ = false;
  held_ = captured_ = false;
  if (gl_context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(gl_context_));
  gl_context_ = nullptr;
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  gl_version_ = 0;
  fingers_.clear();
}

// ---- events ------------------------------------------------------------------------------

void Window::poll(std::vector<InputEvent>& events) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) translate(&e, events);
}

void Window::pump_input(Input& input, Scene* scene) {
  // While a layer answers the phone's back request, the system's back button is trapped and
  // arrives as a key instead of closing the program.
  if (window_ && input.back_quits() != back_quits_) {
    back_quits_ = input.back_quits();
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, back_quits_ ? "0" : "1");
  }
  if (window_ && input.is_pointer_captured() != captured_) {
    captured_ = input.is_pointer_captured();
    SDL_SetRelativeMouseMode(captured_ ? SDL_TRUE : SDL_FALSE);
    held_ = captured_ && SDL_GetRelativeMouseMode() == SDL_TRUE;
  }
  // After the capture is off, so that the system does not ignore the move.
  if (const std::optional<glm::vec2> at = input.take_warp(); at && window_) {
    const glm::ivec2 w = window_size();
    const glm::ivec2 d = size();
    const glm::vec2 k = d.x > 0 && d.y > 0 ? glm::vec2(w) / glm::vec2(d) : glm::vec2(1.0f);
    SDL_WarpMouseInWindow(window_, int(std::lround(at->x * k.x)), int(std::lround(at->y * k.y)));
  }
  input.begin_frame();
  pending_.clear();
  focus_lost_ = false;
  poll(pending_);
  if (focus_lost_) input.release_all();
  if (window_) {
    input.report_pointer_held(held_);
    input.report_touch_screen(SDL_GetNumTouchDevices() > 0);
    if (&input == &Input::get()) hold_reported_ = true;
  }
  for (InputEvent& e : pending_) input.dispatch(e, scene);
}

glm::vec2 Window::to_pixels(float x, float y) const {
  const glm::ivec2 w = window_size();
  const glm::ivec2 d = size();
  if (w.x <= 0 || w.y <= 0) return {x, y};
  return {x * float(d.x) / float(w.x), y * float(d.y) / float(w.y)};
}

int Window::finger_index(int64_t finger_id, bool down) {
  for (size_t i = 0; i < fingers_.size(); ++i)
    if (fingers_[i] == finger_id) return int(i);
  if (!down) return -1;
  // Lowest free slot, so a lone finger is always index 0.
  for (size_t i = 0; i < fingers_.size(); ++i)
    if (fingers_[i] == -1) {
      fingers_[i] = finger_id;
      return int(i);
    }
  fingers_.push_back(finger_id);
  return int(fingers_.size() - 1);
}

void Window::translate(const void* sdl_event, std::vector<InputEvent>& events) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(sdl_event);
  auto with_mods = [](InputEvent& ev) {
    const SDL_Keymod m = SDL_GetModState();
    ev.shift = (m & KMOD_SHIFT) != 0;
    ev.ctrl = (m & KMOD_CTRL) != 0;
    ev.alt = (m & KMOD_ALT) != 0;
  };
  InputEvent ev;
  switch (e.type) {
    case SDL_QUIT:
      close_requested_ = true;
      return;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) close_requested_ = true;
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) resized.emit(size());
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        focus_lost_ = true;
        held_ = false;  // the system lets go of the pointer with the focus
      }
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
        held_ = captured_ && SDL_GetRelativeMouseMode() == SDL_TRUE;
      return;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      ev.type = InputEventType::KEY;
      ev.pressed = e.type == SDL_KEYDOWN;
      ev.echo = e.key.repeat != 0;
      ev.key = SdlKeyMap::from_scancode(int(e.key.keysym.scancode));
      ev.symbol = SdlKeyMap::from_keycode(int(e.key.keysym.sym));
      ev.printable = SdlKeyMap::is_printable(int(e.key.keysym.sym));
      ev.shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
      ev.ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
      ev.alt = (e.key.keysym.mod & KMOD_ALT) != 0;
      break;
    case SDL_TEXTINPUT:
      ev.type = InputEventType::TEXT;
      ev.pressed = true;
      ev.text = e.text.text;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      ev.type = InputEventType::MOUSE_BUTTON;
      ev.pressed = e.type == SDL_MOUSEBUTTONDOWN;
      ev.button = e.button.button;
      ev.from_touch = e.button.which == SDL_TOUCH_MOUSEID;
      ev.position = to_pixels(float(e.button.x), float(e.button.y));
      with_mods(ev);
      break;
    case SDL_MOUSEMOTION:
      ev.type = InputEventType::MOUSE_MOTION;
      ev.from_touch = e.motion.which == SDL_TOUCH_MOUSEID;
      ev.position = to_pixels(float(e.motion.x), float(e.motion.y));
      ev.relative = to_pixels(float(e.motion.xrel), float(e.motion.yrel));
      with_mods(ev);
      break;
    case SDL_MOUSEWHEEL:
      ev.type = InputEventType::MOUSE_WHEEL;
      ev.wheel = {float(e.wheel.x), float(e.wheel.y)};
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) ev.wheel = -ev.wheel;
      {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        ev.position = to_pixels(float(x), float(y));
      }
      with_mods(ev);
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      const glm::ivec2 s = size();
      ev.type = e.type == SDL_FINGERMOTION ? InputEventType::DRAG : InputEventType::TOUCH;
      ev.pressed = e.type != SDL_FINGERUP;
      ev.position = {e.tfinger.x * float(s.x), e.tfinger.y * float(s.y)};
      ev.relative = {e.tfinger.dx * float(s.x), e.tfinger.dy * float(s.y)};
      ev.finger = finger_index(int64_t(e.tfinger.fingerId), e.type == SDL_FINGERDOWN);
      if (ev.finger < 0) return;  // a finger we never saw go down
      if (e.type == SDL_FINGERUP) fingers_[size_t(ev.finger)] = -1;
      break;
    }
    default:
      return;
  }
  events.push_back(std::move(ev));
}

// ---- display -----------------------------------------------------------------------------

void Window::present() {
  if (window_) SDL_GL_SwapWindow(window_);
}

glm::ivec2 Window::size() const {
  int w = 0, h = 0;
  if (window_) SDL_GL_GetDrawableSize(window_, &w, &h);
  return {w, h};
}

glm::ivec2 Window::window_size() const {
  int w = 0, h = 0;
  if (window_) SDL_GetWindowSize(window_, &w, &h);
  return {w, h};
}

void Window::set_size(glm::ivec2 size) {
  if (!window_ || is_fullscreen() || size.x < 1 || size.y < 1) return;
  SDL_SetWindowSize(window_, size.x, size.y);
}

glm::ivec2 Window::frame_size() const {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (!window_ || SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) return {0, 0};
  return {left + right, top + bottom};
}

void Window::center_on_screen() {
  if (!window_) return;
  const int display = SDL_GetWindowDisplayIndex(window_);
  SDL_SetWindowPosition(window_, int(SDL_WINDOWPOS_CENTERED_DISPLAY(display < 0 ? 0 : display)),
                        int(SDL_WINDOWPOS_CENTERED_DISPLAY(display < 0 ? 0 : display)));
}

ScreenRect Window::usable_bounds() const {
  if (!window_) return {};
  SDL_Rect r{};
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &r) != 0) return {};
  return {{r.x, r.y}, {r.w, r.h}};
}

glm::ivec2 Window::screen_size() const {
  if (!window_) return {0, 0};
  SDL_Rect r{};
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &r) != 0) return {0, 0};
  return {r.w, r.h};
}

void Window::set_fullscreen(bool on) {
  if (!window_ || on == is_fullscreen()) return;
  SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool Window::is_fullscreen() const {
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void Window::set_vsync(bool on) {
  vsync_ = on;
  if (!window_) return;
  // Adaptive sync first when asked for vsync; some drivers only know the plain kind.
  if (on) {
    if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
  } else {
    SDL_GL_SetSwapInterval(0);
  }
}

void Window::set_title(const std::string& title) {
  if (window_) SDL_SetWindowTitle(window_, title.c_str());
}
