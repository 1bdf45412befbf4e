// Tearing, severing and blade slices on whole bodies standing on a flat floor at the 120 Hz tick.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/joint_6dof.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/random/rng.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/omni_light_3d.h"
#include "platform/scene/scene.h"
#include "support/sim_floor.h"

namespace {

using R = RagdollBody;
using Cause = RagdollPhysiology::DeathCause;

// False as soon as one component is NaN or infinite, the usual sign that a physics step has blown
// up.
bool finite3(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

TEST(RagdollTissueSim, ThighTearStages) {
  struct Case {
    const char* name;
    float amount;
    // Whether the tear comes from a point in space. Without one the tests pass a NaN vector, and
    // the part can tear off but is not expected to burst.
    bool sourced;
    int gore;
    float integrity;       // nan: not checked
    const char* line;      // expected, or "" for no new tissue line
    // Guards against a stage also logging its neighbours: a thigh left hanging in one blow must
    // not report "badly torn" as well.
    const char* not_line;  // must not appear
    bool cut;
    bool blown;
    float foot_cap;  // the foot's cap after: the whole leg below a torn joint is held weak
    float leg_hp;
  };
  const float nan = NAN;
  // The thigh's integrity is 1 - amount / 120: 40 leaves 0.6667, 50 leaves 0.5833 and 90 leaves
  // 0.25, while 125 stops at 0 instead of going below. The same 210 from a source bursts the part
  // with full gore but merely severs it at gore 0. A negative or NaN amount leaves the tissue
  // whole.
  const std::vector<Case> cases = {
      {"light tear", 40, false, GameSettings::GORE_FULL, 0.6667f, "", "RIGHT", false, false, 1.0f, 1.0f},
      {"joint torn", 50, false, GameSettings::GORE_FULL, 0.5833f, "RIGHT HIP badly torn", "hanging", false,
       false, 0.35f, 0.45f},
      {"hanging", 90, false, GameSettings::GORE_FULL, 0.25f, "RIGHT THIGH hanging by tissue", "badly torn",
       false, false, 0.0f, 0.0f},
      {"severed", 125, false, GameSettings::GORE_FULL, 0.0f, "RIGHT THIGH severed", "hanging", true, false,
       0.0f, 0.0f},
      {"shredded", 210, true, GameSettings::GORE_FULL, nan, "RIGHT THIGH shredded", "severed", true, true,
       0.0f, 0.0f},
      {"limbs only sever", 210, true, 0, 0.0f, "RIGHT THIGH severed", "shredded", true, false, 0.0f, 0.0f},
      {"no amount", -5, false, GameSettings::GORE_FULL, 1.0f, "", "RIGHT", false, false, 1.0f, 1.0f},
      {"not finite", nan, false, GameSettings::GORE_FULL, 1.0f, "", "RIGHT", false, false, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Floor f;
    GameSettings::gore = c.gore;
    ActiveRagdoll* b = f.spawn();
    // One metre in front of the thigh when the tear has a source.
    const glm::vec3 from =
        c.sourced ? b->part(R::R_THIGH)->global_position() + glm::vec3(0, 0, -1) : glm::vec3(NAN);
    // Drops what spawning logged, so that an empty log below means the tear itself was silent.
    f.log.clear();
    b->_tear(R::R_THIGH, c.amount, from);
    if (!std::isnan(c.integrity)) {
      EXPECT_NEAR(b->tissue_integrity()[R::R_THIGH], c.integrity, 1e-3f);
    }
    if (*c.line) {
      EXPECT_TRUE(f.has(c.line));
    } else {
      EXPECT_TRUE(f.log.empty());
    }
    EXPECT_FALSE(f.has(c.not_line));
    EXPECT_EQ(b->cut(R::R_THIGH), c.cut);
    // The joint pointer is null exactly when the part is cut, so code that reads a joint must test
    // for it first.
    EXPECT_EQ(b->joint(R::R_THIGH) == nullptr, c.cut);
    EXPECT_EQ(b->blown_apart(R::R_THIGH), c.blown);
    // The tear was at the hip, yet the foot is checked: weakness has to travel down the whole
    // chain, to 0.35 for a torn joint and to 0 once the leg hangs.
    EXPECT_NEAR(b->limb_cap(R::R_FOOT), c.foot_cap, 1e-6f);
    EXPECT_NEAR(b->leg_hp().r, c.leg_hp, 1e-6f);
    if (c.cut) {
      EXPECT_NE(b->part(R::PELVIS)->find_child("Stump"), nullptr) << "a torn stump is capped";
      // Runs a second of physics after the cut, because a badly removed joint or a badly placed
      // cap would show up as positions that are no longer finite.
      f.step(1.0);
      for (int i = 0; i < R::PART_COUNT; ++i) EXPECT_TRUE(finite3(b->part(i)->global_position()));
    }
  }
  // With no shredding threshold left, the first sourced tear bursts the part.
  Floor f;
  ActiveRagdoll* b = f.spawn();
  RagdollInspector::shred_at(*b) = 0.0f;
  b->_tear(R::R_HAND, 1.0f, b->part(R::R_HAND)->global_position() + glm::vec3(1, 0, 0));
  EXPECT_TRUE(f.has("RIGHT HAND shredded"));
  EXPECT_TRUE(b->blown_apart(R::R_HAND));
  // Paper-thin tissue: nothing torn stays whole and a number, anything torn comes off.
  RagdollInspector::tissue_mult(*b) = 0.0f;
  // Zero damage on zero strength is 0 / 0, which a plain division would turn into NaN. The
  // integrity must stay exactly 1.
  b->_tear(R::L_THIGH, 0.0f, glm::vec3(NAN));
  EXPECT_EQ(b->tissue_integrity()[R::L_THIGH], 1.0f);
  b->_tear(R::L_THIGH, 1.0f, glm::vec3(NAN));
  EXPECT_TRUE(b->cut(R::L_THIGH));
}

TEST(RagdollTissueSim, HeadAndWaistSeverKill) {
  {
    Floor f;
    ActiveRagdoll* b = f.spawn();
    b->_tear(R::HEAD, 200.0f, glm::vec3(NAN));
    EXPECT_TRUE(f.has("HEAD severed"));
    // No step lies between the tear and this check, so the death cannot be waiting for the next
    // tick.
    EXPECT_TRUE(b->is_dead()) << "decapitation kills within the call";
    EXPECT_EQ(b->cause_of_death(), Cause::DECAPITATION);
  }
  {
    Floor f;
    ActiveRagdoll* b = f.spawn();
    b->_tear(R::ABDOMEN, 500.0f, glm::vec3(NAN));
    EXPECT_TRUE(f.has("torn in two at the waist"));
    EXPECT_EQ(b->cause_of_death(), Cause::BISECTED);
    ASSERT_EQ(RagdollInspector::gut_links(*b).size(), 4u);
    const float belly_y = b->part(R::ABDOMEN)->global_position().y;
    // Checked before stepping, so the links must be created below the belly's centre and not just
    // fall there.
    EXPECT_LT(RagdollInspector::gut_links(*b)[0]->global_position().y, belly_y)
        << "the gut hangs out of the belly's bottom";
    f.step(1.0);
    for (const auto& g : RagdollInspector::gut_links(*b)) {
      // The list holds handles that can go empty, so this asks first whether each link still
      // exists after a second.
      ASSERT_NE(g.get(), nullptr);
      EXPECT_TRUE(finite3(g->global_position()));
    }
  }
  {
    // Without full gore the trunk never tears.
    Floor f;
    GameSettings::gore = 0;
    ActiveRagdoll* b = f.spawn();
    // The amount is far beyond what tore the waist above, so a chest that stays at exactly 1 shows
    // that the tear is refused and not merely survived.
    b->_tear(R::CHEST, 900.0f, glm::vec3(0.0f));
    EXPECT_EQ(b->tissue_integrity()[R::CHEST], 1.0f);
    EXPECT_FALSE(b->is_dead());
  }
}

TEST(RagdollTissueSim, SlicedForearmLeavesAJointedStump) {
  Floor f;
  ActiveRagdoll* b = f.spawn();
  RigidBody* arm = b->part(R::R_FOREARM);
  const float arm_mass = arm->mass();
  // Taken before the cut, because the arm body gets a kick within the call and then moves on its
  // own.
  const Transform3D xf = arm->global_transform();
  // The y axis of the forearm's frame runs along its length, so a plane with this normal through
  // the centre cuts straight across.
  const glm::vec3 axis = glm::normalize(xf.basis.m[1]);
  const glm::vec3 v0 = arm->linear_velocity();
  const glm::vec3 elbow_r = xf.xform(b->joint_local(R::R_FOREARM));
  // Where the elbow sits in the upper arm's own frame. That frame moves with the body, so the
  // point can still be compared after two seconds of motion.
  const glm::vec3 elbow_in_up = b->part(R::R_UPPERARM)->global_transform().xform_inv(elbow_r);
  f.log.clear();
  ASSERT_TRUE(b->_slice_off(R::R_FOREARM, xf.origin, axis, glm::vec3(0, 0, -1)));
  // The blade adds a fixed change of speed to the cut piece, whatever speed the arm had before.
  EXPECT_NEAR(glm::length(arm->linear_velocity() - v0), RagdollPhysiology::BLADE_KICK, 1e-3f);
  // The stump is a new body, found by name. The old forearm body stays with the severed piece, so
  // the forearm's index now means the part that came off.
  auto* stump = dynamic_cast<RigidBody*>(b->find_child("r_forearm_stump"));
  ASSERT_NE(stump, nullptr);
  // The two pieces share the old mass; the cut neither adds nor loses weight.
  EXPECT_NEAR(stump->mass() + arm->mass(), arm_mass, 1e-3f);
  auto* joint = dynamic_cast<Joint6DOF*>(b->find_child("J_r_forearm_stump"));
  ASSERT_NE(joint, nullptr);
  EXPECT_EQ(joint->body_a(), b->part(R::R_UPPERARM));
  EXPECT_EQ(joint->body_b(), stump);
  EXPECT_TRUE(f.has("RIGHT FOREARM severed"));
  bool arterial = false;
  for (const auto& w : b->wounds())
    if (w->body.get() == stump) {
      // The wound rides on the stump's body but is filed under the upper arm, since the forearm's
      // index has gone with the loose piece.
      arterial = w->severity == WoundRecord::Severity::ARTERIAL && std::abs(w->rate - 14.0f) < 1e-3f &&
                 w->part == R::R_UPPERARM;
    }
  EXPECT_TRUE(arterial);
  // A slice right at the elbow is refused and changes nothing.
  const glm::vec3 elbow = b->part(R::L_FOREARM)->global_transform().xform(b->joint_local(R::L_FOREARM));
  EXPECT_FALSE(b->_slice_off(R::L_FOREARM, elbow, b->part(R::L_FOREARM)->global_transform().basis.m[1],
                             glm::vec3(0, 0, -1)));
  EXPECT_FALSE(b->cut(R::L_FOREARM));
  EXPECT_EQ(b->find_child("l_forearm_stump"), nullptr);
  // The stump hangs on, and nothing but the kicked piece runs away.
  f.step(2.0);
  // The stump keeps its joint point as metadata in its own frame. Brought into the world, it must
  // lie within 2 cm of where the elbow belongs on the upper arm.
  const glm::vec3 anchor_up = stump->global_transform().xform(std::get<glm::vec3>(stump->get_meta("anchor")));
  EXPECT_LT(glm::distance(anchor_up, b->part(R::R_UPPERARM)->global_transform().xform(elbow_in_up)), 0.02f);
  for (int i = 0; i < R::PART_COUNT; ++i) {
    EXPECT_TRUE(finite3(b->part(i)->global_position()));
    // The hand went with the forearm, so both may fly. A high speed elsewhere would mean that the
    // new joint is feeding energy into the body.
    if (i != R::R_FOREARM && i != R::R_HAND) {
      EXPECT_LT(glm::length(b->part(i)->linear_velocity()), 5.0f);
    }
  }
}

TEST(RagdollTissueSim, BlownApartPartsBurstIntoGibs) {
  struct Case {
    const char* name;
    int part;
    size_t flesh;
    // Names repeat when an organ has several pieces. The names found are sorted too, so the order
    // in which the gibs are made does not matter.
    std::vector<std::string> organs;  // sorted
  };
  for (const Case& c : {Case{"hand", R::R_HAND, 3, {}}, Case{"thigh", R::R_THIGH, 7, {}},
                        Case{"chest", R::CHEST, 8, {"heart", "lung", "lung", "spine"}},
                        Case{"head", R::HEAD, 7, {"brain", "brain", "brain", "brainstem"}}}) {
    SCOPED_TRACE(c.name);
    Floor f;
    ActiveRagdoll* b = f.spawn();
    RigidBody* body = b->part(c.part);
    f.log.clear();
    b->_blow_apart(c.part, body->global_position() + glm::vec3(0, 0, -1));
    EXPECT_TRUE(b->blown_apart(c.part));
    EXPECT_TRUE(b->cut(c.part));
    size_t flesh = 0;
    std::vector<std::string> organs;
    for (const auto& g : RagdollInspector::blow_gibs(*b)) {
      // Organ gibs carry their name as metadata; a gib without it counts as flesh.
      if (g->has_meta("organ")) {
        organs.push_back(std::get<std::string>(g->get_meta("organ")));
      } else {
        ++flesh;
      }
    }
    std::sort(organs.begin(), organs.end());
    EXPECT_EQ(flesh, c.flesh);
    EXPECT_EQ(organs, c.organs);
    // The burst part is not deleted. It leaves the collision layers and is hidden, so its pointer
    // and its index stay valid for the rest of the body.
    EXPECT_EQ(body->collision_layer(), 0u);
    EXPECT_FALSE(body->is_visible());
    EXPECT_FALSE(f.has("severed")) << "blowing apart severs quietly";
    if (c.part == R::R_THIGH) {
      // The thigh is gone, so the shin has nothing to hang on and is cut as well. The foot keeps
      // its joint to the shin, and the two fall as one piece.
      EXPECT_TRUE(b->cut(R::R_SHIN)) << "the shin comes off as a loose piece";
      EXPECT_FALSE(b->cut(R::R_FOOT));
    }
    if (c.part == R::CHEST || c.part == R::HEAD) {
      EXPECT_EQ(b->cause_of_death(), Cause::BLOWN_APART);
    }
    f.step(1.0);
    // The hidden body must end up frozen, or it would go on falling with nothing to collide with.
    EXPECT_TRUE(body->is_frozen());
    for (const auto& g : RagdollInspector::blow_gibs(*b)) {
      ASSERT_NE(g.get(), nullptr);
      EXPECT_TRUE(finite3(g->global_position()));
    }
  }
  // A strong charge at the chest: the log names the burst.
  Floor f;
  ActiveRagdoll* b = f.spawn();
  // Halved tissue strength lets the blast reach the bursting stage through the ordinary damage
  // path, where the cases above call the burst directly.
  RagdollInspector::tissue_mult(*b) = 0.5f;
  b->blast(b->part(R::CHEST)->global_position() + glm::vec3(0, 0, -0.3f), 1.0f, 3.0f);
  EXPECT_TRUE(b->blown_apart(R::CHEST));
  EXPECT_TRUE(f.has("blown to pieces"));
  EXPECT_EQ(b->cause_of_death(), Cause::BLOWN_APART);
  f.step(1.0);
  for (int i = 0; i < R::PART_COUNT; ++i) EXPECT_TRUE(finite3(b->part(i)->global_position()));
}

TEST(RagdollTissueSim, TornAndHangingJointsHoldWhenShaken) {
  Floor f;
  ActiveRagdoll* b = f.spawn();
  const auto& parent = RagdollBody::build_data().parent;
  const std::vector<int> loose = {R::R_THIGH, R::R_UPPERARM, R::R_FOREARM, R::L_SHIN};
  b->_tear(R::R_THIGH, 90.0f, glm::vec3(NAN));     // hanging
  b->_tear(R::R_UPPERARM, 30.0f, glm::vec3(NAN));  // joint torn
  // Hung first and then torn on top, so one joint carries both states at once. The asserts below
  // make sure that both are really set.
  b->_tear(R::R_FOREARM, 40.0f, glm::vec3(NAN));   // hanging
  b->_tear(R::R_FOREARM, 1.0f, glm::vec3(NAN));    // and torn on top
  b->_tear(R::L_SHIN, 30.0f, glm::vec3(NAN));      // joint torn
  ASSERT_TRUE(b->hanging(R::R_THIGH) && b->hanging(R::R_FOREARM));
  ASSERT_TRUE(b->joint_torn(R::R_UPPERARM) && b->joint_torn(R::R_FOREARM) && b->joint_torn(R::L_SHIN));
  for (int i : loose) {
    // However loose a joint gets, its swing about y must stay inside this bound on both sides.
    EXPECT_LE(b->joint(i)->angular_upper_limit().y, RagdollPhysiology::Y_LIMIT_MAX);
    EXPECT_GE(b->joint(i)->angular_lower_limit().y, -RagdollPhysiology::Y_LIMIT_MAX);
  }
  // Each joint's point is noted in the parent's frame before the shaking starts. From then on, the
  // distance between the two sides is how far the joint has been pulled open.
  std::vector<glm::vec3> in_parent;
  for (int i : loose) {
    const glm::vec3 anchor = b->part(i)->global_transform().xform(b->joint_local(i));
    in_parent.push_back(b->part(parent[size_t(i)])->global_transform().xform_inv(anchor));
  }
  // A fixed seed, so each run shakes the body in the same way and a failure can be repeated.
  Rng rng(7);
  float worst = 0.0f;
  // Ten seconds of ticks with a push every twelfth, so ten pushes a second on each loose part, up
  // to 6 along each axis.
  for (int tick = 0; tick < 1200; ++tick) {
    if (tick % 12 == 0)
      for (int i : loose)
        b->part(i)->apply_central_impulse(
            glm::vec3(rng.randf_range(-1, 1), rng.randf_range(-1, 1), rng.randf_range(-1, 1)) * 6.0f);
    f.scene.step();
    for (size_t k = 0; k < loose.size(); ++k) {
      const int i = loose[k];
      const glm::vec3 anchor = b->part(i)->global_transform().xform(b->joint_local(i));
      const glm::vec3 up = b->part(parent[size_t(i)])->global_transform().xform(in_parent[k]);
      // Must come before the maximum: std::max(worst, NaN) returns worst, so a joint that blew up
      // would otherwise go unseen.
      ASSERT_TRUE(finite3(anchor) && finite3(up)) << "tick " << tick;
      worst = std::max(worst, glm::distance(anchor, up));
    }
  }
  // The largest gap over the whole run, on the worst joint, stays under 2 cm.
  EXPECT_LT(worst, 0.02f);
}

TEST(RagdollTissueSim, APelvisCutAcrossTearsTheBodyInTwoOnlyWithFullGore) {
  for (const int gore : {int(GameSettings::GORE_FULL), 0}) {
    SCOPED_TRACE(gore);
    Floor f;
    GameSettings::gore = gore;
    ActiveRagdoll* b = f.spawn();
    RigidBody* pelvis = b->part(R::PELVIS);
    const glm::vec3 at = pelvis->global_position() + glm::vec3(0, 0, -0.1f);
    // Kept from before the hit, so the case without full gore can show that the blade still did
    // harm.
    const float health = b->health();
    f.log.clear();
    EXPECT_TRUE(b->blade_hit(pelvis, at, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}));
    const bool full = gore != 0;
    // The blade hits the pelvis, but the flag is on the abdomen, because the joint that parts the
    // two belongs to the abdomen.
    EXPECT_EQ(b->cut(R::ABDOMEN), full);
    EXPECT_EQ(f.has("torn in two at the waist"), full);
    EXPECT_EQ(b->cause_of_death(), full ? Cause::BISECTED : Cause::NONE);
    // Four links hang out after the tear. Without full gore the list stays empty, and the loop
    // below has nothing to check.
    EXPECT_EQ(RagdollInspector::gut_links(*b).size(), full ? 4u : 0u);
    for (const auto& g : RagdollInspector::gut_links(*b))
      EXPECT_LT(g->global_position().y, b->part(R::ABDOMEN)->global_position().y);
    if (!full) {
      EXPECT_LT(b->health(), health) << "without full gore the blade only stabs";
    }
  }
}

TEST(RagdollTissueSim, BurstingPartsThrowTheirGearOffAsBodies) {
  struct Case {
    const char* name;
    // Puts the outfit on. It is a plain function pointer, so the lambdas in the table cannot
    // capture anything.
    void (*dress)(ActiveRagdoll&);
    int part;
    const char* gear;
    bool light;
  };
  const std::vector<Case> cases = {
      {"helmet", [](ActiveRagdoll& b) { b.set_outfit({.helmet = true}); }, R::HEAD, "Helmet", false},
      {"pumpkin", [](ActiveRagdoll& b) { b.set_outfit({.pumpkin = true}); }, R::HEAD, "Pumpkin", true},
      {"vest", [](ActiveRagdoll& b) { b.set_outfit({.vest = true}); }, R::CHEST, "Vest", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Floor f;
    ActiveRagdoll* b = f.spawn(c.dress);
    RigidBody* part = b->part(c.part);
    // The mesh is kept by pointer, so that later checks can tell the same object moved from a copy
    // with the same name.
    auto* worn = dynamic_cast<MeshInstance3D*>(part->find_child(c.gear));
    ASSERT_NE(worn, nullptr);
    worn->set_overlay_material(Material::lit({0.5f, 0.0f, 0.0f, 0.5f}));  // a blood stain
    // Mid-wobble: the gear must leave in its undeformed shape.
    const Transform3D rest = worn->transform();
    RagdollInspector::wobble(*b, c.part, {0, 0, 1}, 0.2f);
    f.scene.step();
    // Makes sure the wobble has really deformed the gear; otherwise the shape check below would
    // pass without proving anything.
    ASSERT_NE(worn->transform().basis.m, rest.basis.m);
    // Where the gear would sit undeformed on the part as it stands now. It is taken after the
    // step, so the part's own motion is included.
    const Transform3D worn_at = part->global_transform() * rest;
    const glm::vec3 v0 = part->linear_velocity();
    b->_blow_apart(c.part, part->global_position() + glm::vec3(0, 0, -1));
    EXPECT_EQ(part->find_child(c.gear), nullptr) << "the gear left the burst part";
    ASSERT_EQ(RagdollInspector::knocked_gear(*b).size(), 1u);
    RigidBody* gear = RagdollInspector::knocked_gear(*b)[0].get();
    ASSERT_NE(gear, nullptr);
    // The thrown gear hangs under the ragdoll and not under the burst part, which is about to be
    // hidden.
    EXPECT_EQ(gear->parent(), b);
    EXPECT_GE(gear->mass(), 0.3f);
    EXPECT_LE(gear->mass(), 3.0f);
    EXPECT_EQ(gear->collision_layer(), R::L_PROPS);
    auto* mesh = dynamic_cast<MeshInstance3D*>(gear->find_child(c.gear));
    ASSERT_EQ(mesh, worn) << "the same mesh moved under the new body";
    EXPECT_EQ(mesh->overlay_material(), nullptr) << "stains stay behind";
    EXPECT_LT(glm::distance(mesh->global_transform().origin, worn_at.origin), 1e-4f);
    for (int axis = 0; axis < 3; ++axis)
      EXPECT_LT(glm::distance(mesh->global_transform().basis.m[axis], worn_at.basis.m[axis]), 1e-4f);
    EXPECT_FALSE(mesh->has_meta("rest"));
    EXPECT_EQ(mesh->find_child("PumpkinLight") != nullptr, c.light);
    // Measured against the part's speed just before the burst, so only the throw counts: between 1
    // and 3 m/s, with a little room for rounding.
    const float off = glm::length(gear->linear_velocity() - v0);
    EXPECT_GE(off, 1.0f - 1e-3f);
    EXPECT_LE(off, 3.0f + 1e-3f);
    if (c.part == R::CHEST) {
      EXPECT_NE(b->part(R::ABDOMEN)->find_child("Vest"), nullptr) << "the vest's lower half stays on";
    }
    f.step(2.0);
    ASSERT_NE(RagdollInspector::knocked_gear(*b)[0].get(), nullptr);
    EXPECT_TRUE(finite3(gear->global_position()));
    // The 5 cm below the floor's surface leave room for the gear's centre to settle, while a body
    // that fell through would be metres down after two seconds.
    EXPECT_GT(gear->global_position().y, -0.05f) << "it lands on the floor, not through it";
  }
}

TEST(RagdollTissueSim, RawFleshBoneAndOrgansFadeWithXray) {
  Floor f;
  ActiveRagdoll* b = f.spawn();
  Game::get().set_xray(true);
  // Made while the switch is on: they must start faded like the skin.
  b->_tear(R::R_THIGH, 125.0f, glm::vec3(NAN));
  b->_blow_apart(R::CHEST, b->part(R::CHEST)->global_position() + glm::vec3(0, 0, -1));
  // This is the cap on the loose thigh's side of the cut, the counterpart of the one on the
  // pelvis.
  auto* cap = dynamic_cast<MeshInstance3D*>(b->part(R::R_THIGH)->find_child("Stump"));
  ASSERT_NE(cap, nullptr);
  // Holds shared pointers to the live materials, so the checks after switching off see the same
  // objects and prove that they were changed in place.
  std::vector<std::shared_ptr<Material>> gore = {cap->material_override(),
                                                 RagdollInspector::organ_mat(*b, Anatomy::Kind::HEART),
                                                 RagdollInspector::bone_mat(*b)};
  for (const auto& m : gore) {
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->transparency, Transparency::ALPHA);
    EXPECT_FLOAT_EQ(m->albedo.w, R::XRAY_ALPHA);
  }
  // Turns the switch off for the whole game as well as for this body, so it is not left on for the
  // next test.
  Game::get().set_xray(false);
  for (const auto& m : gore) {
    EXPECT_EQ(m->transparency, Transparency::OPAQUE);
    EXPECT_FLOAT_EQ(m->albedo.w, 1.0f);
  }
  // Each body has its own, so one body's x-ray never fades another's gore.
  ActiveRagdoll* other = f.spawn();
  other->_tear(R::L_THIGH, 125.0f, glm::vec3(NAN));
  EXPECT_NE(RagdollInspector::flesh_mat(*other), RagdollInspector::flesh_mat(*b));
}

TEST(RagdollTissueSim, TelemetryListsTissueStagesBeforeTheBleeding) {
  Floor f;
  ActiveRagdoll* b = f.spawn();
  const glm::vec3 none(NAN);
  b->_tear(R::R_FOREARM, 70.0f, none);  // severed
  // The hand already hangs on a severed piece, so its burst must not get a line of its own in the
  // list below.
  b->_blow_apart(R::R_HAND,
                 b->part(R::R_HAND)->global_position() + glm::vec3(1, 0, 0));  // on the loose piece
  b->_blow_apart(R::R_THIGH, b->part(R::R_THIGH)->global_position() + glm::vec3(0, 0, -1));  // and its shin
  b->_tear(R::L_FOREARM, 40.0f, none);                                                       // hanging
  b->_tear(R::L_FOREARM, 1.0f, none);    // and torn, which the hanging line covers
  b->_tear(R::L_UPPERARM, 30.0f, none);  // torn
  const auto wounds = b->telemetry()["wounds"].get<std::vector<std::string>>();
  // Parts that are gone come first, then the hanging ones, then the torn ones. A torn joint goes
  // by the joint's name, so the upper arm appears as the shoulder.
  const std::vector<std::string> want = {"RIGHT FOREARM - SEVERED", "RIGHT THIGH - BLOWN APART",
                                         "LEFT FOREARM - HANGING BY TISSUE", "LEFT SHOULDER - BADLY TORN"};
  // There must be at least one more line than the stages. This also keeps the slice and the index
  // below within the list.
  ASSERT_GT(wounds.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(wounds.begin(), wounds.begin() + long(want.size())), want);
  EXPECT_NE(wounds[want.size()].find("BLEED"), std::string::npos) << "then the stumps bleed";
}

}  // namespace
