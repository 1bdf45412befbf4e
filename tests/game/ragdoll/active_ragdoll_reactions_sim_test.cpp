// How a standing ragdoll's mind answers the world at the 120 Hz tick: shots heard near and far,
// from friends and on a team; bullets passing close; a friend's head shot seen by onlookers; and
// live grenades that a coward dives from, runs from or does not see behind a wall.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/core/calibers.h"
#include "game/core/game.h"
#include "game/health/blood.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "game/weapons/grenade.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/scene/scene.h"
#include "support/floor_slab.h"

namespace {

using Personality = RagdollBody::Personality;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// A ragdoll that keeps the threats it was asked to take cover from and goes into COVER at once
// (the cover search itself is not part of these reactions).
class Watched : public ActiveRagdoll {
 public:
  void _seek_cover(std::optional<glm::vec3> threat) override {
    cover_asked.push_back(threat);
    mode = Mode::COVER;
  }
  std::vector<std::optional<glm::vec3>> cover_asked;
};

struct ReactionRoom {
  Scene scene;
  std::vector<std::string> log;
  Signal<const std::string&>::Connection conn = 0;

  ReactionRoom() {
    Game::get().reset();
    Game::get().test_seed = 1;
    Blood::get().clear(false);
    conn = Game::get().logged.connect([this](const std::string& line) { log.push_back(line); });
    add_floor_slab(*scene.root(), {80.0f, 80.0f});
  }
  ~ReactionRoom() { Game::get().logged.disconnect(conn); }
  Watched* body(const glm::vec3& at, Personality p = Personality::CURIOUS, int team = -1, float yaw = 0.0f) {
    auto b = std::make_unique<Watched>();
    b->set_position(at);
    b->set_rotation({0, yaw, 0});
    b->set_random_personality(false);
    b->set_personality(p);
    b->set_team(team);
    Watched* out = scene.root()->add_child(std::move(b));
    out->add_to_group("npc");
    return out;
  }
  void step(double s) {
    for (int i = 0; i < int(std::lround(s * Scene::TICKS_PER_SECOND)); ++i) scene.step();
  }
  bool logged(const std::string& tail) const {
    for (const std::string& l : log)
      if (l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0) return true;
    return false;
  }
  static float fatality() {
    float most = 0.0f;
    for (const DangerZone& z : Game::get().danger_zones)
      if (z.type == DangerZone::Type::FATALITY) most = std::max(most, z.intensity);
    return most;
  }
};

// A CURIOUS ragdoll right after the call: k = 1 - d / (45 x loudness); fright 0.05 k (x 0.3 from
// a friend), suspicion 0.05 k, alert at least 2 + 4 k, and a jump of 0.5 k above k 0.5 (0.9 for
// a friend's shot). On a team a shot with k below 0.5 is far: alert only.
TEST(Reactions, AShotHeard) {
  struct Case {
    const char* name;
    float d;
    int team;
    bool ally;
    float alert, fear, suspicion, flinch;
  };
  const std::vector<Case> cases{
      {"24 m", 24, -1, false, 3.8667f, 0.02333f, 0.02333f, 0.0f},
      {"10 m", 10, -1, false, 5.1111f, 0.03889f, 0.03889f, 0.3889f},
      {"45 m", 45, -1, false, 0.0f, 0.0f, 0.0f, 0.0f},
      {"30 m on a team", 30, 0, false, 3.3333f, 0.0f, 0.0f, 0.0f},
      {"a friend's at 4 m", 4, -1, true, 5.6444f, 0.01367f, 0.04556f, 0.4556f},
      {"a friend's at 6 m", 6, -1, true, 5.4667f, 0.0130f, 0.04333f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReactionRoom room;
    Watched* r = room.body({0, 0, 0}, Personality::CURIOUS, c.team);
    room.step(0.5);
    ASSERT_EQ(r->alert(), 0.0f);
    const glm::vec3 at = r->center() + glm::vec3(c.d, 0, 0);
    r->heard_shot(at, 1.0f, RagdollBody::UNSET, c.ally);
    EXPECT_NEAR(r->alert(), c.alert, 1e-3f);
    EXPECT_NEAR(r->fear(), c.fear, 1e-4f);
    EXPECT_NEAR(r->suspicion(), c.suspicion, 1e-4f);
    EXPECT_NEAR(r->flinch(), c.flinch, 1e-3f);
    if (c.alert > 0.0f) {
      EXPECT_EQ(r->last_threat_pos(), at);
      EXPECT_EQ(r->threat_memory(), 12.0f);
      EXPECT_EQ(r->_shot_heard_t == 0.0f, c.fear > 0.0f) << "heard in earnest only when it frightens";
    } else {
      EXPECT_EQ(r->threat_memory(), 0.0f);
    }
  }
}

// Heard by nobody: a point that is not a number, a loudness of 0 or less, a dead body, a body
// without its mind; a threat given elsewhere is where the danger is.
TEST(Reactions, AShotHeardBadInputAndTheThreat) {
  ReactionRoom room;
  Watched* r = room.body({0, 0, 0});
  Watched* off = room.body({5, 0, 0});
  Watched* dead = room.body({-20, 0, 0});  // too far for the others to see it die
  room.step(0.5);
  off->ai_enabled = false;
  dead->_die();
  const glm::vec3 at = r->center() + glm::vec3(0, 0, -8);
  r->heard_shot({NaN, 0, 0});
  r->heard_shot(at, 0.0f);
  r->heard_shot(at, -1.0f);
  r->heard_shot(at, NaN);
  EXPECT_EQ(r->alert(), 0.0f);
  EXPECT_EQ(r->threat_memory(), 0.0f);
  for (Watched* b : {off, dead}) {
    b->heard_shot(b->center() + glm::vec3(0, 0, -8));
    EXPECT_EQ(b->threat_memory(), 0.0f);
  }
  const glm::vec3 thrower{3, 1.5f, -20};
  r->heard_shot(at, 1.6f, thrower);
  EXPECT_EQ(r->last_threat_pos(), thrower);
}

// A bullet past an unarmed standing CURIOUS: alert 6, memory 12, suspicion 0.25, fright 0.1,
// flinch 1, stun up 0.06, the chest turned from it; nothing at all for a dead body.
TEST(Reactions, ANearMiss) {
  ReactionRoom room;
  Watched* r = room.body({0, 0, 0});
  Watched* dead = room.body({20, 0, 0});  // too far for the other to see it die
  room.step(0.5);
  dead->_die();
  const float stun = r->stun();
  const glm::vec3 from = r->center() + glm::vec3(0, 0, -5);
  r->near_miss(from);
  EXPECT_EQ(r->alert(), 6.0f);
  EXPECT_EQ(r->threat_memory(), 12.0f);
  EXPECT_EQ(r->last_threat_pos(), from);
  EXPECT_EQ(r->_shot_at_t, 0.0f);
  EXPECT_FLOAT_EQ(r->suspicion(), 0.25f);
  EXPECT_FLOAT_EQ(r->fear(), 0.1f);
  EXPECT_EQ(r->flinch(), 1.0f);
  EXPECT_FLOAT_EQ(r->hit_flinch(), 0.6f);
  EXPECT_NEAR(r->stun(), stun + 0.06f, 1e-5f);
  dead->near_miss(from);
  EXPECT_EQ(dead->threat_memory(), 0.0f);
  r->near_miss({NaN, 0, 0});
  EXPECT_EQ(r->last_threat_pos(), from) << "a point that is no number is no bullet";
}

// A 9 mm round through the head of a friend 4 m away: the onlooker takes it as a near miss
// (0.1), sees the hit (0.05 + 0.15 x (1 - 4 / 20) = 0.17) and then the death (0.2): fear 0.47.
// Its "fatality" zone merges into the one of the death: 1.0 + 0.5 x 0.8 = 1.4, and 1.8 with a
// second onlooker.
TEST(Reactions, AHeadShotSeenByOnlookers) {
  for (int onlookers : {1, 2}) {
    SCOPED_TRACE(onlookers);
    ReactionRoom room;
    Watched* victim = room.body({0, 0, 0});
    Watched* first = room.body({4, 0, 0});
    Watched* second = onlookers == 2 ? room.body({-4, 0, 0}) : nullptr;
    room.step(0.5);
    RigidBody* head = victim->part(RagdollBody::HEAD);
    const glm::vec3 dir{0, 0, -1};
    const glm::vec3 point = head->global_position() + glm::vec3(0, 0, 0.1f);
    victim->bullet_hit(head, point, -dir, dir, Calibers::NINE_MM);
    ASSERT_TRUE(victim->is_dead());
    for (Watched* o : {first, second}) {
      if (!o) continue;
      EXPECT_NEAR(o->fear(), 0.47f, 0.01f);
      EXPECT_TRUE(o->witnessed(victim));
      EXPECT_TRUE(o->seen_hurt(victim));
      EXPECT_GE(o->alert(), 9.0f);
      EXPECT_EQ(o->flinch(), 1.0f);
      EXPECT_EQ(o->cover_asked.size(), 1u) << "a CURIOUS onlooker seeks cover";
    }
    EXPECT_TRUE(room.logged(" witnessed a dead specimen!"));
    EXPECT_TRUE(room.logged(" get shot"));
    EXPECT_NEAR(ReactionRoom::fatality(), onlookers == 1 ? 1.4f : 1.8f, 1e-4f);
    // The body counts once: a later scan adds nothing, and fear only fades (0.012 a second).
    room.step(1.0);
    EXPECT_NEAR(first->fear(), 0.47f - 0.012f, 0.01f);
  }
}

// A live grenade 2.8 m from a COWARD: it dives; at 4 m it asks for cover from the grenade; behind
// a wall it sees nothing.
TEST(Reactions, ALiveGrenade) {
  struct Case {
    const char* name;
    float d;
    bool wall;
  };
  for (const Case& c :
       std::vector<Case>{{"2.8 m", 2.8f, false}, {"4 m", 4.0f, false}, {"behind a wall", 4.0f, true}}) {
    SCOPED_TRACE(c.name);
    ReactionRoom room;
    Watched* r = room.body({0, 0, 0}, Personality::COWARD);
    room.step(0.5);
    if (c.wall) {
      auto w = std::make_unique<StaticBody>("Wall");
      w->set_position({0, 1.0f, -2.0f});
      w->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(4, 3, 0.3f)));
      room.scene.root()->add_child(std::move(w));
    }
    auto g = std::make_unique<Grenade>();
    const glm::vec3 chest = r->center();
    g->set_position({chest.x, 0.1f, chest.z - std::sqrt(c.d * c.d - (chest.y - 0.1f) * (chest.y - 0.1f))});
    Grenade* grenade = room.scene.root()->add_child(std::move(g));
    room.step(0.3);
    if (c.wall) {
      EXPECT_FALSE(r->grenade_spotted(grenade));
      EXPECT_TRUE(r->cover_asked.empty());
      continue;
    }
    EXPECT_TRUE(r->grenade_spotted(grenade));
    EXPECT_GE(r->alert(), 12.0f - 0.3f);
    if (c.d < 3.2f) {
      EXPECT_TRUE(room.logged(" dove to ground to avoid grenade blast!"));
      room.step(1.0);
      EXPECT_NE(r->state(), RagdollBody::State::STAND) << "down on the floor";
    } else {
      EXPECT_TRUE(room.logged(" spotted a live grenade!"));
      ASSERT_EQ(r->cover_asked.size(), 1u);
      ASSERT_TRUE(r->cover_asked[0].has_value());
      EXPECT_LT(glm::distance(*r->cover_asked[0], grenade->global_position()), 0.2f);
    }
  }
}

// A bullet ends a surrender at once; a blast ends any mode. Each frightens, alerts and teaches.
TEST(Reactions, HitsAndBlasts) {
  ReactionRoom room;
  Watched* r = room.body({0, 0, 0});
  room.step(0.5);
  r->mode = RagdollSenses::Mode::SURRENDER;
  RigidBody* thigh = r->part(RagdollBody::R_THIGH);
  const glm::vec3 dir{0, 0, 1};
  r->bullet_hit(thigh, thigh->global_position() - dir * 0.07f, -dir, dir, Calibers::NINE_MM);
  EXPECT_EQ(r->mode, RagdollSenses::Mode::WANDER);
  EXPECT_EQ(r->_hurt_t, 0.0f);
  EXPECT_GE(r->alert(), 6.0f);
  EXPECT_FLOAT_EQ(r->suspicion(), 0.45f);
  EXPECT_FLOAT_EQ(r->fear(), 0.35f);
  EXPECT_GE(r->threat_memory(), 15.0f);
  // No shooter to trace it to: 3 m back along the bullet's path.
  EXPECT_LT(glm::distance(r->last_threat_pos(), thigh->global_position() - dir * 3.07f), 0.05f);

  r->mode = RagdollSenses::Mode::COVER;
  r->blast(r->center() + glm::vec3(0, 0, -2), 0.5f);
  EXPECT_EQ(r->mode, RagdollSenses::Mode::WANDER);
  EXPECT_EQ(r->alert(), 8.0f);
  EXPECT_NEAR(r->suspicion(), 0.45f + 0.35f + 0.15f, 1e-5f);
  EXPECT_NEAR(r->fear(), 0.85f, 1e-5f);
}

// The scan of the surroundings: a dead friend in front that was not seen dying, and a frightened
// comrade in cover whose alarm a coward catches.
TEST(Reactions, TheSurroundingsScan) {
  {
    ReactionRoom room;
    Watched* r = room.body({0, 0, 0}, Personality::AGGRESSIVE);
    Watched* dead = room.body({0.5f, 0, -4});
    room.step(0.5);
    r->ai_enabled = false;  // does not see it die
    dead->_die();
    r->ai_enabled = true;
    ASSERT_FALSE(r->witnessed(dead));
    for (int t = 0; t < 36 && !r->witnessed(dead); ++t) room.scene.step();
    EXPECT_TRUE(r->witnessed(dead));
    EXPECT_TRUE(room.logged(" enraged by fallen specimen!"));
    EXPECT_TRUE(r->cover_asked.empty()) << "the sight itself sends an AGGRESSIVE one nowhere";
  }
  ReactionRoom room;
  Watched* coward = room.body({0, 0, 0}, Personality::COWARD);
  Watched* comrade = room.body({2, 0, -3});
  room.step(0.5);
  comrade->mode = RagdollSenses::Mode::COVER;
  RagdollInspector::alert(*comrade) = 10.0f;
  comrade->_remember_threat({2, 1.5f, -20});
  comrade->_set_threat_memory(10.0f);
  room.step(0.3);
  EXPECT_GT(coward->alert(), 6.0f) << "0.75 of the comrade's alert";
  EXPECT_TRUE(room.logged(" caught the panic wave!"));
  EXPECT_EQ(coward->cover_asked.size(), 1u);
  EXPECT_EQ(coward->last_threat_pos(), glm::vec3(2, 1.5f, -20));
}

}  // namespace
