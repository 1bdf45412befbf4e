#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "game/body/active_ragdoll.h"
#include "game/shell/game.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/scene/scene.h"

// Every allocation of this test program through operator new is counted.
namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}

namespace {

TEST(RagdollAllocSim, SteadyTicksAllocateNothing) {
  Game::get().reset();
  Scene scene;
  auto floor = std::make_unique<StaticBody>("Floor");
  floor->set_position({0, -0.5f, 0});
  floor->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(40, 1, 40)));
  scene.root()->add_child(std::move(floor));
  for (int i = 0; i < 4; ++i) {  // standing, held at the pelvis
    auto body = std::make_unique<ActiveRagdoll>();
    body->set_position({float(i) * 1.2f, 0, 0});
    ActiveRagdoll* b = scene.root()->add_child(std::move(body));
    b->add_to_group("npc");
    b->parts[RagdollBody::PELVIS]->set_frozen(true);
  }
  auto lying = std::make_unique<ActiveRagdoll>();  // falls, lies and tries to get up
  lying->set_position({0, 0, 4});
  scene.root()->add_child(std::move(lying))->add_to_group("npc");
  scene.step_many(600);
  const long before = g_allocations;
  scene.step_many(240);
  EXPECT_EQ(g_allocations - before, 0);
}

}  // namespace
