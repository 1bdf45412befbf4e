// The ground probe and the start of a fall.

#include <cmath>

#include "game/body/ragdoll_body.h"
#include "platform/math/math_util.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/world3d.h"

namespace {
// How far below the pelvis the ground ray looks (m).
constexpr float PROBE_DEPTH = 1.6f;
}  // namespace

// Finds the ground under a point. On a miss the body counts as ungrounded with level ground at the
// end of the ray: from y = 1.0 that is -0.6.
void RagdollBody::_probe_ground(const glm::vec3& point) {
  RayHit hit;
  if (World3D* world = world3d()) {
    RayQuery ray;
    ray.from = point;
    ray.to = point - glm::vec3(0.0f, PROBE_DEPTH, 0.0f);
    ray.mask = GROUND_MASK;
    // Otherwise something carried could be taken for the floor.
    ray.exclude = _carried;
    world->service<PhysicsWorld>().intersect_ray(ray, hit);
  }
  _grounded = bool(hit);
  _ground_y = hit ? hit.position.y : point.y - PROBE_DEPTH;
  _ground_normal = hit ? hit.normal : glm::vec3(0, 1, 0);
}

// Enters FALLING and picks direction and pose from the chest.
void RagdollBody::_fall() {
  if (state_ == State::DEAD) return;
  _enter(State::FALLING);
  const RigidBody* chest = parts_[CHEST];
  const Basis basis = chest ? chest->global_transform().basis : Basis();
  const glm::vec3 v = chest ? chest->linear_velocity() : glm::vec3(0.0f);
  // The way it tips: its motion plus where its top leans.
  const glm::vec3 d = horizontal(v) + 2.0f * horizontal(basis.y());
  const glm::vec3 ahead = horizontal(-basis.z());
  const glm::vec3 fwd = glm::length(ahead) < 0.01f ? glm::vec3(0, 0, -1) : glm::normalize(ahead);
  const float d_len = glm::length(d);
  // A body upright and nearly still has no clear tipping direction, so it falls forward.
  _fall_dir = d_len > 0.05f ? d / d_len : fwd;
  // Backward means more than about 110 degrees from the facing, so a sideways fall counts as
  // forward.
  _fall_back = glm::dot(_fall_dir, fwd) < -0.35f;
  const bool fast = d_len > 2.0f || glm::length(v) > 2.2f;
  // Only a fast fall that is not backward becomes a roll.
  if (fast && !_fall_back) {
    _tumble_t = 0.55f;
    _base_pose = &POSE_ROLL;
  } else {
    _tumble_t = 0.0f;
    _base_pose = _fall_back ? &POSE_FALL_BACK : &POSE_BRACE;
  }
}
