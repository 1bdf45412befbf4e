#include "platform/system/window.h"

#include <SDL.h>
#include <epoxy/gl.h>

Window::~Window() { close(); }

std::string Window::open(const std::string& title, glm::ivec2 size) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::string("no display: ") + SDL_GetError();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x,
                             size.y, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) return std::string("cannot open a window: ") + SDL_GetError();
  gl_context_ = SDL_GL_CreateContext(window_);
  if (!gl_context_) {
    std::string err = std::string("cannot create an OpenGL context: ") + SDL_GetError();
    close();
    return err;
  }
  SDL_GL_SetSwapInterval(1);
  return "";
}

void Window::close() {
  if (gl_context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(gl_context_));
  gl_context_ = nullptr;
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
}

bool Window::poll_close_request() {
  bool quit = false;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) quit = true;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) quit = true;
  }
  return quit;
}

void Window::present() {
  if (!window_) return;
  const glm::ivec2 s = size();
  glViewport(0, 0, s.x, s.y);
  glClearColor(0.05f, 0.05f, 0.06f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  SDL_GL_SwapWindow(window_);
}

glm::ivec2 Window::size() const {
  int w = 0, h = 0;
  if (window_) SDL_GL_GetDrawableSize(window_, &w, &h);
  return {w, h};
}
