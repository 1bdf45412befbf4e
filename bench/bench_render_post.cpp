// The hall of the render benchmark with the environment's effects, at 1280x720 off-screen on
// whatever GL the machine has (llvmpipe on machines without a GPU). BM_DrawHallPost is the
// hall with fog, glow and ambient occlusion; BM_DrawHallEffect draws it with one thing at a
// time switched on. Both report each effect's cost against a plain hall drawn in between.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/render/gl/gl_render_target.h"
#include "platform/render/gl/gl_renderer.h"
#include "platform/render/omni_light_3d.h"
#include "platform/scene/scene.h"
#include "platform/system/window.h"
#include "render_hall.h"

namespace {
constexpr glm::ivec2 kSize{1280, 720};

enum Effect {
  PLAIN,
  FOG,
  GLOW,
  SSAO,
  SSIL,
  DOF,
  MSAA_2X,
  MSAA_4X,
  SCALE_BILINEAR,
  SCALE_EDGE_ADAPTIVE,
  LIGHTS_64,
  LIGHTS_256,
  POST,  // fog, glow and occlusion together
  EFFECT_COUNT
};
const char* const kNames[EFFECT_COUNT] = {"plain",
                                          "fog",
                                          "glow",
                                          "ssao (half res)",
                                          "ssil (half res)",
                                          "far depth of field",
                                          "msaa 2x",
                                          "msaa 4x",
                                          "scale 0.75 bilinear",
                                          "scale 0.75 edge-adaptive",
                                          "64 omni lights",
                                          "256 omni lights",
                                          "fog+glow+ssao"};

void switch_on(int effect, Node* root, GlRenderer& renderer) {
  Environment& env = *root->world3d()->service<RenderWorld>().environment();
  Camera3D* cam = root->world3d()->service<RenderWorld>().current_camera();
  const bool all = effect == POST;
  if (effect == FOG || all) {
    env.fog_enabled = true;
    env.fog_color = {0.85f, 0.86f, 0.88f};
    env.fog_density = 0.004f;
  }
  if (effect == GLOW || all) {
    env.glow_enabled = true;
    env.glow_intensity = 0.9f;
    env.glow_bloom = 0.04f;
    env.glow_threshold = 0.9f;
  }
  if (effect == SSAO || all) {
    env.ssao_enabled = true;
    env.ssao_radius = 1.0f;
    env.ssao_intensity = 2.0f;
  }
  if (effect == SSIL) {
    env.ssil_enabled = true;
    env.ssil_radius = 4.0f;
    env.ssil_intensity = 0.8f;
  }
  if (effect == DOF) {
    cam->dof_blur_far_enabled = true;
    cam->dof_blur_far_distance = 7.0f;
    cam->dof_blur_far_transition = 6.0f;
    cam->dof_blur_amount = 0.06f;
  }
  if (effect == MSAA_2X) renderer.set_msaa(2);
  if (effect == MSAA_4X) renderer.set_msaa(4);
  if (effect == SCALE_BILINEAR) renderer.set_render_scale(0.75f, GlRenderer::Upscaler::BILINEAR);
  if (effect == SCALE_EDGE_ADAPTIVE) renderer.set_render_scale(0.75f, GlRenderer::Upscaler::EDGE_ADAPTIVE);
  if (effect == LIGHTS_64 || effect == LIGHTS_256) {
    const int n = effect == LIGHTS_64 ? 64 : 256;
    const int side = effect == LIGHTS_64 ? 8 : 16;
    for (int i = 0; i < n; ++i) {
      auto* l = root->make_child<OmniLight3D>("Lamp");
      l->set_position({-20.0f + 40.0f * float(i % side) / float(side - 1), 1.0f,
                       -20.0f + 40.0f * float(i / side) / float(side - 1)});
      l->range = 4.0f;
      l->energy = 1.5f;
      l->color = {1.0f, 0.6f, 0.3f};
    }
  }
}

// One hall drawn by its own renderer.
struct Hall {
  std::unique_ptr<GlRenderer> renderer;
  std::unique_ptr<Scene> scene;

  std::string build(int blocks, int effect) {
    renderer = std::make_unique<GlRenderer>();
    const std::string err = renderer->init();
    if (!err.empty()) return err;
    scene = std::make_unique<Scene>();
    render_hall::build_hall(scene->root(), blocks);
    switch_on(effect, scene->root(), *renderer);
    return "";
  }
  void reset() {
    scene.reset();
    renderer.reset();
  }
  // One whole frame, not only its submission (ms of wall time).
  double frame_ms(const GlRenderTarget& target) {
    const auto start = std::chrono::steady_clock::now();
    renderer->draw(&scene->world().service<RenderWorld>(), 0.0, nullptr, kSize, target.framebuffer());
    glFinish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
};

// Times frames of the hall with `effect` on. Between two timed frames an untimed frame of a
// second, plain hall is drawn, so that the cost of the effect (`effect_ms`) is measured against
// a plain frame of the same moment: the machine's load changes slower than two frames.
void draw_hall(benchmark::State& state, int effect) {
  {
    Window window;
    const std::string err = render_hall::open_bench_window(window);
    if (!err.empty()) {
      state.SkipWithError(err.c_str());
      return;
    }
    auto target = std::make_unique<GlRenderTarget>();
    Hall lit, plain;
    const bool paired = effect != PLAIN;
    const int blocks = int(state.range(0));
    if (!target->ensure(kSize, GlRenderTarget::Format::RGBA8, false).empty() ||
        !lit.build(blocks, effect).empty() || (paired && !plain.build(blocks, PLAIN).empty())) {
      state.SkipWithError("no renderer");
      return;
    }
    for (int i = 0; i < 3; ++i) {
      lit.frame_ms(*target);
      if (paired) plain.frame_ms(*target);
    }
    double lit_ms = 0.0, plain_ms = 0.0, cpu_ms = 0.0;
    for (auto _ : state) {
      const double cpu_start = render_hall::process_cpu_ms();
      lit_ms += lit.frame_ms(*target);
      cpu_ms += render_hall::process_cpu_ms() - cpu_start;
      if (!paired) continue;
      state.PauseTiming();
      plain_ms += plain.frame_ms(*target);
      state.ResumeTiming();
    }
    const double n = double(state.iterations());
    const RenderStats& s = lit.renderer->stats();
    state.counters["cpu_ms_all_threads"] = cpu_ms / n;
    state.counters["fps"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    if (paired) {
      state.counters["plain_ms"] = plain_ms / n;
      state.counters["effect_ms"] = (lit_ms - plain_ms) / n;
    }
    state.counters["draw_calls"] = s.draw_calls;
    state.counters["lights"] = s.lights;
    state.SetLabel(kNames[effect]);
    lit.reset();
    plain.reset();
    target.reset();
  }
  SDL_Quit();
}
}  // namespace

static void BM_DrawHallPost(benchmark::State& state) {
  draw_hall(state, POST);
}
BENCHMARK(BM_DrawHallPost)->Arg(640)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_DrawHallEffect(benchmark::State& state) {
  draw_hall(state, int(state.range(1)));
}
BENCHMARK(BM_DrawHallEffect)
    ->ArgsProduct({{640}, benchmark::CreateDenseRange(PLAIN, LIGHTS_256, 1)})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
