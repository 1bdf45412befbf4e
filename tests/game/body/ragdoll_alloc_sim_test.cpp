#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/core/gun.h"
#include "game/health/blood.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "game/weapons/ballistics.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/scene/scene.h"
#include "support/arena_session.h"
#include "support/floor_slab.h"
#include "support/sim_floor.h"

// Every allocation of this test program through any form of operator new is counted. All
// forms are replaced together, each pair on malloc and free, so that no block is ever freed by
// a different allocator than the one that made it (a sanitizer build checks that pairing).
namespace {
std::atomic<long> g_allocations{0};

void* counted_alloc(size_t n, size_t align) {
  ++g_allocations;
  if (n == 0) n = 1;
  if (align <= alignof(std::max_align_t)) return std::malloc(n);
  void* p = nullptr;
  return ::posix_memalign(&p, align, n) == 0 ? p : nullptr;
}
void* counted_alloc_or_throw(size_t n, size_t align) {
  if (void* p = counted_alloc(n, align)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(size_t n) {
  return counted_alloc_or_throw(n, 0);
}
void* operator new[](size_t n) {
  return counted_alloc_or_throw(n, 0);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  return counted_alloc(n, 0);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  return counted_alloc(n, 0);
}
void* operator new(size_t n, std::align_val_t a) {
  return counted_alloc_or_throw(n, size_t(a));
}
void* operator new[](size_t n, std::align_val_t a) {
  return counted_alloc_or_throw(n, size_t(a));
}
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return counted_alloc(n, size_t(a));
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return counted_alloc(n, size_t(a));
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace {

TEST(RagdollAllocSim, SteadyTicksAllocateNothing) {
  Game::get().reset();
  Scene scene;
  add_floor_slab(*scene.root(), {40, 40});
  for (int i = 0; i < 4; ++i) {  // standing, held at the pelvis
    auto body = std::make_unique<ActiveRagdoll>();
    body->set_position({float(i) * 1.2f, 0, 0});
    ActiveRagdoll* b = scene.root()->add_child(std::move(body));
    b->add_to_group("npc");
    b->part(RagdollBody::PELVIS)->set_frozen(true);
  }
  auto lying = std::make_unique<ActiveRagdoll>();  // falls, lies and tries to get up
  lying->set_position({0, 0, 4});
  scene.root()->add_child(std::move(lying))->add_to_group("npc");
  scene.step_many(600);
  const long before = g_allocations;
  scene.step_many(240);
  EXPECT_EQ(g_allocations - before, 0);
}

// Forty bodies with their minds on in a baked arena: they stand, choose spots and walk there
// along navigation paths, again and again. Once each has walked a while, a new stroll reuses the
// storage of the old ones.
TEST(RagdollAllocSim, WanderingCrowdAllocatesNothing) {
  constexpr int BODIES = 40;
  constexpr int COLUMNS = 8;
  constexpr float APART_M = 2.0f;
  constexpr float WALKED_M = 1.0f;  // a stroll, not a sway
  ArenaSession arena;
  for (int i = 0; i < BODIES; ++i) {
    auto body = std::make_unique<ActiveRagdoll>();
    body->set_position({APART_M * float(i % COLUMNS - COLUMNS / 2), 0.0f, APART_M * float(i / COLUMNS - 2)});
    arena.scene.root()->add_child(std::move(body))->add_to_group("npc");
  }
  arena.step(10.0);
  const std::vector<Node*> crowd = arena.scene.nodes_in_group("npc");
  std::vector<glm::vec3> from;
  for (Node* n : crowd) from.push_back(static_cast<ActiveRagdoll*>(n)->ps(RagdollBody::PELVIS).pos);
  const long before = g_allocations;
  arena.scene.step_many(600);
  EXPECT_EQ(g_allocations - before, 0);
  int walked = 0;
  for (size_t i = 0; i < crowd.size(); ++i) {
    const glm::vec3 d = static_cast<ActiveRagdoll*>(crowd[i])->ps(RagdollBody::PELVIS).pos - from[i];
    walked += std::hypot(d.x, d.z) > WALKED_M;
  }
  EXPECT_GE(walked, BODIES / 4) << "too few strolled to show anything";
}

// Forty bleeding bodies: every other one stands held at the pelvis with an arterial jet on the
// upper arm and a drip on the forearm, the rest lie felled (too little oxygen to rise) on a chest
// wound that pools under them. Their blood is kept topped up. The warm-up runs until the decals
// reach their cap, so each new splat, drip or pool then takes the place of the oldest.
TEST(RagdollAllocSim, BleedingBodiesAtTheDecalCapAllocateNothing) {
  using R = RagdollBody;
  constexpr int BODIES = 40;
  constexpr int COLUMNS = 8;
  constexpr float APART_M = 1.6f;
  constexpr int MOST_WARM_UP_TICKS = 120 * 60;
  Floor f(0);
  Blood& blood = Blood::get();
  blood.clear(false);
  blood.reseed(7);
  blood.node();
  std::vector<ActiveRagdoll*> bodies;
  for (int i = 0; i < BODIES; ++i) {
    const glm::vec3 at{APART_M * float(i % COLUMNS), 0.0f, APART_M * float(i / COLUMNS)};
    bodies.push_back(f.spawn({}, 0.0, at));
  }
  f.scene.step_many(30);
  for (size_t i = 0; i < bodies.size(); ++i) {
    ActiveRagdoll* b = bodies[i];
    if (i % 2 == 0) {
      b->part(R::PELVIS)->set_frozen(true);
      continue;
    }
    RagdollInspector::vitals(*b).lung_func = 0.25f;
    RagdollInspector::vitals(*b).oxygen = 25.0f;
    b->_fall();
  }
  f.scene.step_many(360);
  for (size_t i = 0; i < bodies.size(); ++i) {
    ActiveRagdoll* b = bodies[i];
    if (i % 2 == 0) {
      RagdollInspector::open_wound(*b, R::R_UPPERARM, b->part(R::R_UPPERARM), {0.05f, 0.0f, 0.0f}, {1, 0, 0},
                                   30.0f, true, "r_brachial");
      RagdollInspector::open_wound(*b, R::L_FOREARM, b->part(R::L_FOREARM), {-0.045f, 0.0f, 0.0f}, {-1, 0, 0},
                                   3.0f, false);
    } else {
      RigidBody* chest = b->part(R::CHEST);
      const glm::vec3 floor_side = chest->global_transform().basis.xform_inv(glm::vec3(0, -1, 0));
      RagdollInspector::open_wound(*b, R::CHEST, chest, floor_side * 0.1f, floor_side, 12.0f, false);
    }
  }
  auto run = [&](int ticks) {
    for (int t = 0; t < ticks; ++t) {
      for (ActiveRagdoll* b : bodies)
        if (b->blood() < 0.75f * RagdollPhysiology::BLOOD_MAX) b->top_up_blood(RagdollPhysiology::BLOOD_MAX);
      f.scene.step();
    }
  };
  const int cap = GameSettings::BLOOD_DECALS[0];
  for (int t = 0; t < MOST_WARM_UP_TICKS && blood.live_decal_count() < cap; t += 120) run(120);
  ASSERT_GE(blood.live_decal_count(), cap);
  run(600);  // scratch lists, pools and tables reach the size the crowd needs
  const long before = g_allocations;
  run(600);
  EXPECT_EQ(g_allocations - before, 0);
}

// The looks of a burst of fire, ten rounds a second from each of four guns: every shot streaks a
// tracer and flashes its muzzle, both fading over a few frames, and starts a timer as a dropped
// gun does. Once the scene has kept as many fades, timers and streaks as the fire keeps in the
// air, firing on allocates nothing.
TEST(RagdollAllocSim, TracersFlashesAndTheirFadesAllocateNothingOnceKept) {
  constexpr int GUNS = 4;
  constexpr int SHOT_EVERY_TICKS = 12;
  Game::get().reset();
  Scene scene;
  add_floor_slab(*scene.root(), {40, 40});
  std::vector<WeaponPickup*> guns;
  for (int i = 0; i < GUNS; ++i) {
    auto gun = std::make_unique<WeaponPickup>(Gun::RIFLE);
    gun->set_position({float(i), 0.2f, 0.0f});
    guns.push_back(scene.root()->add_child(std::move(gun)));
  }
  int timeouts = 0;
  auto fire = [&](int ticks) {
    for (int t = 0; t < ticks; ++t) {
      for (size_t i = 0; i < guns.size(); ++i) {
        if ((t + int(i) * 3) % SHOT_EVERY_TICKS != 0) continue;
        const glm::vec3 muzzle = guns[i]->global_position() + glm::vec3(0.0f, 1.0f, 0.0f);
        ASSERT_NE(
            Ballistics::tracer(scene.root(), muzzle, muzzle + glm::vec3(0.3f * float(t % 5), 0.0f, 20.0f)),
            nullptr);
        guns[i]->flash();
        scene.after(0.6, guns[i], [&timeouts] { ++timeouts; });
      }
      scene.step();
    }
  };
  fire(240);
  const long before = g_allocations;
  fire(600);
  EXPECT_EQ(g_allocations - before, 0);
  EXPECT_GT(timeouts, 0);
}

}  // namespace
