#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "platform/input/input_event.h"
#include "platform/scene/signal.h"

struct SDL_Window;
class Input;
class Scene;

/// How the window is first opened.
struct WindowOptions {
  bool fullscreen = false;  ///< desktop fullscreen (the screen's own mode, no mode switch)
  bool vsync = true;
  bool resizable = true;
  bool hidden = false;  ///< never shown (off-screen drawing in tests and benchmarks)
  /// The program's own threads that keep a core busy while frames are drawn: the main thread
  /// and those it computes alongside. A software rasteriser started with the window runs its
  /// threads on the cores these leave.
  int busy_threads = 1;
};

/// A rectangle of the desktop in screen coordinates.
struct ScreenRect {
  glm::ivec2 position{0};
  glm::ivec2 size{0};
};

/// The game's one window with its OpenGL context (4.3 core when the driver has it, else 3.3
/// core), its display mode, and the translation of system events into input events. Without a
/// display it stays closed and the game runs headless.
class Window {
 public:
  Window() = default;
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  /// Threads a software rasteriser is given on a machine of `cores` when the program keeps
  /// `busy_threads` of its own busy: the cores they leave, but never less than half the cores
  /// (a busy frame's pixels are most of its work) nor less than one.
  static int rasteriser_threads(int cores, int busy_threads);

  /// Opens the window; returns "" on success, else why no window could be opened (no display).
  /// Unless the user has set it, the software rasteriser's thread count is chosen first (see
  /// `rasteriser_threads`).
  std::string open(const std::string& title, glm::ivec2 size, const WindowOptions& options = {});
  void close();
  bool is_open() const { return window_ != nullptr; }
  /// No window could be opened: nothing is shown and display settings are ignored.
  bool is_headless() const { return window_ == nullptr; }
  /// OpenGL version of the context as major * 10 + minor (43, 45, 33), 0 when closed.
  int gl_version() const { return gl_version_; }

  /// Translates the system events that arrived since the last poll into `events` (appended) and
  /// handles the window's own events (close request, resize, focus).
  void poll(std::vector<InputEvent>& events);
  /// One iteration's input: applies the pointer capture `input` asks for, starts its frame,
  /// polls, reports to `input` whether the system really holds the pointer (lost with the
  /// focus, back with it), and dispatches every event through `scene` (which may be null).
  void pump_input(Input& input, Scene* scene);
  /// The user asked to close the window (its close button, or the system quitting).
  bool close_requested() const { return close_requested_; }
  void clear_close_request() { close_requested_ = false; }
  void present();

  /// Drawable size in pixels (what the renderer fills).
  glm::ivec2 size() const;
  /// Size in screen coordinates, without decorations.
  glm::ivec2 window_size() const;
  /// Resizes the client area (screen coordinates); ignored in fullscreen.
  void set_size(glm::ivec2 size);
  /// Size of the decorations: window size with decorations minus without.
  glm::ivec2 frame_size() const;
  void center_on_screen();
  /// The usable area (without task bars) of the screen the window is on.
  ScreenRect usable_bounds() const;
  /// Size of the screen the window is on, (0, 0) when headless.
  glm::ivec2 screen_size() const;

  void set_fullscreen(bool on);
  bool is_fullscreen() const;
  void set_vsync(bool on);
  bool vsync() const { return vsync_; }
  void set_title(const std::string& title);

  /// Raised with the new drawable size after the window changed size.
  Signal<glm::ivec2> resized;

 private:
  void translate(const void* sdl_event, std::vector<InputEvent>& events);
  int finger_index(int64_t finger_id, bool down);
  glm::vec2 to_pixels(float x, float y) const;

  SDL_Window* window_ = nullptr;
  void* gl_context_ = nullptr;
  int gl_version_ = 0;
  bool vsync_ = true;
  bool close_requested_ = false;
  bool focus_lost_ = false;
  bool captured_ = false;
  bool held_ = false;             // the system holds the pointer in relative mode now
  bool hold_reported_ = false;    // the process-wide input state was told about `held_`
  std::vector<int64_t> fingers_;  // slot = finger index, -1 when free
  std::vector<InputEvent> pending_;
  bool back_quits_ = true;
};
