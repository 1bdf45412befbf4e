// The player's shots, throws and health at the 120 Hz tick: what a shot does to the ragdolls
// around it, the spread, the grenade and the C4, hits on the capsule, regeneration, death and
// the way back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/core/calibers.h"
#include "game/health/blood.h"
#include "game/health/ragdoll_physiology.h"
#include "game/player/player_inspector.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "game/weapons/c4.h"
#include "game/weapons/grenade.h"
#include "game/weapons/guns.h"
#include "player_fixture.h"

namespace {

using enum Gun::Id;
constexpr int CHEST = 2;

// A player room with the event log, the shots reported and standing ragdolls of the group "npc".
struct Arena : PlayerRoom {
  std::vector<std::string> log;
  std::vector<Player::ShotReport> shots_seen;
  std::vector<Player::ThrowReport> throws;
  std::vector<bool> confirmed;
  Signal<const std::string&>::Connection conn = 0;
  explicit Arena(bool arms = true) : PlayerRoom(arms) {
    Blood::get().clear(false);
    conn = Game::get().logged.connect([this](const std::string& line) { log.push_back(line); });
    p->shot.connect(&scene, [this](const Player::ShotReport& s) { shots_seen.push_back(s); });
    p->thrown.connect(&scene, [this](const Player::ThrowReport& t) { throws.push_back(t); });
    p->hit_confirmed.connect(&scene, [this](bool k) { confirmed.push_back(k); });
  }
  ~Arena() { Game::get().logged.disconnect(conn); }
  ActiveRagdoll* ragdoll(const glm::vec3& at, float yaw = 0.0f) {
    auto body = std::make_unique<ActiveRagdoll>();
    body->set_position(at);
    body->set_rotation({0.0f, yaw, 0.0f});
    body->set_facing(yaw);
    ActiveRagdoll* b = scene.root()->add_child(std::move(body));
    b->add_to_group("npc");
    return b;
  }
  // Turns the view at a world point.
  void look_at(const glm::vec3& at) {
    const glm::vec3 d = at - p->cam()->global_position();
    p->set_look(std::atan2(-d.x, -d.z), std::atan2(d.y, std::hypot(d.x, d.z)));
    scene.step();
  }
  void tap() {
    hold("fire");
    scene.step();
    let_go("fire");
  }
  // A point on the capsule this far below the eye.
  glm::vec3 below_eye(float dy) const { return p->cam()->global_position() - glm::vec3(0, dy, 0.3f); }
  int zones(DangerZone::Type type) const {
    int n = 0;
    for (const DangerZone& z : Game::get().danger_zones) n += z.type == type;
    return n;
  }
};

// A Pistol shot at a chest 10 m ahead: it ends on the body, marks the hit once, leaves the two
// kinds of danger zone, every ragdoll hears it, and a bystander beside the line is missed
// narrowly while one far off is not.
TEST(PlayerShot, APistolShotAtAChest) {
  Arena a;
  ActiveRagdoll* target = a.ragdoll({0, 0, -10});
  ActiveRagdoll* beside = a.ragdoll({1.0f, 0, -6});
  ActiveRagdoll* far_off = a.ragdoll({8.0f, 0, -6});
  a.run(0.25);
  Player& p = *a.p;
  p.equip(PISTOL);
  a.look_at(target->part(CHEST)->global_position());
  a.tap();
  ASSERT_EQ(a.shots_seen.size(), 1u);
  const Player::ShotReport& s = a.shots_seen[0];
  ASSERT_EQ(s.pellets.size(), 1u);
  EXPECT_TRUE(s.pellets[0].ragdoll == target);
  EXPECT_LT(glm::distance(s.pellets[0].end, target->part(CHEST)->global_position()), 0.6f);
  EXPECT_EQ(a.confirmed, std::vector<bool>{false});
  EXPECT_TRUE(p.last_target() == target);
  EXPECT_EQ(a.zones(DangerZone::Type::GUNFIRE_ORIGIN), 1);
  EXPECT_EQ(a.zones(DangerZone::Type::BULLET_IMPACT), 1);
  // Every ragdoll heard it in earnest (a pistol is heard to 45 m) within the tick.
  for (ActiveRagdoll* r : {target, beside, far_off}) {
    EXPECT_LT(r->_shot_heard_t, 0.02f);
    EXPECT_GE(r->threat_memory(), 12.0f - 0.02f);
  }
  const std::vector<Handle<ActiveRagdoll>>& near = s.pellets[0].near;
  EXPECT_EQ(near.size(), 1u);
  EXPECT_TRUE(!near.empty() && near[0] == beside);
  EXPECT_LT(beside->_shot_at_t, 0.02f) << "the bullet passed its head";
  EXPECT_GT(far_off->_shot_at_t, 1.0f);
  EXPECT_EQ(p.ammo()[PISTOL], 11);
}

// One pellet of nine that kills, the others wounding or missing, still reports one kill.
TEST(PlayerShot, OneKillingPelletOfNineReportsAKill) {
  Arena a;
  ActiveRagdoll* target = a.ragdoll({0, 0, -3});
  a.run(0.25);
  target->set_health(1.0f);
  a.p->equip(SHOTGUN);
  a.look_at(target->part(CHEST)->global_position());
  a.tap();
  ASSERT_EQ(a.shots_seen.size(), 1u);
  int hits = 0, kills = 0;
  for (const Player::Pellet& pl : a.shots_seen[0].pellets) {
    hits += pl.ragdoll == target;
    kills += pl.killed;
  }
  EXPECT_GT(hits, 1);
  EXPECT_EQ(kills, 1);
  EXPECT_EQ(a.confirmed, std::vector<bool>{true});
}

// The deviation of 2,000 Rifle pellets per axis: 0.007 rad from the hip, 0.35 of it aimed, and
// 1 + 0.15 per m/s of walking speed more.
TEST(PlayerShot, SpreadFollowsAimAndSpeed) {
  struct Case {
    const char* name;
    bool aim;
    bool walk;
    float k;
  };
  for (const Case c : {Case{"hip", false, false, 1.0f}, Case{"aimed", true, false, 0.35f},
                       Case{"walking", false, true, 0.0f}}) {
    Arena a;
    Player& p = *a.p;
    p.equip(RIFLE);
    if (c.aim) PlayerRoom::hold("aim");
    if (c.walk) PlayerRoom::hold("move_forward");
    a.run(1.5);
    double sx = 0, sy = 0, speed = 0;
    int n = 0;
    Basis aim;
    p.fired.connect(&a.scene, [&](const WeaponRecord&) {
      aim = p.cam()->global_transform().basis.orthonormalized();
      speed += std::hypot(p.velocity().x, p.velocity().z);
    });
    p.shot.connect(&a.scene, [&](const Player::ShotReport& s) {
      const glm::vec3 d = glm::normalize(s.pellets[0].end - s.origin);
      const glm::vec3 local = glm::transpose(aim.m) * d;
      sx += std::pow(std::atan2(local.x, -local.z), 2.0);
      sy += std::pow(std::atan2(local.y, -local.z), 2.0);
      ++n;
    });
    PlayerRoom::hold("fire");
    while (n < 2000) {
      PlayerInspector::cooldown(p) = 0.0f;
      PlayerInspector::ammo(p)[RIFLE] = 30;
      PlayerInspector::pitch(p) = 0.0f;
      a.scene.step();
    }
    PlayerRoom::let_go("fire");
    PlayerRoom::let_go("aim");
    PlayerRoom::let_go("move_forward");
    const float k = c.walk ? float(1.0 + 0.15 * speed / n) : c.k;
    if (c.walk) {
      EXPECT_GT(speed / n, 4.0) << "walking";
    }
    EXPECT_NEAR(std::sqrt(sx / n), 0.007 * k, 0.007 * k * 0.05) << c.name;
    EXPECT_NEAR(std::sqrt(sy / n), 0.007 * k, 0.007 * k * 0.05) << c.name;
  }
}

// The C4 is planted at once on a wall 2 m ahead and thrown at one 3 m ahead; it shares its
// 0.8 s cooldown with the grenade; -1 never runs out and 0 throws nothing, starting no cooldown.
TEST(PlayerThrow, GrenadeAndC4CountsCooldownAndPlant) {
  for (const float wall : {2.0f, 3.0f}) {
    Arena a;
    a.slab({4, 4, 0.2f}, {0, 1.5f, -wall - 0.1f});
    a.look_at({0, a.p->cam()->global_position().y, -5});
    a.p->throw_c4();
    ASSERT_EQ(a.throws.size(), 1u);
    EXPECT_EQ(a.throws[0].planted, wall < Player::C4_PLANT) << wall << " m";
    a.run(0.5);
    std::vector<C4*> charges;
    for (const auto& n : a.scene.root()->children())
      if (auto* c = dynamic_cast<C4*>(n.get())) charges.push_back(c);
    ASSERT_EQ(charges.size(), 1u);
    EXPECT_TRUE(charges[0]->stuck) << "thrown at the wall it sticks there too";
    EXPECT_EQ(a.p->c4s(), -1);
  }
  Arena a;
  Player& p = *a.p;
  a.look_at({0, p.cam()->global_position().y, -20});
  PlayerInspector::grenades(p) = 2;
  p.throw_grenade();
  ASSERT_EQ(a.throws.size(), 1u);
  EXPECT_EQ(p.grenades(), 1);
  const glm::vec3 fwd = p.view_forward();
  EXPECT_LT(glm::distance(a.throws[0].vel, fwd * 13.0f + glm::vec3(0, 2.5f, 0)), 0.05f);
  a.run(0.79);
  p.throw_c4();
  EXPECT_EQ(a.throws.size(), 1u) << "a C4 within 0.8 s of a grenade";
  a.run(0.02);
  PlayerInspector::grenades(p) = 0;
  p.throw_grenade();
  EXPECT_EQ(a.throws.size(), 1u);
  EXPECT_EQ(p.grenade_cd(), 0.0f) << "nothing thrown starts no cooldown";
  p.throw_c4();
  EXPECT_EQ(a.throws.size(), 2u);
  EXPECT_EQ(a.throws[1].kind, "c4");
  EXPECT_FALSE(a.throws[1].planted);
  // The grenade that flew ahead bursts 3 s after the throw.
  a.run(2.5);
  EXPECT_EQ(a.log.size(), 1u);
  EXPECT_EQ(a.log.back().rfind("Grenade detonated", 0), 0u);
}

// Hits on the capsule: the body band, the head band above the eye less 0.2 m (x 2.5), the
// katana in each, and hits that change nothing.
TEST(PlayerHealth, CapsuleHitsByBandAndRound) {
  struct Case {
    bool blade;
    float below;
    float health;
    const char* line;
  };
  const Case cases[] = {
      {false, 0.5f, 76.0f, "Player hit (9mm): 76 HP"},
      {false, 0.1f, 40.0f, "Player hit (9mm, head): 40 HP"},
      {true, 0.5f, 55.0f, "Player hit (katana): 55 HP"},
      {true, 0.1f, 0.0f, "Player was killed"},
  };
  for (const Case& c : cases) {
    Arena a;
    Player& p = *a.p;
    std::vector<float> damage;
    p.damaged.connect(&a.scene, [&](float d) { damage.push_back(d); });
    if (c.blade)
      p.blade_hit_player(a.below_eye(c.below), {0, 0, 1});
    else
      p.bullet_hit_player(a.below_eye(c.below), {0, 0, 1}, Calibers::NINE_MM);
    EXPECT_FLOAT_EQ(p.health(), c.health) << c.line;
    ASSERT_FALSE(a.log.empty());
    EXPECT_EQ(a.log.back(), c.line);
    EXPECT_EQ(damage.size(), 1u);
    EXPECT_EQ(p.dead(), c.health == 0.0f);
    EXPECT_GT(p.velocity().z, 0.0f) << "pushed along the round";
  }
  Arena a;
  Player& p = *a.p;
  const glm::vec3 at = a.below_eye(0.5f);
  p.bullet_hit_player({NAN, 1, 0}, {0, 0, 1}, Calibers::NINE_MM);
  p.bullet_hit_player(at, {0, INFINITY, 1}, Calibers::NINE_MM);
  p.blade_hit_player(at, {NAN, 0, 0});
  EXPECT_EQ(p.health(), 100.0f);
  EXPECT_TRUE(a.log.empty());
}

// From 76 nothing heals for 5 s, then 8 a second up to 100 at 8 s; a second hit restarts the
// wait. Death keeps the magazines, the player is back 3.0 s later at the spawn point, and with
// `no_respawn` stays dead.
TEST(PlayerHealth, RegenerationDeathAndComingBack) {
  Arena a;
  Player& p = *a.p;
  p.bullet_hit_player(a.below_eye(0.5f), {0, 0, 1}, Calibers::NINE_MM);
  a.run(5.0);
  EXPECT_FLOAT_EQ(p.health(), 76.0f);
  a.run(1.0);
  EXPECT_NEAR(p.health(), 84.0f, 0.01f);
  a.run(1.9);
  EXPECT_NEAR(p.health(), 99.2f, 0.01f);
  a.run(0.1);
  EXPECT_NEAR(p.health(), 100.0f, 0.01f);
  a.run(1.0);
  EXPECT_EQ(p.health(), 100.0f);

  p.set_spawn_point({5, 0, 5});
  p.equip(RIFLE);
  PlayerInspector::ammo(p)[RIFLE] = 7;
  PlayerInspector::ammo(p)[PISTOL] = 3;
  p.blade_hit_player(a.below_eye(0.1f), {0, 0, 1});
  ASSERT_TRUE(p.dead());
  EXPECT_EQ(a.log.back(), "Player was killed");
  a.run(2.99);
  EXPECT_TRUE(p.dead());
  a.run(0.01);
  EXPECT_FALSE(p.dead());
  EXPECT_EQ(a.log.back(), "Player respawned");
  EXPECT_EQ(p.health(), 100.0f);
  EXPECT_LT(glm::distance(p.global_position(), p.spawn_point()), 0.05f);
  EXPECT_EQ(p.ammo()[RIFLE], 7);
  EXPECT_EQ(p.ammo()[PISTOL], 3);
  EXPECT_EQ(p.current(), RIFLE);

  PlayerInspector::no_respawn(p) = true;
  p.blade_hit_player(a.below_eye(0.1f), {0, 0, 1});
  a.run(10.0);
  EXPECT_TRUE(p.dead());
  p.blade_hit_player(a.below_eye(0.5f), {0, 0, 1});
  EXPECT_EQ(a.log.back(), "Player was killed") << "the dead take no hits";
}

// A LAN peer's name goes into the log as text: control characters and line breaks are dropped,
// format signs stay as they are; an empty name reads "Player".
TEST(PlayerHealth, TheNameInLogLinesIsCleaned) {
  Arena a;
  Player& p = *a.p;
  PlayerInspector::net_name(p) = "Bo\nb %s%n\x01";
  p.bullet_hit_player(a.below_eye(0.5f), {0, 0, 1}, Calibers::NINE_MM);
  EXPECT_EQ(a.log.back(), "Bob %s%n hit (9mm): 76 HP");
  PlayerInspector::net_name(p) = "\r\n";
  EXPECT_EQ(p._who(), "Player");
}

}  // namespace
