// Battle orders and the objective, in small baked arenas: which orders take effect and what they
// log, fighting on the way to the point, holding, the bound's choice of spot, spreading out on
// the point and keeping out of friends' lines of fire.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/core/game.h"
#include "game/core/gun.h"
#include "game/modes/level.h"
#include "game/player/player_body.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "platform/math/math_util.h"
#include "platform/scene/scene.h"
#include "support/arena_session.h"

namespace {

using Mode = RagdollSenses::Mode;
using Order = RagdollTactics::Order;
using Personality = RagdollBody::Personality;

// The orders' arena is 60 m across, room for a bound of 12 m from anywhere near the middle.
constexpr float ORDER_FLOOR_M = 60.0f;

// A team fighter whose gun sees exactly what the test says and whose threat the test sets.
struct Fighter : ActiveRagdoll {
  std::optional<glm::vec3> seen;
  glm::vec3 eye{0.0f};
  std::optional<glm::vec3> _gun_target() override { return seen; }
  glm::vec3 _player_eye() const override { return eye; }

  void threat_at(const glm::vec3& p) {
    eye = p;
    _remember_threat(p);
    _set_threat_memory(60.0f);
  }
};

struct OrderSession : ArenaSession {
  explicit OrderSession(std::vector<ArenaBox> boxes = {}) : ArenaSession(std::move(boxes), ORDER_FLOOR_M) {}

  // A standing fighter of team 0 with its objective, settled; a Rifle of plenty cartridges when
  // `armed`. Its mind is on.
  Fighter* fighter(const glm::vec3& at, const glm::vec3& objective, bool armed = true) {
    auto b = std::make_unique<Fighter>();
    b->set_position(at);
    b->set_random_personality(false);
    b->set_personality(Personality::AGGRESSIVE);
    b->set_team(0);
    Fighter* f = scene.root()->add_child(std::move(b));
    f->add_to_group("npc");
    f->hold_full_detail(true);
    step(0.25);
    if (armed) f->arm(Gun::RIFLE, true)->ammo = 1000;
    f->set_objective(objective);
    return f;
  }
};

float flat_dist(const glm::vec3& a, const glm::vec3& b) {
  return std::hypot(a.x - b.x, a.z - b.z);
}

glm::vec3 pelvis(const ActiveRagdoll& f) {
  return f.ps(RagdollBody::PELVIS).pos;
}

// A bound in progress, so that a repeat that takes effect shows by resetting it.
void mark_bound(ActiveRagdoll& f) {
  RagdollInspector::order_done(f) = true;
  RagdollInspector::adv_spot(f) = {5, 0, 5};
  RagdollInspector::order_new(f) = false;
}

bool bound_reset(ActiveRagdoll& f) {
  return !f.order_done() && !RagdollBody::is_set(f.adv_spot()) && RagdollInspector::order_new(f);
}

// A low box 3 m wide; its firing spots stand 1.55 m behind its centre line (on +z).
ArenaBox low_box(float z) {
  return {{3, 1.2f, 1}, {0, 0.6f, z}};
}

}  // namespace

// The battle repeats its orders every second: only a new order, a goal moved by more than 1 m or
// a fresh order starts a new bound; no goal and no goal are the same goal.
TEST(RagdollCaptureSim, ARepeatedOrderChangesNothingUnlessItsGoalMovedOrItIsFresh) {
  const glm::vec3 g(0, 0, -10);
  struct Case {
    const char* name;
    Order first;
    std::optional<glm::vec3> first_goal;
    Order then;
    std::optional<glm::vec3> goal;
    bool fresh;
    bool takes;
  };
  const Case cases[] = {
      {"the same", Order::ADVANCE, g, Order::ADVANCE, g, false, false},
      {"goal 0.8 m off", Order::ADVANCE, g, Order::ADVANCE, g + glm::vec3(0.8f, 0, 0), false, false},
      {"goal 1.2 m off", Order::ADVANCE, g, Order::ADVANCE, g + glm::vec3(1.2f, 0, 0), false, true},
      {"fresh", Order::ADVANCE, g, Order::ADVANCE, g, true, true},
      {"another order", Order::ADVANCE, g, Order::HOLD, g, false, true},
      {"goal dropped", Order::ADVANCE, g, Order::ADVANCE, std::nullopt, false, true},
      {"none and none", Order::CAPTURE, std::nullopt, Order::CAPTURE, std::nullopt, false, false},
  };
  OrderSession s;
  Fighter* f = s.fighter({0, 0, 0}, {0, 0, -20});
  f->ai_enabled = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f->set_order(Order::NONE);
    f->set_order(c.first, c.first_goal);
    mark_bound(*f);
    f->set_order(c.then, c.goal, c.fresh);
    EXPECT_EQ(bound_reset(*f), c.takes);
    EXPECT_EQ(f->order(), c.then);
    if (c.takes) {
      EXPECT_EQ(f->order_goal().has_value(), c.goal.has_value());
    }
  }
}

// Only a change of order logs, and only ADVANCE and CAPTURE, and not once dead. An order that
// is no order, or a goal or objective that is no point, is refused and the old one stands.
TEST(RagdollCaptureSim, ChangesOfOrderLogAndBadOrdersAreRefused) {
  struct Case {
    Order from, to;
    bool dead;
    const char* line;  // after the tag; empty: nothing
  };
  const Case cases[] = {
      {Order::NONE, Order::HOLD, false, ""},
      {Order::NONE, Order::ADVANCE, false, " moves up"},
      {Order::HOLD, Order::CAPTURE, false, " goes for the enemy"},
      {Order::CAPTURE, Order::NONE, false, ""},
      {Order::NONE, Order::CAPTURE, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(RagdollTactics::order_name(c.from)) + " to " + RagdollTactics::order_name(c.to));
    OrderSession s;
    Fighter* f = s.fighter({0, 0, 0}, {0, 0, -20});
    f->ai_enabled = false;
    f->set_objective(glm::vec3(0, 0, -20), "the enemy");
    f->set_order(c.from);
    if (c.dead) RagdollInspector::state(*f) = RagdollBody::State::DEAD;
    s.log.clear();
    f->set_order(c.to, std::nullopt, true);
    EXPECT_EQ(f->order(), c.to);
    if (*c.line) {
      EXPECT_EQ(s.log, std::vector<std::string>{f->tag() + c.line});
    } else {
      EXPECT_TRUE(s.log.empty()) << s.log.front();
    }
  }

  OrderSession s;
  Fighter* f = s.fighter({0, 0, 0}, {0, 0, -20});
  f->ai_enabled = false;
  const glm::vec3 g(0, 0, -10);
  f->set_order(Order::ADVANCE, g);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  f->set_order(Order::HOLD, glm::vec3(nan, 0, 0));
  f->set_order(Order(7));
  f->set_order(Order::ADVANCE, glm::vec3(RagdollBody::UNSET.x, 0, 0), true);
  EXPECT_EQ(f->order(), Order::ADVANCE);
  EXPECT_EQ(f->order_goal(), std::optional<glm::vec3>(g));
  f->set_objective(glm::vec3(0, nan, 0));
  f->set_objective(RagdollBody::UNSET);
  EXPECT_EQ(f->objective(), std::optional<glm::vec3>(glm::vec3(0, 0, -20)));
}

// Under CAPTURE a target 9 m away does not stop the fighter: it walks on and, within 10 m of the
// objective, faces the threat. At 7 m it fights at once, without looking for a firing position,
// though the low box before it offers one.
TEST(RagdollCaptureSim, UnderCaptureOnlyACloseTargetIsFoughtAndAtOnce) {
  struct Case {
    float threat_z;
    bool fights;
  };
  for (const Case c : {Case{6.0f, false}, Case{4.0f, true}}) {
    SCOPED_TRACE(c.threat_z);
    OrderSession s({low_box(0.0f)});
    const glm::vec3 objective(-8, 0, -3);
    Fighter* f = s.fighter({0, 0, -3}, objective);
    const glm::vec3 threat(0, 1.5f, c.threat_z);
    f->threat_at(threat);
    f->seen = threat;
    f->set_order(Order::CAPTURE);
    s.step(0.5);
    EXPECT_FALSE(s.has("takes up a firing position"));
    if (c.fights) {
      EXPECT_EQ(f->mode, Mode::FIGHT);
      EXPECT_TRUE(s.has("stands and fights"));
      continue;
    }
    EXPECT_EQ(f->mode, Mode::CAPTURE);
    EXPECT_TRUE(f->steering()._has_goal);
    EXPECT_LT(glm::distance(f->steering()._face_to, threat), 0.01f);
    s.step(6.0);
    EXPECT_LT(flat_dist(pelvis(*f), objective), RagdollTactics::OBJ_RADIUS) << "it walked onto the point";
  }
}

// Without an order, a target on the way sends the fighter to a firing position when there is
// one, else into the fight where it stands.
TEST(RagdollCaptureSim, WithoutAnOrderATargetSendsItToAPositionOrIntoTheFight) {
  for (const bool box : {true, false}) {
    SCOPED_TRACE(box);
    OrderSession s(box ? std::vector<ArenaBox>{low_box(0.0f)} : std::vector<ArenaBox>{});
    Fighter* f = s.fighter({0, 0, -3}, {0, 0, -15});
    const glm::vec3 threat(0, 1.5f, 10);
    f->threat_at(threat);
    f->_start_capture();
    EXPECT_TRUE(s.has("makes for the point"));
    f->seen = threat;
    s.step(0.2);
    EXPECT_EQ(f->mode, box ? Mode::COVER : Mode::FIGHT);
    EXPECT_EQ(f->fire_pos(), box);
  }
}

// HOLD keeps an armed fighter with a known threat where it is, facing it; without a gun or
// without a threat the fighter goes onto the objective instead.
TEST(RagdollCaptureSim, HoldWithoutAGunOrAThreatGoesOntoTheObjective) {
  struct Case {
    bool armed, threat;
    bool goes;
  };
  for (const Case c : {Case{false, true, true}, Case{true, false, true}, Case{true, true, false}}) {
    SCOPED_TRACE(std::string(c.armed ? "armed" : "unarmed") + (c.threat ? ", threat" : ", no threat"));
    OrderSession s;
    const glm::vec3 objective(0, 0, -8);
    Fighter* f = s.fighter({0, 0, 0}, objective, c.armed);
    if (c.threat) f->threat_at({12, 1.5f, 0});
    f->set_order(Order::HOLD);
    s.step(8.0);
    EXPECT_EQ(f->mode, Mode::CAPTURE);
    if (c.goes) {
      EXPECT_LT(flat_dist(pelvis(*f), objective), RagdollTactics::OBJ_RADIUS * RagdollTactics::OBJ_ON + 0.5f);
    } else {
      EXPECT_LT(flat_dist(pelvis(*f), {0, 0, 0}), 0.5f);
      EXPECT_NEAR(angle_difference(f->facing(), std::atan2(-12.0f, 0.0f)), 0.0f, 0.35f);
    }
  }
}

// A bound's spot must gain at least 3 m toward the goal, lie 1 to 12 m away and be reachable by
// a path of at most 1.6 times its straight distance plus 2 m. Each arena holds one low box with
// the threat 10 m beyond it and the goal 2 m short of the threat.
TEST(RagdollCaptureSim, ABoundRefusesSpotsTooNearTooFarGainingTooLittleOrRoundABend) {
  struct Case {
    const char* name;
    float box_z;
    bool wall;  // a long wall across the way to the spot
    bool found;
  };
  const Case cases[] = {
      {"4.45 m ahead", -6.0f, false, true},    {"11.45 m ahead", -13.0f, false, true},
      {"12.45 m ahead", -14.0f, false, false}, {"2.45 m ahead: too little gain", -4.0f, false, false},
      {"0.45 m ahead", -2.0f, false, false},   {"behind a long wall", -6.0f, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ArenaBox> boxes{low_box(c.box_z)};
    if (c.wall) boxes.push_back({{30, 2.4f, 0.4f}, {0, 1.2f, -2.5f}, false});
    OrderSession s(boxes);
    Fighter* f = s.fighter({0, 0, 0}, {0, 0, c.box_z - 8});
    f->ai_enabled = false;
    const glm::vec3 threat(0, 1.5f, c.box_z - 10);
    const glm::vec3 spot = f->_advance_spot(threat, {0, 0, c.box_z - 8});
    ASSERT_EQ(RagdollBody::is_set(spot), c.found);
    if (c.found) {
      EXPECT_NEAR(spot.z, c.box_z + 1.55f, 0.1f);
    }
  }
}

// Without a covered spot, a bound toward the objective declines (the fighter walks onto the
// point), and one toward a flank goal steps 12 m straight on.
TEST(RagdollCaptureSim, WithoutCoverABoundDeclinesForTheObjectiveAndStepsStraightForAFlank) {
  OrderSession s;
  Fighter* f = s.fighter({0, 0, 0}, {0, 0, -20});
  f->ai_enabled = false;
  const glm::vec3 threat(0, 1.5f, -30);
  f->set_order(Order::ADVANCE);
  EXPECT_FALSE(f->_advance(1.0f / 120.0f, threat));
  EXPECT_FALSE(RagdollBody::is_set(f->adv_spot()));

  f->set_order(Order::ADVANCE, glm::vec3(20, 0, 0));
  EXPECT_TRUE(f->_advance(1.0f / 120.0f, threat));
  EXPECT_NEAR(f->adv_spot().x, RagdollTactics::ADV_STEP, 0.3f);
  EXPECT_NEAR(f->adv_spot().z, 0.0f, 0.3f);
  EXPECT_TRUE(f->steering()._has_goal);
}

// Two friends sent onto the point side by side choose spots at least 2 m apart and stand there.
TEST(RagdollCaptureSim, TwoFriendsOnThePointHoldSpotsAtLeastTwoMetresApart) {
  OrderSession s;
  const glm::vec3 objective(0, 0, 0);
  Fighter* a = s.fighter({-0.4f, 0, 7}, objective, false);
  Fighter* b = s.fighter({0.4f, 0, 7}, objective, false);
  a->set_order(Order::CAPTURE);
  b->set_order(Order::CAPTURE);
  auto at_spot = [](const Fighter& f) {
    return RagdollBody::is_set(f.obj_spot()) && flat_dist(pelvis(f), f.obj_spot()) <= RagdollTactics::OBJ_AT;
  };
  int both_there = 0;
  for (int i = 0; i < 20; ++i) {
    s.step(1.0);
    if (RagdollBody::is_set(a->obj_spot()) && RagdollBody::is_set(b->obj_spot())) {
      EXPECT_GE(flat_dist(a->obj_spot(), b->obj_spot()), RagdollTactics::OBJ_SPACING) << i << " s";
    }
    if (!at_spot(*a) || !at_spot(*b)) continue;
    ++both_there;
    EXPECT_GE(flat_dist(pelvis(*a), pelvis(*b)), RagdollTactics::OBJ_SPACING - 2 * RagdollTactics::OBJ_AT);
  }
  EXPECT_GT(both_there, 5);
  for (Fighter* f : {a, b}) EXPECT_LT(flat_dist(pelvis(*f), objective), RagdollTactics::OBJ_RADIUS);
}

// A fighter standing on the point in a friend's line to the threat picks a new spot within about
// a second; 1.5 m to the side it stays. A fighter already on the point that needs a new spot
// prefers one about 1.5 m away; off the point, the nearest.
TEST(RagdollCaptureSim, OutOfFriendsLinesOfFireAndShortMovesOnThePoint) {
  for (const float side : {0.3f, 1.5f}) {
    SCOPED_TRACE(side);
    OrderSession s;
    const glm::vec3 objective(0, 0, 0);
    Fighter* back = s.fighter({0, 0, 1.5f}, objective);
    back->ai_enabled = false;
    Fighter* front = s.fighter({side, 0, -1.0f}, objective);
    const glm::vec3 threat(0, 1.5f, -20);
    front->threat_at(threat);
    front->set_order(Order::CAPTURE);
    s.step(0.1);
    const glm::vec3 here = pelvis(*front);
    RagdollInspector::obj_spot(*front) = {here.x, 0.0f, here.z};
    RagdollInspector::obj_hold_t(*front) = 10.0f;
    EXPECT_EQ(front->_in_line_of_fire(), side < RagdollTactics::OBJ_LINE);
    s.step(1.2);
    EXPECT_EQ(flat_dist(front->obj_spot(), here) > 0.01f, side < RagdollTactics::OBJ_LINE);
  }

  OrderSession s;
  Fighter* f = s.fighter({0, 0, 0}, {0, 0, 0});
  f->ai_enabled = false;
  for (int i = 0; i < 5; ++i)
    EXPECT_NEAR(flat_dist(f->_capture_spot(), pelvis(*f)), RagdollTactics::OBJ_SHIFT, 0.5f);
  f->set_objective(glm::vec3(0, 0, -9));
  // Off the point, the near side of it: nearer than its centre by half the disc.
  const float near_half = 9.0f - 0.5f * RagdollTactics::OBJ_RADIUS * RagdollTactics::OBJ_ON;
  for (int i = 0; i < 5; ++i) EXPECT_LT(flat_dist(f->_capture_spot(), pelvis(*f)), near_half);
}

TEST(RagdollCapture, SegmentGaps) {
  struct Case {
    glm::vec2 a, b, c, d;
    float gap;
  };
  const Case cases[] = {
      {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, 0.0f},           // crossing
      {{0, 0}, {2, 0}, {0, 1}, {2, 1}, 1.0f},             // parallel, 1 m apart
      {{0, 0}, {2, 0}, {1, 0}, {1, 3}, 0.0f},             // one ends on the other
      {{0, 0}, {1, 0}, {3, 0}, {5, 0}, 2.0f},             // in line, apart
      {{0, 0}, {1, 0}, {2, 1}, {3, 2}, std::sqrt(2.0f)},  // apart at an angle
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(RagdollTactics::_seg_gap(c.a, c.b, c.c, c.d), c.gap, 1e-4f);
    EXPECT_NEAR(RagdollTactics::_seg_gap(c.c, c.d, c.a, c.b), c.gap, 1e-4f);
  }
}

// The player taking over a fighter leaves it without a battle order.
TEST(RagdollCaptureSim, APossessedFightersOrderIsNone) {
  OrderSession s;
  PlayerBody* b = s.scene.root()->add_child(PlayerBody::as_zemro());
  s.step(0.25);
  b->set_objective(glm::vec3(0, 0, -10));
  b->set_order(Order::ADVANCE, glm::vec3(5, 0, 0));
  b->take_over(true);
  EXPECT_EQ(b->order(), Order::NONE);
  EXPECT_FALSE(b->order_goal());
}
