// Changing shoulders: a gun whose arm fails goes to the other hand, settles there and is welded
// again, and the arms ignore each other (and the reaching arm the belly) for exactly as long as a
// change or settling runs.
#include <gtest/gtest.h>

#include <memory>

#include "game/body/side.h"
#include "game/core/gun.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "platform/physics/rigid_body.h"
#include "support/sim_floor.h"

namespace {

bool arms_ignore_each_other(const ActiveRagdoll& r) {
  return r.part(RagdollBody::R_HAND)->has_collision_exception_with(r.part(RagdollBody::L_HAND));
}

// Whether that side's forearm passes through the belly.
bool forearm_ignores_torso(const ActiveRagdoll& r, Side side) {
  const int forearm = side == Side::R ? RagdollBody::R_FOREARM : RagdollBody::L_FOREARM;
  return r.part(forearm)->has_collision_exception_with(r.part(RagdollBody::ABDOMEN));
}

// Lames (or heals) the arm of one side, so that it can (not) hold a gun.
void arm_fit(ActiveRagdoll& r, Side side, bool fit) {
  const float cap = fit ? 1.0f : 0.2f;
  RagdollInspector::limb_cap(r, side == Side::R ? RagdollBody::R_UPPERARM : RagdollBody::L_UPPERARM) = cap;
}

struct SwapSession : Floor {
  ActiveRagdoll* holder() {
    ActiveRagdoll* r = spawn([](ActiveRagdoll& b) { b.ai_enabled = false; });
    r->arm(Gun::RIFLE, true)->ammo = 1000;
    r->hold_full_detail(true);
    step(0.5);
    return r;
  }
};

}  // namespace

TEST(RagdollGunSwap, AForcedShiftSettlesIntoTheOtherHandAndWeldsAgain) {
  SwapSession s;
  ActiveRagdoll* r = s.holder();
  ASSERT_EQ(r->gun_side(), Side::R);
  ASSERT_TRUE(r->gun_welded());
  arm_fit(*r, Side::R, false);
  bool reached = false, settled = false, busy_both = false;
  for (int i = 0; i < 3 * 120 && !settled; ++i) {
    arm_fit(*r, Side::R, false);
    s.scene.step();
    if (r->swap_time() > 0.0f) {
      reached = true;
      busy_both = r->_hand_busy(RagdollBody::L_HAND) && r->_hand_busy(RagdollBody::R_HAND);
      EXPECT_TRUE(arms_ignore_each_other(*r));
      EXPECT_TRUE(forearm_ignores_torso(*r, Side::L)) << "the reaching arm passes the belly";
    }
    settled = r->gun_side() == Side::L && r->settle_k() < 0.0f;
  }
  EXPECT_TRUE(reached);
  EXPECT_TRUE(busy_both) << "both hands are busy while the free hand reaches";
  ASSERT_TRUE(settled);
  EXPECT_TRUE(s.has("shifts the rifle to his left shoulder"));
  EXPECT_TRUE(r->gun_welded());
  ASSERT_TRUE(r->gun.get());
  EXPECT_LT(glm::distance(r->gun->global_position(), r->part(RagdollBody::L_HAND)->global_position()), 0.3f);
}

// The timer that frees the arms after a shift must not fire into a new change: a gun shifted
// left, then forced back right (the left arm lamed, the right healed) right after settling.
TEST(RagdollGunSwap, TheTimerAfterAShiftDoesNotFreeTheArmsDuringTheNextChange) {
  SwapSession s;
  ActiveRagdoll* r = s.holder();
  Side lame = Side::R;
  int shifts = 0;
  for (int i = 0; i < 6 * 120 && shifts < 2; ++i) {
    arm_fit(*r, lame, false);
    arm_fit(*r, lame == Side::R ? Side::L : Side::R, true);
    const Side before = r->gun_side();
    s.scene.step();
    if (r->gun_side() != before) ++shifts;
    // Settled on the new side: lame that arm at once, while the timer still runs.
    if (r->gun_side() != lame && r->settle_k() < 0.0f && r->gun_welded()) lame = r->gun_side();
    if (r->changing_hands()) {
      EXPECT_TRUE(arms_ignore_each_other(*r)) << "tick " << i;
    }
  }
  EXPECT_EQ(shifts, 2);
  // Once everything is done the arms collide again.
  arm_fit(*r, Side::L, true);
  arm_fit(*r, Side::R, true);
  s.step(1.5);
  EXPECT_FALSE(r->changing_hands());
  EXPECT_FALSE(arms_ignore_each_other(*r));
  EXPECT_FALSE(forearm_ignores_torso(*r, Side::L));
  EXPECT_FALSE(forearm_ignores_torso(*r, Side::R));
}
