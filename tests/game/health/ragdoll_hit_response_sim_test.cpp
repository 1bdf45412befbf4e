// What one hit leaves in a living, unarmoured body right after it, before any tick: shock, stun,
// the body's strength, the hit part's strength, the part's cap and the flinch the pose plays.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/core/calibers.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/world3d.h"
#include "support/sim_floor.h"

namespace {

using R = RagdollBody;

// Half a full rush before the hit dulls its pain to p = 1 - 0.6 x 0.5 = 0.7, so that the figures
// blended by the pain lie inside their range rather than at an end of it.
constexpr float ADRENALINE_BEFORE = 0.5f;

struct Response {
  float shock, stun, strength, part_strength, cap, flinch;
};

// A standing body, settled for a quarter second, tough enough to live through any one round
// that misses the brain, with half a rush.
ActiveRagdoll* ready(Floor& f) {
  ActiveRagdoll* b = f.spawn();
  b->set_health(280.0f);
  RagdollInspector::vitals(*b).adrenaline = ADRENALINE_BEFORE;
  return b;
}

// Where a ray from 1 m before the part's centre meets the body along +Z (the body faces -Z).
RayHit front_hit(ActiveRagdoll* b, int part) {
  const glm::vec3 c = b->part(part)->global_position();
  RayQuery ray;
  ray.from = c - glm::vec3(0, 0, 1);
  ray.to = c + glm::vec3(0, 0, 1);
  ray.mask = R::L_RAGDOLL;
  RayHit hit;
  EXPECT_TRUE(b->world3d()->service<PhysicsWorld>().intersect_ray(ray, hit));
  EXPECT_EQ(hit.body, b->part(part));
  return hit;
}

void expect_response(const ActiveRagdoll* b, int part, const Response& want) {
  constexpr float EPS = 1e-4f;
  EXPECT_NEAR(b->shock(), want.shock, EPS);
  EXPECT_NEAR(b->stun(), want.stun, EPS);
  EXPECT_NEAR(b->strength(), want.strength, EPS);
  EXPECT_NEAR(b->limb_strength(part), want.part_strength, EPS);
  EXPECT_NEAR(b->limb_cap(part), want.cap, EPS);
  EXPECT_NEAR(RagdollInspector::hit_flinch(*b), want.flinch, EPS);
}

// One round from the front through the centre of a part, p = 0.7, dmg = damage x the part's
// multiplier (head 4, chest 1.1, abdomen 1, upper arm 0.45, thigh 0.55):
//   shock  = dmg x 0.004 x p (none of these paths meets the gut)
//   stun   = (impulse x 0.018 + dmg x 0.006) x p, + 0.2 x p on a thigh
//   strength = 1 - 0.25 x p = 0.825; an instant death (the brain) then holds it at 0.3
//   part's strength = lerp(0.5, 0.1, p) = 0.22
//   cap    = 0.08 once the bone on the path breaks (1 - organ x 0.6 at or below 0.3), else 1
//   flinch = clamp(impulse x 0.12 + 0.5, 0.4, 1.2): 1.16 for a pellet (5.5 N s), else 1.2
TEST(RagdollHitResponseSim, OneRoundPerCalibreAndPart) {
  struct Case {
    const CaliberRecord* cal;
    int part;
    std::vector<std::string> organs;
    Response r;
  };
  const std::vector<std::string> brain = {"BRAIN"}, chest = {"HEART", "AORTA", "T6 VERTEBRA"},
                                 belly = {"ABDOMINAL AORTA", "L2 VERTEBRA"}, humerus = {"RIGHT HUMERUS"},
                                 femur = {"RIGHT FEMUR"};
  const CaliberRecord *nine = &Calibers::NINE_MM, *rifle = &Calibers::RIFLE, *buck = &Calibers::BUCK,
                      *ak = &Calibers::FIVE_FOUR_FIVE, *m4 = &Calibers::FIVE_FIVE_SIX;
  // clang-format off
  const std::vector<Case> cases = {
      //                              shock    stun     strength part  cap    flinch
      {nine,  R::HEAD,       brain,   {0.2688f,  0.5166f,  0.3f,   0.22f, 1.0f,  1.2f}},
      {nine,  R::CHEST,      chest,   {0.07392f, 0.22428f, 0.825f, 0.22f, 1.0f,  1.2f}},
      {nine,  R::ABDOMEN,    belly,   {0.0672f,  0.2142f,  0.825f, 0.22f, 1.0f,  1.2f}},
      {nine,  R::R_UPPERARM, humerus, {0.03024f, 0.15876f, 0.825f, 0.22f, 1.0f,  1.2f}},
      {nine,  R::R_THIGH,    femur,   {0.03696f, 0.30884f, 0.825f, 0.22f, 1.0f,  1.2f}},
      {rifle, R::HEAD,       brain,   {0.4256f,  0.8148f,  0.3f,   0.22f, 1.0f,  1.2f}},
      {rifle, R::CHEST,      chest,   {0.11704f, 0.35196f, 0.825f, 0.22f, 1.0f,  1.2f}},
      {rifle, R::ABDOMEN,    belly,   {0.1064f,  0.336f,   0.825f, 0.22f, 1.0f,  1.2f}},
      {rifle, R::R_UPPERARM, humerus, {0.04788f, 0.24822f, 0.825f, 0.22f, 0.08f, 1.2f}},
      {rifle, R::R_THIGH,    femur,   {0.05852f, 0.40418f, 0.825f, 0.22f, 0.08f, 1.2f}},
      {buck,  R::HEAD,       brain,   {0.1232f,  0.2541f,  0.3f,   0.22f, 1.0f,  1.16f}},
      {buck,  R::CHEST,      chest,   {0.03388f, 0.12012f, 0.825f, 0.22f, 1.0f,  1.16f}},
      {buck,  R::ABDOMEN,    belly,   {0.0308f,  0.1155f,  0.825f, 0.22f, 1.0f,  1.16f}},
      {buck,  R::R_UPPERARM, humerus, {0.01386f, 0.09009f, 0.825f, 0.22f, 1.0f,  1.16f}},
      {buck,  R::R_THIGH,    femur,   {0.01694f, 0.23471f, 0.825f, 0.22f, 1.0f,  1.16f}},
      {ak,    R::HEAD,       brain,   {0.336f,   0.63f,    0.3f,   0.22f, 1.0f,  1.2f}},
      {ak,    R::CHEST,      chest,   {0.0924f,  0.2646f,  0.825f, 0.22f, 1.0f,  1.2f}},
      {ak,    R::ABDOMEN,    belly,   {0.084f,   0.252f,   0.825f, 0.22f, 1.0f,  1.2f}},
      {ak,    R::R_UPPERARM, humerus, {0.0378f,  0.1827f,  0.825f, 0.22f, 0.08f, 1.2f}},
      {ak,    R::R_THIGH,    femur,   {0.0462f,  0.3353f,  0.825f, 0.22f, 0.08f, 1.2f}},
      {m4,    R::HEAD,       brain,   {0.336f,   0.63f,    0.3f,   0.22f, 1.0f,  1.2f}},
      {m4,    R::CHEST,      chest,   {0.0924f,  0.2646f,  0.825f, 0.22f, 1.0f,  1.2f}},
      {m4,    R::ABDOMEN,    belly,   {0.084f,   0.252f,   0.825f, 0.22f, 1.0f,  1.2f}},
      {m4,    R::R_UPPERARM, humerus, {0.0378f,  0.1827f,  0.825f, 0.22f, 1.0f,  1.2f}},
      {m4,    R::R_THIGH,    femur,   {0.0462f,  0.3353f,  0.825f, 0.22f, 1.0f,  1.2f}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cal->name + " into " + R::PART_NAMES[size_t(c.part)]);
    Floor f;
    ActiveRagdoll* b = ready(f);
    const RayHit hit = front_hit(b, c.part);
    b->bullet_hit(dynamic_cast<RigidBody*>(hit.body), hit.position, hit.normal, {0, 0, 1}, *c.cal);
    EXPECT_EQ(b->last_hit_labels(), c.organs);
    EXPECT_EQ(b->is_dead(), c.part == R::HEAD) << "only the brain kills at once";
    expect_response(b, c.part, c.r);
  }
}

// The katana and a kick, each once on a fresh body (p = 0.7 as above):
//   a stab into the chest is the blade's round: dmg 45 x 1.1 = 49.5, shock 0.1386, stun
//     (6 x 0.018 + 49.5 x 0.006) x 0.7 = 0.2835, flinch clamp(6 x 0.12 + 0.5) = 1.2;
//   a cut across the upper arm severs it: shock 0.2 and stun 1 at pain factor 1, the cut-off
//     limb at cap 0, and neither the body's strength, the part's strength nor the flinch change;
//   a kick of 40 N s into the chest stuns by 40 x 0.012 = 0.48 and leaves the part at 0.3.
TEST(RagdollHitResponseSim, OneBladeAndOneBlow) {
  struct Case {
    const char* name;
    int part;
    std::function<void(ActiveRagdoll*, const RayHit&)> strike;
    Response r;
  };
  const std::vector<Case> cases = {
      {"katana stab",
       R::CHEST,
       [](ActiveRagdoll* b, const RayHit& h) {
         b->blade_hit(dynamic_cast<RigidBody*>(h.body), h.position, h.normal, {0, 0, 1}, {0, 0, 0});
       },
       {0.1386f, 0.2835f, 0.825f, 0.22f, 1.0f, 1.2f}},
      {"katana cut across the arm",
       R::R_UPPERARM,
       [](ActiveRagdoll* b, const RayHit& h) {
         const glm::vec3 along = b->part(R::R_UPPERARM)->global_transform().basis.m[1];
         b->blade_hit(dynamic_cast<RigidBody*>(h.body), h.position, h.normal, {0, 0, 1}, along);
       },
       {0.2f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f}},
      {"kick",
       R::CHEST,
       [](ActiveRagdoll* b, const RayHit& h) {
         b->blunt_hit(dynamic_cast<RigidBody*>(h.body), {0, 0, 40}, h.position);
       },
       {0.0f, 0.48f, 1.0f, 0.3f, 1.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Floor f;
    ActiveRagdoll* b = ready(f);
    c.strike(b, front_hit(b, c.part));
    EXPECT_FALSE(b->is_dead());
    expect_response(b, c.part, c.r);
  }
}

}  // namespace
