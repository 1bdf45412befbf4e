// The blood film of the default hall's size on whatever GL the machine has (llvmpipe on machines
// without a GPU).
//
// BM_FilmStep: 1 m² of the floor wet and four parts standing in it soaking; one iteration is one
// physics tick: the film's compute list, the reads that come back, and the GPU finishing the work.
// It reports the median tick as "median_ms" and the 99th percentile (the stain-drying ticks) as
// "p99_ms".
//
// BM_FilmFrame/1 draws the hall with the film live and its floor copies drawn, ticking it each
// frame; BM_FilmFrame/0 draws the same hall with compute forced off (no film, no copies).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "game/health/blood_film.h"
#include "game/modes/level.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/render/gl/gl_render_target.h"
#include "platform/render/gl/gl_renderer.h"
#include "platform/render/render_world.h"
#include "platform/scene/scene.h"
#include "render_hall.h"

namespace {
constexpr glm::ivec2 kSize{1280, 720};

// The hall's colliders: a 46 m floor slab with its top at 0, the four walls and a 1.5 m block.
void add_colliders(SpatialNode* arena) {
  const struct {
    glm::vec3 size, pos;
  } boxes[] = {{{46, 1, 46}, {0, -0.5f, 0}},   {{46, 7, 0.5f}, {0, 3.5f, -23}},
               {{46, 7, 0.5f}, {0, 3.5f, 23}}, {{0.5f, 7, 46}, {-23, 3.5f, 0}},
               {{0.5f, 7, 46}, {23, 3.5f, 0}}, {{2, 1.5f, 2}, {5, 0.75f, 5}}};
  for (const auto& b : boxes) {
    auto* body = arena->make_child<StaticBody>("Box");
    body->set_collision_layer(Level::L_WORLD);
    body->make_child<CollisionShape>(std::make_shared<BoxShape>(b.size));
    body->set_position(b.pos);
  }
}

// A square metre of the floor at the hall's middle wet 2 mm deep, four feet standing in it.
std::vector<RigidBody*> wet_a_square_metre(SpatialNode* arena, BloodFilm* film) {
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      film->pour(
          {-0.5f + (float(x) + 0.5f) * BloodFilm::CELL, 0, -0.5f + (float(y) + 0.5f) * BloodFilm::CELL},
          2.0f / BloodFilm::ML_TO_MM, 0.0f);
  std::vector<RigidBody*> feet;
  for (int i = 0; i < 4; ++i) {
    auto* foot = arena->make_child<RigidBody>("Foot");
    foot->set_frozen(true);
    foot->set_position({-0.3f + 0.2f * float(i), 0.04f, 0});
    feet.push_back(foot);
  }
  return feet;
}

void soak(BloodFilm* film, const std::vector<RigidBody*>& feet) {
  for (RigidBody* foot : feet) film->soak(foot, Transform3D(), {0.05f, 0.04f, 0.12f}, 1.0f / 120.0f);
}
}  // namespace

static void BM_FilmStep(benchmark::State& state) {
  {
    render_hall::BenchGl gl;
    const std::string err = gl.open({64, 64});
    if (!err.empty() || !gl.renderer->compute()) {
      state.SkipWithError(err.empty() ? "no compute" : err.c_str());
      return;
    }
    auto scene = std::make_unique<Scene>();
    scene->world().service<RenderWorld>();
    auto* arena = scene->root()->make_child<SpatialNode>("Arena");
    add_colliders(arena);
    auto* film = arena->make_child<BloodFilm>(arena);
    const std::vector<RigidBody*> feet = wet_a_square_metre(arena, film);
    if (film->state() != BloodFilm::State::LIVE) {
      state.SkipWithError("the film is not live");
      return;
    }
    // Settle: the pool's first spreading and the first reads of where it is wet.
    for (int i = 0; i < 60; ++i) {
      soak(film, feet);
      scene->step();
    }
    glFinish();
    std::vector<double> ms;
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      soak(film, feet);
      scene->step();
      glFinish();
      ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms.empty() ? 0.0 : ms[ms.size() / 2];
    state.counters["p99_ms"] = ms.empty() ? 0.0 : ms[ms.size() * 99 / 100];
    const glm::ivec4 region = film->flow_region();
    state.counters["flow_cells"] = double(region.z - region.x + 1) * double(region.w - region.y + 1);
    scene.reset();
  }
  SDL_Quit();
}
BENCHMARK(BM_FilmStep)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

static void BM_FilmFrame(benchmark::State& state) {
  const bool live = state.range(0) != 0;
  {
    render_hall::BenchGl gl;
    const std::string err = render_hall::open_bench_window(gl.window);
    if (!err.empty()) {
      state.SkipWithError(err.c_str());
      return;
    }
    gl.renderer = std::make_unique<GlRenderer>();
    gl.renderer->compute_enabled = live;
    gl.target = std::make_unique<GlRenderTarget>();
    if (!gl.renderer->init().empty() ||
        !gl.target->ensure(kSize, GlRenderTarget::Format::RGBA8, false).empty()) {
      state.SkipWithError("no renderer");
      return;
    }
    if (live && !gl.renderer->compute()) {
      state.SkipWithError("no compute");
      return;
    }
    auto scene = std::make_unique<Scene>();
    RenderWorld& world = scene->world().service<RenderWorld>();
    render_hall::build_hall(scene->root(), 640);
    auto* arena = scene->root()->make_child<SpatialNode>("Arena");
    add_colliders(arena);
    auto* film = arena->make_child<BloodFilm>(arena);
    std::vector<RigidBody*> feet;
    if (live) feet = wet_a_square_metre(arena, film);
    // The film's surface over the hall's floor, as the film's copies of the floor mesh lie.
    if (film->surface_material()) {
      auto* copy = scene->root()->make_child<MeshInstance3D>(
          "BloodFilmSurface", PrimitiveMesh::make(PrimitiveMesh::box({46, 1, 46}), film->surface_material()));
      copy->set_position({0, -0.5f, 0});
      copy->set_layers(uint32_t(BloodFilm::LAYER));
      copy->set_cast_shadow(false);
    }
    gl.time_frames(state, world, kSize, 0.5, [&] {
      if (live) soak(film, feet);
      scene->step();
    });
    scene.reset();
  }
  SDL_Quit();
}
BENCHMARK(BM_FilmFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
