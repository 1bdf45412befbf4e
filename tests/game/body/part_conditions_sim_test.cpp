// The body's condition per part, read from whole bodies standing on a flat floor.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "game/core/calibers.h"
#include "game/core/game.h"
#include "game/health/anatomy.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/scene/scene.h"
#include "platform/scene/world3d.h"
#include "support/sim_floor.h"

namespace {

using R = RagdollBody;

// A standing body of that maximum health, settled for a quarter second at full health.
ActiveRagdoll* spawn(Floor& f, float max_health = ActiveRagdoll::DEFAULT_MAX_HEALTH) {
  ActiveRagdoll* b = f.spawn([max_health](ActiveRagdoll& a) { RagdollInspector::max_health(a) = max_health; });
  // Health is set after the spawn, so a body of 560 also starts at its own full health and the two
  // chest damage cases differ by their maximum alone.
  b->set_health(max_health);
  return b;
}

// A round from the front (the body faces -Z) through the centre of a part.
void shoot_front(ActiveRagdoll* b, int part) {
  // The body faces -Z, so the ray starts one metre in front of the part's centre and runs two
  // metres along +Z; the mask limits it to L_RAGDOLL.
  const glm::vec3 c = b->part(part)->global_position();
  RayQuery ray;
  ray.from = c - glm::vec3(0, 0, 1);
  ray.to = c + glm::vec3(0, 0, 1);
  ray.mask = R::L_RAGDOLL;
  RayHit hit;
  ASSERT_TRUE(b->world3d()->service<PhysicsWorld>().intersect_ray(ray, hit));
  // A round stopped by another part would hurt the wrong one, so the first body hit must be the
  // aimed part. A failed ASSERT returns only from this helper: the shot is then not fired, and the
  // calling test still goes on to its readings.
  ASSERT_EQ(dynamic_cast<RigidBody*>(hit.body), b->part(part));
  b->bullet_hit(b->part(part), hit.position, hit.normal, {0, 0, 1}, Calibers::NINE_MM);
}

// Each case gets a new floor and body, checks that all parts read whole, applies one injury and
// reads again. No tick runs between the two readings, so bleeding or falling cannot shift the
// expected value.
TEST(PartConditionsSim, EachCauseSetsTheConditionOfItsPartOnly) {
  struct Case {
    const char* name;
    float max_health;
    std::function<void(ActiveRagdoll*)> hurt;
    int part;
    // The expected condition: 1 is whole, 0 is ruined but still attached, -1 is gone. The cases
    // for 0 and -1 use a tolerance of zero.
    float k;
    float tol;
  };
  // The two chest damage cases show that a part's hit points scale with maximum health: 55 damage
  // leaves 0.5 at 280, which means 110 hit points, and 0.75 at 560, which means 220 (1 - 55 /
  // 220).
  const Case cases[] = {
      {"9 mm through the right forearm, set by the tear", 280,
       [](ActiveRagdoll* b) { shoot_front(b, R::R_FOREARM); }, R::R_FOREARM, 0.664f, 0.002f},
      {"a hanging forearm", 280, [](ActiveRagdoll* b) { b->_hang(R::L_FOREARM); }, R::L_FOREARM, 0.15f,
       1e-6f},
      {"a fractured femur", 280,
       [](ActiveRagdoll* b) { RagdollInspector::anatomy(*b)->get_organ("r_femur")->hp = 0.2f; }, R::R_THIGH,
       0.3f, 1e-6f},
      {"a bruised femur", 280,
       [](ActiveRagdoll* b) { RagdollInspector::anatomy(*b)->get_organ("l_femur")->hp = 0.6f; }, R::L_THIGH,
       0.8f, 1e-6f},
      {"a torn lung", 280,
       [](ActiveRagdoll* b) { RagdollInspector::anatomy(*b)->get_organ("lung_l")->hp = 0.2f; }, R::CHEST,
       0.32f, 1e-6f},
      {"60 ml/s on the chest", 280,
       [](ActiveRagdoll* b) {
         // The wound sits 0.1 m from the chest's origin towards -Z, the front, and its normal
         // points out the same way.
         RagdollInspector::open_wound(*b, R::CHEST, b->part(R::CHEST), {0, 0, -0.1f}, {0, 0, -1}, 60.0f,
                                      false);
       },
       R::CHEST, 0.15f, 1e-6f},
      {"a severed hand", 280,
       [](ActiveRagdoll* b) { b->_sever(R::R_HAND, RagdollPhysiology::DeathCause::NONE, true); }, R::R_HAND,
       -1.0f, 0.0f},
      {"half the chest's hit points taken", 280,
       [](ActiveRagdoll* b) { RagdollInspector::part_dmg(*b)[R::CHEST] = 55.0f; }, R::CHEST, 0.5f, 1e-6f},
      {"the same damage on a body of 560", 560,
       [](ActiveRagdoll* b) { RagdollInspector::part_dmg(*b)[R::CHEST] = 55.0f; }, R::CHEST, 0.75f, 1e-6f},
      {"damage past the hit points is ruin, not loss", 280,
       [](ActiveRagdoll* b) { RagdollInspector::part_dmg(*b)[R::L_FOOT] = 500.0f; }, R::L_FOOT, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Floor f;
    ActiveRagdoll* b = spawn(f, c.max_health);
    const PartConditionMap before = b->part_conditions();
    for (int p = 0; p < R::PART_COUNT; ++p) EXPECT_EQ(before[p], 1.0f) << R::PART_NAMES[size_t(p)];
    c.hurt(b);
    const PartConditionMap now = b->part_conditions();
    EXPECT_NEAR(now[c.part], c.k, c.tol);
    if (c.part == R::R_FOREARM) {
      EXPECT_NEAR(now[c.part], b->tissue_integrity()[R::R_FOREARM], 1e-6f) << "the tear is the lowest cause";
    }
    // A severed part takes what hangs below it along; everything else stays whole or
    // reads in range.
    for (int p = 0; p < R::PART_COUNT; ++p) {
      if (p == c.part) continue;
      EXPECT_TRUE(now[p] == -1.0f || (now[p] >= 0.0f && now[p] <= 1.0f)) << R::PART_NAMES[size_t(p)];
      if (!b->_attached(p)) {
        EXPECT_EQ(now[p], -1.0f) << R::PART_NAMES[size_t(p)];
      }
    }
    // Looking a part up by name must give exactly the value found by its index.
    EXPECT_EQ(now.of(R::PART_NAMES[size_t(c.part)]), now[c.part]);
  }
}

}  // namespace
