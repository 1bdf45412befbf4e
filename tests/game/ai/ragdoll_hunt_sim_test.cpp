// Hunting the watched target from the shared ring: starting near or far, swinging round to the
// slot, falling back when the target gets away, and the slots of several hunters.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/gun.h"
#include "game/ragdoll/active_ragdoll.h"
#include "platform/math/math_util.h"
#include "platform/scene/scene.h"
#include "support/floor_slab.h"
#include "support/sim_floor.h"

namespace {

using Mode = RagdollSenses::Mode;

struct Hunter : ActiveRagdoll {
  using RagdollBody::_remember_threat;
  using RagdollBody::_set_threat_memory;
  void threat_at(const glm::vec3& p) {
    _remember_threat(p);
    _set_threat_memory(30.0f);
  }
};

float bearing(const glm::vec3& p, const glm::vec3& at) {
  return std::atan2(p.z - at.z, p.x - at.x);
}

struct HuntSession : Floor {
  SpatialNode* target = nullptr;

  explicit HuntSession(const glm::vec3& target_at = {0, 0, 0}) {
    add_floor_slab(*scene.root(), {90.0f, 90.0f});
    auto t = std::make_unique<SpatialNode>("Target");
    t->set_position(target_at);
    target = scene.root()->add_child(std::move(t));
  }
  // An armed hunter of `target` at `at`, settled; its mind off until the test turns it on.
  Hunter* hunter(const glm::vec3& at, SpatialNode* of = nullptr) {
    auto b = std::make_unique<Hunter>();
    b->set_position(at);
    b->ai_enabled = false;
    Hunter* h = add(std::move(b));
    h->add_to_group("npc");
    h->set_walk_target(Handle<SpatialNode>(of ? of : target));
    step(0.25);
    h->arm(Gun::RIFLE, true)->ammo = 1000;
    h->hunting = true;
    return h;
  }
};

}  // namespace

TEST(RagdollHuntSim, NearHuntersGoStraightForTheCloseRingFarOnesLogAndStage) {
  struct Case {
    float out;
    float ring;
    bool logs;
  };
  for (const Case c : {Case{14.0f, RagdollTactics::HUNT_CLOSE, false}, Case{20.0f, 0.0f, true}}) {
    SCOPED_TRACE(c.out);
    HuntSession s;
    Hunter* h = s.hunter({c.out, 0, 0});
    h->threat_at(s.target->global_position() + glm::vec3(0, 1.5f, 0));
    h->_start_hunt();
    EXPECT_EQ(h->mode, Mode::HUNT);
    EXPECT_FLOAT_EQ(h->hunt_radius(), c.ring);
    EXPECT_EQ(s.has("goes hunting for the player"), c.logs);
  }
}

// Its slot a quarter turn round the ring, a hunter 13 m out swings along the 16 m ring in steps
// of 0.8 rad, and does not stop at the staging ring meanwhile.
TEST(RagdollHuntSim, AHunterFarFromItsSlotSwingsRoundInSteps) {
  HuntSession s;
  Hunter* h = s.hunter({13, 0, 0});
  const glm::vec3 at = s.target->global_position();
  h->threat_at(at + glm::vec3(0, 1.5f, 0));
  h->_start_hunt();
  const float slot = kHalfPi;
  HuntRing::Table& t = RagdollTactics::hunt_ring().table(s.target->id());
  t.slots = {{h->id(), slot}};
  t.at = at;
  t.frame = int64_t(s.scene.ticks_done());

  h->_update_hunt(1.0f / 120.0f);
  ASSERT_TRUE(h->steering()._has_goal);
  const glm::vec3 dest = h->steering().destination();
  const float cur = bearing(h->ps(RagdollBody::PELVIS).pos, at);
  EXPECT_NEAR(glm::length(glm::vec2(dest.x - at.x, dest.z - at.z)), RagdollTactics::HUNT_OUT, 0.3f);
  EXPECT_NEAR(wrap_angle(bearing(dest, at) - cur), RagdollTactics::HUNT_ROUND, 0.05f);
  EXPECT_NEAR(h->steering()._goal_speed, RagdollTactics::HUNT_FAST, 1e-6f);

  // Walking on, it keeps moving round until within 0.8 rad of its slot.
  h->ai_enabled = true;
  bool paused = false;
  for (int i = 0; i < 12 * 120 && std::abs(wrap_angle(slot - bearing(h->ps(RagdollBody::PELVIS).pos, at))) >
                                      RagdollTactics::HUNT_ROUND;
       ++i) {
    s.scene.step();
    paused = paused || h->hunt_wait() > 0.0f;
  }
  EXPECT_LE(std::abs(wrap_angle(slot - bearing(h->ps(RagdollBody::PELVIS).pos, at))),
            RagdollTactics::HUNT_ROUND);
  EXPECT_FALSE(paused);
  EXPECT_EQ(h->mode, Mode::HUNT);
}

// At its staging-ring spot a hunter waits 1 to 4 s, then moves to the close ring.
TEST(RagdollHuntSim, AHunterPausesOnTheStagingRingOnly) {
  HuntSession s;
  Hunter* h = s.hunter({13, 0, 0});
  h->threat_at(glm::vec3(-10, 1.5f, 0));  // far: the hunt starts for the staging ring
  h->_start_hunt();
  ASSERT_FLOAT_EQ(h->hunt_radius(), 0.0f);
  h->threat_at(glm::vec3(0, 1.5f, 0));  // now the hunter stands on its staging-ring spot
  const float dt = 1.0f / 120.0f;
  h->_update_hunt(dt);
  const float wait = h->hunt_wait() + dt;
  EXPECT_GE(wait, RagdollTactics::HUNT_HOLD[0]);
  EXPECT_LE(wait, RagdollTactics::HUNT_HOLD[1]);
  int ticks = 1;
  while (h->hunt_radius() == 0.0f && ticks < 600) {
    h->_update_hunt(dt);
    ++ticks;
  }
  EXPECT_NEAR(ticks * dt, wait, 2 * dt);
  EXPECT_FLOAT_EQ(h->hunt_radius(), RagdollTactics::HUNT_CLOSE);
}

// From the close ring a hunter goes on in at once; on the inner ring, a target that gets more
// than 1.5 + 8 m away sends it back to the staging ring.
TEST(RagdollHuntSim, AHunterLeftBehindOnTheInnerRingGoesBackToStaging) {
  HuntSession s;
  Hunter* h = s.hunter({6, 0, 0});
  h->threat_at(glm::vec3(0, 1.5f, 0));
  h->_start_hunt();
  ASSERT_FLOAT_EQ(h->hunt_radius(), RagdollTactics::HUNT_CLOSE);
  h->_update_hunt(1.0f / 120.0f);
  ASSERT_FLOAT_EQ(h->hunt_radius(), RagdollTactics::HUNT_IN) << "at its close-ring spot: no pause";
  h->threat_at(glm::vec3(-4.0f, 1.5f, 0));  // 10 m from the hunter
  h->_update_hunt(1.0f / 120.0f);
  EXPECT_FLOAT_EQ(h->hunt_radius(), 0.0f);
  EXPECT_FLOAT_EQ(h->hunt_wait(), -1.0f);
}

// Three hunters 30 m out on one side of the target take slots spread round the ring (whatever
// each then does: the one on its own side fights at once); hunters of another target are
// planned in a table of their own.
TEST(RagdollHuntSim, HuntersOfATargetShareItsRingAndNoOther) {
  HuntSession s;
  auto other = std::make_unique<SpatialNode>("Other");
  other->set_position({0, 0, -15});
  SpatialNode* o = s.scene.root()->add_child(std::move(other));
  std::vector<Hunter*> hs;
  for (const float z : {-2.0f, 0.0f, 2.0f}) hs.push_back(s.hunter({30, 0, z}));
  Hunter* lone = s.hunter({0, 0, -30}, o);
  for (Hunter* h : hs) h->ai_enabled = true;
  lone->ai_enabled = true;
  s.step(1.0);
  std::vector<float> slots;
  for (Hunter* h : hs) {
    const std::optional<float> slot = h->hunt_slot();
    ASSERT_TRUE(slot);
    slots.push_back(*slot);
  }
  for (size_t i = 0; i < slots.size(); ++i)
    for (size_t j = i + 1; j < slots.size(); ++j)
      EXPECT_NEAR(std::abs(wrap_angle(slots[i] - slots[j])), kTau / 3.0f, 0.2f) << i << " " << j;
  EXPECT_EQ(RagdollTactics::hunt_ring().table(s.target->id()).slots.size(), 3u);
  EXPECT_EQ(RagdollTactics::hunt_ring().table(o->id()).slots.size(), 1u);
  ASSERT_TRUE(lone->hunt_slot());
  // The lone hunter of the other target comes almost straight in.
  EXPECT_NEAR(std::abs(wrap_angle(*lone->hunt_slot() - bearing(lone->center(), o->global_position()))), 0.0f,
              0.15f);
}
