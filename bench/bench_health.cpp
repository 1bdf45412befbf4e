#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "game/core/calibers.h"
#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/health/slicer.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/scene/scene.h"
#include "platform/scene/world3d.h"

namespace {

// The meshes of one part of a built ragdoll (skin, clothes and worn gear), as its body holds them.
struct PartLook {
  struct Piece {
    std::string name;
    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> material;
    Transform3D at;
    uint32_t layers = 1;
  };
  std::vector<Piece> pieces;
  glm::vec3 shape_size{0.1f};
  int triangles = 0;
};

PartLook look_of(int part, bool vest) {
  Scene scene;
  auto r = std::make_unique<ActiveRagdoll>();
  r->set_outfit({.vest = vest});
  ActiveRagdoll* body = scene.root()->add_child(std::move(r));
  scene.step();
  PartLook look;
  RigidBody* p = body->part(part);
  for (const auto& c : p->children()) {
    auto* m = dynamic_cast<MeshInstance3D*>(c.get());
    if (!m || !m->mesh()) continue;
    look.pieces.push_back({m->name(), m->mesh(), m->material_override(), m->transform(), m->layers()});
    for (int s = 0; s < m->mesh()->surface_count(); ++s) {
      const SurfaceArrays& a = m->mesh()->surface(s).arrays;
      look.triangles += int((a.indices.empty() ? a.positions.size() : a.indices.size()) / 3);
    }
  }
  if (!p->colliders().empty()) look.shape_size = p->colliders()[0]->shape()->size();
  return look;
}

// One cut across the middle of a part with its bone line, on a fresh copy of the part each time.
void BM_SplitPart(benchmark::State& state, int part, bool vest) {
  const PartLook look = look_of(part, vest);
  const auto flesh = Material::lit({0.45f, 0.04f, 0.05f, 1.0f}, 0.35f);
  const auto bone = Material::lit({0.93f, 0.89f, 0.8f, 1.0f}, 0.5f);
  const Slicer::BoneAxis axis{{0, 0, 0}, {0, 1, 0}};
  Scene scene;
  float share = 0.0f;
  for (auto _ : state) {
    state.PauseTiming();
    auto* body = scene.root()->make_child<RigidBody>("Part");
    body->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(0.1f)));
    for (const PartLook::Piece& piece : look.pieces) {
      auto* m = body->make_child<MeshInstance3D>(piece.name, piece.mesh);
      m->set_material_override(piece.material);
      m->set_transform(piece.at);
      m->set_layers(piece.layers);
    }
    auto* into = scene.root()->make_child<RigidBody>("Piece");
    state.ResumeTiming();
    share = Slicer::split(body, Slicer::Plane{{0, 1, 0}, 0.01f}, {0, 0.1f, 0}, into, flesh, bone, axis);
    benchmark::DoNotOptimize(share);
    state.PauseTiming();
    scene.root()->remove_child(body);
    scene.root()->remove_child(into);
    state.ResumeTiming();
  }
  state.counters["triangles"] = look.triangles;
  state.counters["meshes"] = double(look.pieces.size());
  state.counters["share"] = share;  // what the body kept: -1 would mean no cut was timed
}

// One charge of C4 at the chest of a standing body with half-strength tissue (tear 3): the blast
// call that blows the trunk, head and arms apart into gibs, and the physics tick after it, at the
// blood level given (0 LOW, 1 MEDIUM, 2 HIGH). A fresh body on a bare floor each time.
void BM_C4BlowApart(benchmark::State& state) {
  const int blood = GameSettings::blood;
  GameSettings::blood = int(state.range(0));
  size_t gibs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Game::get().reset();
    auto scene = std::make_unique<Scene>();
    auto floor = std::make_unique<StaticBody>("Floor");
    floor->set_position({0, -0.5f, 0});
    floor->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(40, 1, 40)));
    scene->root()->add_child(std::move(floor));
    ActiveRagdoll* body = scene->root()->add_child(std::make_unique<ActiveRagdoll>());
    scene->step_many(30);
    PhysiologyTuning soft = body->tuning();
    soft.tissue_mult = 0.5f;
    body->tune(soft);
    const glm::vec3 origin = body->part(RagdollBody::CHEST)->global_position() + glm::vec3(0, 0, -0.3f);
    state.ResumeTiming();
    body->blast(origin, 1.0f, 3.0f);
    scene->step();
    state.PauseTiming();
    gibs = RagdollInspector::blow_gibs(*body).size();
    scene.reset();
    state.ResumeTiming();
  }
  GameSettings::blood = blood;
  state.counters["gibs"] = double(gibs);
}

// One 9 mm round from the front through the chest of a standing body (it exits): the hit alone,
// no tick. A fresh body on a bare floor each time, so that no earlier hit's wounds or shot paths
// weigh on the next.
void BM_BulletHit(benchmark::State& state) {
  bool exited = false;
  for (auto _ : state) {
    state.PauseTiming();
    Game::get().reset();
    auto scene = std::make_unique<Scene>();
    auto floor = std::make_unique<StaticBody>("Floor");
    floor->set_position({0, -0.5f, 0});
    floor->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(40, 1, 40)));
    scene->root()->add_child(std::move(floor));
    ActiveRagdoll* body = scene->root()->add_child(std::make_unique<ActiveRagdoll>());
    scene->step_many(30);
    RigidBody* chest = body->part(RagdollBody::CHEST);
    const glm::vec3 centre = chest->global_position();
    RayQuery ray;
    ray.from = centre - glm::vec3(0, 0, 1);
    ray.to = centre + glm::vec3(0, 0, 1);
    ray.mask = RagdollBody::L_RAGDOLL;
    RayHit hit;
    const bool found = body->world3d()->service<PhysicsWorld>().intersect_ray(ray, hit);
    state.ResumeTiming();
    if (found)
      exited = body->bullet_hit(chest, hit.position, hit.normal, {0, 0, 1}, Calibers::NINE_MM).exited;
    state.PauseTiming();
    scene.reset();
    state.ResumeTiming();
  }
  state.counters["exited"] = exited;  // 0 would mean the round was not timed going through
}

}  // namespace

BENCHMARK(BM_BulletHit)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_C4BlowApart)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_SplitPart, Forearm, int(RagdollBody::R_FOREARM), false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SplitPart, Chest, int(RagdollBody::CHEST), false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SplitPart, ChestInVest, int(RagdollBody::CHEST), true)->Unit(benchmark::kMicrosecond);
