// Firing a held gun: pacing and bursts per gun, the reload, the spread of the pellets, the
// kick's split between gun and shoulder, the ready times and the clear-shot rule; then team
// fighters choosing their enemy and the part they aim at, and a downed ragdoll firing seated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "game/ai/zemro_eye.h"
#include "game/body/walk_target.h"
#include "game/core/gun.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "platform/math/math_util.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "support/floor_slab.h"
#include "support/sim_floor.h"

namespace {

using Personality = RagdollBody::Personality;

// Exposes the seated flag, which only the tick driver sets, to the tests.
struct Shooter : ActiveRagdoll {
  using RagdollBody::_see_target;
  using RagdollGun::_gun_reload_t;
  using RagdollGun::_sit_t;
  using RagdollBody::_sit_to_fire;
};

// A watched target that counts the shakes of its view; its eye stands 1.5 m above it.
struct ShakeTarget : SpatialNode, WalkTarget {
  float shaken = 0.0f;
  void add_shake(float amount) override { shaken += amount; }
};

glm::vec3 ahead_of(const RagdollBody& r, float d, float h = 1.3f) {
  const glm::vec3 c = r.center();
  return {c.x - std::sin(r.facing()) * d, h, c.z - std::cos(r.facing()) * d};
}

struct FireSession : Floor {
  FireSession() { add_floor_slab(*scene.root(), {120.0f, 120.0f}); }

  Shooter* body(const glm::vec3& at, int team = -1, Personality p = Personality::AGGRESSIVE, float yaw = 0.0f) {
    auto b = std::make_unique<Shooter>();
    b->set_position(at);
    b->set_random_personality(false);
    b->set_personality(p);
    b->set_team(team);
    b->set_facing(yaw);
    Shooter* out = add(std::move(b));
    out->add_to_group("npc");
    return out;
  }
  // A standing body with a gun of plenty cartridges, settled, pointed `d` m ahead and firing.
  Shooter* firing(int gun, float d = 10.0f, Personality p = Personality::AGGRESSIVE) {
    Shooter* r = body({0, 0, 0}, -1, p);
    step(0.25);
    WeaponPickup* g = r->arm(gun, true);
    g->ammo = 1000;
    g->reserve = 0;
    r->point_at(ahead_of(*r, d));
    r->point_fire(true);
    r->ai_enabled = false;
    r->hold_full_detail(true);
    return r;
  }
  void wall(const glm::vec3& centre, const glm::vec3& size) {
    auto w = std::make_unique<StaticBody>("Wall");
    w->set_position(centre);
    w->make_child<CollisionShape>(std::make_shared<BoxShape>(size));
    scene.root()->add_child(std::move(w));
  }
  // The ticks (from now) of every shot in the next `s` seconds.
  std::vector<int> shot_ticks(const RagdollGun& r, double s) {
    std::vector<int> out;
    int last = r.shots_fired();
    for (int i = 0; i < int(std::lround(s * 120.0)); ++i) {
      scene.step();
      if (r.shots_fired() != last) out.push_back(i);
      last = r.shots_fired();
    }
    return out;
  }
};

// The velocity of a body's centre of mass (an off-centre impulse also turns it).
glm::vec3 com_velocity(const RigidBody& b) {
  const glm::vec3 off = b.global_transform().basis.xform(b.center_of_mass());
  return b.linear_velocity() + glm::cross(b.angular_velocity(), off);
}

float rms_angle(const std::vector<float>& a) {
  double sum = 0.0;
  for (const float x : a) sum += double(x) * double(x);
  return float(std::sqrt(sum / double(a.size())));
}

}  // namespace

TEST(RagdollGunFire, PacesEachGunByItsAction) {
  struct Case {
    int gun;
    int within_burst;  ///< ticks between shots of a burst (0: no bursts)
    int at_least;      ///< fewest ticks between any two shots
  };
  for (const Case c : {Case{Gun::RIFLE, 12, 12}, Case{Gun::AK74, 13, 13}, Case{Gun::M4A1, 10, 10},
                       Case{Gun::SHOTGUN, 0, 133}, Case{Gun::SNIPER, 0, 195}, Case{Gun::PISTOL, 0, 42}}) {
    FireSession s;
    Shooter* r = s.firing(c.gun);
    const std::vector<int> t = s.shot_ticks(*r, 6.0);
    ASSERT_GE(t.size(), 3u) << c.gun;
    for (size_t i = 1; i < t.size(); ++i) {
      const int gap = t[i] - t[i - 1];
      EXPECT_GE(gap, c.at_least) << c.gun;
      // Within a burst every gap is the same; between bursts the pause is 0.4 s at least.
      if (c.within_burst) EXPECT_TRUE(gap == c.within_burst || gap >= 48) << c.gun << " gap " << gap;
    }
  }
}

TEST(RagdollGunFire, RifleBurstsOfThreeToSixOrLongerClose) {
  struct Case {
    float d;
    std::vector<int> lengths;
  };
  for (const Case& c : {Case{10.0f, {3, 4, 5, 6}}, Case{6.0f, {5, 6, 8, 9}}}) {
    FireSession s;
    Shooter* r = s.firing(Gun::RIFLE, c.d);
    // The length drawn at each burst's first shot (a burst may end sooner when the kick throws
    // the aim off).
    std::vector<int> bursts;
    int before = 0;
    for (int i = 0; i < 20 * 120; ++i) {
      s.scene.step();
      if (before == 0 && r->burst() > 0) bursts.push_back(r->burst_len());
      before = r->burst();
    }
    ASSERT_GE(bursts.size(), 5u) << c.d;
    std::vector<int> seen;
    for (const int n : bursts) {
      EXPECT_NE(std::find(c.lengths.begin(), c.lengths.end(), n), c.lengths.end()) << c.d << ": " << n;
      if (std::find(seen.begin(), seen.end(), n) == seen.end()) seen.push_back(n);
    }
    EXPECT_GE(seen.size(), 3u) << c.d;
  }
}

TEST(RagdollGunFire, ReloadsSlowerThanTheRecordAndRefills) {
  struct Case {
    int gun;
    float reload;
  };
  for (const Case c : {Case{Gun::RIFLE, 2.7f}, Case{Gun::PISTOL, 1.8f}}) {
    FireSession s;
    Shooter* r = s.firing(c.gun);
    WeaponPickup* g = r->gun.get();
    g->ammo = 0;
    g->reserve = 100;
    s.step(1.0 / 120.0);
    EXPECT_NEAR(r->_gun_reload_t, c.reload, 1e-4f) << c.gun;
    s.step(c.reload - 2.0 / 120.0);
    EXPECT_EQ(g->ammo, 0) << c.gun;
    s.step(3.0 / 120.0);
    EXPECT_EQ(g->ammo, g->weapon().mag) << c.gun;
    EXPECT_EQ(g->reserve, 100 - g->weapon().mag) << c.gun;
  }
}

TEST(RagdollGunFire, SpreadGrowsWithTheGunAndSeated) {
  struct Case {
    int gun;
    bool seated;
    float rms;
  };
  for (const Case c : {Case{Gun::RIFLE, false, 0.0283f}, Case{Gun::SHOTGUN, false, 0.161f},
                       Case{Gun::PISTOL, true, 0.0277f}}) {
    FireSession s;
    Shooter* r = s.firing(c.gun);
    r->point_fire(false);
    s.step(1.0);
    r->_sit_to_fire(c.seated);
    WeaponPickup* g = r->gun.get();
    std::vector<float> angles;
    PhysicsWorld& space = *r->part(RagdollBody::PELVIS)->physics_world();
    for (int k = 0; k < 600; ++k) {
      const glm::vec3 b = g->barrel();
      r->_gun_fire(space, r->_mine(), ahead_of(*r, 10.0f));
      for (const RagdollGun::Pellet& p : r->last_shot().pellets)
        angles.push_back(std::acos(std::clamp(glm::dot(p.dir, b), -1.0f, 1.0f)));
      g->set_linear_velocity(glm::vec3(0.0f));
      g->set_angular_velocity(glm::vec3(0.0f));
    }
    EXPECT_NEAR(rms_angle(angles), c.rms, c.rms * 0.06f) << c.gun;
  }
}

TEST(RagdollGunFire, KickSplitsBetweenGunAndShoulder) {
  struct Case {
    int gun;
    float back, up, chest;  ///< N s along -barrel and the gun's y on the gun, and on the chest
  };
  for (const Case c : {Case{Gun::RIFLE, 1.8f, 0.54f, 1.26f}, Case{Gun::PISTOL, -1.0f, -1.0f, 0.0f}}) {
    FireSession s;
    Shooter* r = s.firing(c.gun);
    r->point_fire(false);
    s.step(1.5);
    ASSERT_GT(r->aim_w(), 0.9f);
    WeaponPickup* g = r->gun.get();
    RigidBody* chest = r->part(RagdollBody::CHEST);
    const glm::vec3 b = g->barrel();
    const glm::vec3 gy = g->global_transform().basis.orthonormalized().y();
    const glm::vec3 gv = com_velocity(*g), cv = com_velocity(*chest);
    r->_gun_fire(*chest->physics_world(), r->_mine(), ahead_of(*r, 10.0f));
    const glm::vec3 gun_j = (com_velocity(*g) - gv) * g->mass();
    const glm::vec3 chest_j = (com_velocity(*chest) - cv) * chest->mass();
    const float kick = g->weapon().kick;
    // A pistol is never shouldered: the whole kick stays in the gun.
    const float back = c.back < 0.0f ? kick : c.back, up = c.up < 0.0f ? kick * 0.3f : c.up;
    EXPECT_NEAR(glm::dot(gun_j, -b), back, 0.02f) << c.gun;
    EXPECT_NEAR(glm::dot(gun_j, gy), up, 0.02f) << c.gun;
    EXPECT_NEAR(glm::length(chest_j), c.chest, 0.02f) << c.gun;
  }
}

TEST(RagdollGunFire, FirstShotWaitsForTheReadyTime) {
  struct Case {
    Personality p;
    float ready;
  };
  for (const Case c : {Case{Personality::AGGRESSIVE, 0.3f}, Case{Personality::CURIOUS, 0.45f},
                       Case{Personality::COWARD, 0.55f}}) {
    FireSession s;
    Shooter* r = s.firing(Gun::RIFLE, 10.0f, c.p);
    EXPECT_FLOAT_EQ(r->_ready_t(), c.ready);
    r->point_at(std::nullopt);
    s.step(1.0);  // raised from the take, lowered again, then the target appears
    r->point_at(ahead_of(*r, 10.0f));
    const std::vector<int> t = s.shot_ticks(*r, 3.0);
    ASSERT_FALSE(t.empty());
    EXPECT_GE(t.front() + 1, int(std::lround(c.ready * 120.0f))) << int(c.p);
  }
}

TEST(RagdollGunFire, ClearShotByWhoStandsOnTheLine) {
  struct Case {
    int shooter_team, blocker_team;
    bool blocker_is_target;
    bool clear;
  };
  const Case cases[] = {
      {0, 0, false, false},  // a friend withholds
      {0, 1, false, true},   // an enemy lets go, target or not
      {-1, -1, true, true},  // outside teams, the target's own body lets go
      {-1, -1, false, false},
  };
  for (const Case& c : cases) {
    FireSession s;
    Shooter* r = s.body({0, 0, 0}, c.shooter_team);
    Shooter* blocker = s.body({0, 0, -5}, c.blocker_team);
    Shooter* other = s.body({4, 0, -10}, c.blocker_team);
    s.step(0.25);
    r->arm(Gun::RIFLE, true);
    r->ai_enabled = false;
    const glm::vec3 at = blocker->part(RagdollBody::CHEST)->global_position() + glm::vec3(0, 0, -5);
    r->point_at(at);
    r->point_fire(true, c.blocker_is_target ? blocker : other);
    s.step(1.5);
    EXPECT_EQ(r->_shot_clear(at), c.clear) << c.shooter_team << " " << c.blocker_team;
    EXPECT_FALSE(r->muzzle_blocked());
  }
  // A wall on the line blocks the muzzle.
  FireSession s;
  Shooter* r = s.body({0, 0, 0});
  s.step(0.25);
  r->arm(Gun::RIFLE, true);
  s.wall({0, 1, -5}, {2, 2, 0.2f});
  EXPECT_FALSE(r->_shot_clear({0, 1.3f, -10}));
  EXPECT_TRUE(r->muzzle_blocked());
}

TEST(RagdollGunFire, AShotPassingTheEyeShakesTheView) {
  FireSession s;
  Shooter* r = s.body({0, 0, 0});
  auto t = std::make_unique<ShakeTarget>();
  t->set_position({0, 0, -10});
  ShakeTarget* target = s.scene.root()->add_child(std::move(t));
  s.step(0.1);
  r->set_walk_target(Handle<SpatialNode>(target));
  const glm::vec3 eye(0, 1.5f, -10);
  struct Case {
    float miss;
    bool shakes;
  };
  for (const Case c : {Case{0.9f, true}, Case{1.1f, false}}) {
    target->shaken = 0.0f;
    r->_shot_by({c.miss, 1.5f, 0}, eye + glm::vec3(c.miss, 0, -5));
    EXPECT_EQ(target->shaken > 0.0f, c.shakes) << c.miss;
  }
}

// ------------------------------------------------------------------ team fighters

namespace {

struct TeamSession : FireSession {
  Shooter* me = nullptr;
  TeamSession() {
    me = body({0, 0, 0}, 0);
    me->ai_enabled = false;  // its choice is called by the test alone
  }
  Shooter* enemy(const glm::vec3& at, bool armed = true) {
    Shooter* e = body(at, 1);
    e->ai_enabled = false;
    if (armed) {
      step(0.02);
      e->arm(Gun::PISTOL, true);
    }
    return e;
  }
  const RagdollSenses* chosen() const {
    const auto* e = dynamic_cast<const ZemroEye*>(me->steering().walk_target.get());
    return e ? e->zemro.get() : nullptr;
  }
};

}  // namespace

TEST(RagdollGunEnemies, NearestSeenArmedEnemyWinsAndTheCurrentOneKeepsFourMetres) {
  {
    TeamSession s;
    Shooter* near = s.enemy({10, 0, 0});
    s.enemy({0, 0, 12});
    s.step(0.1);
    s.me->_pick_enemy();
    EXPECT_EQ(s.chosen(), near);
  }
  struct Case {
    float new_d;
    bool new_wins;
  };
  for (const Case c : {Case{9.0f, false}, Case{7.0f, true}}) {
    TeamSession s;
    Shooter* old = s.enemy({0, 0, 12});
    s.step(0.1);
    s.me->_pick_enemy();
    ASSERT_EQ(s.chosen(), old);
    Shooter* fresh = s.enemy({c.new_d, 0, 0});
    s.step(0.1);
    s.me->_pick_enemy();
    EXPECT_EQ(s.chosen(), c.new_wins ? fresh : old) << c.new_d;
  }
  {
    TeamSession s;
    s.enemy({5, 0, 0}, false);  // 5 + 8 = 13
    Shooter* armed = s.enemy({0, 0, 12});
    s.step(0.1);
    s.me->_pick_enemy();
    EXPECT_EQ(s.chosen(), armed);
  }
}

TEST(RagdollGunEnemies, UnseenEnemiesComeLast) {
  TeamSession s;
  Shooter* hidden = s.enemy({5, 0, 0});
  s.wall({2.5f, 1.5f, 0}, {0.3f, 3.0f, 3.0f});
  Shooter* far = s.enemy({0, 0, 45});
  s.step(0.1);
  s.me->_pick_enemy();
  EXPECT_EQ(s.chosen(), hidden);  // both unseen: the nearer
  Shooter* seen = s.enemy({0, 0, -30});
  s.step(0.1);
  s.me->_pick_enemy();
  EXPECT_EQ(s.chosen(), seen);
  // At 45 m it gives no aim point even in plain sight.
  s.me->ai_enabled = true;
  s.me->set_walk_target(Handle<SpatialNode>(far->eye.get()));
  s.me->_see_target(true);
  EXPECT_FALSE(s.me->_gun_target());
}

TEST(RagdollGunEnemies, AimsAtThePartsInSightChestHeadPelvis) {
  TeamSession s;
  Shooter* e = s.enemy({0, 0, -8}, false);
  s.step(0.5);
  s.me->set_walk_target(Handle<SpatialNode>(e->eye.get()));
  auto part_y = [&](int p) { return e->part(p)->global_position().y; };
  const float chest = part_y(RagdollBody::CHEST), head = part_y(RagdollBody::HEAD),
              pelvis = part_y(RagdollBody::PELVIS);
  EXPECT_EQ(s.me->_enemy_part(), e->part(RagdollBody::CHEST)->global_position());
  EXPECT_EQ(s.me->aim_part(), "chest");
  // A screen close to the target at chest height, then at chest and head height.
  s.wall({0, chest, -7.2f}, {2.0f, 0.16f, 0.1f});
  s.step(1.0 / 120.0);
  for (int i = 0; i < 30; ++i) s.me->_enemy_part();
  EXPECT_EQ(s.me->aim_part(), "head");
  s.wall({0, (chest + head) / 2.0f + 0.1f, -7.2f}, {2.0f, head - chest + 0.3f, 0.1f});
  s.step(1.0 / 120.0);
  for (int i = 0; i < 30; ++i) s.me->_enemy_part();
  EXPECT_EQ(s.me->aim_part(), "pelvis");
  EXPECT_LT(s.me->_enemy_part().y, pelvis + 0.3f);
}

// ------------------------------------------------------------------ fights with the mind on

namespace {

struct FightSession : FireSession {
  Shooter* shooter = nullptr;
  Shooter* target = nullptr;
  // An aggressive Rifle fighter of team 0 facing an unarmed enemy of team 1 `d` m ahead that
  // stands still (its mind off).
  explicit FightSession(float d = 10.0f) {
    shooter = body({0, 0, 0}, 0);
    target = body({0, 0, -d}, 1);
    target->ai_enabled = false;
    step(0.25);
    WeaponPickup* g = shooter->arm(Gun::RIFLE, true);
    g->ammo = 500;
  }
  // Steps up to `s` seconds; true once a pellet of the shooter has struck the target.
  bool hits_within(double s) {
    for (int i = 0; i < int(std::lround(s * 120.0)); ++i) {
      const int before = shooter->shots_fired();
      scene.step();
      if (shooter->shots_fired() == before) continue;
      for (const RagdollGun::Pellet& p : shooter->last_shot().pellets)
        if (p.ragdoll.get() == target) return true;
    }
    return false;
  }
};

}  // namespace

TEST(RagdollGunFight, ATeamFighterChoosesItsEnemyAndHitsItAtTenMetres) {
  FightSession s;
  EXPECT_TRUE(s.hits_within(6.0));
  EXPECT_EQ(s.shooter->mode, RagdollSenses::Mode::FIGHT);
  EXPECT_TRUE(s.has("opens fire with the rifle!"));
}

TEST(RagdollGunFight, NoShotThroughAFriendAndTheEnemyIsLeftAlone) {
  FightSession s;
  Shooter* friend_body = s.body({0, 0, -5}, 0);
  friend_body->ai_enabled = false;
  s.step(9.0);
  EXPECT_EQ(s.shooter->shots_fired(), 0);
  EXPECT_TRUE(s.has(s.shooter->tag() + " has no shot at " + s.target->tag() + " and leaves him be"));
  EXPECT_TRUE(s.shooter->shuns(s.target));
  s.step(1.0);
  EXPECT_EQ(s.shooter->steering().walk_target.get(), nullptr);  // no other enemy to choose
}

TEST(RagdollGunSeated, DecidesToSitUpByTimeDownShockAndThreat) {
  struct Case {
    float down_t, shock;
    bool sits;
  };
  for (const Case c : {Case{0.5f, 0.0f, false}, Case{0.6f, 0.0f, true}, Case{0.6f, 0.75f, true},
                       Case{0.6f, 0.8f, false}}) {
    FireSession s;
    Shooter* r = s.body({0, 0, 0});
    s.step(0.25);
    r->arm(Gun::RIFLE, true);
    RagdollInspector::state(*r) = RagdollBody::State::DOWN;
    RagdollInspector::state_time(*r) = c.down_t;
    RagdollInspector::shock(*r) = c.shock;
    RagdollInspector::last_threat_pos(*r) = {0, 1.5f, -10};
    RagdollInspector::threat_memory_t(*r) = 3.0f;
    EXPECT_EQ(r->_wants_sit_fire(), c.sits) << c.down_t << " " << c.shock;
  }
}

TEST(RagdollGunSeated, ALyingWoundedFighterSitsUpAlongItsLegsAndFires) {
  FightSession s;
  ASSERT_TRUE(s.hits_within(6.0));
  RagdollInspector::leg_hp(*s.shooter) = {0.0f, 0.0f};
  const int before = s.shooter->shots_fired();
  bool sat = false;
  for (int i = 0; i < 10 * 120 && !sat; ++i) {
    s.scene.step();
    if (!s.shooter->sitting_to_fire()) continue;
    EXPECT_GE(s.shooter->state_time(), RagdollGun::SIT_DOWN_T);
    if (s.shooter->_sit_t <= 0.0f) continue;  // rolling off its front first
    sat = true;
    // The first seated tick faced it along its legs.
    const glm::vec3 legs = horizontal(s.shooter->part(RagdollBody::PELVIS)->global_position() -
                                      s.shooter->part(RagdollBody::CHEST)->global_position());
    const float want = std::atan2(-legs.x, -legs.z);
    EXPECT_LT(std::fabs(angle_difference(s.shooter->facing(), want)), 0.15f);
  }
  ASSERT_TRUE(sat);
  s.step(8.0);
  EXPECT_EQ(s.shooter->state(), RagdollBody::State::DOWN);
  EXPECT_GT(s.shooter->shots_fired(), before);
}

TEST(RagdollGunLines, SideStepsRightFirstAndNotIntoAWall) {
  FireSession s;
  Shooter* r = s.body({0, 0, 0});
  s.step(0.5);
  const glm::vec3 tgt(0, 1.3f, -10);
  EXPECT_TRUE(r->_gun_line(tgt));
  s.wall({0, 1.5f, -3}, {0.8f, 3.0f, 0.2f});  // covers the straight line
  s.step(1.0 / 120.0);
  EXPECT_FALSE(r->_gun_line(tgt));
  const glm::vec3 p = r->part(RagdollBody::PELVIS)->global_position();
  const glm::vec3 right = r->_clear_step(tgt);
  EXPECT_NEAR(right.x - p.x, 0.45f, 0.02f);
  EXPECT_NEAR(right.y, p.y, 1e-4f);
  // A wall 0.2 m beyond the right steps refuses both; the near left one has no line either.
  s.wall({0.7f, 1.0f, 0}, {0.2f, 2.0f, 1.0f});
  s.step(1.0 / 120.0);
  const glm::vec3 p2 = r->part(RagdollBody::PELVIS)->global_position();
  EXPECT_NEAR(r->_clear_step(tgt).x - p2.x, -0.9f, 0.02f);
  // A target straight above the pelvis gives no side to step to.
  EXPECT_TRUE(std::isinf(r->_clear_step(p2 + glm::vec3(0, 2, 0)).x));
}
