#pragma once
// A small arena for the grenade and C4 simulations: a flat floor whose top is at y = 0, walls,
// loose crates and standing ragdolls of the group "npc", with the event log and every announced
// effect recorded.

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "game/core/game.h"
#include "game/health/blood.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/weapons/c4.h"
#include "game/weapons/grenade.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/scene/scene.h"

struct ExplosivesArena {
  Scene scene;
  std::vector<std::string> log;
  std::vector<std::pair<std::string, nlohmann::json>> fx;
  std::vector<BlastReport> blasts;
  StaticBody* floor = nullptr;
  Signal<const std::string&>::Connection conn = 0;

  explicit ExplosivesArena(bool with_floor = true) {
    Game::get().reset();
    Game::get().test_seed = 1;
    Blood::get().clear(false);
    Game::get().net_hook = [this](const std::string& kind, const nlohmann::json& args) {
      fx.emplace_back(kind, args);
    };
    conn = Game::get().logged.connect([this](const std::string& line) { log.push_back(line); });
    if (with_floor) floor = box_wall("Floor", {0, -0.5f, 0}, {60, 1, 60});
  }
  ~ExplosivesArena() {
    Game::get().net_hook = nullptr;
    Game::get().logged.disconnect(conn);
  }

  void step(double s) {
    for (int i = 0; i < int(std::lround(s * 120.0)); ++i) scene.step();
  }
  PhysicsWorld& space() { return scene.world().service<PhysicsWorld>(); }

  StaticBody* box_wall(const char* name, const glm::vec3& centre, const glm::vec3& size) {
    auto w = std::make_unique<StaticBody>(name);
    w->set_position(centre);
    w->make_child<CollisionShape>(std::make_shared<BoxShape>(size));
    return scene.root()->add_child(std::move(w));
  }
  /// A loose prop of 10 kg on layer 8; without gravity it hangs where it is put and touches only
  /// what masks it (it may overlap the floor).
  RigidBody* crate(const glm::vec3& at, bool gravity = false) {
    auto c = std::make_unique<RigidBody>("Crate");
    c->set_position(at);
    c->set_collision_layer(8);
    c->set_collision_mask(gravity ? 1 | 4 | 8 : 0);
    c->set_gravity_scale(gravity ? 1.0f : 0.0f);
    c->set_mass(10.0f);
    c->set_can_sleep(false);
    c->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(0.3f)));
    return scene.root()->add_child(std::move(c));
  }
  /// A ragdoll standing at `at`, facing `yaw` (0 faces -Z), in the group "npc"; settles
  /// `settle` s.
  ActiveRagdoll* ragdoll(const glm::vec3& at, float yaw = 0.0f, double settle = 0.25) {
    auto body = std::make_unique<ActiveRagdoll>();
    body->set_position(at);
    body->set_rotation({0.0f, yaw, 0.0f});
    body->set_facing(yaw);
    ActiveRagdoll* b = scene.root()->add_child(std::move(body));
    b->add_to_group("npc");
    if (settle > 0.0) step(settle);
    return b;
  }
  template <class T = Grenade>
  T* charge(const glm::vec3& at, const glm::vec3& vel = glm::vec3(0.0f)) {
    auto g = std::make_unique<T>();
    g->set_position(at);
    T* out = scene.root()->add_child(std::move(g));
    out->set_linear_velocity(vel);
    out->exploded.connect([this](const BlastReport& r) { blasts.push_back(r); });
    return out;
  }

  size_t count(const std::string& kind) const {
    size_t n = 0;
    for (const auto& [k, a] : fx) n += k == kind;
    return n;
  }
  /// The sizes of the scorches announced, in order.
  std::vector<float> scorch_sizes() const {
    std::vector<float> out;
    for (const auto& [k, a] : fx)
      if (k == "scorch") out.push_back(a[2].get<float>());
    return out;
  }
};
