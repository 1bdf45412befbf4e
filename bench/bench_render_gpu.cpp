// GPU compute chains and off-screen views on whatever GL the machine has (llvmpipe on machines
// without a GPU).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/render/compute_device.h"
#include "platform/render/draw_list_2d.h"
#include "platform/render/gl/gl_render_target.h"
#include "platform/render/gl/gl_renderer.h"
#include "platform/render/shader.h"
#include "platform/scene/scene.h"
#include "platform/ui/offscreen_view.h"
#include "platform/ui/ui_root.h"
#include "render_hall.h"

namespace {
constexpr glm::ivec2 kWindow{1280, 720};
constexpr int kGrid = 920;  // cells along a side of the default hall's blood film

// A flow-like step over the grid: each texel moves toward the mean of its four neighbours;
// cells past a threshold are counted into a 4 KB spill buffer.
constexpr const char* kFlow = R"(
layout(local_size_x = 8, local_size_y = 8) in;
layout(std140, binding = 12) uniform Push { int mode; int n; int count; float dt; };
layout(rgba32f, binding = 0) uniform image2D film;
layout(std430, binding = 7) buffer Spill { uint spilled; uint pad[3]; vec4 records[255]; };
void main() {
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  if (p.x >= n || p.y >= n) return;
  vec4 c = imageLoad(film, p);
  vec4 l = imageLoad(film, max(p - ivec2(1, 0), ivec2(0)));
  vec4 r = imageLoad(film, min(p + ivec2(1, 0), ivec2(n - 1)));
  vec4 d = imageLoad(film, max(p - ivec2(0, 1), ivec2(0)));
  vec4 u = imageLoad(film, min(p + ivec2(0, 1), ivec2(n - 1)));
  vec4 next = c + (0.25 * (l + r + d + u) - c) * dt * float(mode + 1) + vec4(0.001);
  if (next.x > 4.0) {
    uint k = atomicAdd(spilled, 1u);
    if (k < 255u) records[k] = vec4(p, next.x, 0.0);
    next.x = 0.0;
  }
  imageStore(film, p, next);
}
)";

struct Push {
  int32_t mode, n, count;
  float dt;
};

// A small gun-like model: a receiver, barrel, grip, stock and magazine.
void add_gun(Node* parent) {
  auto metal = Material::lit({0.25f, 0.26f, 0.28f, 1}, 0.4f, 0.6f);
  auto wood = Material::lit({0.45f, 0.3f, 0.18f, 1}, 0.7f);
  const struct {
    glm::vec3 size, pos;
    bool wooden;
  } parts[] = {
      {{0.3f, 0.07f, 0.05f}, {0, 0, 0}, false},
      {{0.35f, 0.025f, 0.025f}, {-0.32f, 0.01f, 0}, false},
      {{0.05f, 0.12f, 0.04f}, {0.08f, -0.09f, 0}, true},
      {{0.22f, 0.08f, 0.04f}, {0.26f, -0.02f, 0}, true},
      {{0.05f, 0.14f, 0.035f}, {-0.04f, -0.1f, 0}, false},
      {{0.08f, 0.03f, 0.03f}, {-0.05f, 0.05f, 0}, false},
  };
  for (const auto& p : parts) {
    auto* n = parent->make_child<MeshInstance3D>(
        "Part", PrimitiveMesh::make(PrimitiveMesh::box(p.size), p.wooden ? wood : metal));
    n->set_position(p.pos);
  }
}

// The stages' look: a flat background lit by a sky that is not drawn, filmic tone mapping.
std::shared_ptr<Environment> stage_environment() {
  auto env = std::make_shared<Environment>();
  env->background = Environment::Background::CLEAR_COLOR;
  env->clear_color = {0.075f, 0.08f, 0.09f};
  env->sky_lighting = true;
  env->sky_top = {0.75f, 0.77f, 0.8f};
  env->sky_horizon = {0.45f, 0.46f, 0.48f};
  env->ground_horizon = {0.3f, 0.3f, 0.32f};
  env->ground_bottom = {0.12f, 0.12f, 0.13f};
  env->ambient_energy = 0.9f;
  env->tone_map = Environment::ToneMap::FILMIC;
  return env;
}

OffscreenView* add_preview(Node* parent, int index, const std::shared_ptr<Environment>& env) {
  auto* view = parent->make_child<OffscreenView>("Preview");
  view->set_position({10.0f + float(index % 4) * 310.0f, 10.0f + float(index / 4) * 210.0f});
  view->set_size({300, 200});
  view->set_msaa(4);
  view->set_environment(env);
  auto* key = view->make_child<DirectionalLight3D>("Key");
  key->set_rotation({-0.85f, -1.2f, 0});
  key->energy = 2.2f;
  auto* rim = view->make_child<DirectionalLight3D>("Rim");
  rim->set_rotation({-0.3f, 1.9f, 0});
  rim->energy = 1.4f;
  rim->color = {0.75f, 0.82f, 1.0f};
  add_gun(view->make_child<SpatialNode>("Pivot"));
  auto* cam = view->make_child<Camera3D>("Camera");
  cam->fov_deg = 30.0f;
  cam->set_position({0, 0, 1.6f});
  cam->look_at({0, 0, 0});
  return view;
}
}  // namespace

// One iteration = one list of eight flow dispatches over a 920 x 920 RGBA32F image, with a
// 4 KB asynchronous read of the spill buffer every fourth iteration, finished on the GPU.
static void BM_ComputeChain(benchmark::State& state) {
  {
    Window window;
    const std::string err = render_hall::open_bench_window(window);
    if (!err.empty()) {
      state.SkipWithError(err.c_str());
      return;
    }
    // No scene: finished reads are handed over at once rather than deferred to a frame's end.
    auto renderer = std::make_unique<GlRenderer>();
    ComputeDevice* device = renderer->init().empty() ? renderer->compute() : nullptr;
    if (!device) {
      state.SkipWithError("no compute device");
      return;
    }
    std::string build_error;
    const ComputeRid program = device->build_program(*Shader::from_source(kFlow, "flow"), &build_error);
    const ComputeRid film = device->create_image(kGrid, kGrid, StorageFormat::RGBA32F);
    const ComputeRid spill = device->create_buffer(4096);
    if (!program) {
      state.SkipWithError(build_error.c_str());
      return;
    }
    ComputeList list;
    const uint32_t groups = (kGrid + 7) / 8;
    int64_t reads = 0, iteration = 0;
    const double cpu_start = render_hall::process_cpu_ms();
    for (auto _ : state) {
      list.clear();
      list.set_program(program);
      list.bind(0, film);
      list.bind(7, spill);
      for (int d = 0; d < 8; ++d) list.dispatch(Push{d % 2, kGrid, 0, 1.0f / 120.0f}, groups, groups);
      device->submit(list);
      if (++iteration % 4 == 0) {
        device->read_buffer(spill, 0, 4096, nullptr, 0, [&](std::span<const uint8_t>, uint64_t) { ++reads; });
        device->zero_buffer(spill, 0, 16);
      }
      device->poll();
      glFinish();  // one iteration is the whole list on the GPU, not only its submission
    }
    // Work per list over all threads: steadier than wall time on a shared machine.
    state.counters["cpu_ms_all_threads"] =
        (render_hall::process_cpu_ms() - cpu_start) / double(state.iterations());
    device->poll();
    state.counters["reads_done"] = double(reads);
    device->free(spill);
    device->free(film);
    device->free(program);
    renderer.reset();
  }
  SDL_Quit();
}
BENCHMARK(BM_ComputeChain)->Unit(benchmark::kMillisecond)->UseRealTime();

// One iteration = one 1280 x 720 frame of the hall with N previews of 300 x 200 at 4x
// multisampling drawn through the interface (0: the hall alone); `hidden` hides the previews.
static void offscreen_views(benchmark::State& state, bool hidden) {
  {
    render_hall::BenchGl gl;
    if (!gl.open_or_skip(state, kWindow)) return;
    auto& renderer = gl.renderer;
    auto& target = gl.target;
    auto scene = std::make_unique<Scene>();
    render_hall::build_hall(scene->root(), 160);
    RenderWorld& world = scene->world().service<RenderWorld>();
    UiRoot& ui = UiRoot::of(*scene);
    ui.set_window_size(glm::vec2(kWindow));
    auto* panel = scene->root()->make_child<Control>("Arsenal");
    panel->set_size(glm::vec2(kWindow));
    auto env = stage_environment();
    std::vector<OffscreenView*> views;
    for (int i = 0; i < int(state.range(0)); ++i) views.push_back(add_preview(panel, i, env));
    panel->set_visible(!hidden);
    DrawList2D list;
    auto frame = [&] {
      ui.draw(list);
      renderer->draw(&world, 0.0, &list, kWindow, target->framebuffer());
      glFinish();  // one iteration is one whole frame, not only its submission
    };
    for (int i = 0; i < 3; ++i) frame();
    const double cpu_start = render_hall::process_cpu_ms();
    for (auto _ : state) frame();
    // Work per frame over all threads: steadier than wall time on a shared machine.
    state.counters["cpu_ms_all_threads"] =
        (render_hall::process_cpu_ms() - cpu_start) / double(state.iterations());
    state.counters["draw_calls"] = renderer->stats().draw_calls;
    state.counters["views_drawn"] = views.empty() ? 0.0 : double(views.front()->frames_drawn());
    scene.reset();
    target.reset();
    renderer.reset();
  }
  SDL_Quit();
}

static void BM_OffscreenViews(benchmark::State& state) {
  offscreen_views(state, false);
}
BENCHMARK(BM_OffscreenViews)->Arg(0)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_OffscreenViewsHidden(benchmark::State& state) {
  offscreen_views(state, true);
}
BENCHMARK(BM_OffscreenViewsHidden)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();
