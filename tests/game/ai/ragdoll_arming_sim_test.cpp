// Arming in headless sessions: which loose gun a ragdoll goes for, claims between ragdolls, a
// reach that times out, and the whole walk, kneel and pick-up of a pistol.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "aid_arena.h"
#include "game/core/gun.h"
#include "game/weapons/weapon_pickup.h"

namespace {

using aid_test::Box;
using aid_test::Session;
using Personality = RagdollBody::Personality;
using State = RagdollBody::State;
using Mode = RagdollSenses::Mode;
using ArmPhase = RagdollSenses::ArmPhase;

constexpr glm::vec3 THREAT{0, 1.6f, 12};

// A loose pistol at `at`, held still where it is put.
WeaponPickup* loose_gun(Session& s, const glm::vec3& at, bool frozen = true) {
  auto g = std::make_unique<WeaponPickup>(Gun::PISTOL);
  g->set_position(at);
  WeaponPickup* w = s.scene.root()->add_child(std::move(g));
  w->set_frozen(frozen);
  return w;
}

// An alert ragdoll that knows the threat.
ActiveRagdoll* alerted(Session& s, const glm::vec3& at, Personality p) {
  ActiveRagdoll* r = s.ragdoll(at, p);
  s.step(0.4);
  aid_test::remember_threat(*r, THREAT, 600.0f);
  RagdollInspector::alert(*r) = 3.0f;
  return r;
}

}  // namespace

// The reach outside battle by personality; a gun on a crate is off this floor.
TEST(RagdollArmingSim, GoesForAGunWithinItsReachOnItsFloor) {
  struct Case {
    const char* what;
    Personality p;
    glm::vec3 gun;
    bool hunting, goes;
  };
  const Case cases[] = {
      {"curious, 7 m", Personality::CURIOUS, {0, 0.04f, -7}, false, true},
      {"curious, 9 m", Personality::CURIOUS, {0, 0.04f, -9}, false, false},
      {"aggressive, 9 m", Personality::AGGRESSIVE, {0, 0.04f, -9}, false, true},
      {"coward, 3 m", Personality::COWARD, {0, 0.04f, -3}, false, false},
      {"coward hunting, 3 m", Personality::COWARD, {0, 0.04f, -3}, true, true},
      {"aggressive, on a 0.5 m crate", Personality::AGGRESSIVE, {0, 0.54f, -3}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    ActiveRagdoll* r = alerted(s, {0, 0, 0}, c.p);
    r->hunting = c.hunting;
    WeaponPickup* g = loose_gun(s, c.gun);
    s.step(1.0 / 120.0);
    r->_consider_arming();
    EXPECT_EQ(r->want_gun() == g, c.goes);
    EXPECT_EQ(r->mode == Mode::ARM, c.goes);
    EXPECT_EQ(g->claimed_by.get() == r, c.goes);
    if (c.goes) EXPECT_GE(s.find("goes for the pistol"), 0);
  }
}

// 3 m away straight but about 26 m round a wall: too far for a curious ragdoll's 8 m, within
// the 32 m of battle.
TEST(RagdollArmingSim, MeasuresTheWalkNotTheStraightLine) {
  for (bool battle : {false, true}) {
    SCOPED_TRACE(battle ? "in battle" : "outside battle");
    Session s({{{25.0f, 2.0f, 0.4f}, {0, 1.0f, -1.5f}}});
    s.step(0.1);
    ActiveRagdoll* r = alerted(s, {0, 0, 0}, Personality::CURIOUS);
    r->hunting = battle;
    WeaponPickup* g = loose_gun(s, {0, 0.04f, -3});
    s.step(1.0 / 120.0);
    r->_consider_arming();
    EXPECT_EQ(r->want_gun() == g, battle);
  }
}

// Two ragdolls and one gun: the first to consider it claims it; the other may take it once the
// first gives up.
TEST(RagdollArmingSim, OneGunOneClaimant) {
  Session s;
  ActiveRagdoll* a = alerted(s, {-1, 0, 0}, Personality::AGGRESSIVE);
  ActiveRagdoll* b = alerted(s, {1, 0, 0}, Personality::AGGRESSIVE);
  WeaponPickup* g = loose_gun(s, {0, 0.04f, -4});
  a->_consider_arming();
  b->_consider_arming();
  EXPECT_EQ(a->want_gun(), g);
  EXPECT_EQ(b->want_gun(), nullptr);
  EXPECT_TRUE(b->_gun_claimed(*g));
  a->_end_arm();
  EXPECT_EQ(g->claimed_by.get(), nullptr);
  b->_consider_arming();
  EXPECT_EQ(b->want_gun(), g);
}

// A gun that slides out of reach once the ragdoll kneels: after 4 s it stands up without it,
// leaves it unclaimed and does not try it again for 20 s.
TEST(RagdollArmingSim, ATimedOutReachBarsTheGunAndLeavesItUnclaimed) {
  Session s;
  ActiveRagdoll* r = alerted(s, {0, 0, 0}, Personality::AGGRESSIVE);
  WeaponPickup* g = loose_gun(s, {0.3f, 0.04f, -3});
  s.step(1.0 / 120.0);
  r->_consider_arming();
  ASSERT_EQ(r->want_gun(), g);
  for (int i = 0; i < 15 * 120 && r->arm_phase() != ArmPhase::KNEEL; ++i) s.step(1.0 / 120.0);
  ASSERT_EQ(r->arm_phase(), ArmPhase::KNEEL);
  g->set_position(g->global_position() + glm::vec3(0, 0, -1.6f));
  for (int i = 0; i < 15 * 120 && r->mode == Mode::ARM; ++i) s.step(1.0 / 120.0);
  EXPECT_EQ(r->gun.get(), nullptr);
  EXPECT_EQ(r->state(), State::STAND);
  EXPECT_EQ(g->claimed_by.get(), nullptr);
  EXPECT_TRUE(r->_gun_barred(*g));
  r->_consider_arming();
  EXPECT_EQ(r->want_gun(), nullptr);
  s.step(20.5);
  EXPECT_FALSE(r->_gun_barred(*g));
}

// A gun this ragdoll let go empty is never sought by it again, even with cartridges put back;
// another ragdoll goes for it.
TEST(RagdollArmingSim, NeverSeeksAGunItDroppedEmpty) {
  Session s;
  ActiveRagdoll* r = alerted(s, {0, 0, 0}, Personality::AGGRESSIVE);
  WeaponPickup* g = r->arm(Gun::PISTOL, true);
  ASSERT_TRUE(g);
  g->ammo = 0;
  g->reserve = 0;
  r->_drop_gun();
  s.step(1.0);
  r->_consider_arming();
  EXPECT_EQ(r->want_gun(), nullptr);
  g->ammo = 7;
  s.step(30.0);
  aid_test::remember_threat(*r, THREAT, 600.0f);
  RagdollInspector::alert(*r) = 3.0f;
  r->_consider_arming();
  EXPECT_EQ(r->want_gun(), nullptr);
  ActiveRagdoll* other = alerted(s, {2, 0, 0}, Personality::AGGRESSIVE);
  other->_consider_arming();
  EXPECT_EQ(other->want_gun(), g);
}

// The whole fetch: walk, kneel, reach, take, stand.
TEST(RagdollArmingSim, WalksToALoosePistolKneelsAndTakesIt) {
  Session s;
  ActiveRagdoll* r = alerted(s, {0, 0, 0}, Personality::CURIOUS);
  WeaponPickup* g = loose_gun(s, {0.2f, 0.04f, -6}, false);
  s.step(0.5);
  r->_consider_arming();
  ASSERT_EQ(r->want_gun(), g);
  bool knelt = false;
  for (int i = 0; i < 25 * 120 && (r->mode == Mode::ARM || !r->gun); ++i) {
    s.step(1.0 / 120.0);
    aid_test::remember_threat(*r, THREAT, 600.0f);
    knelt = knelt || r->getup_phase() == RagdollBody::GetupPhase::AID_KNEEL;
  }
  EXPECT_TRUE(knelt);
  EXPECT_EQ(r->gun.get(), g);
  EXPECT_GE(s.find("picked up a pistol"), 0);
  EXPECT_NE(r->mode, Mode::ARM);
  EXPECT_EQ(r->arm_phase(), ArmPhase::NONE);
}
