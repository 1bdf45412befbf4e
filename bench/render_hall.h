#pragma once
// The hall the render benchmarks draw: the default hall's size, walls, 60 boxes and standing
// figures of 16 blocks each, under the day lighting.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <sys/resource.h>
#include <time.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "game/body/gear.h"
#include "game/core/block_mesh.h"
#include "platform/math/math_util.h"
#include "platform/physics/physics_world.h"
#include "platform/random/rng.h"
#include "platform/render/camera_3d.h"
#include "platform/render/directional_light_3d.h"
#include "platform/render/environment.h"
#include "platform/render/gl/gl_render_target.h"
#include "platform/render/gl/gl_renderer.h"
#include "platform/render/image.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/primitive_mesh.h"
#include "platform/render/render_world.h"
#include "platform/scene/node.h"
#include "platform/system/window.h"

namespace render_hall {
// Starts SDL without a display and opens a hidden 64 x 64 window for its GL context: what a
// render benchmark draws into offscreen targets. Empty on success, else why not.
inline std::string open_bench_window(Window& window) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (SDL_Init(SDL_INIT_EVENTS) != 0) return "no SDL";
  WindowOptions o;
  o.hidden = true;
  o.vsync = false;
  o.busy_threads = PhysicsWorld::solver_threads();  // as the game opens its window
  return window.open("bench", {64, 64}, o);
}

// CPU time of the whole process, the renderer's worker threads included (ms).
inline double process_cpu_ms() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e3 +
         (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) * 1e-3;
}

// CPU time of the calling thread alone (ms): on a software rasteriser, the driving thread's share.
inline double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// The hidden window, a renderer and a colour target of one size: what most render benchmarks
// draw with. Members go in reverse order, so the renderer and target go before the context.
struct BenchGl {
  Window window;
  std::unique_ptr<GlRenderer> renderer;
  std::unique_ptr<GlRenderTarget> target;

  // Empty on success, else why not.
  std::string open(glm::ivec2 size) {
    const std::string err = open_bench_window(window);
    if (!err.empty()) return err;
    renderer = std::make_unique<GlRenderer>();
    target = std::make_unique<GlRenderTarget>();
    if (!renderer->init().empty() || !target->ensure(size, GlRenderTarget::Format::RGBA8, false).empty())
      return "no renderer";
    return "";
  }

  // Opens at `size`; on failure marks `state` skipped with the reason and returns false.
  bool open_or_skip(benchmark::State& state, glm::ivec2 size) {
    const std::string err = open(size);
    if (!err.empty()) state.SkipWithError(err.c_str());
    return err.empty();
  }

  // Draws `world` a few times to settle, then one whole frame per iteration of `state` at
  // `fraction` (after `before`, when given), and records the work per frame over all threads,
  // which is steadier than wall time on a shared machine, and the frame rate.
  void time_frames(benchmark::State& state, RenderWorld& world, glm::ivec2 size, double fraction = 0.0,
                   const std::function<void()>& before = {}) {
    for (int i = 0; i < 3; ++i) {
      if (before) before();
      renderer->draw(&world, fraction, nullptr, size, target->framebuffer());
    }
    glFinish();
    const double cpu_start = process_cpu_ms();
    const double main_start = thread_cpu_ms();
    for (auto _ : state) {
      if (before) before();
      renderer->draw(&world, fraction, nullptr, size, target->framebuffer());
      glFinish();  // one iteration is one whole frame, not only its submission
    }
    state.counters["cpu_ms_all_threads"] = (process_cpu_ms() - cpu_start) / double(state.iterations());
    state.counters["main_cpu_ms"] = (thread_cpu_ms() - main_start) / double(state.iterations());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  }
};

inline std::shared_ptr<Material> grid_material(const glm::vec3& base, const glm::vec3& lines, float cell) {
  auto img = std::make_shared<Image>(128, 128, ImageFormat::RGBA8);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      uint8_t* p = img->data() + (y * 128 + x) * 4;
      const glm::vec3 c = (x < 2 || y < 2) ? lines : base;
      p[0] = uint8_t(c.x * 255), p[1] = uint8_t(c.y * 255), p[2] = uint8_t(c.z * 255), p[3] = 255;
    }
  img->repeat = true;
  img->anisotropic = true;
  auto m = Material::lit({1, 1, 1, 1}, 0.85f);
  m->albedo_texture = img;
  m->triplanar = true;
  m->uv_scale = glm::vec3(1.0f / cell);
  return m;
}

inline std::shared_ptr<Mesh> block_mesh(const glm::vec3& size, std::shared_ptr<Material> m) {
  SurfaceArrays a;
  for (const BlockMesh::BlockVertex& v : BlockMesh::block_triangles(size, 0.02f, {1, 1}, {0.9f, 0.9f})) {
    a.positions.push_back(v.pos);
    a.normals.push_back(v.normal);
  }
  return PrimitiveMesh::make(std::move(a), std::move(m));
}

// A 46 m hall with walls, 60 boxes and `blocks` / 16 standing figures of 16 blocks, each block
// its own mesh, in three materials.
inline void build_hall(Node* root, int blocks) {
  auto floor_mat = grid_material({0.66f, 0.68f, 0.71f}, {0.93f, 0.93f, 0.95f}, 2.0f);
  auto wall_mat = grid_material({0.86f, 0.86f, 0.87f}, {0.78f, 0.78f, 0.8f}, 4.0f);
  auto block_mat = grid_material({0.82f, 0.83f, 0.85f}, {0.74f, 0.75f, 0.77f}, 4.0f);
  auto add = [&](const glm::vec3& size, const glm::vec3& pos, std::shared_ptr<Material> m) {
    auto* n = root->make_child<MeshInstance3D>("Look", PrimitiveMesh::make(PrimitiveMesh::box(size), m));
    n->set_position(pos);
    return n;
  };
  add({46, 1, 46}, {0, -0.5f, 0}, floor_mat);
  add({46, 7, 0.5f}, {0, 3.5f, -23}, wall_mat);
  add({46, 7, 0.5f}, {0, 3.5f, 23}, wall_mat);
  add({0.5f, 7, 46}, {-23, 3.5f, 0}, wall_mat);
  add({0.5f, 7, 46}, {23, 3.5f, 0}, wall_mat);
  Rng rng(7);
  for (int i = 0; i < 60; ++i) {
    const glm::vec3 s{rng.randf_range(0.6f, 4.0f), rng.randf_range(0.5f, 3.0f), rng.randf_range(0.6f, 4.0f)};
    add(s, {rng.randf_range(-20.0f, 20.0f), s.y * 0.5f, rng.randf_range(-20.0f, 20.0f)}, block_mat);
  }
  std::shared_ptr<Material> looks[3] = {Material::lit({0.85f, 0.7f, 0.6f, 1}, 0.7f),
                                        Material::lit({0.3f, 0.4f, 0.35f, 1}, 0.8f),
                                        Material::lit({0.2f, 0.2f, 0.25f, 1}, 0.8f)};
  for (int b = 0; b < blocks / 16; ++b) {
    auto* body = root->make_child<SpatialNode>("Body");
    body->set_position({-15.0f + float(b % 8) * 4.0f, 0, -12.0f + float(b / 8) * 5.0f});
    body->set_rotation({0, rng.randf_range(0.0f, kTau), 0});
    for (int p = 0; p < 16; ++p) {
      const glm::vec3 size{0.12f + 0.01f * float(p % 5), 0.15f + 0.02f * float(p % 7),
                           0.12f + 0.005f * float(b % 9)};
      auto* part = body->make_child<MeshInstance3D>("Part", block_mesh(size, looks[p % 3]));
      part->set_position({0.15f * float(p % 3) - 0.15f, 0.1f + 0.11f * float(p), 0});
    }
  }
  auto env = std::make_shared<Environment>();
  env->sky_top = {0.78f, 0.8f, 0.83f};
  env->sky_horizon = {0.86f, 0.87f, 0.88f};
  env->ground_horizon = {0.8f, 0.8f, 0.8f};
  env->ground_bottom = {0.5f, 0.5f, 0.5f};
  env->ambient_energy = 0.65f;
  env->tone_map = Environment::ToneMap::FILMIC;
  env->exposure = 0.55f;
  root->world3d()->service<RenderWorld>().set_environment(env);
  auto* sun = root->make_child<DirectionalLight3D>("Sun");
  sun->set_rotation({deg_to_rad(-52.0f), deg_to_rad(-35.0f), 0});
  sun->energy = 0.9f;
  sun->angular_size_deg = 1.5f;
  sun->shadow_enabled = true;
  sun->shadow_opacity = 0.8f;
  sun->shadow_max_distance = 60.0f;
  auto* cam = root->make_child<Camera3D>("Camera");
  cam->fov_deg = 78.0f;
  cam->set_position({0, 1.7f, 17});
  cam->look_at({0, 1.2f, 0});
}
}  // namespace render_hall
