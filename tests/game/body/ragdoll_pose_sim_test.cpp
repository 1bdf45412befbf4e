#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/joint_6dof.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/scene/scene.h"
#include "support/floor_slab.h"

namespace {

// A ragdoll whose tick runs only the pose composer and the muscles, in a state whose composer
// adds no motion of its own to the base pose, so each table pose is the target as written.
class PoseHolder : public ActiveRagdoll {
 public:
  const PoseTable* pose = &POSE_STAND;

 protected:
  void tick(double dt) override {
    _read_parts();
    RagdollInspector::state(*this) = State::FALLING;
    _hold_pose(pose);
    _compose_targets(float(dt));
    _muscles(float(dt));
  }
};

struct PoseScene {
  Scene scene;
  PoseHolder* body = nullptr;

  PoseScene() {
    add_floor_slab(*scene.root(), {20, 20});
    // Held half a metre above standing height, so that the lying poses' feet swing clear of the floor.
    auto holder = std::make_unique<PoseHolder>();
    holder->set_position({0, 0.5f, 0});
    body = scene.root()->add_child(std::move(holder));
    body->part(RagdollBody::PELVIS)->set_frozen(true);
  }

  // Each jointed part's rotation relative to its parent, against its target, in the parent's axes.
  void errors(std::vector<glm::vec3>& out) const {
    out.clear();
    const auto& b = RagdollBody::build_data();
    for (int i = 0; i < RagdollBody::PART_COUNT; ++i) {
      if (!body->joint(i)) continue;
      const glm::quat parent = body->part(b.parent[i])->global_transform().basis.quat();
      const glm::quat child = body->part(i)->global_transform().basis.quat();
      const glm::quat actual = glm::inverse(parent) * child;
      out.push_back(RagdollBody::_quat_to_vec(body->target(i) * glm::inverse(actual)));
    }
  }
};

TEST(RagdollPoseSim, EveryTablePoseIsReachedAndHeld) {
  PoseScene s;
  const PoseTable* poses[] = {
      &RagdollBody::POSE_STAND,         &RagdollBody::POSE_BRACE,         &RagdollBody::POSE_FALL_BACK,
      &RagdollBody::POSE_ROLL,          &RagdollBody::POSE_WRITHE,        &RagdollBody::POSE_COVER,
      &RagdollBody::POSE_HANDSUP,       &RagdollBody::POSE_CROUCH,        &RagdollBody::POSE_GETUP_ROLL,
      &RagdollBody::POSE_ALL_FOURS,     &RagdollBody::POSE_KNEEL,         &RagdollBody::POSE_LUNGE,
      &RagdollBody::POSE_LUNGE_BACK,    &RagdollBody::POSE_LIE_BACK,      &RagdollBody::POSE_NEUTRAL,
      &RagdollBody::POSE_LIE_BACK_LEFT, &RagdollBody::POSE_LIE_FRONT,     &RagdollBody::POSE_LIE_FRONT_COVER,
      &RagdollBody::POSE_SIT_FIRE,      &RagdollBody::POSE_SIT_FIRE_LEFT, &RagdollBody::POSE_DRAG,
      &ActiveRagdoll::POSE_CRAWL,       &ActiveRagdoll::POSE_DRAGGED,
  };
  std::vector<glm::vec3> e;
  for (const PoseTable* pose : poses) {
    s.body->pose = pose;
    s.scene.step_many(180);  // reach it
    const int joints = s.body->joint_count();
    std::vector<glm::vec3> sum(size_t(joints), glm::vec3(0.0f));
    std::vector<std::vector<glm::vec3>> held;
    double squares = 0.0;
    for (int t = 0; t < 120; ++t) {  // hold it for a second
      s.scene.step();
      s.errors(e);
      held.push_back(e);
      for (size_t j = 0; j < e.size(); ++j) {
        squares += glm::dot(e[j], e[j]);
        sum[j] += e[j];
      }
    }
    const double rms = std::sqrt(squares / double(120 * joints));
    float swing = 0.0f;  // the largest departure of any joint's error from its mean
    for (const auto& sample : held)
      for (size_t j = 0; j < sample.size(); ++j)
        swing = std::max(swing, glm::length(sample[j] - sum[j] / 120.0f));
    EXPECT_LT(rms, 0.1) << pose->name;
    EXPECT_LT(swing, 0.02f) << pose->name;
  }
}

}  // namespace
