// Rounds, blasts and the flesh wobble on whole bodies standing on a flat floor at the 120 Hz tick.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/core/calibers.h"
#include "game/core/game.h"
#include "game/health/anatomy.h"
#include "game/health/gib.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/scene/scene.h"
#include "platform/scene/world3d.h"
#include "support/sim_floor.h"

namespace {

using R = RagdollBody;
using Cause = RagdollPhysiology::DeathCause;
using S = RagdollBody::State;

// A standing body wearing what it is given, settled for a quarter second, tough enough to take
// several rounds.
ActiveRagdoll* spawn(Floor& f, bool vest = false, bool helmet = false) {
  ActiveRagdoll* b = f.spawn([vest, helmet](ActiveRagdoll& a) {
    Outfit outfit;
    outfit.vest = vest;
    outfit.helmet = helmet;
    a.set_outfit(outfit);
  });
  // One blast below costs 136 of this health and one bare 9mm chest round 26.4, so 280 keeps the
  // body alive while a test measures exact losses.
  b->set_health(280.0f);
  return b;
}

// A round fired from 1 m before a point of a part (part frame) along a part-frame direction; the
// first part its ray meets takes it.
RagdollPhysiology::BulletExit shoot(ActiveRagdoll* b, int part, const glm::vec3& at, const glm::vec3& dir,
                                    const CaliberRecord& cal) {
  // Both the point and the direction turn with the part, so a shot keeps its path through the
  // organs whatever pose the body has settled into.
  const Transform3D xf = b->part(part)->global_transform();
  const glm::vec3 d = glm::normalize(xf.basis.m * dir);
  RayQuery ray;
  // The ray runs from 1 m before the point to 1 m past it. The direction must be of unit length
  // for that, hence the normalize above.
  ray.from = xf.xform(at) - d;
  ray.to = ray.from + 2.0f * d;
  ray.mask = R::L_RAGDOLL;
  RayHit hit;
  // These are EXPECTs because gtest's ASSERT macros only work in functions returning void. A ray
  // that meets another part is reported here, and the round is still passed on to whatever was
  // hit.
  EXPECT_TRUE(b->world3d()->service<PhysicsWorld>().intersect_ray(ray, hit));
  auto* body = dynamic_cast<RigidBody*>(hit.body);
  EXPECT_EQ(body, b->part(part));
  return b->bullet_hit(body, hit.position, hit.normal, d, cal);
}

// Read in the part's own frame, since shoot() rotates it by the part's basis.
constexpr glm::vec3 FORWARD_SHOT{0, 0, 1};  // the body faces -Z: a round from the front travels +Z

TEST(RagdollHitsSim, SingleRoundsThroughTheChestAndHead) {
  struct Case {
    const char* name;
    int part;
    glm::vec3 at;
    const CaliberRecord* cal;
    bool exits;
    // Penetration the round still has on leaving; a negative value skips the check, as in the head
    // row.
    float pen_left;
    std::vector<std::string> lines;  // in this order
    float health;                    // after the hit, -1: dead
  };
  // The shrapnel row has health -2, which is neither -1 nor above 0, so its health isn't checked
  // at all.
  const std::vector<Case> cases = {
      {"chest between the organs", R::CHEST, {0.025f, 0.12f, 0}, &Calibers::NINE_MM, true, 0.25f, {}, 253.6f},
      {"heart",
       R::CHEST,
       {-0.03f, -0.02f, 0},
       &Calibers::NINE_MM,
       true,
       0.25f,
       {": heart hit", ": HEART, LEFT LUNG (9mm)"},
       253.6f},
      {"head",
       R::HEAD,
       {0, 0.025f, 0},
       &Calibers::NINE_MM,
       true,
       -1.0f,
       {": BRAIN (9mm)", " died - HEADSHOT"},
       -1},
      {"shrapnel stops in the chest", R::CHEST, {0.025f, 0.12f, 0}, &Calibers::SHRAPNEL, false, 0.0f, {}, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Floor f;
    ActiveRagdoll* b = spawn(f);
    const glm::vec3 entry_side = b->part(c.part)->global_transform().xform(c.at - FORWARD_SHOT * 0.5f);
    const RagdollPhysiology::BulletExit exit = shoot(b, c.part, c.at, FORWARD_SHOT, *c.cal);
    EXPECT_EQ(exit.exited, c.exits);
    if (c.pen_left >= 0.0f) {
      EXPECT_NEAR(exit.pen, c.pen_left, 1e-3f);
    }
    // Each search starts at the index where the previous line was found, which is what makes the
    // order count. A miss gives -1 and must end the loop, as it would turn into a huge start index
    // when cast to size_t.
    int at = 0;
    for (const std::string& line : c.lines) {
      at = f.find(line, size_t(at));
      EXPECT_GE(at, 0) << "missing or out of order: " << line;
      if (at < 0) break;
    }
    if (c.health == -1) {
      EXPECT_TRUE(b->is_dead()) << "a brain shot kills within the hit";
      EXPECT_EQ(b->cause_of_death(), Cause::HEADSHOT);
    } else if (c.health > 0) {
      EXPECT_NEAR(b->health(), c.health, 1e-3f);
    }
    // With no organ on the path, the hit is labelled with the name of the part itself.
    if (c.part == R::CHEST && c.lines.empty() && c.exits) {
      EXPECT_EQ(b->last_hit_labels(), std::vector<std::string>{"CHEST"});
    }
    // Only the heart row gets here, being the one chest row with log lines. The size is ASSERTed
    // because the next lines index the first wound.
    if (!c.lines.empty() && c.part == R::CHEST) {
      ASSERT_EQ(b->wounds().size(), 1u);
      EXPECT_NEAR(b->wounds()[0]->rate, 90.0f, 1e-3f);
      EXPECT_EQ(b->wounds()[0]->severity, WoundRecord::Severity::ARTERIAL);
      EXPECT_FALSE(b->heart_ok());
    }
    if (c.cal == &Calibers::SHRAPNEL) {
      // The fragment stops 0.15 m along the shot from where it went in.
      const glm::vec3 front = b->part(R::CHEST)->global_transform().xform(c.at - glm::vec3(0, 0, 0.1f));
      EXPECT_NEAR(glm::distance(exit.pos, front), 0.15f, 0.01f);
      (void)entry_side;
    }
  }
}

TEST(RagdollHitsSim, TheFemurBreaksAfterWhatEachCalibreTakes) {
  struct Case {
    const CaliberRecord* cal;
    std::vector<float> hp_after;  // femur hp after each hit
    bool broken;                  // after the last hit
  };
  for (const Case& c : {Case{&Calibers::NINE_MM, {0.52f, 0.04f}, true}, Case{&Calibers::RIFLE, {0.22f}, true},
                        Case{&Calibers::FIVE_FIVE_SIX, {0.31f}, false}}) {
    SCOPED_TRACE(c.cal->name);
    Floor f;
    ActiveRagdoll* b = spawn(f);
    // The hits land on the same body with no tick between them, so each figure builds on the last.
    for (float hp : c.hp_after) {
      shoot(b, R::R_THIGH, {0.0f, 0.0f, 0.0f}, FORWARD_SHOT, *c.cal);
      EXPECT_NEAR(RagdollInspector::anatomy(*b)->get_organ("r_femur")->hp, hp, 1e-4f);
    }
    // The search covers the whole log and gives -1 when nothing broke, so one comparison serves
    // both outcomes.
    const int broke = f.find("RIGHT FEMUR fractured");
    EXPECT_EQ(broke >= 0, c.broken);
    if (c.broken) {
      const int path = f.find("RIGHT FEMUR (" + c.cal->name + ")", size_t(broke));
      EXPECT_GT(path, broke) << "the fracture is logged before the round's organ line";
      // A break in the thigh takes away the whole leg's support, and its cap reaches down to the
      // foot.
      EXPECT_EQ(b->leg_hp()[Side::R], 0.0f);
      EXPECT_NEAR(b->limb_cap(R::R_FOOT), 0.08f, 1e-6f);
    } else {
      EXPECT_GT(b->leg_hp()[Side::R], 0.0f);
    }
  }
}

// Each 9mm takes 0.08 off the front plate. After 12 rounds 1 - 12 x 0.08 = 0.04 is left, so the
// 13th is still stopped by the plate and uses it up, and the 14th falls to the soft armour behind
// it.
TEST(RagdollHitsSim, PlatesStopPistolRoundsUntilTheyBreak) {
  Floor f;
  ActiveRagdoll* b = spawn(f, true, false);
  const float before = b->health();
  const glm::vec3 plate{0, 0, 0};
  EXPECT_FALSE(shoot(b, R::CHEST, plate, FORWARD_SHOT, Calibers::NINE_MM).exited);
  EXPECT_NEAR(b->plates().front, 0.92f, 1e-5f);
  // A stopped round still bruises: 26.4 x 0.12 = 3.168 health, without opening a wound.
  EXPECT_NEAR(before - b->health(), 3.168f, 1e-3f);
  EXPECT_TRUE(b->wounds().empty());
  EXPECT_GE(f.find("9mm round stopped by the front plate"), 0);
  // Logged at most once per 0.2 s however many rounds stop.
  const size_t lines = f.log.size();
  shoot(b, R::CHEST, plate, FORWARD_SHOT, Calibers::NINE_MM);
  EXPECT_EQ(f.log.size(), lines);
  // Waiting 0.25 s before each round outlasts the 0.2 s log limit, so shots 13 and 14 can write
  // their lines.
  for (int shot = 3; shot <= 14; ++shot) {
    f.step(0.25);
    // Searching from the log's present end keeps the plate lines of earlier shots from satisfying
    // the check.
    const size_t from = f.log.size();
    shoot(b, R::CHEST, plate, FORWARD_SHOT, Calibers::NINE_MM);
    if (shot == 13) {
      EXPECT_GE(f.find("stopped by the front plate", from), 0) << "shot 13";
    }
    if (shot == 14) {
      EXPECT_GE(f.find("stopped by the soft armour", from), 0) << "shot 14";
    }
  }
  EXPECT_TRUE(b->wounds().empty());
}

TEST(RagdollHitsSim, ARifleRoundGoesThroughThePlateWeakened) {
  Floor f;
  ActiveRagdoll* b = spawn(f, true, false);
  const float before = b->health();
  shoot(b, R::CHEST, {0, 0, 0}, FORWARD_SHOT, Calibers::FIVE_FIVE_SIX);
  EXPECT_NEAR(b->plates().front, 0.73f, 1e-5f);
  EXPECT_NEAR(before - b->health(), 30.0f * 0.45f * 1.1f, 1e-3f);
  EXPECT_EQ(b->wounds().size(), 1u);
}

TEST(RagdollHitsSim, OnlyTheLayerWornArmoursItsZone) {
  struct Case {
    const char* name;
    bool vest, helmet;
    int part;
    glm::vec3 at;
  };
  // Each body wears one piece and is shot in the zone the other piece would cover. The missing log
  // line and the open wound together show that nothing stopped the round.
  for (const Case& c : {Case{"helmet only, chest", false, true, R::CHEST, {0, 0, 0}},
                        Case{"vest only, head", true, false, R::HEAD, {0, 0.06f, 0}}}) {
    SCOPED_TRACE(c.name);
    Floor f;
    ActiveRagdoll* b = spawn(f, c.vest, c.helmet);
    shoot(b, c.part, c.at, FORWARD_SHOT, Calibers::NINE_MM);
    EXPECT_EQ(f.find("stopped by"), -1);
    EXPECT_FALSE(b->wounds().empty());
  }
}

// The strike goes straight to blade_hit() without a ray, so each point is set by hand off the
// part's centre. The call returns false when armour stops the blade and true when it goes in. A
// zero plane means there is no cut to make, and the blade stabs instead.
TEST(RagdollHitsSim, TheKatanaStopsAtAnyArmourElseStabs) {
  struct Case {
    const char* name;
    bool vest, helmet;
    int part;
    glm::vec3 at;
    glm::vec3 plane;
    bool result;
    const char* line;  // "" for none
  };
  for (const Case& c :
       {Case{"soft armour",
             true,
             false,
             R::ABDOMEN,
             {0, 0, -0.085f},
             {0, 1, 0},
             false,
             "katana stopped by the plate carrier"},
        Case{"helmet", false, true, R::HEAD, {0, 0.1f, 0}, {0, 1, 0}, false, "katana stopped by the helmet"},
        Case{"bare chest", false, false, R::CHEST, {0, 0, -0.1f}, {0, 1, 0}, true, ""},
        Case{"no plane", false, false, R::R_THIGH, {0, 0, -0.07f}, {0, 0, 0}, true, ""}}) {
    SCOPED_TRACE(c.name);
    Floor f;
    ActiveRagdoll* b = spawn(f, c.vest, c.helmet);
    RigidBody* body = b->part(c.part);
    const Transform3D xf = body->global_transform();
    const glm::vec3 dir = xf.basis.m * glm::vec3(0, 0, 1);
    EXPECT_EQ(b->blade_hit(body, xf.xform(c.at), -dir, dir, c.plane), c.result);
    if (*c.line) {
      EXPECT_GE(f.find(c.line), 0);
      EXPECT_TRUE(b->wounds().empty());
      EXPECT_TRUE(b->blade_pieces().empty());
    } else if (c.plane == glm::vec3(0.0f)) {
      EXPECT_EQ(b->wounds().size(), 1u) << "an uncut blade goes in as a stab";
      EXPECT_TRUE(b->blade_pieces().empty());
    } else {
      EXPECT_TRUE(b->cut(c.part)) << "a bare part is cut through";
      // The stump left on the body, and the gibs the cut threw out (a torso's guts).
      int stumps = 0;
      // blade_pieces() holds stumps and gibs together, so whatever doesn't cast to Gib is counted
      // as a stump.
      for (const Handle<RigidBody>& h : b->blade_pieces()) stumps += dynamic_cast<Gib*>(h.get()) == nullptr;
      EXPECT_EQ(stumps, 1);
    }
  }
}

// What the telemetry panel reads after rounds through the left thigh: the labels of the last
// round, the muscles' effort, and the legs' support held to 0..100 however hard they were hit.
TEST(RagdollHitsSim, TelemetryAfterLegHitsReportsTheLastHitTheEffortAndClampedLegs) {
  Floor f;
  ActiveRagdoll* b = spawn(f);
  // 30 ticks at 120 Hz are a quarter of a second, after which an unhurt body must read full legs
  // and an empty list of hits.
  f.scene.step_many(30);
  const nlohmann::json before = b->telemetry();
  EXPECT_EQ(before["last_hit"], nlohmann::json::array());
  EXPECT_EQ(before["legs"], nlohmann::json({100.0, 100.0}));
  shoot(b, R::L_THIGH, {0, 0, 0}, FORWARD_SHOT, Calibers::RIFLE);
  const nlohmann::json one = b->telemetry();
  // Without this, two empty lists would compare equal and the next check would prove nothing.
  ASSERT_FALSE(b->last_hit_labels().empty());
  EXPECT_EQ(one["last_hit"], nlohmann::json(b->last_hit_labels()));
  EXPECT_NEAR(one["effort"].get<double>(), 100.0 * b->strength(), 1e-4);
  // Index 0 is the left leg and index 1 the right, which must stay at exactly 100.
  const double left = one["legs"][0].get<double>();
  EXPECT_NEAR(left, 100.0 * std::clamp(double(b->leg_hp()[Side::L]), 0.0, 1.0), 1e-4) << "unrounded";
  EXPECT_LT(left, 100.0);
  EXPECT_EQ(one["legs"][1].get<double>(), 100.0);
  for (int i = 0; i < 3; ++i)
    shoot(b, R::L_THIGH, {0.02f * float(i), 0.05f, 0}, FORWARD_SHOT, Calibers::RIFLE);
  // The leg must really be below zero here, or the 0 read from the telemetry wouldn't show that
  // the lower clamp works.
  ASSERT_LT(b->leg_hp()[Side::L], 0.0f) << "the hits drove the leg below nothing";
  EXPECT_EQ(b->telemetry()["legs"][0].get<double>(), 0.0);
}

// Each row spoils one argument and keeps the others usable, so a rejection can only come from that
// one. The rows share one body because none of them may alter it.
TEST(RagdollHitsSim, BadHitsChangeNothing) {
  Floor f;
  ActiveRagdoll* b = spawn(f);
  ActiveRagdoll* other = spawn(f);
  RigidBody* chest = b->part(R::CHEST);
  const glm::vec3 p = chest->global_position();
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    RigidBody* body;
    glm::vec3 point, normal, dir;
  };
  for (const Case& c : {Case{"zero direction", chest, p, {0, 0, -1}, {0, 0, 0}},
                        Case{"nan point", chest, {nan, 0, 0}, {0, 0, -1}, {0, 0, 1}},
                        Case{"zero normal", chest, p, {0, 0, 0}, {0, 0, 1}},
                        Case{"another body's part", other->part(R::CHEST), p, {0, 0, -1}, {0, 0, 1}}}) {
    SCOPED_TRACE(c.name);
    const float health = b->health();
    // The last row passes a part of the other body, so neither the body called nor the owner of
    // the part may lose health.
    const float other_health = other->health();
    const RagdollPhysiology::BulletExit e =
        b->bullet_hit(c.body, c.point, c.normal, c.dir, Calibers::NINE_MM);
    EXPECT_FALSE(e.exited);
    EXPECT_EQ(e.pen, 0.0f);
    EXPECT_EQ(b->health(), health);
    EXPECT_EQ(other->health(), other_health);
    EXPECT_TRUE(b->wounds().empty());
  }
}

// Death by blood loss is already recorded when the round lands, yet the brain hit replaces the
// cause, and the organ line is still logged for a dead body.
TEST(RagdollHitsSim, AHeadShotOnTheDeadRewritesTheCause) {
  Floor f;
  ActiveRagdoll* b = spawn(f);
  b->die_of(Cause::BLOOD_LOSS);
  f.step(0.05);
  shoot(b, R::HEAD, {0, 0.025f, 0}, FORWARD_SHOT, Calibers::NINE_MM);
  EXPECT_EQ(b->cause_of_death(), Cause::HEADSHOT);
  EXPECT_GE(f.find(": BRAIN (9mm)"), 0);
}

TEST(RagdollHitsSim, ABlastBeforeTheChestFellsTheLivingAndSparesTheDead) {
  Floor f;
  ActiveRagdoll* b = spawn(f);
  const float health = b->health(), shock = b->shock();
  // The body faces -Z, so this point lies 2 m in front of the chest.
  const glm::vec3 origin = b->part(R::CHEST)->global_position() + glm::vec3(0, 0, -2);
  b->blast(origin, 0.8f);
  EXPECT_NEAR(health - b->health(), 136.0f, 1e-3f);
  EXPECT_EQ(b->stun(), 1.0f);
  EXPECT_NEAR(b->shock() - shock, 0.48f, 1e-4f);
  // The fall is read straight after the blast, with no tick between. The body has 280 - 136 = 144
  // health left, so it is knocked down rather than killed.
  EXPECT_EQ(b->state(), S::FALLING);

  ActiveRagdoll* dead = spawn(f);
  // Health and stun are read after the death, so that only what the blast itself changes would
  // show.
  dead->_die();
  const float dead_health = dead->health(), dead_stun = dead->stun();
  dead->blast(origin, 0.8f);
  EXPECT_EQ(dead->health(), dead_health);
  EXPECT_EQ(dead->stun(), dead_stun);
}

TEST(RagdollHitsSim, WobbleAddsDecaysAndReturnsTheMeshesExactly) {
  Floor f;
  ActiveRagdoll* b = spawn(f);
  RigidBody* chest = b->part(R::CHEST);
  // The resting transforms are copied before the first wobble; they are the reference for both the
  // stored "rest" and the final return.
  std::vector<std::pair<MeshInstance3D*, Transform3D>> meshes;
  for (const auto& child : chest->children())
    if (auto* m = dynamic_cast<MeshInstance3D*>(child.get()); m && (m->layers() & R::BODY_RENDER_LAYER))
      meshes.emplace_back(m, m->transform());
  ASSERT_FALSE(meshes.empty());
  const float kick = Calibers::NINE_MM.impulse * RagdollPhysiology::JIGGLE_BULLET;  // 0.108
  // The first kick alone stores each mesh's rest transform as metadata, before any tick has moved
  // the mesh.
  RagdollInspector::wobble(*b, R::CHEST, {0, 0, 1}, kick);
  for (auto& [m, xf] : meshes) {
    const auto* rest = std::get_if<Transform3D>(&m->get_meta("rest"));
    ASSERT_NE(rest, nullptr);
    EXPECT_TRUE(*rest == xf);
  }
  for (int i = 0; i < 6; ++i) RagdollInspector::wobble_tick(*b, 1.0f / 120.0f);  // 0.05 s
  RagdollInspector::wobble(*b, R::CHEST, {0, 0, 1}, kick);
  // The amplitude decays by exp(-7t): after 0.05 s the first kick is down to 0.108 x 0.705 =
  // 0.076, and the second adds to it for about 0.184.
  EXPECT_NEAR(RagdollInspector::jiggle(*b, R::CHEST)->amp, 0.108f * std::exp(-0.35f) + 0.108f, 1e-4f);
  // Uncapped, five more kicks would bring it to about 0.184 + 5 x 0.108 = 0.724, so the amplitude
  // has to stop at JIGGLE_MAX.
  for (int i = 0; i < 5; ++i) RagdollInspector::wobble(*b, R::CHEST, {0, 0, 1}, kick);
  EXPECT_FLOAT_EQ(RagdollInspector::jiggle(*b, R::CHEST)->amp, RagdollPhysiology::JIGGLE_MAX);
  bool moved = false;
  RagdollInspector::wobble_tick(*b, 1.0f / 120.0f);
  for (auto& [m, xf] : meshes) moved = moved || !(m->transform() == xf);
  EXPECT_TRUE(moved);
  // Gives the wobble at most 240 ticks, or 2 s, to die out, and stops as soon as its record is
  // gone.
  for (int i = 0; i < 240 && RagdollInspector::jiggle(*b, R::CHEST); ++i)
    RagdollInspector::wobble_tick(*b, 1.0f / 120.0f);
  EXPECT_FALSE(RagdollInspector::jiggle(*b, R::CHEST).has_value());
  // The comparison is exact on purpose: the meshes must get their stored transform back, since an
  // almost undone offset would pile up over many hits.
  for (auto& [m, xf] : meshes) {
    EXPECT_TRUE(m->transform() == xf);
    EXPECT_FALSE(m->has_meta("rest"));
  }
}

}  // namespace
