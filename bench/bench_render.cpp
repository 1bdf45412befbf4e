// Drawing the default-hall-sized scene off-screen at 1280x720 on whatever GL the machine has
// (llvmpipe on machines without a GPU).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <memory>

#include "game/player/arm_presets.h"
#include "game/player/arms_bench.h"
#include "game/player/arsenal.h"
#include "game/player/workbench.h"
#include "platform/render/draw_list_2d.h"
#include "platform/render/gl/gl_render_target.h"
#include "platform/render/gl/gl_renderer.h"
#include "platform/scene/scene.h"
#include "platform/system/window.h"
#include "platform/ui/offscreen_view.h"
#include "platform/ui/ui_root.h"
#include "render_hall.h"

namespace {
constexpr glm::ivec2 kSize{1280, 720};

// Times whole frames of `scene` with its interface (a step of the scene, which runs only what
// runs while paused when it is, then the world and the interface drawn), after three to warm up.
void time_ui_frames(benchmark::State& state, Scene& scene, UiRoot& ui, render_hall::BenchGl& gl) {
  RenderWorld& world = scene.world().service<RenderWorld>();
  DrawList2D list;
  const auto frame = [&] {
    scene.step();
    ui.draw(list);
    gl.renderer->draw(&world, 0.0, &list, kSize, gl.target->framebuffer());
    glFinish();
  };
  for (int i = 0; i < 3; ++i) frame();
  const double cpu_start = render_hall::process_cpu_ms();
  for (auto _ : state) frame();
  state.counters["cpu_ms_all_threads"] =
      (render_hall::process_cpu_ms() - cpu_start) / double(state.iterations());
}
}  // namespace

static void BM_DrawHall(benchmark::State& state) {
  {
    render_hall::BenchGl gl;
    if (!gl.open_or_skip(state, kSize)) return;
    auto& renderer = gl.renderer;
    auto& target = gl.target;
    auto scene = std::make_unique<Scene>();
    render_hall::build_hall(scene->root(), int(state.range(0)));
    RenderWorld& world = scene->world().service<RenderWorld>();
    gl.time_frames(state, world, kSize);
    const RenderStats& s = renderer->stats();
    state.counters["draw_calls"] = s.draw_calls;
    state.counters["scene_draws"] = s.scene_draw_calls;
    state.counters["shadow_draws"] = s.shadow_draw_calls;
    state.counters["instances"] = s.instances;
    state.counters["triangles"] = double(s.triangles);
    scene.reset();
    target.reset();
    renderer.reset();
  }
  SDL_Quit();
}
BENCHMARK(BM_DrawHall)->Arg(160)->Arg(640)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame with the workbench open over the paused hall: the hall, the workbench's own stage
// (the rifle, multisampled 4x) and its interface, at 1280 x 720.
static void BM_WorkbenchFrame(benchmark::State& state) {
  {
    render_hall::BenchGl gl;
    if (!gl.open_or_skip(state, kSize)) return;
    auto& renderer = gl.renderer;
    auto& target = gl.target;
    Workbench::_loaded = true;  // no store of the user's own
    auto scene = std::make_unique<Scene>();
    render_hall::build_hall(scene->root(), 640);
    UiRoot& ui = UiRoot::of(*scene);
    ui.set_window_size(kSize);
    auto* bench = scene->root()->make_child<Workbench>(nullptr);
    bench->open_on(1);
    time_ui_frames(state, *scene, ui, gl);
    state.counters["stage_frames"] = double(bench->stage()->frames_drawn());
    scene.reset();
    target.reset();
    renderer.reset();
  }
  SDL_Quit();
}
BENCHMARK(BM_WorkbenchFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame over the paused hall with the arm-pose screen made: closed (0: it must cost
// next to nothing) or open (1: the hall, the stage at 4x MSAA with the pistol in both arms, and
// its handles and gizmo), at 1280 x 720; and the same frame before any such screen was made.
static void arm_poses_frame(benchmark::State& state, bool made, bool open) {
  {
    render_hall::BenchGl gl;
    if (!gl.open_or_skip(state, kSize)) return;
    auto& renderer = gl.renderer;
    auto& target = gl.target;
    ArmPresets::_loaded = true;  // no store of the user's own
    auto scene = std::make_unique<Scene>();
    render_hall::build_hall(scene->root(), 640);
    scene->set_paused(true);
    UiRoot& ui = UiRoot::of(*scene);
    ui.set_window_size(kSize);
    ArmsBench* bench = made ? scene->root()->make_child<ArmsBench>() : nullptr;
    if (bench) {
      bench->open_on(0);
      if (!open) bench->close();
    }
    time_ui_frames(state, *scene, ui, gl);
    if (bench) state.counters["stage_frames"] = double(bench->stage()->frames_drawn());
    scene.reset();
    target.reset();
    renderer.reset();
  }
  SDL_Quit();
}
static void BM_ArmPosesFrame(benchmark::State& state) {
  arm_poses_frame(state, true, state.range(0) == 1);
}
BENCHMARK(BM_ArmPosesFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
static void BM_HallFrameBeforeArmPoses(benchmark::State& state) {
  arm_poses_frame(state, false, false);
}
BENCHMARK(BM_HallFrameBeforeArmPoses)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame with the arsenal open over the paused hall: the hall under the dimming (the hall
// still, its last picture shown again), the seven swaying previews (multisampled 4x) and the
// interface, at 1280 x 720.
static void BM_ArsenalFrame(benchmark::State& state) {
  {
    render_hall::BenchGl gl;
    if (!gl.open_or_skip(state, kSize)) return;
    auto& renderer = gl.renderer;
    auto& target = gl.target;
    auto scene = std::make_unique<Scene>();
    render_hall::build_hall(scene->root(), 640);
    UiRoot& ui = UiRoot::of(*scene);
    ui.set_window_size(kSize);
    auto* arsenal = scene->root()->make_child<Arsenal>(nullptr);
    arsenal->open();
    RenderWorld& world = scene->world().service<RenderWorld>();
    DrawList2D list;
    const auto frame = [&] {
      scene->step();  // paused: the previews sway on
      ui.draw(list);
      renderer->draw(&world, 0.0, &list, kSize, target->framebuffer());
      glFinish();
    };
    for (int i = 0; i < 3; ++i) frame();
    const double cpu_start = render_hall::process_cpu_ms();
    for (auto _ : state) frame();
    state.counters["cpu_ms_all_threads"] =
        (render_hall::process_cpu_ms() - cpu_start) / double(state.iterations());
    state.counters["preview_frames"] = double(arsenal->preview(0)->frames_drawn());
    state.counters["still_hall_frames"] = double(renderer->still_frames());
    state.counters["draw_calls"] = renderer->stats().draw_calls;
    state.counters["scene_draws"] = renderer->stats().scene_draw_calls;
    scene.reset();
    target.reset();
    renderer.reset();
  }
  SDL_Quit();
}
BENCHMARK(BM_ArsenalFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
