#pragma once
// A real play session drawn off-screen at 1280 x 720 the way the game draws it: the sandbox in
// the default hall, its player and HUD, the video settings of a first run on this machine or the
// desktop defaults, frames handed over and shown one iteration late. What the session
// benchmarks share.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <sys/resource.h>
#include <time.h>

#include <functional>
#include <memory>
#include <string>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/core/sfx.h"
#include "game/shell/game_views.h"
#include "game/shell/input_actions.h"
#include "game/shell/main.h"
#include "platform/render/draw_list_2d.h"
#include "platform/render/environment.h"
#include "platform/render/gl/gl_render_target.h"
#include "platform/render/gl/gl_renderer.h"
#include "platform/render/render_world.h"
#include "platform/scene/scene.h"
#include "platform/system/system.h"
#include "platform/system/window.h"
#include "platform/ui/ui_root.h"
#include "render_hall.h"

namespace render_session {
constexpr glm::ivec2 kSize{1280, 720};
// Wall time run before timing: shaders built, bodies settled on their feet.
constexpr double kWarmUpS = 3.0;

enum class Video { FIRST_RUN, DESKTOP };

inline double process_cpu_ms() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e3 +
         (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) * 1e-3;
}

// CPU time of the calling thread alone (the main thread's share of a frame).
inline double thread_cpu_ms() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e3 +
         (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) * 1e-3;
}

// The calling thread's CPU time to the nanosecond, for the short spans a frame splits into.
inline double thread_cpu_ms_precise() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

inline Environment* shown_environment(Scene& scene) {
  RenderWorld* world = scene.world().find_service<RenderWorld>();
  return world ? world->environment().get() : nullptr;
}

// The settings store wired to the renderer and the view as the game wires it, then put back to
// the defaults of `video`.
inline void apply_video(GlRenderer& renderer, Scene& scene, Video video) {
  GameSettings::init();
  GameSettings::Hooks& h = GameSettings::hooks;
  h = {};
  h.view_size = [] { return kSize; };
  h.set_3d_scale = [&renderer](float scale, GameSettings::Upscale upscale) {
    renderer.set_render_scale(scale, upscale == GameSettings::Upscale::FSR
                                         ? GlRenderer::Upscaler::EDGE_ADAPTIVE
                                         : GlRenderer::Upscaler::BILINEAR);
  };
  h.running_renderer = [&renderer] {
    return renderer.level() == FeatureLevel::GL33 ? GameSettings::RENDERER_OPENGL
                                                  : GameSettings::RENDERER_FULL;
  };
  const bool software = video == Video::FIRST_RUN && renderer.features().software;
  h.software_rasteriser = [software] { return software; };
  h.set_msaa = [&renderer](int level) { renderer.set_msaa(level <= 0 ? 0 : 1 << level); };
  h.set_ssao = [&scene](bool on) {
    if (Environment* env = shown_environment(scene)) env->ssao_enabled = on;
  };
  h.set_ssil = [&scene](bool on) {
    if (Environment* env = shown_environment(scene)) env->ssil_enabled = on;
  };
  GameSettings::reset();
}

struct Session {
  Window window;
  std::unique_ptr<GlRenderer> renderer;
  std::unique_ptr<GlRenderTarget> target;
  std::unique_ptr<Scene> scene;
  DrawList2D ui;
  bool pipelined = true;
  /// Runs on the renderer once the settings are applied.
  std::function<void(GlRenderer&)> configure;
  int64_t last_us = 0;
  /// Main-thread CPU spent handing frames to the renderer and showing them (ms, all frames so far):
  /// the rest of a frame's main-thread time is its ticks and the frame's own updates.
  double draw_cpu_ms = 0.0;

  std::string open(const char* view, int specimens, Video video) {
    std::string err = render_hall::open_bench_window(window);
    if (!err.empty()) return err;
    renderer = std::make_unique<GlRenderer>();
    err = renderer->init();
    if (!err.empty()) return err;
    target = std::make_unique<GlRenderTarget>();
    err = target->ensure(kSize, GlRenderTarget::Format::RGBA8, false);
    if (!err.empty()) return err;
    scene = std::make_unique<Scene>();
    Game::install(*scene);
    Sfx::install(*scene);
    InputActions::bind_interface();
    apply_video(*renderer, *scene, video);
    if (configure) configure(*renderer);
    GameViews::register_all(*scene);
    Main::sandbox_setup = SandboxSetupRecord{.count = specimens};
    UiRoot& ui_root = UiRoot::of(*scene);
    scene->interface_input = [&ui_root](InputEvent& event) { ui_root.handle_event(event); };
    scene->draw_hook = [this, &ui_root](double fraction) {
      const double cpu_start = thread_cpu_ms_precise();
      scene->world().before_draw(fraction);
      ui_root.set_window_size(glm::vec2(kSize));
      ui_root.draw(ui);
      RenderWorld* world = scene->world().find_service<RenderWorld>();
      if (pipelined) {
        renderer->submit(world, fraction, &ui, kSize, target->framebuffer());
      } else {
        renderer->draw(world, fraction, &ui, kSize, target->framebuffer());
        glFinish();
      }
      draw_cpu_ms += thread_cpu_ms_precise() - cpu_start;
    };
    // Off-screen there is no window to swap: showing a frame is finishing it and waiting for it.
    scene->present_hook = [this] {
      if (!pipelined) return;
      const double cpu_start = thread_cpu_ms_precise();
      renderer->begin(scene->world().find_service<RenderWorld>(), scene->interpolation_fraction(), kSize);
      renderer->finish();
      glFinish();
      draw_cpu_ms += thread_cpu_ms_precise() - cpu_start;
    };
    scene->change_view(view);
    last_us = System::ticks_usec();
    const int64_t start = last_us;
    while (double(System::ticks_usec() - start) * 1e-6 < kWarmUpS) frame();
    return "";
  }
  void frame() {
    const int64_t now = System::ticks_usec();
    scene->iterate(double(now - last_us) * 1e-6);
    last_us = now;
  }
  ~Session() {
    GameSettings::hooks = {};
    GameSettings::init();
    Main::sandbox_setup = std::nullopt;
    scene.reset();
    target.reset();
    renderer.reset();
    window.close();
    SDL_Quit();
  }
};

}  // namespace render_session
