// Team fighters and the friends beside their line of fire: a Rifle fighter firing over a low box
// from its position must not hit a friend who stands a hand's width off its line to the enemy,
// and still fires at the enemy from there once the friend stands clear of the line.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "game/core/gun.h"
#include "game/ragdoll/active_ragdoll.h"
#include "platform/math/math_util.h"
#include "support/arena_session.h"

namespace {

using Mode = RagdollSenses::Mode;
using Personality = RagdollBody::Personality;

// A 1.3 m box 3 m wide, 3 m ahead of the shooter at the origin; the enemy 15 m off beyond it,
// its mind off. The shooter's firing spots stand about 1.5 m behind the box's centre line.
struct FriendLineSession : ArenaSession {
  ActiveRagdoll* shooter = nullptr;
  ActiveRagdoll* enemy = nullptr;
  ActiveRagdoll* mate = nullptr;

  explicit FriendLineSession(const glm::vec3& mate_at) : ArenaSession({{{3, 1.3f, 1}, {0, 0.65f, -3}}}) {
    shooter = make({0, 0, 0}, 0, Personality::CURIOUS);
    enemy = make({0, 0, -15}, 1, Personality::AGGRESSIVE);
    mate = make(mate_at, 0, Personality::AGGRESSIVE);
    enemy->ai_enabled = false;
    mate->ai_enabled = false;
    step(0.25);
    shooter->arm(Gun::RIFLE, true)->ammo = 1000;
  }
  ActiveRagdoll* make(const glm::vec3& at, int team, Personality p) {
    auto b = std::make_unique<ActiveRagdoll>();
    b->set_position(at);
    b->set_random_personality(false);
    b->set_personality(p);
    b->set_team(team);
    b->set_facing(team == 0 ? 0.0f : kPi);
    ActiveRagdoll* r = scene.root()->add_child(std::move(b));
    r->add_to_group("npc");
    return r;
  }
};

struct Tally {
  int on_mate = 0, from_cover = 0;
};

// Steps `s` seconds and counts the shooter's pellets that struck the friend, and its shots fired
// from a firing position.
Tally run(FriendLineSession& f, double s) {
  Tally t;
  for (int i = 0; i < int(std::lround(s * 120.0)); ++i) {
    const int before = f.shooter->shots_fired();
    f.scene.step();
    if (f.shooter->shots_fired() == before) continue;
    t.from_cover += f.shooter->mode == Mode::COVER && f.shooter->fire_pos();
    for (const RagdollGun::Pellet& p : f.shooter->last_shot().pellets) t.on_mate += p.ragdoll.get() == f.mate;
  }
  return t;
}

}  // namespace

// A friend 0.3-0.4 m off the line is missed by the thin clear-shot ray, yet spread, aim error and
// the burst's kick would put rounds into him: while he stands there the shooter holds fire (and
// after 8 s without a shot leaves that enemy be). A friend 1.6 m off the line does not stop it.
TEST(RagdollFriendFireSim, NoRoundsIntoAFriendBesideTheLineOfFire) {
  struct Case {
    const char* what;
    glm::vec3 mate_at;
    bool fires;
  };
  const Case cases[] = {
      {"0.35 m off the line, 3.5 m ahead beyond the box", {0.35f, 0, -5.0f}, false},
      {"0.3 m off the other side, 5 m ahead", {-0.3f, 0, -6.5f}, false},
      {"1.6 m off the line", {-1.6f, 0, -5.0f}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FriendLineSession f(c.mate_at);
    const Tally t = run(f, 9.0);
    EXPECT_EQ(t.on_mate, 0);
    if (c.fires) {
      EXPECT_GT(t.from_cover, 0) << "fired from its spot behind the box";
    } else {
      EXPECT_EQ(f.shooter->shots_fired(), 0);
      EXPECT_TRUE(f.has(f.shooter->tag() + " has no shot at " + f.enemy->tag() + " and leaves him be"));
    }
  }
}
