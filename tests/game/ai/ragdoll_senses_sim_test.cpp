// What a standing ragdoll senses of a watched target at the 120 Hz tick: being aimed at, hearing
// a runner or a reload, the error on a heard place behind a wall, the growth and fall of the
// aim count, sight of others, exposure, shot sources, the neighbour list and its pruning, and
// targets whose readings are not numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/ai/zemro_eye.h"
#include "game/body/walk_target.h"
#include "game/core/game.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "platform/math/math_util.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/static_body.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"
#include "support/floor_slab.h"

namespace {

using Personality = RagdollBody::Personality;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float DT = 1.0f / 120.0f;

// A watched target whose every reading a test sets: a camera, the aim, the movement, a reload.
class Aimer : public SpatialNode, public WalkTarget {
 public:
  Aimer() : SpatialNode("Aimer") { cam = add_child(std::make_unique<Camera3D>("Cam")); }
  SpatialNode* target_cam() const override { return has_cam ? cam : nullptr; }
  bool target_dead() const override { return false; }
  float target_ads() const override { return ads; }
  glm::vec3 target_velocity() const override { return vel; }
  float target_reloading() const override { return reload; }

  // Stands with its eye at `eye`, looking at `point` turned `off_deg` to the side.
  void aim(const glm::vec3& eye, const glm::vec3& point, float off_deg = 0.0f) {
    set_global_position(eye - glm::vec3(0, 1.5f, 0));
    glm::vec3 d = glm::normalize(point - eye);
    const float a = deg_to_rad(off_deg);
    d = {d.x * std::cos(a) - d.z * std::sin(a), d.y, d.x * std::sin(a) + d.z * std::cos(a)};
    cam->set_global_transform(Transform3D(Basis::looking_at(d), eye));
  }

  Camera3D* cam = nullptr;
  bool has_cam = true;
  float ads = 0.0f;
  glm::vec3 vel{0.0f};
  float reload = 0.0f;
};

// A floor, one CURIOUS ragdoll facing -Z at the origin that watches the aimer, and walls on
// demand.
struct SenseRoom {
  Scene scene;
  Aimer* aimer = nullptr;
  ActiveRagdoll* r = nullptr;

  SenseRoom() {
    Game::get().reset();
    Game::get().test_seed = 1;
    add_floor_slab(*scene.root(), {80.0f, 80.0f});
    aimer = scene.root()->add_child(std::make_unique<Aimer>());
    aimer->aim({0, 1.6f, 30}, {0, 1.6f, 60});  // far off, looking away
    r = body({0, 0, 0});
    r->set_walk_target(Handle<SpatialNode>(aimer));
    step(0.5);
  }
  ActiveRagdoll* body(const glm::vec3& at, int team = -1) {
    auto b = std::make_unique<ActiveRagdoll>();
    b->set_position(at);
    b->set_random_personality(false);
    b->set_personality(Personality::CURIOUS);
    b->set_team(team);
    ActiveRagdoll* out = scene.root()->add_child(std::move(b));
    out->add_to_group("npc");
    return out;
  }
  void wall(const glm::vec3& centre, const glm::vec3& size) {
    auto w = std::make_unique<StaticBody>("Wall");
    w->set_position(centre);
    w->make_child<CollisionShape>(std::make_shared<BoxShape>(size));
    scene.root()->add_child(std::move(w));
  }
  void step(double s) {
    for (int i = 0; i < int(std::lround(s * Scene::TICKS_PER_SECOND)); ++i) scene.step();
  }
  // Steps while the aimer keeps its eye at `eye` aimed `off_deg` off the chest.
  void aim_for(double s, const glm::vec3& eye, float off_deg = 0.0f) {
    for (int i = 0; i < int(std::lround(s * Scene::TICKS_PER_SECOND)); ++i) {
      aimer->aim(eye, r->center(), off_deg);
      scene.step();
    }
  }
  // The eye `d` m from the chest, ahead of the body (-Z) or behind it.
  glm::vec3 eye_at(float d, bool ahead = true) const { return r->center() + glm::vec3(0, 0, ahead ? -d : d); }
};

// Noticing an aim, by distance, sights, where the body faces and what it has learned. At 20 m
// the cone is 3 + atan(0.3 / 20) = 3.86 degrees wide.
TEST(RagdollSenses, NoticingAnAim) {
  struct Case {
    const char* name;
    float d;
    float ads;
    float off_deg;
    bool ahead;
    float alert, suspicion;
    bool aimed;
  };
  const std::vector<Case> cases{
      {"hip aim at 20 m", 20, 0.0f, 0.0f, true, 0, 0, false},
      {"sights inside the cone", 20, 0.5f, 3.5f, true, 0, 0, true},
      {"sights outside the cone", 20, 0.5f, 4.3f, true, 0, 0, false},
      {"back turned, calm", 20, 0.5f, 0.0f, false, 0, 0, false},
      {"back turned, alert", 20, 0.5f, 0.0f, false, 12.0f, 0, true},
      {"back turned, suspicion 0.7", 20, 0.5f, 0.0f, false, 0, 0.7f, true},
      {"hip aim at 6 m", 6, 0.0f, 0.0f, true, 0, 0, true},
      {"hip aim at 36 m with sights", 36, 1.0f, 0.0f, true, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SenseRoom room;
    room.aimer->ads = c.ads;
    RagdollInspector::alert(*room.r) = c.alert;
    RagdollInspector::suspicion(*room.r) = c.suspicion;
    room.aim_for(0.6, room.eye_at(c.d, c.ahead), c.off_deg);
    EXPECT_EQ(room.r->aimed_t() > 0.0f, c.aimed) << room.r->aimed_t();
    if (c.aimed) {
      EXPECT_GE(room.r->threat_memory(), 12.0f);
      EXPECT_GT(room.r->suspicion(), c.suspicion);
    }
  }
}

// Once aimed at, the count grows by (1 + 1.5 suspicion) a second: 2.5 times as fast at full
// suspicion; away from the aim it falls 2 a second, and an aimer that walks beyond 35 m counts
// as not aiming, so the count falls then too.
TEST(RagdollSenses, TheAimCountGrowsAndFalls) {
  for (float s : {0.0f, 1.0f}) {
    SCOPED_TRACE(s);
    SenseRoom room;
    room.aimer->ads = 1.0f;
    room.r->hold_full_detail(true);  // a think step every tick
    RagdollInspector::suspicion(*room.r) = s;
    room.aim_for(0.5, room.eye_at(10.0f));
    const float before = room.r->aimed_t();
    room.aim_for(1.0 / 120.0, room.eye_at(10.0f));
    const float grown = room.r->aimed_t() - before;
    EXPECT_NEAR(grown, DT * (1.0f + 1.5f * room.r->suspicion()), 1e-5f);
    if (s == 1.0f) EXPECT_NEAR(grown, 2.5f * DT, 1e-6f);
    // The aimer walks off to 36 m, still aiming with its sights up.
    const float held = room.r->aimed_t();
    room.aim_for(0.25, room.eye_at(36.0f));
    EXPECT_NEAR(room.r->aimed_t(), std::max(0.0f, held - 0.5f), 0.02f);
  }
}

// A runner above 5.5 m/s is heard within 7 + 5 x suspicion m, a reload within 8 + 4 x suspicion
// m, anybody within 2 + 2.5 x suspicion m; a heard target raises the alert to 4.
TEST(RagdollSenses, HearingReach) {
  struct Case {
    const char* name;
    float d, speed, reload, suspicion;
    bool heard;
  };
  const std::vector<Case> cases{
      {"runner at 6.5 m", 6.5f, 6, 0, 0, true},         {"runner at 7.5 m", 7.5f, 6, 0, 0, false},
      {"runner at 11.5 m, wary", 11.5f, 6, 0, 1, true}, {"runner at 12.5 m, wary", 12.5f, 6, 0, 1, false},
      {"walker at 5 m", 5.0f, 5, 0, 0, false},          {"reload at 7.5 m", 7.5f, 0, 1, 0, true},
      {"still at 1.8 m", 1.8f, 0, 0, 0, true},          {"still at 2.2 m", 2.2f, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SenseRoom room;
    RagdollInspector::suspicion(*room.r) = c.suspicion;
    room.aimer->vel = {c.speed, 0, 0};
    room.aimer->reload = c.reload;
    // Standing beside the body's line, looking away from it.
    const glm::vec3 eye = room.r->center() + glm::vec3(c.d, 0, 0);
    room.aimer->aim(eye, eye + glm::vec3(10, 0, 0));
    room.step(0.1);
    EXPECT_EQ(room.r->hearing(), c.heard);
    if (c.heard) EXPECT_GE(room.r->alert(), 3.8f);
  }
}

// A runner heard behind a wall is placed off by clamp(0.2 d, 0.3, 2.5) x 0.5..1, horizontally;
// the error stays while the hearing lasts and goes once the runner is in the open.
TEST(RagdollSenses, HeardBehindAWall) {
  for (float d : {5.0f, 11.0f}) {
    SCOPED_TRACE(d);
    SenseRoom room;
    RagdollInspector::suspicion(*room.r) = 1.0f;  // hears a runner to 12 m
    room.wall(room.r->center() + glm::vec3(0, 0.5f, 1.0f), {4, 3, 0.3f});
    room.aimer->vel = {6, 0, 0};
    const glm::vec3 eye = room.eye_at(d, false);
    room.aimer->aim(eye, eye + glm::vec3(0, 0, 10));
    room.step(0.05);
    ASSERT_TRUE(room.r->hearing());
    const glm::vec3 err = room.r->hear_error();
    const float reach = std::clamp(0.2f * d, 0.3f, 2.5f);
    EXPECT_EQ(err.y, 0.0f);
    EXPECT_GE(glm::length(err), 0.5f * reach - 1e-4f);
    EXPECT_LE(glm::length(err), reach + 1e-4f);
    EXPECT_LT(glm::distance(room.r->last_threat_pos(), eye + err), 1e-3f);
    room.step(1.0);
    EXPECT_EQ(room.r->hear_error(), err) << "kept while heard";
    // Out from behind the wall: heard truly at the next scan.
    const glm::vec3 open = room.r->center() + glm::vec3(6, 0, 0);
    room.aimer->aim(open, open + glm::vec3(10, 0, 0));
    room.step(0.3);
    EXPECT_EQ(room.r->hear_error(), glm::vec3(0.0f));
  }
}

// A target whose camera, movement or aim reads as no number is neither seen, heard nor aiming;
// one without a camera is seen at 1.5 m above its feet but never aims.
TEST(RagdollSenses, UnreadableTargets) {
  struct Case {
    const char* name;
    int bad;  // 0 ads, 1 velocity, 2 camera position, 3 no camera
  };
  for (const Case& c : std::vector<Case>{{"ads", 0}, {"velocity", 1}, {"camera", 2}, {"no camera", 3}}) {
    SCOPED_TRACE(c.name);
    SenseRoom room;
    room.aimer->ads = 1.0f;
    room.aim_for(0.5, room.eye_at(1.5f));  // aiming from 1.5 m: heard and aiming
    ASSERT_TRUE(room.r->hearing());
    ASSERT_GT(room.r->aimed_t(), 0.0f);
    if (c.bad == 0) room.aimer->ads = NaN;
    if (c.bad == 1) room.aimer->vel = {NaN, 0, 0};
    if (c.bad == 3) room.aimer->has_cam = false;
    for (int i = 0; i < 60; ++i) {
      if (c.bad == 2) room.aimer->cam->set_global_position({NaN, NaN, NaN});
      room.scene.step();
    }
    EXPECT_FALSE(room.r->hearing());
    EXPECT_LT(room.r->aimed_t(), 0.01f) << "it falls as from any aimer who stopped";
    EXPECT_EQ(room.r->sees_target(), c.bad == 3);
  }
}

// Sight of another ragdoll: within 8 m in every direction, farther only in front, never through
// a wall; exposure to a point; where a bullet came from.
TEST(RagdollSenses, SightExposureAndShotSources) {
  SenseRoom room;
  ActiveRagdoll* behind_near = room.body({0, 0, 5});
  ActiveRagdoll* behind_far = room.body({0, 0, 12});
  ActiveRagdoll* ahead_far = room.body({0, 0, -12});
  ActiveRagdoll* walled = room.body({3, 0, -3});
  room.wall({1.5f, 1.0f, -1.5f}, {0.3f, 2.5f, 4.0f});
  room.step(0.3);
  EXPECT_TRUE(room.r->_can_see(*behind_near));
  EXPECT_FALSE(room.r->_can_see(*behind_far));
  EXPECT_TRUE(room.r->_can_see(*ahead_far));
  EXPECT_FALSE(room.r->_can_see(*walled));
  EXPECT_TRUE(room.r->_can_see(*behind_far, -1.5f, 8.0f)) << "a cone of every direction";

  EXPECT_TRUE(room.r->_exposed_to({0, 1.4f, -6}));
  EXPECT_FALSE(room.r->_exposed_to({4, 1.4f, -4}));

  // The aimer's camera 10 m ahead, 10 degrees off the bullet's way back: traced to it; 30
  // degrees off: 3 m back along the path.
  const glm::vec3 hit = room.r->center();
  const glm::vec3 cam = hit + glm::vec3(0, 0, -10);
  room.aimer->aim(cam, hit);
  const float a = deg_to_rad(10.0f), b = deg_to_rad(30.0f);
  EXPECT_LT(glm::distance(room.r->_shot_source(hit, {std::sin(a), 0, std::cos(a)}), cam), 1e-4f);
  const glm::vec3 dir30{std::sin(b), 0, std::cos(b)};
  EXPECT_LT(glm::distance(room.r->_shot_source(hit, dir30), hit - dir30 * 3.0f), 1e-4f);
  // No direction to go back along: the point itself.
  EXPECT_EQ(room.r->_shot_source(hit, glm::vec3(0.0f)), hit);
  EXPECT_EQ(room.r->_shot_source(hit, {NaN, 0, 1}), hit);
}

// On a team the shot is traced to the enemy muzzle best along the bullet's way back; friends'
// and far-off guns do not count.
TEST(RagdollSenses, ATeamTracesAShotToAnEnemyMuzzle) {
  SenseRoom room;
  ActiveRagdoll* me = room.body({0, 0, -4}, 0);
  ActiveRagdoll* enemy = room.body({0, 0, -14}, 1);
  ActiveRagdoll* comrade = room.body({6, 0, -10}, 0);
  room.step(0.3);
  ASSERT_NE(enemy->arm(0, true), nullptr);
  ASSERT_NE(comrade->arm(0, true), nullptr);
  room.step(0.1);
  const glm::vec3 hit = me->center();
  const glm::vec3 muzzle = enemy->_muzzle().value();
  const glm::vec3 from_enemy = glm::normalize(hit - muzzle);
  EXPECT_LT(glm::distance(me->_shot_source(hit, from_enemy), muzzle), 1e-4f);
  const glm::vec3 from_comrade = glm::normalize(hit - comrade->_muzzle().value());
  EXPECT_LT(glm::distance(me->_shot_source(hit, from_comrade), hit - from_comrade * 3.0f), 1e-4f);
}

// Neighbours within 7 m, refreshed every 0.25 s, the dead among them; a freed body leaves the
// list and every memory within 0.25 s.
TEST(RagdollSenses, NeighboursAndMemories) {
  SenseRoom room;
  ActiveRagdoll* near_body = room.body({3, 0, 0});
  ActiveRagdoll* dead = room.body({-3, 0, 0});
  ActiveRagdoll* far_body = room.body({9, 0, 0});
  room.step(0.3);
  dead->_die();
  room.step(0.3);
  auto listed = [&](const ActiveRagdoll* o) {
    for (const Handle<RagdollBody>& h : room.r->neighbors())
      if (h.get() == o) return true;
    return false;
  };
  EXPECT_TRUE(listed(near_body));
  EXPECT_TRUE(listed(dead)) << "the dead are neighbours too";
  EXPECT_FALSE(listed(far_body));
  room.r->_witness(dead);
  room.r->_note_hurt(near_body);
  room.r->_mark_checked(dead);
  room.r->_spot_grenade(far_body);
  ASSERT_GE(RagdollInspector::memories(*room.r), 4u);
  dead->free_later();
  near_body->free_later();
  room.step(0.3);
  EXPECT_EQ(room.r->neighbors().size(), 0u);
  EXPECT_EQ(RagdollInspector::memories(*room.r), 1u) << "only the living one is remembered";
}

// The personality's rates and the one way fear rises: times the fear gain, held within 0..1.
TEST(RagdollSenses, PersonalityRates) {
  struct Case {
    Personality p;
    float learn, decay, gain, fear_decay, cover;
  };
  const std::vector<Case> cases{{Personality::COWARD, 2.0f, 0.008f, 1.6f, 0.006f, 0.08f},
                                {Personality::AGGRESSIVE, 1.4f, 0.015f, 0.5f, 0.02f, 0.5f},
                                {Personality::CURIOUS, 1.0f, 0.02f, 1.0f, 0.012f, 0.22f}};
  SenseRoom room;
  for (const Case& c : cases) {
    room.r->set_personality(c.p);
    EXPECT_FLOAT_EQ(room.r->_learn_rate(), c.learn);
    EXPECT_FLOAT_EQ(room.r->_suspicion_decay_rate(), c.decay);
    EXPECT_FLOAT_EQ(room.r->_fear_gain(), c.gain);
    EXPECT_FLOAT_EQ(room.r->_fear_decay(), c.fear_decay);
    EXPECT_FLOAT_EQ(room.r->_cover_fear(), c.cover);
    RagdollInspector::fear(*room.r) = 0.2f;
    RagdollInspector::suspicion(*room.r) = 0.1f;
    room.r->_scare(0.1f);
    room.r->_suspect(0.1f);
    EXPECT_NEAR(room.r->fear(), 0.2f + 0.1f * c.gain, 1e-6f);
    EXPECT_NEAR(room.r->suspicion(), 0.1f + 0.1f * c.learn, 1e-6f);
    room.r->_scare(10.0f);
    room.r->_suspect(10.0f);
    EXPECT_EQ(room.r->fear(), 1.0f);
    EXPECT_EQ(room.r->suspicion(), 1.0f);
  }
}

// A team ragdoll's eye stands on the floor under its pelvis, its camera at the head looking
// along the chest, and reports death and fainting.
TEST(RagdollSenses, TheTeamEye) {
  SenseRoom room;
  ActiveRagdoll* fighter = room.body({4, 0, 0}, 1);
  ASSERT_TRUE(fighter->eye);
  auto* eye = dynamic_cast<ZemroEye*>(fighter->eye.get());
  ASSERT_NE(eye, nullptr);
  EXPECT_EQ(eye->name(), "Eye");
  EXPECT_EQ(eye->cam->name(), "Cam");
  EXPECT_TRUE(eye->is_top_level());
  EXPECT_TRUE(eye->zemro == fighter);
  EXPECT_LT(glm::distance(eye->cam->global_position(), fighter->head_position()), 1e-3f)
      << "filled at creation";
  room.step(0.5);
  const glm::vec3 pelvis = fighter->part(RagdollBody::PELVIS)->global_position();
  EXPECT_LT(glm::distance(eye->global_position(), glm::vec3(pelvis.x, fighter->ground_y(), pelvis.z)), 0.02f);
  const glm::vec3 look = -eye->cam->global_transform().basis.z();
  const glm::vec3 chest = -fighter->part(RagdollBody::CHEST)->global_transform().basis.orthonormalized().z();
  EXPECT_GT(glm::dot(look, glm::normalize(chest)), 0.99f);
  EXPECT_FALSE(eye->dead);
  RagdollInspector::conscious(*fighter) = false;
  room.step(1.0 / 120.0);
  EXPECT_TRUE(eye->dead);
  EXPECT_TRUE(room.r->_walk_target_is_eye() == false);
  room.r->set_walk_target(fighter->eye);
  EXPECT_TRUE(room.r->_walk_target_is_eye());
}

}  // namespace
