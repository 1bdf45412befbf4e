/*
 * Runs the muscle pass by hand on a freshly built body and reads back what it wrote to the joint
 * motors: torque limits and target velocities. Each test changes the body's inner state through
 * the inspector, runs the pass and compares the result with a small model of the expected force.
 * Physics is never stepped, so the parts stay in their built pose and only the changed state can
 * alter the outcome.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "platform/physics/joint_6dof.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"

namespace {

using B = RagdollBody;

// A built body, standing as built and never stepped: the muscles see it at rest.
struct MuscleRig {
  // Must stay declared before the body: members are initialised in declaration order, and the body
  // is made under this scene's root, which owns it.
  Scene scene;
  ActiveRagdoll* body = scene.root()->make_child<ActiveRagdoll>();

  // The parts are read before the muscles run, the same order a tick uses, so that the muscles
  // work from current part states.
  void servo() {
    body->_read_parts();
    body->_muscles(float(Scene::TICK));
  }
  float limit(int part) const { return body->joint(part)->motor_max_torque().x; }
};

// The expected limit is the scaled torque plus a floor that does not depend on s. For a maximum of
// 100, s = 1 gives 101.8, s = 0.5 gives 51.8 and s = 0 still leaves 1.8.
float force(int part, float s) {
  const float t = B::build_data().max_torque[part];
  return t * s + 0.015f * t + 0.3f;
}

TEST(RagdollMuscles, TorqueLimitsFollowToneStrengthAndWhatEachLimbDoes) {
  struct Check {
    int part;
    float s;
  };
  struct Case {
    const char* what;
    std::function<void(B&)> set;
    std::vector<Check> checks;
  };
  // Many cases also check a part that must stay at full strength, to show that the effect does not
  // spread beyond its limb.
  const Case cases[] = {
      {"fresh", [](B&) {}, {{B::ABDOMEN, 1.0f}, {B::L_HAND, 1.0f}, {B::R_THIGH, 1.0f}}},
      {"no vital signs keep a fifth of the tone",
       [](B& b) { RagdollInspector::vital(b) = 0.0f; },
       {{B::ABDOMEN, 0.2f}, {B::R_FOOT, 0.2f}}},
      {"no strength leaves the floor",
       [](B& b) { RagdollInspector::strength(b) = 0.0f; },
       {{B::ABDOMEN, 0.0f}, {B::HEAD, 0.0f}}},
      {"a weak, capped limb",
       [](B& b) {
         // The lower of strength and cap wins: 0.5 and 0.3 give 0.3, not their product 0.15.
         RagdollInspector::limb_strength(b)[B::R_SHIN] = 0.5f;
         RagdollInspector::limb_cap(b, B::R_SHIN) = 0.3f;
       },
       {{B::R_SHIN, 0.3f}, {B::L_SHIN, 1.0f}}},
      {"paralysed legs",
       [](B& b) { RagdollInspector::paralyzed(b) = true; },
       {{B::R_THIGH, 0.0f}, {B::L_FOOT, 0.0f}, {B::R_UPPERARM, 1.0f}}},
      {"died slowly: legs go limp",
       [](B& b) { RagdollInspector::state(b) = B::State::DEAD; },
       {{B::L_SHIN, 0.0f}, {B::CHEST, 1.0f}}},
      {"died instantly: legs keep",
       [](B& b) {
         RagdollInspector::state(b) = B::State::DEAD;
         RagdollInspector::instant_death(b) = true;
       },
       {{B::L_SHIN, 1.0f}}},
      {"clutching right hand",
       [](B& b) { RagdollInspector::clutch(b).start(B::R_HAND, {}, glm::vec3(0.0f), 0.0f); },
       {{B::R_HAND, 0.2f}, {B::R_FOREARM, 0.2f}, {B::R_UPPERARM, 1.0f}, {B::L_HAND, 1.0f}}},
      {"relaxed left hand, listed twice",
       [](B& b) {
         // Adding the same side twice must relax it once: the arm stays at 0.25 and does not drop
         // to 0.0625.
         b._relax_add(Side::L);
         b._relax_add(Side::L);
       },
       {{B::L_HAND, 0.25f}, {B::L_FOREARM, 0.25f}, {B::L_UPPERARM, 1.0f}}},
      {"gun shoulder slack",
       [](B& b) { RagdollInspector::soft_shoulder(b) = Side::R; },
       {{B::R_UPPERARM, 0.0f}, {B::R_FOREARM, 0.0f}, {B::R_HAND, 1.0f}}},
      {"player's slack arm",
       [](B& b) { RagdollInspector::soft_arm(b) = Side::L; },
       {{B::L_UPPERARM, 0.1f}, {B::L_HAND, 0.1f}, {B::R_HAND, 1.0f}}},
      {"dragging softens the upper arms",
       [](B& b) { RagdollInspector::drag_w(b) = 0.6f; },
       {{B::R_UPPERARM, 0.35f}, {B::R_FOREARM, 1.0f}}},
  };
  for (const Case& c : cases) {
    // A new rig for each case keeps one case's state, and its last written limits, out of the
    // next.
    MuscleRig rig;
    c.set(*rig.body);
    rig.servo();
    for (const Check& k : c.checks)
      EXPECT_NEAR(rig.limit(k.part), force(k.part, k.s), 1e-3f)
          << c.what << ": " << B::PART_NAMES[size_t(k.part)];
  }
}

TEST(RagdollMuscles, LimitsAreWrittenOnlyOnAChangeOverTwoPercent) {
  MuscleRig rig;
  rig.servo();
  // For a maximum of 100 the limit would go from 101.8 to 100.8, a change of about 1%, so the old
  // value stays. At 0.9 it is 91.8, nearly 10% lower, and is written.
  RagdollInspector::strength(*rig.body) = 0.99f;
  rig.servo();
  EXPECT_NEAR(rig.limit(B::CHEST), force(B::CHEST, 1.0f), 1e-3f);
  RagdollInspector::strength(*rig.body) = 0.9f;
  rig.servo();
  EXPECT_NEAR(rig.limit(B::CHEST), force(B::CHEST, 0.9f), 1e-3f);
  EXPECT_NEAR(RagdollInspector::last_limit(*rig.body, B::CHEST), force(B::CHEST, 0.9f), 1e-3f);
}

TEST(RagdollMuscles, ServoCommandsTheNegatedChildVelocityInParentAxes) {
  MuscleRig rig;
  B& b = *rig.body;
  RagdollInspector::targets(b)[B::R_FOREARM] = glm::angleAxis(0.5f, glm::vec3(1, 0, 0));
  RagdollInspector::targets(b)[B::L_THIGH] =
      glm::angleAxis(1.5f, glm::vec3(0, 0, 1));  // far: the speed is capped
  rig.servo();
  const glm::vec3 elbow = b.joint(B::R_FOREARM)->motor_target_velocity();
  // The command is the error times 9 with its sign turned: 0.5 rad about X gives -4.5 rad/s.
  EXPECT_NEAR(elbow.x, -9.0f * 0.5f, 1e-3f);
  EXPECT_NEAR(elbow.y, 0.0f, 1e-4f);
  EXPECT_NEAR(elbow.z, 0.0f, 1e-4f);
  // Uncapped, 1.5 rad would ask for 13.5 rad/s; the length is held at 12.
  EXPECT_NEAR(glm::length(b.joint(B::L_THIGH)->motor_target_velocity()), 12.0f, 1e-3f);

  // A broken target leaves the joint's last command in place.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  RagdollInspector::targets(b)[B::R_FOREARM] = glm::quat(nan, nan, nan, nan);
  rig.servo();
  EXPECT_NEAR(b.joint(B::R_FOREARM)->motor_target_velocity().x, -4.5f, 1e-3f);
}

TEST(RagdollMuscles, TableFollowsASeveredLeg) {
  MuscleRig rig;
  B& b = *rig.body;
  rig.servo();
  EXPECT_EQ(RagdollInspector::mj_count(b), 15);
  // The cut flag and the missing joint are set together by hand to stand for a severed thigh.
  RagdollInspector::cut(b, B::R_THIGH) = true;
  RagdollInspector::joints(b)[B::R_THIGH] =
      nullptr;  // the joint to the pelvis is gone; the piece keeps its knee and ankle
  rig.servo();
  // Only the hip leaves the table. The knee is still driven, but at s = 0, although the cut was
  // marked on the thigh and not on the shin.
  EXPECT_EQ(RagdollInspector::mj_count(b), 14);
  EXPECT_NEAR(rig.limit(B::R_SHIN), force(B::R_SHIN, 0.0f), 1e-3f);
  EXPECT_NEAR(rig.limit(B::L_SHIN), force(B::L_SHIN, 1.0f), 1e-3f);
}

}  // namespace
