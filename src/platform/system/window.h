#pragma once
#include <string>

#include <glm/glm.hpp>

struct SDL_Window;

/// The game's one window with its OpenGL context.
class Window {
 public:
  Window() = default;
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  /// Opens the window; returns "" on success, else why no window could be opened (no display).
  std::string open(const std::string& title, glm::ivec2 size);
  void close();
  bool is_open() const { return window_ != nullptr; }
  /// Handles pending window events; true once the user asked to close the window.
  bool poll_close_request();
  void present();
  glm::ivec2 size() const;
  SDL_Window* sdl_window() const { return window_; }

 private:
  SDL_Window* window_ = nullptr;
  void* gl_context_ = nullptr;
};
