/*
 * Steps ActiveRagdoll bodies through a physics scene and checks how they are built, hold a pose,
 * fall, find the ground and cut their update rate. A test spawns bodies in a fresh DriverScene,
 * forces a condition such as blood loss or dead legs through RagdollInspector, runs some ticks and
 * reads the state back. Game is a singleton shared between tests, so it has to be reset before the
 * first body is spawned.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "game/core/game.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/joint_6dof.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"
#include "support/floor_slab.h"

namespace {

using S = RagdollBody::State;

// Floor and clock for one test. The scene owns the spawned bodies, so the pointers from spawn()
// are good only while this object lives.
struct DriverScene {
  Scene scene;

  DriverScene() {
    Game::get().reset();
    add_floor_slab(*scene.root(), {40, 40});
  }

  // Position and yaw are set before add_child, so the body is built where it will stand; parts are
  // fetched after it. A held body has its pelvis frozen in place: it cannot drop, though its state
  // can still change to FALLING.
  ActiveRagdoll* spawn(const glm::vec3& at, float yaw = 0.0f, bool held = false) {
    auto body = std::make_unique<ActiveRagdoll>();
    body->set_position(at);
    body->set_rotation({0, yaw, 0});
    ActiveRagdoll* b = scene.root()->add_child(std::move(body));
    if (held) b->part(RagdollBody::PELVIS)->set_frozen(true);
    return b;
  }

  // The added 0.5 rounds to the nearest tick; plain truncation would lose one whenever the product
  // lands just under a whole number.
  void run(double seconds) { scene.step_many(int(seconds * Scene::TICKS_PER_SECOND + 0.5)); }
};

TEST(ActiveRagdollSim, ConstructionBuildsTheTaggedBody) {
  DriverScene s;
  ActiveRagdoll* a = s.spawn({0, 0, 0}, 0.6f);
  ActiveRagdoll* b = s.spawn({3, 0, 0});
  EXPECT_EQ(a->specimen_id(), 1);
  EXPECT_EQ(b->specimen_id(), 2);
  EXPECT_NEAR(a->facing(), 0.6f, 1e-5f);
  EXPECT_FLOAT_EQ(a->health(), 280.0f);
  // The 16 parts form a tree, so there are 15 joints: one for each part but the root, tying it to
  // its parent.
  EXPECT_EQ(a->joint_count(), 15);
  int parts = 0;
  for (RigidBody* p : a->parts()) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->meta_object<ActiveRagdoll>("ragdoll"), a);
    EXPECT_EQ(std::get<std::string>(p->get_meta("part")), RagdollBody::PART_NAMES[size_t(parts)]);
    EXPECT_EQ(p->collision_layer(), RagdollBody::L_RAGDOLL);
    EXPECT_EQ(p->collision_mask(), 15u);
    ++parts;
  }
  EXPECT_EQ(parts, 16);
  EXPECT_FLOAT_EQ(a->part(RagdollBody::R_FOOT)->friction(), 1.2f);
  EXPECT_FLOAT_EQ(a->part(RagdollBody::L_HAND)->friction(), 0.7f);
  // Parts that share a joint must not collide, or contact would fight the joint; the two hands
  // share none and may touch.
  EXPECT_TRUE(a->part(RagdollBody::R_HAND)->has_collision_exception_with(a->part(RagdollBody::R_FOREARM)));
  EXPECT_FALSE(a->part(RagdollBody::R_HAND)->has_collision_exception_with(a->part(RagdollBody::L_HAND)));
  const Joint6DOF* knee = a->joint(RagdollBody::L_SHIN);
  EXPECT_EQ(knee->name(), "J_l_shin");
  EXPECT_EQ(knee->body_a(), a->part(RagdollBody::L_THIGH));
  // Limits are in radians: the knee hardly bends backward (about 3 degrees) but folds to about
  // 137.
  EXPECT_FLOAT_EQ(knee->angular_lower_limit().x, -0.05f);
  EXPECT_FLOAT_EQ(knee->angular_upper_limit().x, 2.4f);
  // The feet start where the foot parts are.
  EXPECT_NEAR(glm::distance(a->feet().l.target, a->part(RagdollBody::L_FOOT)->global_position()), 0.0f,
              1e-5f);
}

TEST(ActiveRagdollSim, HeldStandingBodyStaysUpAndHoldsItsPose) {
  DriverScene s;
  ActiveRagdoll* b = s.spawn({0, 0, 0}, 0.0f, true);
  s.run(3.0);
  EXPECT_EQ(b->state(), S::STAND);
  EXPECT_TRUE(b->grounded());
  EXPECT_NEAR(b->ground_y(), 0.0f, 1e-3f);
  double squares = 0.0;
  const auto& data = RagdollBody::build_data();
  // Starts at 1 because part 0 is the root and has no parent to be measured against.
  for (int i = 1; i < RagdollBody::PART_COUNT; ++i) {
    const glm::quat parent = b->part(data.parent[i])->global_transform().basis.quat();
    const glm::quat child = b->part(i)->global_transform().basis.quat();
    // inverse(parent) * child is the joint's present rotation; what is left between it and the
    // target is the error, as a rotation vector.
    const glm::vec3 e = RagdollBody::_quat_to_vec(b->target(i) * glm::inverse(glm::inverse(parent) * child));
    squares += glm::dot(e, e);
  }
  // Root mean square over the 15 joints. The squares may add up to 0.15, so a single joint could
  // be off by 0.39 if the others were exact.
  EXPECT_LT(std::sqrt(squares / 15.0), 0.1);
}

TEST(ActiveRagdollSim, UnconsciousStandingBodyFallsInTheSameTick) {
  DriverScene s;
  ActiveRagdoll* b = s.spawn({0, 0, 0}, 0.0f, true);
  s.run(0.5);
  RagdollInspector::vitals(*b).blood = 2450.0f;  // under half the blood: out at once
  // A single step: passing out and the switch to FALLING must both happen within it.
  s.scene.step();
  EXPECT_FALSE(b->conscious());
  EXPECT_EQ(b->state(), S::FALLING);
}

TEST(ActiveRagdollSim, BodyWithFailedLegsFallsAndComesToLie) {
  DriverScene s;
  ActiveRagdoll* b = s.spawn({0, 0, 0});
  RagdollInspector::leg_hp(*b) = {0.0f, 0.0f};
  bool fell = false;
  // Gives up after 480 ticks, four seconds. FALLING is a passing state, so it is noted on each
  // tick rather than checked at the end.
  for (int t = 0; t < 4 * 120 && b->state() != S::DOWN; ++t) {
    s.scene.step();
    fell = fell || b->state() == S::FALLING;
  }
  EXPECT_TRUE(fell);
  EXPECT_EQ(b->state(), S::DOWN);
  EXPECT_LT(b->part(RagdollBody::PELVIS)->global_position().y, 0.5f);
  EXPECT_FLOAT_EQ(b->balance(), 0.0f);
}

TEST(ActiveRagdollSim, FallDirectionChoosesTumbleOrBrace) {
  struct Case {
    const char* what;
    glm::vec3 chest_velocity;
    bool back;
    float tumble;
    const PoseTable* pose;
  };
  const Case cases[] = {
      {"slow, upright: forward brace", {0, 0, 0}, false, 0.0f, &RagdollBody::POSE_BRACE},
      {"running forward: tumbles", {0, 0, -3}, false, 0.55f, &RagdollBody::POSE_ROLL},
      {"shoved backward fast", {0, 0, 3}, true, 0.0f, &RagdollBody::POSE_FALL_BACK},
      {"slow sideways", {1, 0, 0}, false, 0.0f, &RagdollBody::POSE_BRACE},
  };
  // No tick runs between setting the chest's velocity and _fall(), so the choice rests on exactly
  // the speed in the table. At yaw 0 the body faces -Z, which makes z = -3 a forward run and z = 3
  // a backward shove.
  for (const Case& c : cases) {
    DriverScene s;
    ActiveRagdoll* b = s.spawn({0, 0, 0}, 0.0f, true);
    b->part(RagdollBody::CHEST)->set_linear_velocity(c.chest_velocity);
    b->_fall();
    EXPECT_EQ(b->state(), S::FALLING) << c.what;
    EXPECT_EQ(b->fell_back(), c.back) << c.what;
    EXPECT_FLOAT_EQ(RagdollInspector::tumble_t(*b), c.tumble) << c.what;
    EXPECT_EQ(b->base_pose(), c.pose) << c.what;
    // Below 0.05 m/s the fall goes the way the body faces; normalizing a zero velocity would give
    // NaN.
    const glm::vec3 want =
        glm::length(c.chest_velocity) > 0.05f ? glm::normalize(c.chest_velocity) : glm::vec3(0, 0, -1);
    EXPECT_NEAR(glm::distance(RagdollInspector::fall_dir(*b), want), 0.0f, 1e-3f) << c.what;
  }
  DriverScene s;
  // A fall must not bring a dead body back into a living state.
  ActiveRagdoll* dead = s.spawn({0, 0, 0}, 0.0f, true);
  RagdollInspector::state(*dead) = S::DEAD;
  dead->_fall();
  EXPECT_EQ(dead->state(), S::DEAD);
}

TEST(ActiveRagdollSim, GroundProbeLooksOneAndAHalfMetresDown) {
  DriverScene s;
  ActiveRagdoll* b = s.spawn({0, 0, 0}, 0.0f, true);
  // From y = 1.0 the ray reaches down to -0.5 and meets the floor at 0. From 1.7 it ends at 0.2
  // and misses; a miss sets the ground 1.6 below the start, hence 0.1 here and -0.6 in the last
  // probe.
  b->_probe_ground({1, 1.0f, 1});
  EXPECT_TRUE(b->grounded());
  EXPECT_NEAR(b->ground_y(), 0.0f, 1e-4f);
  EXPECT_NEAR(RagdollInspector::ground_normal(*b).y, 1.0f, 1e-4f);
  b->_probe_ground({1, 1.7f, 1});  // the floor lies beyond the ray
  EXPECT_FALSE(b->grounded());
  EXPECT_FLOAT_EQ(b->ground_y(), 0.1f);
  b->_probe_ground({30, 1.0f, 0});  // off the floor's edge
  EXPECT_FALSE(b->grounded());
  EXPECT_FLOAT_EQ(b->ground_y(), -0.6f);
}

// At level n the heavy steps run every (n + 1)th tick with all the time since their last run.
TEST(ActiveRagdollSim, ReducedBodiesGiveTheHeavyStepsTheSummedTime) {
  DriverScene s;
  ActiveRagdoll* far_idle = s.spawn({12, 0, 0}, 0.0f, true);  // the viewer stands at the origin
  ActiveRagdoll* fainted = s.spawn({-12, 0, 0});
  RagdollInspector::vitals(*fainted).blood = 2450.0f;  // under half the blood: out at once
  s.run(3.0);
  ASSERT_EQ(far_idle->physics_lod(), 1);
  ASSERT_EQ(fainted->state(), S::DOWN);
  ASSERT_EQ(fainted->physics_lod(), 2);
  float most_idle = 0.0f, most_fainted = 0.0f;
  // Twelve ticks cover whole cycles of both levels. The sum is read after each step and is already
  // cleared on a tick that ran the heavy steps, so the peak is n ticks, not n + 1: one at level 1,
  // two at level 2.
  for (int t = 0; t < 12; ++t) {
    s.scene.step();
    most_idle = std::max(most_idle, RagdollInspector::lod_accum_delta(*far_idle));
    most_fainted = std::max(most_fainted, RagdollInspector::lod_accum_delta(*fainted));
  }
  EXPECT_NEAR(most_idle, float(Scene::TICK), 1e-6f);
  EXPECT_NEAR(most_fainted, float(2 * Scene::TICK), 1e-6f);

  // Blood is restored first, since a body still under half would pass out again on the next step.
  RagdollInspector::vitals(*fainted).blood = RagdollPhysiology::BLOOD_MAX;
  RagdollInspector::conscious(*fainted) = true;  // wakes at once
  s.scene.step();
  EXPECT_EQ(fainted->physics_lod(), 0);
  // Being stunned is enough to bring a distant idle body back to full rate on the next tick.
  RagdollInspector::stun(*far_idle) = 0.3f;
  s.scene.step();
  EXPECT_EQ(far_idle->physics_lod(), 0);
}

// A busy body beyond 6 m drops a level only while it stands out of the camera's view.
TEST(ActiveRagdollSim, BusyBodiesOutOfViewAreReduced) {
  DriverScene s;
  auto* cam = s.scene.root()->make_child<Camera3D>("Camera");
  cam->set_position({0, 1.6f, 0});  // looking along -Z
  cam->make_current();
  // Both stand 8 m from the camera and both get a goal, which makes them busy, so the view is the
  // one thing that can set their levels apart.
  ActiveRagdoll* ahead = s.spawn({0, 0, -8}, 0.0f, true);
  ActiveRagdoll* behind = s.spawn({0, 0, 8}, 0.0f, true);
  RagdollInspector::steering(*ahead)._has_goal = RagdollInspector::steering(*behind)._has_goal = true;
  s.run(1.0);
  EXPECT_EQ(ahead->physics_lod(), 0);
  EXPECT_EQ(behind->physics_lod(), 1);
  EXPECT_NEAR(RagdollInspector::viewer_pos(*behind).z, 0.0f, 1e-5f);
}

}  // namespace
