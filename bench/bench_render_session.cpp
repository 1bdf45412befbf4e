// A real play session at 1280 x 720, built and driven the way the game does: the sandbox in the
// default hall with its standing ragdolls, the player and the HUD, drawn off-screen by whatever
// GL the machine has (llvmpipe on machines without a GPU). One iteration is one shown frame: the
// scene's iteration with as many 120 Hz ticks as the wall time since the last frame asks for,
// the frame's scene handed to the rasteriser, then finished (tone mapping, interface) and shown
// (waited for) after the next frame's ticks, once the next frame's shadow maps are handed over.
//
// BM_SessionFrame/N: the video settings a first run gets on this machine (the lighter graphics
// on a software rasteriser). BM_SessionFrameDesktop/N: the desktop defaults (render scale 1,
// MSAA 4X, occlusion and indirect light). BM_MenuFrame: the main menu over its hall backdrop,
// first-run settings. The ...Serial variants wait for each frame right after submitting it and
// draw every pass (the depth pre-pass, both sun cascades every frame), for comparison
// (BM_SessionFrameUnpipelined, BM_SessionFrameDesktopUnpipelined and BM_MenuFrameUnpipelined
// only wait, with their settings' passes);
// BM_SessionFrameBilinear scales the first-run image up bilinearly (whatever upscaler the
// settings chose), BM_SessionFrameFullScale draws it at full resolution.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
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

namespace {
constexpr glm::ivec2 kSize{1280, 720};
// Wall time run before timing: shaders built, bodies settled on their feet.
constexpr double kWarmUpS = 3.0;

enum class Video { FIRST_RUN, DESKTOP };

double process_cpu_ms() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e3 +
         (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) * 1e-3;
}

Environment* shown_environment(Scene& scene) {
  RenderWorld* world = scene.world().find_service<RenderWorld>();
  return world ? world->environment().get() : nullptr;
}

// The settings store wired to the renderer and the view as the game wires it, then put back to
// the defaults of `video`.
void apply_video(GlRenderer& renderer, Scene& scene, Video video) {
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
    };
    // Off-screen there is no window to swap: showing a frame is finishing it and waiting for it.
    scene->present_hook = [this] {
      if (!pipelined) return;
      renderer->begin(scene->world().find_service<RenderWorld>(), scene->interpolation_fraction(), kSize);
      renderer->finish();
      glFinish();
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

// How a benchmark draws: its video settings, whether frames overlap the next ticks, and what
// the renderer may leave out.
struct Setup {
  const char* view;
  Video video;
  bool pipelined = true;
  bool all_passes = false;  // the depth pre-pass and both sun cascades every frame
  bool bilinear = false;    // the bilinear upscaler below scale 1, whatever the settings chose
  float scale = 0.0f;       // a render scale in place of the settings' (0: theirs)
};

void run(benchmark::State& state, const Setup& setup) {
  // The session reads and writes its files in a folder of its own, not the user's.
  std::string dir = (std::filesystem::temp_directory_path() / "zemro-bench-XXXXXX").string();
  if (mkdtemp(dir.data())) setenv("XDG_DATA_HOME", dir.c_str(), 1);
  Session s;
  s.pipelined = setup.pipelined;
  s.configure = [&setup](GlRenderer& r) {
    if (setup.all_passes) {
      r.depth_prepass = true;
      r.far_cascade_interval = 1;
    }
    if (setup.scale > 0.0f || setup.bilinear)
      r.set_render_scale(setup.scale > 0.0f ? setup.scale : r.render_scale(), GlRenderer::Upscaler::BILINEAR);
  };
  const std::string err = s.open(setup.view, int(state.range(0)), setup.video);
  if (!err.empty()) {
    state.SkipWithError(err.c_str());
    return;
  }
  const uint64_t ticks_before = s.scene->ticks_done();
  const double cpu_before = process_cpu_ms();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) s.frame();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // All threads: the main thread plus the rasteriser's (less noisy than wall time on a busy machine).
  state.counters["cpu_ms_per_frame"] =
      (process_cpu_ms() - cpu_before) / double(std::max<int64_t>(state.iterations(), 1));
  state.counters["fps"] = seconds > 0 ? double(state.iterations()) / seconds : 0.0;
  state.counters["ticks_per_frame"] =
      double(s.scene->ticks_done() - ticks_before) / double(std::max<int64_t>(state.iterations(), 1));
  state.counters["render_scale"] = s.renderer->render_scale();
  state.counters["msaa"] = s.renderer->msaa();
  state.counters["edge_adaptive"] =
      s.renderer->upscaler_in_use() == GlRenderer::Upscaler::EDGE_ADAPTIVE ? 1 : 0;
  const Environment* env = shown_environment(*s.scene);
  state.SetLabel(s.renderer->features().renderer + (env && env->ssao_enabled ? ", ssao on" : ", ssao off"));
}

void BM_SessionFrame(benchmark::State& state) {
  run(state, {ViewPaths::MAIN, Video::FIRST_RUN});
}
void BM_SessionFrameDesktop(benchmark::State& state) {
  run(state, {ViewPaths::MAIN, Video::DESKTOP});
}
void BM_MenuFrame(benchmark::State& state) {
  run(state, {ViewPaths::MENU, Video::FIRST_RUN});
}
// For comparison: each frame waited for as soon as it is submitted, with every pass.
void BM_SessionFrameSerial(benchmark::State& state) {
  run(state, {ViewPaths::MAIN, Video::FIRST_RUN, false, true});
}
void BM_SessionFrameDesktopSerial(benchmark::State& state) {
  run(state, {ViewPaths::MAIN, Video::DESKTOP, false, true});
}
void BM_MenuFrameDesktopSerial(benchmark::State& state) {
  run(state, {ViewPaths::MENU, Video::DESKTOP, false, true});
}
// The first-run settings and passes, each frame waited for as soon as it is submitted.
void BM_SessionFrameUnpipelined(benchmark::State& state) {
  run(state, {ViewPaths::MAIN, Video::FIRST_RUN, false});
}
// The desktop defaults and passes, each frame waited for as soon as it is submitted.
void BM_SessionFrameDesktopUnpipelined(benchmark::State& state) {
  run(state, {ViewPaths::MAIN, Video::DESKTOP, false});
}
void BM_MenuFrameUnpipelined(benchmark::State& state) {
  run(state, {ViewPaths::MENU, Video::FIRST_RUN, false});
}
// The first-run settings scaled up bilinearly, whatever upscaler they chose.
void BM_SessionFrameBilinear(benchmark::State& state) {
  run(state, {ViewPaths::MAIN, Video::FIRST_RUN, true, false, true});
}
// The first-run settings at full resolution: what the lower scale saves.
void BM_SessionFrameFullScale(benchmark::State& state) {
  run(state, {ViewPaths::MAIN, Video::FIRST_RUN, true, false, false, 1.0f});
}
}  // namespace

BENCHMARK(BM_SessionFrame)->Arg(10)->Iterations(150)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SessionFrameDesktop)->Arg(10)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MenuFrame)->Arg(0)->Iterations(150)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SessionFrameSerial)->Arg(10)->Iterations(150)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SessionFrameDesktopSerial)
    ->Arg(10)
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MenuFrameDesktopSerial)->Arg(0)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SessionFrameBilinear)->Arg(10)->Iterations(150)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SessionFrameFullScale)->Arg(10)->Iterations(150)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SessionFrameUnpipelined)->Arg(10)->Iterations(150)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SessionFrameDesktopUnpipelined)
    ->Arg(10)
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MenuFrameUnpipelined)->Arg(0)->Iterations(150)->Unit(benchmark::kMillisecond)->UseRealTime();
