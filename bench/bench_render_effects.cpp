// The hall of BM_DrawHall/640 drawn off-screen at 1280x720, plain and with the blood effects'
// instanced drops or mist bursts in view, in one program so that they compare in one run.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <functional>
#include <memory>

#include "platform/math/math_util.h"
#include "platform/physics/physics_world.h"
#include "platform/random/rng.h"
#include "platform/render/gl/gl_render_target.h"
#include "platform/render/gl/gl_renderer.h"
#include "platform/render/image.h"
#include "platform/render/instanced_mesh.h"
#include "platform/render/particle_burst.h"
#include "platform/scene/scene.h"
#include "platform/system/window.h"
#include "render_hall.h"

namespace {
constexpr glm::ivec2 kSize{1280, 720};
constexpr int kHallBlocks = 640;
// Both effects move on by this fixed step whatever the frame took, so slow and fast machines draw
// the same motion.
constexpr float kFrameS = 1.0f / 60.0f;

// Builds the hall plus what `setup` adds, then draws one frame per iteration after `frame`
// moved the effects on by a frame.
void draw_hall(benchmark::State& state, const std::function<void(Node*)>& setup,
               const std::function<void()>& frame) {
  {
    // The inner braces end the life of gl before SDL_Quit runs.
    render_hall::BenchGl gl;
    if (!gl.open_or_skip(state, kSize)) return;
    auto& renderer = gl.renderer;
    auto& target = gl.target;
    auto scene = std::make_unique<Scene>();
    render_hall::build_hall(scene->root(), kHallBlocks);
    // What setup adds belongs to the scene's root, so the raw pointers kept by Drops and Mists
    // hold until scene.reset() below.
    if (setup) setup(scene->root());
    RenderWorld& world = scene->world().service<RenderWorld>();
    gl.time_frames(state, world, kSize, 0.5, frame);
    const RenderStats& s = renderer->stats();
    state.counters["scene_draws"] = s.scene_draw_calls;
    state.counters["shadow_draws"] = s.shadow_draw_calls;
    state.counters["instances"] = s.instances;
    state.counters["particles"] = s.particles;
    scene.reset();
    target.reset();
    renderer.reset();
  }
  SDL_Quit();
}

// Falling drops in front of the camera, stretched along their motion and thinned across it,
// as the blood service draws them.
struct Drops {
  InstancedMesh* mesh = nullptr;
  // Position, velocity and size run in parallel, one entry per instance of the mesh.
  std::vector<glm::vec3> position, velocity;
  std::vector<float> size;
  // A fixed seed scatters the drops alike in repeated runs.
  Rng rng{3};

  // Gives drop i a new place and velocity but leaves its size alone. The arrays must already have
  // their length.
  void respawn(int i) {
    position[size_t(i)] = {rng.randf_range(-4.0f, 4.0f), rng.randf_range(1.0f, 3.0f),
                           rng.randf_range(5.0f, 12.0f)};
    velocity[size_t(i)] = {rng.randf_range(-2.0f, 2.0f), rng.randf_range(-1.0f, 3.0f),
                           rng.randf_range(-2.0f, 2.0f)};
  }
  void build(Node* root, int count) {
    mesh = root->make_child<InstancedMesh>("Drops", PrimitiveMesh::make(PrimitiveMesh::sphere(0.5f, 6, 3)),
                                           count);
    mesh->set_material(Material::lit({0.42f, 0.0f, 0.02f, 1.0f}, 0.15f));
    mesh->set_cast_shadow(false);
    // A fixed box from -500 to 500 on each axis, wide enough for the drops wherever they fly
    // before they respawn.
    mesh->set_custom_aabb(Aabb({-500, -500, -500}, {1000, 1000, 1000}));
    position.resize(size_t(count));
    velocity.resize(size_t(count));
    size.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
      respawn(i);
      size[size_t(i)] = rng.randf_range(0.01f, 0.03f);
    }
  }
  void step() {
    for (int i = 0; i < mesh->instance_count(); ++i) {
      glm::vec3& v = velocity[size_t(i)];
      glm::vec3& p = position[size_t(i)];
      // Gravity first, then drag: one frame keeps 1 - 0.6/60 = 0.99 of the speed. The position
      // then moves by the new velocity.
      v = (v + glm::vec3(0, -PhysicsWorld::GRAVITY, 0) * kFrameS) * (1.0f - 0.6f * kFrameS);
      p += v * kFrameS;
      // v and p refer into the arrays, so the transform below already shows the respawned drop.
      if (p.y < 0.0f) respawn(i);
      const float speed = glm::length(v);
      // The stretch is the way covered in 1/60 s: 0.1 at 6 m/s, capped at 0.35 from 21 m/s on.
      const float stretch = std::min(speed / 60.0f, 0.35f);
      // A nearly still drop has no usable direction, and dividing by its speed could divide by
      // zero, so it points up.
      const glm::vec3 axis = speed > 0.03f ? v / speed : glm::vec3(0, 1, 0);
      // The reference must not lie along the axis, or the cross product below would vanish and
      // normalizing it would give NaN.
      const glm::vec3 ref = std::abs(axis.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 0, -1);
      // The axis and z are perpendicular unit vectors, so x has unit length without normalizing.
      const glm::vec3 z = glm::normalize(glm::cross(ref, axis)), x = glm::cross(axis, z);
      // Full width at rest, 0.775 at 4 m/s, 0.55 from 8 m/s on.
      const float thin = lerpf(1.0f, 0.55f, std::clamp(speed / 8.0f, 0.0f, 1.0f));
      const float s = size[size_t(i)];
      // A drop of size 0.02 at 6 m/s becomes 0.12 long and about 0.013 wide.
      const Basis b(x * s * thin, axis * (s + stretch), z * s * thin);
      // Shifted back by half the stretch, the front end stays half a size ahead of p and only the
      // tail grows.
      mesh->set_instance_transform(i, Transform3D(b, p - axis * stretch * 0.5f));
    }
  }
};

std::shared_ptr<Material> mist_material() {
  auto dot = std::make_shared<Image>(32, 32, ImageFormat::RGBA8);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      uint8_t* p = dot->data() + (y * 32 + x) * 4;
      const float d = glm::length(glm::vec2(float(x), float(y)) - glm::vec2(16.0f));
      p[0] = p[1] = p[2] = 255;
      // Opaque at the centre, about 90 of 255 at 8 pixels out and clear from 16. The clamp also
      // keeps pow from a negative base in the corners.
      p[3] = uint8_t(std::pow(std::clamp(1.0f - d / 16.0f, 0.0f, 1.0f), 1.5f) * 255.0f);
    }
  dot->mipmaps = false;
  auto m = Material::unshaded({1, 1, 1, 1});
  m->transparency = Transparency::ALPHA;
  m->vertex_color = true;
  m->albedo_texture = dot;
  return m;
}

// Mist bursts as the blood service fires them, each fired again as soon as it finishes so
// that all of them are always alive.
struct Mists {
  std::vector<ParticleBurst*> bursts;
  Rng rng{4};

  void build(Node* root, int count, int amount) {
    // One material serves all the bursts.
    auto m = mist_material();
    for (int i = 0; i < count; ++i) {
      auto* b = root->make_child<ParticleBurst>("Mist");
      b->set_position(
          {rng.randf_range(-4.0f, 4.0f), rng.randf_range(0.8f, 1.8f), rng.randf_range(4.0f, 12.0f)});
      b->amount = amount;
      b->explosiveness = 0.95f;
      // The advance at the end of this loop repeats this figure, so change both together. With 20
      // bursts the last starts 0.4275 s in, still short of its end.
      b->lifetime = 0.45f;
      b->quad_size = 0.06f;
      b->material = m;
      b->direction =
          glm::normalize(glm::vec3(rng.randf_range(-1.0f, 1.0f), 0.5f, rng.randf_range(-1.0f, 1.0f)));
      b->spread = 28.0f;
      b->speed_min = 0.9f;
      b->speed_max = 3.0f;
      b->gravity = {0, -6, 0};
      b->damping_min = 3.0f;
      b->damping_max = 6.0f;
      b->scale_min = 0.6f;
      b->scale_max = 2.2f;
      b->scale_at_birth = 0.5f;
      b->scale_at_death = 1.6f;
      b->color_at_birth = {0.45f, 0.0f, 0.02f, 0.9f};
      b->color_at_death = {0.25f, 0.0f, 0.0f, 0.0f};
      b->start(rng);
      // Spread over their lives, as bursts fired at different moments are.
      b->advance(0.45 * double(i) / double(count));
      bursts.push_back(b);
    }
  }
  void step() {
    for (ParticleBurst* b : bursts) {
      b->advance(kFrameS);
      // Restarted within the same step, so a finished burst is not left for the next draw.
      if (b->is_finished()) b->start(rng);
    }
  }
};
}  // namespace

static void BM_PlainHall(benchmark::State& state) {
  draw_hall(state, nullptr, nullptr);
}
// The argument only labels the result, since draw_hall builds kHallBlocks without reading it.
BENCHMARK(BM_PlainHall)->Arg(kHallBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_Instances(benchmark::State& state) {
  Drops drops;
  draw_hall(
      state, [&](Node* root) { drops.build(root, int(state.range(0))); }, [&] { drops.step(); });
}
BENCHMARK(BM_Instances)->Arg(1200)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_Bursts(benchmark::State& state) {
  Mists mists;
  draw_hall(
      state, [&](Node* root) { mists.build(root, int(state.range(0)), 50); }, [&] { mists.step(); });
}
BENCHMARK(BM_Bursts)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();
