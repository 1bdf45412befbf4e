// Firing positions and the fight, in small baked arenas: when an armed ragdoll takes a
// position, fights where it stands or merely hides; how a fight breaks off or ends; side-steps
// for a blocked muzzle; leaning out round a corner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/body/side.h"
#include "game/core/game.h"
#include "game/core/gun.h"
#include "game/modes/level.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/weapons/grenade.h"
#include "platform/math/math_util.h"
#include "platform/scene/scene.h"
#include "support/arena_session.h"

namespace {

using Mode = RagdollSenses::Mode;
using Personality = RagdollBody::Personality;


// A ragdoll whose gun sees exactly what the test says, whose watched target's eye is the
// threat the test sets up, and whose hit clock a test may set.
struct Fighter : ActiveRagdoll {
  std::optional<glm::vec3> seen;
  glm::vec3 eye{0.0f};
  std::optional<glm::vec3> _gun_target() override { return seen; }
  glm::vec3 _player_eye() const override { return eye; }
  using RagdollSenses::_hurt_t;

  void threat_at(const glm::vec3& p) {
    eye = p;
    _remember_threat(p);
    _set_threat_memory(30.0f);
  }
};

struct FightSession : ArenaSession {
  using ArenaSession::ArenaSession;

  // A standing ragdoll with a Rifle of plenty cartridges, its mind on.
  Fighter* fighter(const glm::vec3& at, Personality p = Personality::AGGRESSIVE) {
    auto b = std::make_unique<Fighter>();
    b->set_position(at);
    b->set_random_personality(false);
    b->set_personality(p);
    Fighter* f = scene.root()->add_child(std::move(b));
    f->add_to_group("npc");
    step(0.25);
    WeaponPickup* g = f->arm(Gun::RIFLE, true);
    g->ammo = 1000;
    return f;
  }
  Grenade* grenade(const glm::vec3& at) {
    auto g = std::make_unique<Grenade>();
    g->set_position(at);
    return scene.root()->add_child(std::move(g));
  }
};

// A low box 3 m wide at the origin; the threat 10 m beyond it. The firing spots stand 1.55 m
// behind its centre line, the hiding spots 1.05 m.
const ArenaBox LOW_BOX{{3, 1.2f, 1}, {0, 0.6f, 0}};
const glm::vec3 THREAT(0, 1.5f, 10);

}  // namespace

// The detour rule: a firing position scoring more than 6 over the nearest hiding spot is not
// worth it. A wide wall taller than the shoulder hides the ragdoll close by but gives no line;
// a low box farther along gives a line, its firing spot well under or well over 6 above the
// hiding spot.
TEST(RagdollFightSim, AFiringPositionFarDearerThanHidingIsRefused) {
  for (const float box_x : {6.5f, 12.5f}) {
    SCOPED_TRACE(box_x);
    FightSession s({{{8, 2.4f, 1}, {0, 1.2f, 0}}, {{3, 1.2f, 1}, {box_x, 0.6f, 0}}});
    Fighter* f = s.fighter({0, 0, -3.0f});
    f->ai_enabled = false;
    f->threat_at(THREAT);
    const auto fire = f->_cover_spot(THREAT, RagdollTactics::FIRE_RUN, true);
    const auto hide = f->_cover_spot(THREAT, RagdollTactics::COVER_RUN);
    ASSERT_TRUE(fire && hide);
    ASSERT_GT(fire->spot.x, 4.0f) << "the firing spot is the low box's";
    const bool worth = fire->d - hide->d < RagdollTactics::FIRE_DETOUR;
    ASSERT_EQ(worth, box_x < 8.0f) << fire->d - hide->d;

    f->_seek_cover();
    EXPECT_EQ(f->mode, Mode::COVER);
    EXPECT_EQ(f->fire_pos(), worth);
    EXPECT_EQ(s.has("takes up a firing position"), worth);
    EXPECT_EQ(s.has("is taking cover"), !worth);
    EXPECT_NEAR(f->steering().destination().x, worth ? fire->spot.x : hide->spot.x, 0.3f);
  }
}

// A target 7 m off: a firing position that scores above 2.5 is not worth leaving the close
// fight for, unless a live grenade lies within 10 m.
TEST(RagdollFightSim, CloseTargetFightsInPlaceUnlessAGrenadeIsNear) {
  for (const bool grenade : {false, true}) {
    SCOPED_TRACE(grenade);
    FightSession s({LOW_BOX});
    Fighter* f = s.fighter({-1.15f, 0, -4.5f});
    f->ai_enabled = false;
    f->threat_at(THREAT);
    f->seen = f->center() + glm::vec3(0, 0, 7);
    const auto fire = f->_cover_spot(THREAT, RagdollTactics::FIRE_RUN, true);
    ASSERT_TRUE(fire);
    ASSERT_GT(fire->d, RagdollTactics::FIGHT_STEP);
    if (grenade) s.grenade(f->center() + glm::vec3(-9, -1.0f, 0));
    s.scene.step();
    EXPECT_EQ(f->_live_grenade_near(), grenade);

    f->_seek_cover();
    EXPECT_EQ(f->mode, grenade ? Mode::COVER : Mode::FIGHT);
    EXPECT_EQ(f->fire_pos(), grenade);
    EXPECT_EQ(s.has("stands and fights"), !grenade);
    EXPECT_EQ(s.has("takes up a firing position"), grenade);
  }
}

// Asked again while at the position, the ragdoll confirms it: no log line, the lean kept.
TEST(RagdollFightSim, ASecondCallAtThePositionChangesNothing) {
  FightSession s({LOW_BOX});
  Fighter* f = s.fighter({-1.15f, 0, -3.0f});
  f->threat_at(THREAT);
  ASSERT_TRUE(f->_take_position());
  s.step(4.0);
  ASSERT_EQ(f->mode, Mode::COVER);
  ASSERT_FALSE(f->steering()._has_goal) << "arrived";
  ASSERT_TRUE(f->fire_pos());
  const size_t lines = s.log.size();
  EXPECT_TRUE(f->_take_position());
  EXPECT_EQ(s.log.size(), lines);
  EXPECT_TRUE(f->fire_pos());
  EXPECT_FALSE(f->steering()._has_goal);
}

// A hit fighter breaks off unless it is AGGRESSIVE and not wounded. With nowhere to go (no
// cover, a threat on open ground) and the target 7 m off it may come straight back to the fight.
TEST(RagdollFightSim, AHitAggressiveFighterFightsOnACuriousOneSeeksCover) {
  for (const Personality p : {Personality::AGGRESSIVE, Personality::CURIOUS}) {
    FightSession s({LOW_BOX});
    Fighter* f = s.fighter({-1.15f, 0, -4.5f}, p);
    f->threat_at(THREAT);
    f->seen = f->center() + glm::vec3(0, 0, 12);  // beyond the close fight: a position is worth it
    f->_stand_and_fight();
    f->_hurt_t = 0.0f;
    f->_update_fight(1.0f / 120.0f);
    if (p == Personality::AGGRESSIVE) {
      EXPECT_EQ(f->mode, Mode::FIGHT);
    } else {
      EXPECT_EQ(f->mode, Mode::COVER);
      EXPECT_TRUE(s.has("takes up a firing position"));
    }
  }
}

// A fight without a target for 3 s ends: the hunt for a fit hunter, else cover from the
// remembered threat, else wandering.
TEST(RagdollFightSim, AFightLostFor3sEndsInTheHuntCoverOrWandering) {
  struct Case {
    const char* what;
    bool hunter, threat;
    Mode after;
  };
  for (const Case c : {Case{"hunter", true, true, Mode::HUNT}, Case{"threat known", false, true, Mode::COVER},
                       Case{"nothing", false, false, Mode::WANDER}}) {
    SCOPED_TRACE(c.what);
    FightSession s;
    auto watched = std::make_unique<SpatialNode>("Target");
    watched->set_position({0, 0, 20});
    SpatialNode* t = s.scene.root()->add_child(std::move(watched));
    Fighter* f = s.fighter({0, 0, 0});
    if (c.hunter) f->set_walk_target(Handle<SpatialNode>(t));
    f->hunting = c.hunter;
    if (c.threat) f->threat_at(THREAT);
    f->_stand_and_fight();
    const float dt = 1.0f / 120.0f;
    int ticks = 0;
    while (f->mode == Mode::FIGHT && ticks < 400) {
      f->_update_fight(dt);
      ++ticks;
    }
    EXPECT_EQ(f->mode, c.after);
    EXPECT_NEAR(ticks * dt, RagdollTactics::FIGHT_LOST, 2 * dt);
  }
}

// A corner open to the ragdoll's left (it faces the threat past the wall's +x edge; it turns
// round to it on the way, which leaves the rifle hand beside the hip for a while): the rifle goes
// to its left shoulder and is welded and held there, and its peeks without a target let the hips
// creep out to 0.12 m beyond the lean-out point and no farther. Asked again there, it keeps the
// creep.
TEST(RagdollFightSim, ACornerPeekWithoutATargetCreepsOutOnTheLeftShoulder) {
  FightSession s({{{3, 2.4f, 1}, {0, 1.2f, 0}}});
  Fighter* f = s.fighter({1.22f, 0, -2.4f});
  const glm::vec3 far_threat(0, 1.5f, 30);
  f->threat_at(far_threat);
  ASSERT_TRUE(f->_take_position());
  ASSERT_TRUE(s.has("takes up a firing position round a corner"));
  ASSERT_GT(f->fire_out().x, f->fire_spot().x) << "the corner opens toward +x";
  float most = 0.0f;
  bool asked_left = false, reached = false;
  for (int i = 0; i < 12 * 120; ++i) {
    s.scene.step();
    most = std::max(most, f->lean_out());
    asked_left = asked_left || f->_swap_side() == Side::L;
    reached = reached || f->swap_time() > 0.0f;
  }
  EXPECT_EQ(f->mode, Mode::COVER);
  EXPECT_TRUE(asked_left);
  EXPECT_TRUE(reached);
  EXPECT_TRUE(s.has("shifts the rifle to his left shoulder"));
  EXPECT_EQ(f->gun_side(), Side::L);
  EXPECT_TRUE(f->gun_welded());
  EXPECT_FALSE(f->changing_hands());
  ASSERT_TRUE(f->gun.get());
  EXPECT_LT(glm::distance(f->gun->global_position(), f->part(RagdollBody::L_HAND)->global_position()), 0.3f);
  EXPECT_NEAR(most, RagdollTactics::LEAN_OUT_MAX, 1e-4f);
  const size_t lines = s.log.size();
  const float lean = f->lean_out();
  ASSERT_TRUE(f->_take_position());
  EXPECT_EQ(s.log.size(), lines);
  EXPECT_FLOAT_EQ(f->lean_out(), lean);
}

// A wall just in front of the muzzle blocks the line to the target: after 0.2 s the fighter
// side-steps, and each side-step ends on arrival within 0.12 m or after 1.5 s.
TEST(RagdollFightSim, ABlockedMuzzleSideStepsUntilArrivalOrTimeOut) {
  FightSession s({{{0.6f, 3.0f, 0.3f}, {0, 1.5f, -0.7f}, false}});
  Fighter* f = s.fighter({0, 0, 0});
  f->seen = glm::vec3(0, 1.3f, -8);
  f->threat_at(*f->seen);
  f->_stand_and_fight();
  int steps = 0, ticks_on = 0;
  glm::vec3 last = RagdollBody::UNSET;
  for (int i = 0; i < 6 * 120; ++i) {
    s.scene.step();
    const glm::vec3 now = f->step_out();
    if (RagdollBody::is_set(now)) {
      if (!RagdollBody::is_set(last)) ++steps;
      ++ticks_on;
      EXPECT_LE(ticks_on, int(RagdollTactics::STEP_OUT_MAX * 120) + 2);
    } else if (RagdollBody::is_set(last)) {
      const glm::vec3 p = f->ps(RagdollBody::PELVIS).pos;
      const float off = glm::length(glm::vec2(p.x - last.x, p.z - last.z));
      const bool timed_out = ticks_on >= int(RagdollTactics::STEP_OUT_MAX * 120);
      EXPECT_TRUE(off <= RagdollTactics::STEP_OUT_END + 0.02f || timed_out) << off << " after " << ticks_on;
      ticks_on = 0;
    }
    last = now;
  }
  EXPECT_GE(steps, 1);
}

// A CURIOUS team fighter with a Rifle, its enemy 15 m off and a 1.3 m box 3 m ahead: the fight
// it starts where it stands moves behind the box at its first position check, and from there
// it peeks over the box and fires.
TEST(RagdollFightSim, ACuriousRifleFighterTakesAPositionBehindABoxAndFires) {
  FightSession s({{{3, 1.3f, 1}, {0, 0.65f, -3}}});
  auto make = [&](const glm::vec3& at, int team, Personality p) {
    auto b = std::make_unique<ActiveRagdoll>();
    b->set_position(at);
    b->set_random_personality(false);
    b->set_personality(p);
    b->set_team(team);
    b->set_facing(team == 0 ? 0.0f : kPi);
    ActiveRagdoll* r = s.scene.root()->add_child(std::move(b));
    r->add_to_group("npc");
    return r;
  };
  ActiveRagdoll* shooter = make({0, 0, 0}, 0, Personality::CURIOUS);
  ActiveRagdoll* enemy = make({0, 0, -15}, 1, Personality::AGGRESSIVE);
  enemy->ai_enabled = false;
  s.step(0.25);
  shooter->arm(Gun::RIFLE, true)->ammo = 1000;
  // Once at its position it hides and fires from there; a later position check may send it out
  // to fight where it stands, which is its own choice.
  int taken_at = -1, shots_there = 0;
  bool round_corner = false;
  for (int i = 0; i < 15 * 120; ++i) {
    const int before = shooter->shots_fired();
    s.scene.step();
    if (taken_at < 0 && s.has("takes up a firing position")) taken_at = i;
    if (taken_at < 0 || shooter->mode != Mode::COVER || !shooter->fire_pos()) continue;
    round_corner = round_corner || RagdollBody::is_set(shooter->fire_out());
    const glm::vec3 p = shooter->ps(RagdollBody::PELVIS).pos;
    const bool there = glm::length(glm::vec2(p.x - shooter->fire_spot().x, p.z - shooter->fire_spot().z)) < 0.7f;
    if (there && p.z > -2.5f && shooter->shots_fired() > before) ++shots_there;
  }
  ASSERT_GE(taken_at, 0);
  EXPECT_FALSE(round_corner) << "over the low box, not round it";
  EXPECT_GT(shots_there, 0) << "fired from its spot behind the box";
}
