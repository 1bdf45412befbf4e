// The night cemetery: building it whole (layout, props, navigation, blood film), one step of
// every flame light's flicker, and a frame from the gate at 1280x720 on whatever GL the machine
// has, standing, walking and with the screen effects a first run picks here (compare BM_BakeHall
// of bench_nav and BM_DrawHall/640 of bench_render, run side by side).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "game/core/game_settings.h"
#include "game/modes/cemetery.h"
#include "platform/render/camera_3d.h"
#include "platform/render/render_world.h"
#include "platform/scene/scene.h"
#include "render_hall.h"

namespace {
constexpr glm::ivec2 kSize{1280, 720};

// With ZEMRO_BENCH_SHOT set, the last frame of each draw benchmark is written beside that stem as
// a binary PPM, to compare pictures before and after a change.
void save_shot(const GlRenderTarget& target, const std::string& name) {
  const char* stem = std::getenv("ZEMRO_BENCH_SHOT");
  if (!stem || !*stem) return;
  const std::vector<uint8_t> rgba = target.read_rgba8();
  if (rgba.size() < size_t(kSize.x) * kSize.y * 4) return;
  FILE* f = std::fopen((std::string(stem) + "_" + name + ".ppm").c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P6\n%d %d\n255\n", kSize.x, kSize.y);
  for (int y = 0; y < kSize.y; ++y)
    for (int x = 0; x < kSize.x; ++x) std::fwrite(&rgba[(size_t(y) * kSize.x + x) * 4], 1, 3, f);
  std::fclose(f);
}
}  // namespace

static void BM_CemeteryBuild(benchmark::State& state) {
  for (auto _ : state) {
    Scene scene;
    benchmark::DoNotOptimize(scene.root()->add_child(std::make_unique<Cemetery>()));
  }
}
BENCHMARK(BM_CemeteryBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_Flicker(benchmark::State& state) {
  Scene scene;
  auto* c = scene.root()->add_child(std::make_unique<Cemetery>());
  double t = 0.0;
  for (auto _ : state) {
    c->step_flicker(t);
    t += 1.0 / 60.0;
  }
  state.counters["lights"] = double(c->flames().size());
}
BENCHMARK(BM_Flicker)->Unit(benchmark::kMicrosecond);

// A frame from inside the gate, looking up the path to the mausoleum; with `walk`, the eye goes
// up the path a step each frame (1.2 cm: a walk at some 30 frames a second), so the moon's maps
// follow the view instead of standing still. With `first_run`, the occlusion and indirect light
// are what a first run picks on this machine (off on a software rasteriser); without, they are on
// as on a desktop GPU.
static void draw_cemetery(benchmark::State& state, const char* shot, bool walk, bool first_run = false) {
  {
    render_hall::BenchGl gl;
    if (!gl.open_or_skip(state, kSize)) return;
    auto scene = std::make_unique<Scene>();
    const bool ssao = GameSettings::ssao, ssil = GameSettings::ssil;
    const bool screen_effects = !(first_run && gl.renderer->features().software);
    GameSettings::ssao = GameSettings::ssil = screen_effects;
    Cemetery::night_environment(scene->root());
    GameSettings::ssao = ssao;
    GameSettings::ssil = ssil;
    scene->root()->add_child(std::make_unique<Cemetery>());
    auto* cam = scene->root()->make_child<Camera3D>("Camera");
    cam->fov_deg = 78.0f;
    cam->set_position({0, 1.7f, 23});
    cam->look_at({0, 1.2f, 0});
    RenderWorld& world = scene->world().service<RenderWorld>();
    float z = 23.0f;
    const auto step = [&] {
      z = z < 0.0f ? 23.0f : z - 0.012f;
      cam->set_position({0, 1.7f, z});
      cam->look_at({0, 1.2f, z - 23.0f});
    };
    gl.time_frames(state, world, kSize, 0.0, walk ? std::function<void()>(step) : std::function<void()>());
    save_shot(*gl.target, shot);
    const RenderStats& s = gl.renderer->stats();
    state.counters["draw_calls"] = s.draw_calls;
    state.counters["instances"] = s.instances;
    state.counters["shadow_casters"] = s.shadow_casters;
    state.counters["shadow_draws"] = s.shadow_draw_calls;
    state.counters["stand_ins"] = s.stand_ins;
    state.counters["triangles"] = double(s.triangles);
    scene.reset();
    gl.target.reset();
    gl.renderer.reset();
  }
  SDL_Quit();
}
static void BM_DrawCemetery(benchmark::State& state) {
  draw_cemetery(state, "stand", false);
}
BENCHMARK(BM_DrawCemetery)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_DrawCemeteryWalk(benchmark::State& state) {
  draw_cemetery(state, "walk", true);
}
BENCHMARK(BM_DrawCemeteryWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_DrawCemeteryFirstRun(benchmark::State& state) {
  draw_cemetery(state, "first_run", false, true);
}
BENCHMARK(BM_DrawCemeteryFirstRun)->Unit(benchmark::kMillisecond)->UseRealTime();
