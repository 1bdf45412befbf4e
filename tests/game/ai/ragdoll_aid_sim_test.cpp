// First aid in headless sessions: who is chosen as a casualty, the drag's pull and the side to
// kneel on, where a wound is pressed and which wound the press slows, breaking off, and the
// whole rescue of a friend lying in the open.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "aid_arena.h"
#include "platform/math/math_util.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/static_body.h"

namespace {

using aid_test::Box;
using aid_test::Session;
using Personality = RagdollBody::Personality;
using State = RagdollBody::State;
using AidPhase = RagdollSenses::AidPhase;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

struct AidProbe : ActiveRagdoll {
  using RagdollAid::_kneel_side;
};

// A bleeding wound on a part of `b` at `local` (the part's frame), facing `normal` there.
std::shared_ptr<WoundRecord> wound(ActiveRagdoll& b, int part, float rate, const glm::vec3& local = {0, 0, 0},
                                   const glm::vec3& normal = {0, 0, -1}) {
  return RagdollInspector::open_wound(b, part, b.part(part), local, normal, rate, false);
}

}  // namespace

// Who is taken on, one helper and its candidates at a time, asked on a scan as it stands.
TEST(RagdollAidSim, ChoosesItsCasualtyByFearQuietLifeAndBleeding) {
  struct Case {
    const char* what;
    Personality helper;
    float fear, heard_ago;
    // The first candidate: 4 m ahead; dead for `dead_s` s when above 0, else lying down.
    float dead_s;
    bool conscious;
    float bleed;
    bool checked;
    bool chosen;
  };
  const Case cases[] = {
      {"a coward, shot 9 s ago", Personality::COWARD, 0.0f, 9.0f, 0.0f, false, 3.0f, false, false},
      {"a curious one, shot 9 s ago", Personality::CURIOUS, 0.65f, 9.0f, 0.0f, false, 3.0f, false, true},
      {"a curious one, too afraid", Personality::CURIOUS, 0.7f, 9.0f, 0.0f, false, 3.0f, false, false},
      {"the dead, calm and quiet", Personality::CURIOUS, 0.5f, 9.0f, 60.0f, false, 0.0f, false, true},
      {"the dead, afraid", Personality::CURIOUS, 0.55f, 9.0f, 60.0f, false, 0.0f, false, false},
      {"the dead, a shot 7 s ago", Personality::CURIOUS, 0.0f, 7.0f, 60.0f, false, 0.0f, false, false},
      {"the dead for too long", Personality::CURIOUS, 0.0f, 9.0f, 95.0f, false, 0.0f, false, false},
      {"awake, fit legs, a trickle", Personality::AGGRESSIVE, 0.0f, 9.0f, 0.0f, true, 0.5f, false, false},
      {"awake, fit legs, bleeding", Personality::AGGRESSIVE, 0.0f, 9.0f, 0.0f, true, 1.2f, false, true},
      {"checked, bleeding 1.2", Personality::AGGRESSIVE, 0.0f, 9.0f, 0.0f, false, 1.2f, true, false},
      {"checked, bleeding 1.6", Personality::AGGRESSIVE, 0.0f, 9.0f, 0.0f, false, 1.6f, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    ActiveRagdoll* helper = s.ragdoll({0, 0, 0}, c.helper);
    ActiveRagdoll* cas = s.ragdoll({0, 0, -4}, Personality::CURIOUS);
    s.step(0.5);
    aid_test::lay_down(*cas, c.conscious);
    if (c.dead_s > 0.0f) {
      RagdollInspector::state(*cas) = State::DEAD;
      RagdollInspector::state_time(*cas) = c.dead_s;
    } else {
      if (c.conscious) RagdollInspector::leg_hp(*cas) = {1.0f, 1.0f};
      if (c.bleed > 0.0f) wound(*cas, RagdollBody::R_THIGH, c.bleed);
    }
    if (c.checked) helper->_mark_checked(cas);
    helper->_note_hurt(cas);
    RagdollInspector::fear(*helper) = c.fear;
    helper->_shot_heard_t = c.heard_ago;
    helper->_consider_aid();
    EXPECT_EQ(helper->_aid.get() == cas, c.chosen);
    EXPECT_EQ(helper->mode == RagdollSenses::Mode::AID, c.chosen);
    if (c.chosen) {
      EXPECT_EQ(cas->aided_by.get() == helper, c.dead_s <= 0.0f) << "the dead are never marked";
      const std::string line = c.dead_s > 0.0f ? "goes to check on Zemro #" : "goes to help Zemro #";
      EXPECT_GE(s.find(line), 0);
    }
  }
}

TEST(RagdollAidSim, PrefersTheLivingUpToSixMetresFartherThanTheDead) {
  for (float extra : {5.0f, 7.0f}) {
    SCOPED_TRACE(extra);
    Session s;
    ActiveRagdoll* helper = s.ragdoll({0, 0, 0}, Personality::CURIOUS);
    ActiveRagdoll* dead = s.ragdoll({0, 0, -3}, Personality::CURIOUS);
    ActiveRagdoll* hurt = s.ragdoll({0, 0, 3 + extra}, Personality::CURIOUS);
    s.step(0.5);
    aid_test::lay_down(*dead, false);
    RagdollInspector::state(*dead) = State::DEAD;
    aid_test::lay_down(*hurt, false);
    wound(*hurt, RagdollBody::CHEST, 3.0f);
    helper->_note_hurt(dead);
    helper->_note_hurt(hurt);
    helper->_consider_aid();
    EXPECT_EQ(helper->_aid.get(), extra < 6.0f ? hurt : dead);
  }
}

// A casualty 6 m away straight but behind a long wall: its path is over 24 m.
TEST(RagdollAidSim, SkipsACasualtyWhosePathIsTooLong) {
  Session s({{{26.0f, 2.0f, 0.4f}, {0, 1.0f, -3}}});
  s.step(0.1);
  ActiveRagdoll* helper = s.ragdoll({0, 0, 0}, Personality::AGGRESSIVE);
  ActiveRagdoll* cas = s.ragdoll({0, 0, -6}, Personality::CURIOUS);
  s.step(0.5);
  aid_test::lay_down(*cas, false);
  wound(*cas, RagdollBody::CHEST, 3.0f);
  helper->_note_hurt(cas);
  helper->_consider_aid();
  EXPECT_EQ(helper->_aid.get(), nullptr);
}

TEST(RagdollAid, DragPullIsCappedAndOnlyLifts) {
  struct Case {
    const char* what;
    glm::vec3 wanted, grip, dv;
    float h_len, lift;
  };
  const Case cases[] = {
      {"gentle: the spring alone", {0.3f, 0.6f, 0}, {0, 0.6f, 0}, {0, 0, 0}, 480.0f, 0.0f},
      {"far: capped at 1100 N", {2.0f, 0.6f, 1.0f}, {0, 0.6f, 0}, {0, 0, 0}, 1100.0f, 0.0f},
      {"damped by the lag", {0.3f, 0.6f, 0}, {0, 0.6f, 0}, {1.0f, 0, 0}, 320.0f, 0.0f},
      {"low grip: lifted", {0, 0.6f, 0}, {0, 0.4f, 0}, {0, 0, 0}, 0.0f, 500.0f},
      {"far below: lift capped", {0, 0.6f, 0}, {0, 0.0f, 0}, {0, 0, 0}, 0.0f, 750.0f},
      {"above: never pushed down", {0, 0.6f, 0}, {0, 0.9f, 0}, {0, 0, 0}, 0.0f, 0.0f},
      {"rising fast: the damper only takes the lift to 0",
       {0, 0.6f, 0},
       {0, 0.55f, 0},
       {0, 3.0f, 0},
       0.0f,
       0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RagdollAid::DragForce f = RagdollAid::drag_force(c.wanted, c.grip, c.dv);
    EXPECT_NEAR(glm::length(f.h), c.h_len, 0.5f);
    EXPECT_FLOAT_EQ(f.h.y, 0.0f);
    EXPECT_NEAR(f.v, c.lift, 0.5f);
  }
}

// After a drag the helper kneels on the side nearer to it unless the arena blocks that side.
TEST(RagdollAidSim, KneelsOnTheFreeSideAfterADrag) {
  for (bool wall : {false, true}) {
    SCOPED_TRACE(wall ? "a wall on the near side" : "open floor");
    Session s;
    AidProbe* helper = s.ragdoll<AidProbe>({0, 0, 1.8f}, Personality::CURIOUS);
    ActiveRagdoll* cas = s.ragdoll({0, 0, -0.3f}, Personality::CURIOUS, kHalfPi);
    s.step(0.3);
    RagdollInspector::leg_hp(*cas) = {0.0f, 0.0f};
    s.step(3.0);
    ASSERT_EQ(cas->state(), State::DOWN);
    helper->_aid = cas;
    const glm::vec3 d = horizontal(cas->ps(RagdollBody::CHEST).pos - cas->ps(RagdollBody::PELVIS).pos);
    ASSERT_GT(glm::length(d), 0.2f);
    const glm::vec3 sx = glm::normalize(glm::vec3(-d.z, 0, d.x));
    const glm::vec3 wp = cas->center();
    const float near_side = glm::dot(sx, helper->ps(RagdollBody::PELVIS).pos - wp) > 0.0f ? 1.0f : -1.0f;
    if (wall) {
      // A wall 0.7 m out on the near side, across the kneeling point's ray.
      auto w = std::make_unique<StaticBody>("Wall");
      w->set_position(wp + sx * (near_side * 0.7f) + glm::vec3(0, 0.5f, 0) - glm::vec3(0, wp.y, 0));
      w->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(0.2f, 1.0f, 0.2f)));
      w->set_collision_layer(Layers::WORLD);
      s.scene.root()->add_child(std::move(w));
    }
    s.step(1.0 / 120.0);
    EXPECT_EQ(helper->_kneel_side(*cas), wall ? -near_side : near_side);
    helper->_aid = {};
  }
}

// A wound on the underside is pressed on the top of the same part; a wound whose body is gone or
// whose point is no number is never chosen.
TEST(RagdollAidSim, PressesAWoundFromAboveAndSkipsBrokenOnes) {
  Session s;
  ActiveRagdoll* helper = s.ragdoll({0, 0, 1.0f}, Personality::CURIOUS);
  ActiveRagdoll* cas = s.ragdoll({0, 0, -1.0f}, Personality::CURIOUS);
  s.step(0.3);
  helper->_aid = cas;
  const RigidBody* chest = cas->part(RagdollBody::CHEST);
  const Basis b = chest->global_transform().basis;
  const glm::vec3 down_local = glm::transpose(b.m) * glm::vec3(0, -1, 0);
  const glm::vec3 side_local = glm::transpose(b.m) * glm::vec3(1, 0, 0);
  auto under = wound(*cas, RagdollBody::CHEST, 2.0f, down_local * 0.1f, down_local);
  const glm::vec3 p = helper->_press_point(*under);
  EXPECT_NEAR(p.y, chest->global_position().y + cas->part_radius(RagdollBody::CHEST), 1e-4f);
  auto beside = wound(*cas, RagdollBody::CHEST, 1.0f, side_local * 0.1f, side_local);
  EXPECT_NEAR(
      glm::distance(helper->_press_point(*beside), chest->global_transform().xform(side_local * 0.1f)), 0.0f,
      1e-4f);

  // The worst wound is chosen; a worse one with a point that is no number, or on a freed body,
  // is passed over.
  EXPECT_EQ(helper->_aid_point(), p);
  EXPECT_EQ(helper->aid_wound(), under.get());
  wound(*cas, RagdollBody::CHEST, 5.0f, {NaN, 0, 0});
  auto gone = wound(*cas, RagdollBody::CHEST, 6.0f);
  gone->body = Handle<RigidBody>();
  helper->_aid_point();
  EXPECT_EQ(helper->aid_wound(), under.get());
  helper->_aid = {};
}

// While a hand rests within 0.16 m of the chosen wound's press point, that very wound is
// pressed (and bleeds at 0.3 of its rate); another wound, or an equal copy, is not.
TEST(RagdollAidSim, PressingHoldsOnlyTheChosenWoundUnderAHand) {
  Session s;
  ActiveRagdoll* helper = s.ragdoll({0, 0, 0.4f}, Personality::CURIOUS);
  ActiveRagdoll* cas = s.ragdoll({0, 0, -0.4f}, Personality::CURIOUS);
  s.step(0.3);
  const RigidBody* chest = cas->part(RagdollBody::CHEST);
  const glm::vec3 hand = helper->part(RagdollBody::R_HAND)->global_position();
  const glm::vec3 local = chest->global_transform().xform_inv(hand);
  auto pressed = wound(*cas, RagdollBody::CHEST, 3.0f, local + glm::vec3(0, 0.1f, 0), {0, 0, -1});
  auto other = wound(*cas, RagdollBody::CHEST, 1.0f, local, {0, 0, -1});
  helper->_aid = cas;
  helper->mode = RagdollSenses::Mode::AID;
  cas->_helped_by(helper);
  helper->_aid_point();
  ASSERT_EQ(helper->aid_wound(), pressed.get());
  helper->_aid_phase = AidPhase::GO;
  EXPECT_FALSE(cas->_pressed_by_friend(*pressed)) << "only while kneeling";
  helper->_aid_phase = AidPhase::KNEEL;
  EXPECT_TRUE(helper->pressing(*pressed));
  EXPECT_TRUE(cas->_pressed_by_friend(*pressed));
  EXPECT_FALSE(cas->_pressed_by_friend(*other));
  const WoundRecord copy = *pressed;
  EXPECT_FALSE(helper->pressing(copy)) << "matched by identity, not contents";
  cas->_unhelped_by(helper);
  EXPECT_FALSE(cas->_pressed_by_friend(*pressed)) << "no helper, no press";
  helper->_end_aid();
}

namespace {

// A downed friend (both legs out, a 6 ml/s thigh wound) in the open before the threat, its
// helper 3.6 m away, and a 3 x 1.3 x 1 m box 4 m behind the casualty.
struct Rescue {
  Session s;
  ActiveRagdoll* helper = nullptr;
  ActiveRagdoll* cas = nullptr;
  std::shared_ptr<WoundRecord> thigh;
  static constexpr glm::vec3 THREAT{0, 1.6f, 10};

  explicit Rescue(int seed = 1) : s({{{3.0f, 1.3f, 1.0f}, {0, 0.65f, -4.0f}}}, seed) {
    s.step(0.1);
    cas = s.ragdoll({0, 0, 0}, Personality::CURIOUS);
    helper = s.ragdoll({3.6f, 0, 0}, Personality::CURIOUS, kHalfPi);
    s.step(0.3);
    RagdollInspector::leg_hp(*cas) = {0.0f, 0.0f};
    s.step(3.0);
    thigh = wound(*cas, RagdollBody::R_THIGH, 6.0f);
    helper->_note_hurt(cas);
    aid_test::remember_threat(*helper, THREAT, 600.0f);
  }
  bool pressing() const { return helper->pressing(*thigh); }
};

}  // namespace

TEST(RagdollAidSim, DragsAFriendBehindTheBoxThenPressesItsWound) {
  Rescue r;
  ASSERT_EQ(r.cas->state(), State::DOWN);
  int kneel_ticks = 0, press_ticks = 0;
  bool dragged = false;
  for (int i = 0; i < 40 * 120 && r.s.find("checked") < 0; ++i) {
    r.s.step(1.0 / 120.0);
    dragged = dragged || r.helper->_aid_phase == AidPhase::DRAG;
    if (r.helper->_aid_phase == AidPhase::KNEEL &&
        r.helper->getup_phase() == RagdollBody::GetupPhase::AID_KNEEL) {
      ++kneel_ticks;
      press_ticks += r.pressing() ? 1 : 0;
    }
  }
  EXPECT_GE(r.s.find("goes to help Zemro #"), 0);
  EXPECT_GE(r.s.find("drags Zemro #"), 0);
  EXPECT_TRUE(dragged);
  EXPECT_FALSE(r.cas->_exposed_to(Rescue::THREAT)) << "the casualty lies in cover";
  EXPECT_GT(kneel_ticks, 120);
  EXPECT_GT(press_ticks, kneel_ticks / 3);
}

TEST(RagdollAidSim, AHitHelperLeavesTurningAwayAndWaitsFiveSeconds) {
  Rescue r;
  aid_test::remember_threat(*r.helper, glm::vec3(0.0f), 0.0f);  // no threat: no drag
  for (int i = 0; i < 15 * 120 && r.helper->getup_phase() != RagdollBody::GetupPhase::AID_KNEEL; ++i)
    r.s.step(1.0 / 120.0);
  ASSERT_EQ(r.helper->_aid_phase, AidPhase::KNEEL);
  r.s.step(0.5);
  r.helper->_hurt_t = 0.0f;
  r.s.step(1.0 / 60.0);
  EXPECT_GE(r.s.find("leaves Zemro #"), 0);
  EXPECT_EQ(r.helper->_aid_phase, AidPhase::UP);
  EXPECT_EQ(r.cas->aided_by.get(), nullptr);
  // It turns 1.9 rad, to the side whose point ahead lies farther from the body.
  const float turn = angle_difference(r.helper->facing(), r.helper->aid_turn_to());
  EXPECT_NEAR(std::fabs(turn), 1.9f, 0.02f);
  const glm::vec3 pelvis = r.helper->ps(RagdollBody::PELVIS).pos;
  auto ahead_gap = [&](float yaw) {
    const glm::vec3 p = horizontal(pelvis + glm::vec3(-std::sin(yaw), 0, -std::cos(yaw)) * 0.45f);
    float gap = 1e9f;
    for (int part : {RagdollBody::HEAD, RagdollBody::CHEST, RagdollBody::PELVIS, RagdollBody::R_SHIN,
                     RagdollBody::L_SHIN})
      gap = std::min(gap, glm::distance(p, horizontal(r.cas->ps(part).pos)));
    return gap;
  };
  EXPECT_GE(ahead_gap(r.helper->aid_turn_to()), ahead_gap(r.helper->facing() - turn));
  for (int i = 0; i < 10 * 120 && r.helper->mode == RagdollSenses::Mode::AID; ++i) r.s.step(1.0 / 120.0);
  ASSERT_EQ(r.helper->mode, RagdollSenses::Mode::WANDER);
  EXPECT_EQ(r.helper->state(), State::STAND);
  r.helper->_hurt_t = 99.0f;  // only the cooldown holds it back now
  r.helper->_consider_aid();
  EXPECT_EQ(r.helper->_aid.get(), nullptr);
  r.s.step(5.1);
  RagdollInspector::think_t(*r.helper) = 0.0f;
  r.helper->_hurt_t = 99.0f;
  r.helper->_consider_aid();
  EXPECT_EQ(r.helper->_aid.get(), r.cas);
}

// A dead friend is knelt by for 3.2 s once noticed; the helper is shaken by it and steps back
// about 2.5 m from the body unless it now hides.
TEST(RagdollAidSim, ChecksOnADeadFriendThenStepsBack) {
  Session s;
  ActiveRagdoll* helper = s.ragdoll({2.5f, 0, 0}, Personality::AGGRESSIVE, kHalfPi);
  ActiveRagdoll* dead = s.ragdoll({0, 0, 0}, Personality::CURIOUS);
  s.step(0.3);
  dead->die_of(RagdollPhysiology::DeathCause::TRAUMA);
  s.step(3.0);
  ASSERT_TRUE(dead->is_dead());
  helper->_note_hurt(dead);
  helper->_idle_t = 60.0f;
  helper->_shot_heard_t = 99.0f;
  const float fear = helper->fear();
  helper->_consider_aid();
  ASSERT_EQ(helper->_aid.get(), dead);
  EXPECT_EQ(dead->aided_by.get(), nullptr);
  for (int i = 0; i < 20 * 120 && s.find("he is dead") < 0; ++i) s.step(1.0 / 120.0);
  ASSERT_GE(s.find("checked on Zemro #"), 0);
  EXPECT_GT(helper->fear(), fear + 0.05f);
  EXPECT_TRUE(helper->checked(dead));
  for (int i = 0; i < 10 * 120 && helper->mode == RagdollSenses::Mode::AID; ++i) s.step(1.0 / 120.0);
  ASSERT_EQ(helper->mode, RagdollSenses::Mode::WANDER);
  ASSERT_TRUE(helper->steering()._has_goal);
  EXPECT_NEAR(glm::distance(horizontal(helper->steering().destination()), horizontal(helper->ps(0).pos)),
              2.5f, 0.4f);
  s.step(4.0);
  EXPECT_GT(glm::distance(horizontal(helper->ps(0).pos), horizontal(dead->center())), 2.0f);
}
