// The hall of BM_DrawHall/640 drawn off-screen at 1280x720 with the blood service's drops and
// decals: N drops in flight in front of the camera and M decals (nine tenths floor splats, the
// rest wound marks on 20 figures); one iteration is one tick and one frame. BM_BloodFrame/0/0
// is the plain hall in the same loop, the figure the other is held against.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>
#include <vector>

#include "game/core/game_settings.h"
#include "game/health/blood.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/render/gl/gl_render_target.h"
#include "platform/render/gl/gl_renderer.h"
#include "platform/scene/scene.h"
#include "render_hall.h"

namespace {
constexpr glm::ivec2 kSize{1280, 720};
constexpr int kBlocks = 640;
constexpr int kMarkedBodies = 20;
}  // namespace

static void BM_BloodFrame(benchmark::State& state) {
  const int drops = int(state.range(0));
  const int decals = int(state.range(1));
  {
    render_hall::BenchGl gl;
    const std::string err = gl.open(kSize);
    if (!err.empty()) {
      state.SkipWithError(err.c_str());
      return;
    }
    GameSettings::blood = GameSettings::BLOOD_HIGH;
    auto scene = std::make_unique<Scene>();
    render_hall::build_hall(scene->root(), kBlocks);
    auto floor = std::make_unique<StaticBody>();
    floor->set_position({0, -0.5f, 0});
    floor->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(46, 1, 46)));
    scene->root()->add_child(std::move(floor));
    // Each marked figure carries a frozen body, as a ragdoll's torso, for its wound marks.
    std::vector<RigidBody*> carriers;
    for (const auto& child : scene->root()->children()) {
      if (child->name() != "Body") continue;
      auto* body = static_cast<SpatialNode*>(child.get());
      for (const auto& part : body->children()) static_cast<MeshInstance3D*>(part.get())->set_layers(2);
      if (int(carriers.size()) < kMarkedBodies) {
        auto* carrier = body->make_child<RigidBody>("Torso");
        carrier->set_frozen(true);
        carrier->set_position({0, 1.0f, 0});
        carriers.push_back(carrier);
      }
    }
    Blood& blood = Blood::get();
    blood.clear(false);
    blood.node();
    Rng rng(11);
    const int on_floor = decals - decals / 10;
    for (int i = 0; i < on_floor; ++i) {
      const float z = rng.randf_range(-22.0f, 15.0f);
      const float half_width = std::min(22.0f, (17.0f - z) * 1.35f);
      blood.splat({rng.randf_range(-half_width, half_width), 0.0f, z}, {0, 1, 0},
                  rng.randf_range(0.3f, 0.4f));
    }
    for (int i = on_floor; i < decals; ++i) {
      RigidBody* c = carriers[size_t(i) % carriers.size()];
      const glm::vec3 at =
          c->global_transform().xform({rng.randf_range(-0.15f, 0.15f), rng.randf_range(-0.6f, 0.7f), 0.07f});
      blood.wound(c, at, c->global_transform().basis.z());
    }
    auto refill = [&] {
      while (blood.drop_count() < drops) {
        const glm::vec3 at(rng.randf_range(-6.0f, 6.0f), rng.randf_range(1.0f, 2.0f),
                           rng.randf_range(0.0f, 10.0f));
        blood.spray(at, {0, 1, 0}, 12, rng.randf_range(1.5f, 4.0f), 0.6f);
      }
    };
    RenderWorld& world = scene->world().service<RenderWorld>();
    auto tick_and_draw = [&] {
      refill();
      scene->step();
      gl.renderer->draw(&world, 0.5, nullptr, kSize, gl.target->framebuffer());
      glFinish();
    };
    for (int i = 0; i < 5; ++i) tick_and_draw();
    for (auto _ : state) tick_and_draw();
    state.counters["drops"] = blood.drop_count();
    state.counters["decals"] = blood.live_decal_count();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    blood.clear(false);
    scene.reset();
    GameSettings::blood = 1;
  }
  SDL_Quit();
}
BENCHMARK(BM_BloodFrame)->Args({0, 0})->Args({1200, 3000})->Unit(benchmark::kMillisecond)->UseRealTime();
