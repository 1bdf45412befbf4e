/*
 * Checks three decision functions of ActiveRagdoll without a scene: state_change, which names the
 * next change of posture, and lod_pick and lod_wake, which choose a level of reduced physics and
 * say when to leave it. Each test walks a table; a row starts from a default check struct, alters
 * the few fields it is about and gives the wanted answer. The defaults therefore carry meaning,
 * and changing one can move many rows at once. Rows often come in pairs on either side of a limit.
 */
#include "game/ragdoll/active_ragdoll.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using A = ActiveRagdoll;
using S = RagdollBody::State;
using Ch = A::Change;
using M = RagdollSenses::Mode;

// The texts are what the test compares, so they must stay distinct: two changes without a case
// here would both read "?" and pass as equal.
const char* change_name(Ch c) {
  switch (c) {
    case Ch::NONE:
      return "NONE";
    case Ch::STAND:
      return "STAND";
    case Ch::STAGGER:
      return "STAGGER";
    case Ch::FALL:
      return "FALL";
    case Ch::DOWN:
      return "DOWN";
    case Ch::GETUP:
      return "GETUP";
    case Ch::GETUP_LUNGE:
      return "GETUP_LUNGE";
  }
  return "?";
}

TEST(ActiveRagdollStates, TransitionThresholds) {
  struct Case {
    const char* what;
    S state;
    std::function<void(A::StateCheck&)> set;
    Ch want;
  };
  // Several rules can match one row, and the wanted value fixes which wins: upright 0.49 is also
  // under the stagger limit of 0.8, yet the answer is FALL.
  const Case cases[] = {
      {"standing still", S::STAND, [](A::StateCheck&) {}, Ch::NONE},
      {"tipped past 0.5", S::STAND, [](A::StateCheck& c) { c.upright = 0.49f; }, Ch::FALL},
      {"pelvis below 0.62 m", S::STAND, [](A::StateCheck& c) { c.height = 0.61f; }, Ch::FALL},
      {"no ground", S::STAND, [](A::StateCheck& c) { c.grounded = false; }, Ch::FALL},
      {"no ground but jumping", S::STAND,
       [](A::StateCheck& c) {
         c.grounded = false;
         c.airborne = true;
       },
       Ch::NONE},
      {"stunned out", S::STAND, [](A::StateCheck& c) { c.stun = 0.93f; }, Ch::FALL},
      {"legs gone", S::STAND, [](A::StateCheck& c) { c.legs_ok = false; }, Ch::FALL},
      {"tipped past 0.8", S::STAND, [](A::StateCheck& c) { c.upright = 0.79f; }, Ch::STAGGER},
      {"dazed", S::STAND, [](A::StateCheck& c) { c.stun = 0.46f; }, Ch::STAGGER},
      {"shoved", S::STAND,
       [](A::StateCheck& c) {
         c.vh = {1.5f, 0, 0};
       },
       Ch::STAGGER},
      {"shoved while settling", S::STAND,
       [](A::StateCheck& c) {
         c.vh = {1.5f, 0, 0};
         // Same push as the row before; a positive settle_t suppresses the stagger, and so does
         // the drag weight in the next row.
         c.settle_t = 0.3f;
       },
       Ch::NONE},
      {"shoved while dragging", S::STAND,
       [](A::StateCheck& c) {
         c.vh = {1.5f, 0, 0};
         c.drag_w = 0.6f;
       },
       Ch::NONE},
      {"walking a bit fast", S::STAND,
       [](A::StateCheck& c) {
         // Speed is judged against the wanted velocity: 1.3 against a wanted 1 passes, while 2
         // against the same 1 staggers in the next row.
         c.v_des = {1, 0, 0};
         c.vh = {1.3f, 0, 0};
       },
       Ch::NONE},
      {"carried past its pace", S::STAND,
       [](A::StateCheck& c) {
         c.v_des = {1, 0, 0};
         c.vh = {2, 0, 0};
       },
       Ch::STAGGER},
      {"stagger tipped past 0.42", S::STAGGER, [](A::StateCheck& c) { c.upright = 0.41f; }, Ch::FALL},
      {"stagger low", S::STAGGER,
       [](A::StateCheck& c) {
         c.height = 0.57f;
         c.state_time = 1;
       },
       Ch::FALL},
      {"stagger too long bent", S::STAGGER,
       [](A::StateCheck& c) {
         // Once the time is up, uprightness decides: 0.84 falls here, while 0.9 stands in the row
         // for a stagger timed out, even at a speed of 1 that is too fast for an ordinary catch.
         c.state_time = 2.6f;
         c.upright = 0.84f;
       },
       Ch::FALL},
      {"stagger too fast", S::STAGGER,
       [](A::StateCheck& c) {
         c.vh = {3.3f, 0, 0};
       },
       Ch::FALL},
      {"stagger caught", S::STAGGER,
       [](A::StateCheck& c) {
         // A catch needs enough time, low speed and an upright body together. The next two rows
         // break one condition each: 0.4 is too soon, and a speed of 0.5 is too fast.
         c.state_time = 0.6f;
         c.vh = {0.3f, 0, 0};
         c.upright = 0.9f;
       },
       Ch::STAND},
      {"stagger caught too soon", S::STAGGER,
       [](A::StateCheck& c) {
         c.state_time = 0.4f;
         c.upright = 0.9f;
       },
       Ch::NONE},
      {"stagger still moving", S::STAGGER,
       [](A::StateCheck& c) {
         c.state_time = 1;
         c.vh = {0.5f, 0, 0};
       },
       Ch::NONE},
      {"stagger timed out", S::STAGGER,
       [](A::StateCheck& c) {
         c.state_time = 2.6f;
         c.vh = {1, 0, 0};
         c.upright = 0.9f;
       },
       Ch::STAND},
      {"fall landed", S::FALLING,
       [](A::StateCheck& c) {
         // Landing needs both time and a slow pelvis: 0.7 with a speed of 0.5 is down; a time of
         // 0.5 is too soon; a pelvis at 0.7 is still sliding even after 1.
         c.state_time = 0.7f;
         c.pelvis_speed = 0.5f;
       },
       Ch::DOWN},
      {"fall too soon", S::FALLING, [](A::StateCheck& c) { c.state_time = 0.5f; }, Ch::NONE},
      {"fall still sliding", S::FALLING,
       [](A::StateCheck& c) {
         c.state_time = 1;
         c.pelvis_speed = 0.7f;
       },
       Ch::NONE},
      {"lying, wants up", S::DOWN, [](A::StateCheck& c) { c.rise = true; }, Ch::GETUP},
      {"lying", S::DOWN, [](A::StateCheck&) {}, Ch::NONE},
      {"risen", S::GETUP,
       [](A::StateCheck& c) {
         // Standing is reached from the RISE phase after enough time, with height and balance both
         // met; the two rows after this one spoil balance (0.99) and height (0.74) in turn.
         c.getup_phase = A::GetupPhase::RISE;
         c.getup_t = 0.5f;
         c.height = 0.8f;
       },
       Ch::STAND},
      {"rising, not balanced", S::GETUP,
       [](A::StateCheck& c) {
         c.getup_phase = A::GetupPhase::RISE;
         c.getup_t = 0.5f;
         c.balance = 0.99f;
       },
       Ch::NONE},
      {"rising, low", S::GETUP,
       [](A::StateCheck& c) {
         c.getup_phase = A::GetupPhase::RISE;
         c.getup_t = 0.5f;
         c.height = 0.74f;
       },
       Ch::NONE},
      {"get-up stunned", S::GETUP,
       [](A::StateCheck& c) {
         c.getup_phase = A::GetupPhase::KNEEL;
         c.stun = 0.61f;
       },
       Ch::FALL},
      {"get-up too long", S::GETUP,
       [](A::StateCheck& c) {
         c.getup_phase = A::GetupPhase::KNEEL;
         c.state_time = 7.1f;
       },
       Ch::FALL},
      {"kneeling to aid, long", S::GETUP,
       [](A::StateCheck& c) {
         c.getup_phase = A::GetupPhase::AID_KNEEL;
         c.state_time = 9;
         // The aid kneel outlasts the time limit that drops the body in the row above at 7.1. This
         // flag holds it down; the next row leaves the flag at its default and the body goes on to
         // GETUP_LUNGE.
         c.aid_or_arm = true;
       },
       Ch::NONE},
      {"aid over", S::GETUP, [](A::StateCheck& c) { c.getup_phase = A::GetupPhase::AID_KNEEL; },
       Ch::GETUP_LUNGE},
      {"dead", S::DEAD, [](A::StateCheck& c) { c.upright = 0; }, Ch::NONE},
  };
  for (const Case& c : cases) {
    A::StateCheck check;
    check.state = c.state;
    c.set(check);
    EXPECT_STREQ(change_name(A::state_change(check)), change_name(c.want)) << c.what;
  }
}

// The answer is 0 for full physics, 1 for a reduced body and 2 for one fainted and left alone.
// Rows that want 0 at a distance of 30 prove an exception, since an idle body is already reduced
// at 8.
TEST(ActiveRagdollLod, LevelChoice) {
  struct Case {
    const char* what;
    std::function<void(A::LodCheck&)> set;
    int want;
  };
  auto busy = [](A::LodCheck& c) { c.has_goal = true; };
  const Case cases[] = {
      {"near and idle", [](A::LodCheck& c) { c.distance = 3; }, 0},
      {"in a player's hands",
       [](A::LodCheck& c) {
         // Switching the levels off wins over the faint: the same fainted body gets 2 in the next
         // row.
         c.lod_enabled = false;
         c.state = S::DOWN;
         c.conscious = false;
       },
       0},
      {"fainted alone",
       [](A::LodCheck& c) {
         c.state = S::DOWN;
         c.conscious = false;
       },
       2},
      {"fainted, aided",
       [](A::LodCheck& c) {
         c.state = S::DOWN;
         c.conscious = false;
         c.aided = true;
         c.distance = 30;
       },
       0},
      {"staggering far",
       [](A::LodCheck& c) {
         c.state = S::STAGGER;
         c.distance = 30;
       },
       0},
      {"just hurt",
       [](A::LodCheck& c) {
         c.hurt_t = 0.5f;
         c.distance = 30;
       },
       0},
      {"dazed",
       [](A::LodCheck& c) {
         c.stun = 0.2f;
         c.distance = 30;
       },
       0},
      {"aiding",
       [](A::LodCheck& c) {
         c.mode = M::AID;
         c.distance = 30;
       },
       0},
      {"clutching",
       [](A::LodCheck& c) {
         c.clutch = true;
         c.distance = 30;
       },
       0},
      {"idle beyond 7 m", [](A::LodCheck& c) { c.distance = 8; }, 1},
      {"idle at 6.5 m", [](A::LodCheck& c) { c.distance = 6.5f; }, 0},
      {"idle at 6 m, already reduced",
       [](A::LodCheck& c) {
         // The limits have a gap, so a body near one does not flip between levels: 6.5 keeps a
         // full body at 0, while 6 keeps a reduced one at 1.
         c.distance = 6;
         c.physics_lod = 1;
       },
       1},
      {"walking at 8 m",
       [&](A::LodCheck& c) {
         busy(c);
         c.distance = 8;
       },
       0},
      {"walking beyond 14 m",
       [&](A::LodCheck& c) {
         busy(c);
         c.distance = 15;
       },
       1},
      {"walking at 13 m",
       [&](A::LodCheck& c) {
         busy(c);
         c.distance = 13;
       },
       0},
      {"walking at 13 m, already reduced",
       [&](A::LodCheck& c) {
         busy(c);
         c.distance = 13;
         c.physics_lod = 1;
       },
       1},
      {"fighting far",
       [&](A::LodCheck& c) {
         busy(c);
         c.gun_fight = true;
         c.distance = 30;
       },
       0},
      {"out of view at 7 m",
       [&](A::LodCheck& c) {
         busy(c);
         c.distance = 7;
         c.out_of_view = true;
         // Being out of view shortens the distance for a busy body, here to under 7, with one
         // player; with two, the next row ignores it.
         c.players = 1;
       },
       1},
      {"out of view, two players",
       [&](A::LodCheck& c) {
         busy(c);
         c.distance = 7;
         c.out_of_view = true;
         c.players = 2;
       },
       0},
      {"alert counts as busy",
       [](A::LodCheck& c) {
         c.alert = 0.5f;
         c.distance = 8;
       },
       0},
  };
  for (const Case& c : cases) {
    A::LodCheck check;
    c.set(check);
    EXPECT_EQ(A::lod_pick(check), c.want) << c.what;
  }
}

// Asks whether a body already reduced must return to full physics at once. The two levels wake on
// different things: aid wakes level 2 but not level 1.
TEST(ActiveRagdollLod, WakeTests) {
  struct Case {
    const char* what;
    std::function<void(A::LodCheck&)> set;
    bool want;
  };
  auto fainted = [](A::LodCheck& c) {
    c.physics_lod = 2;
    c.state = c.lod_state = S::DOWN;
    c.conscious = false;
  };
  const Case cases[] = {
      {"level 2 quiet", fainted, false},
      {"level 2 wakes up",
       [&](A::LodCheck& c) {
         // The helper comes first because it assigns these fields itself; called last, it would
         // undo the change this row is about.
         fainted(c);
         c.conscious = true;
       },
       true},
      {"level 2 aided",
       [&](A::LodCheck& c) {
         fainted(c);
         c.aided = true;
       },
       true},
      {"level 2 hurt",
       [&](A::LodCheck& c) {
         fainted(c);
         c.hurt_t = 0.05f;
       },
       true},
      {"level 2 dies",
       [&](A::LodCheck& c) {
         fainted(c);
         c.state = S::DEAD;
       },
       true},
      {"level 1 quiet", [](A::LodCheck& c) { c.physics_lod = 1; }, false},
      {"level 1 dazed",
       [](A::LodCheck& c) {
         c.physics_lod = 1;
         c.stun = 0.25f;
       },
       true},
      {"level 1 shoving",
       [](A::LodCheck& c) {
         c.physics_lod = 1;
         c.shoving = true;
       },
       true},
      {"level 1 surrenders",
       [](A::LodCheck& c) {
         c.physics_lod = 1;
         c.mode = M::SURRENDER;
       },
       true},
      {"level 1 staggers",
       [](A::LodCheck& c) {
         c.physics_lod = 1;
         c.state = S::STAGGER;
       },
       true},
      {"level 1 conscious is normal",
       [](A::LodCheck& c) {
         c.physics_lod = 1;
         c.aided = true;
       },
       false},
  };
  for (const Case& c : cases) {
    A::LodCheck check;
    c.set(check);
    EXPECT_EQ(A::lod_wake(check), c.want) << c.what;
  }
}

}  // namespace
