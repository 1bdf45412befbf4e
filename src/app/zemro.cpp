// ZEMRO SANDBOX: starts SDL, opens the window, builds the scene and runs the main loop.
#include <SDL.h>

#include <cstdio>

#include "game/shell/game_views.h"
#include "platform/scene/scene.h"
#include "platform/system/system.h"
#include "platform/system/window.h"

int main(int, char**) {
  if (SDL_Init(SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "zemro: cannot start SDL: %s\n", SDL_GetError());
    return 1;
  }
  Window window;
  const std::string err = window.open("ZEMRO SANDBOX", {1280, 720});
  if (!err.empty()) {
    std::fprintf(stderr, "zemro: %s\n", err.c_str());
    SDL_Quit();
    return 1;
  }
  {
    Scene scene;
    GameViews::register_all(scene);
    scene.change_view(GameViews::MENU);
    int64_t last = System::ticks_usec();
    while (!window.poll_close_request()) {
      const int64_t now = System::ticks_usec();
      scene.iterate(double(now - last) * 1e-6);
      last = now;
      window.present();
    }
  }
  window.close();
  SDL_Quit();
  return 0;
}
