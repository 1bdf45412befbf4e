// ZEMRO SANDBOX: starts SDL, opens the window, builds the scene and runs the main loop.
#include <SDL.h>

#include <cstdio>
#include <memory>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/core/sfx.h"
#include "game/lan/lan_session.h"
#include "game/lan/lan_text.h"
#include "game/shell/game_views.h"
#include "game/shell/input_actions.h"
#include "game/shell/menu.h"
#include "game/shell/pause_menu.h"
#include "platform/audio/audio_server.h"
#include "platform/input/input.h"
#include "platform/physics/physics_world.h"
#include "platform/render/draw_list_2d.h"
#include "platform/render/environment.h"
#include "platform/render/gl/gl_renderer.h"
#include "platform/render/render_world.h"
#include "platform/scene/scene.h"
#include "platform/system/system.h"
#include "platform/system/window.h"
#include "platform/ui/ui_root.h"

namespace {
/// Where a LAN host's adverts go, when the environment names it: addresses separated by commas.
/// Unset, the adverts go where the LAN session sends them by default.
constexpr const char* ADVERT_TO_VARIABLE = "ZEMRO_LAN_ADVERT_TO";

void read_advert_to() {
  if (!System::has_env(ADVERT_TO_VARIABLE)) return;
  const std::string list = System::env(ADVERT_TO_VARIABLE);
  LanSession::advert_to.clear();
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    const std::string address = LanText::trim(list.substr(start, comma - start));
    if (!address.empty()) LanSession::advert_to.push_back(address);
    start = comma + 1;
  }
}

// The environment of the game's world, when it has one.
Environment* shown_environment(Scene& scene) {
  RenderWorld* world = scene.world().find_service<RenderWorld>();
  return world ? world->environment().get() : nullptr;
}

// What the settings store asks of the window and the renderer.
void wire_settings(Window& window, GlRenderer& renderer, Scene& scene) {
  GameSettings::Hooks& h = GameSettings::hooks;
  h.has_display = [&] { return !window.is_headless(); };
  h.is_fullscreen = [&] { return window.is_fullscreen(); };
  h.toggle_fullscreen = [&] { window.set_fullscreen(!window.is_fullscreen()); };
  h.view_size = [&] { return window.size(); };
  h.window_frame = [&] { return window.frame_size(); };
  h.screen_usable_size = [&] { return window.usable_bounds().size; };
  h.screen_size = [&] { return window.screen_size(); };
  h.resize_window_centred = [&](glm::ivec2 size) {
    window.set_size(size);
    window.center_on_screen();
  };
  h.set_3d_scale = [&](float scale, GameSettings::Upscale upscale) {
    renderer.set_render_scale(scale, upscale == GameSettings::Upscale::FSR
                                         ? GlRenderer::Upscaler::EDGE_ADAPTIVE
                                         : GlRenderer::Upscaler::BILINEAR);
  };
  h.running_renderer = [&] {
    return renderer.level() == FeatureLevel::GL33 ? GameSettings::RENDERER_OPENGL
                                                  : GameSettings::RENDERER_FULL;
  };
  h.software_rasteriser = [&] { return renderer.features().software; };
  h.set_vsync = [&](bool on) { window.set_vsync(on); };
  h.set_interface_scale = [&](float scale) { UiRoot::of(scene).set_content_scale(scale); };
  h.set_bus_volume_db = [](const std::string& bus, float db) {
    if (AudioServer::get().bus_index(bus) >= 0) AudioServer::get().set_bus_volume_db(bus, db);
  };
  // Levels 0..3 are off, 2, 4 and 8 samples.
  h.set_msaa = [&](int level) { renderer.set_msaa(level <= 0 ? 0 : 1 << level); };
  h.set_ssao = [&](bool on) {
    if (Environment* env = shown_environment(scene)) env->ssao_enabled = on;
  };
  h.set_ssil = [&](bool on) {
    if (Environment* env = shown_environment(scene)) env->ssil_enabled = on;
  };
  h.at_frame_end = [&](std::function<void()> fn) { scene.call_deferred(std::move(fn)); };
  window.resized.connect([](glm::ivec2) { GameSettings::window_size_changed(); });
}
}  // namespace

int main(int, char**) {
  if (SDL_Init(SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "zemro: cannot start SDL: %s\n", SDL_GetError());
    return 1;
  }
  // A released build may have been told to start on the compatibility renderer.
  const int chosen_renderer = GameSettings::startup_renderer();
  Window window;
  // The main thread and the physics solver's helpers keep their cores; a software rasteriser
  // takes the others.
  WindowOptions options;
  options.busy_threads = PhysicsWorld::solver_threads();
  std::string err = window.open("ZEMRO SANDBOX", {1280, 720}, options);
  if (!err.empty()) {
    std::fprintf(stderr, "zemro: %s\n", err.c_str());
    SDL_Quit();
    return 1;
  }
  {
    GlRenderer renderer;
    err = renderer.init(chosen_renderer == GameSettings::RENDERER_OPENGL ? FeatureLevel::GL33
                                                                         : FeatureLevel::AUTO);
    if (!err.empty()) {
      std::fprintf(stderr, "zemro: %s\n", err.c_str());
      window.close();
      SDL_Quit();
      return 1;
    }
    Scene scene;
    // Without an audio device the server runs silent and the game goes on unchanged.
    const std::string audio = AudioServer::get().start();
    if (!audio.empty()) std::fprintf(stderr, "zemro: no sound: %s\n", audio.c_str());
    Game::install(scene);
    Sfx::install(scene);
    wire_settings(window, renderer, scene);
    InputActions::bind_interface();
    GameSettings::load_and_apply();
    GameViews::register_all(scene);
    read_advert_to();
    // "QUIT" in either menu ends the loop below, so the window and sound close in order.
    bool quit = false;
    Menu::quit_program = PauseMenu::quit_program = [&quit] { quit = true; };
    scene.change_view(ViewPaths::MENU);
    UiRoot& ui_root = UiRoot::of(scene);
    scene.interface_input = [&](InputEvent& event) { ui_root.handle_event(event); };
    DrawList2D ui;
    scene.poll_hook = [&] { window.pump_input(Input::get(), &scene); };
    scene.draw_hook = [&](double fraction) {
      scene.world().before_draw(fraction);
      // A screen without a 3D view (the map editor) draws its interface over a cleared frame.
      RenderWorld* world = scene.world().find_service<RenderWorld>();
      // Positional sound is heard from wherever the shown camera stands.
      Transform3D listener;
      if (world && world->listener_transform(listener)) AudioServer::get().set_listener(listener);
      ui_root.set_window_size(glm::vec2(window.size()));
      ui_root.draw(ui);
      renderer.submit(world, fraction, &ui, window.size());
    };
    // Finished and shown once the next iteration's ticks have run: they overlap the rasteriser's
    // work on the scene. The next frame's shadow maps go to the rasteriser first, so that it
    // draws them while this one is finished and shown.
    scene.present_hook = [&] {
      renderer.begin(scene.world().find_service<RenderWorld>(), scene.interpolation_fraction(),
                     window.size());
      renderer.finish();
      window.present();
    };
    int64_t last = System::ticks_usec();
    while (!window.close_requested() && !quit) {
      const int64_t now = System::ticks_usec();
      scene.iterate(double(now - last) * 1e-6);
      last = now;
    }
    GameSettings::hooks = {};  // they refer to the scene and the renderer, which end here
    Menu::quit_program = PauseMenu::quit_program = nullptr;
    scene.interface_input = nullptr;
  }
  AudioServer::get().shutdown();
  window.close();
  SDL_Quit();
  return 0;
}
