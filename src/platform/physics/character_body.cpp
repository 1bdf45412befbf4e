#include "platform/physics/character_body.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "platform/math/math_util.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/physics_world.h"

namespace {
constexpr float kMinMotion = 1e-6f;        // m: shorter moves are done
constexpr float kMinApproach = 0.05f;      // cosine floor when backing off a grazing hit
constexpr float kStillSpeed = 0.01f;       // m/s: sideways speed below this counts as standing
constexpr float kFloorAngleSlack = 0.01f;  // rad
}  // namespace

CharacterBody::CharacterBody(std::string name) : PhysicsBody(std::move(name)) {
  btRigidBody* b = bt_body();
  b->setCollisionFlags((b->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                       btCollisionObject::CF_KINEMATIC_OBJECT);
  b->forceActivationState(DISABLE_DEACTIVATION);
  collisions_.reserve(size_t(max_slides_) + 1);
}

void CharacterBody::set_up_direction(const glm::vec3& up) {
  up_ = safe_normalized(up, {0, 1, 0});
}

CharacterBody::Surface CharacterBody::classify(const glm::vec3& n) const {
  const float limit = std::cos(floor_max_angle_ + kFloorAngleSlack);
  if (glm::dot(n, up_) >= limit) return Surface::FLOOR;
  if (glm::dot(n, -up_) >= limit) return Surface::CEILING;
  return Surface::WALL;
}

bool CharacterBody::move_and_slide(double dt) {
  collisions_.clear();
  const bool was_on_floor = on_floor_;
  on_floor_ = on_wall_ = on_ceiling_ = false;
  Transform3D body_xf = global_transform();
  const glm::vec3 start = body_xf.origin;
  PhysicsWorld* world = physics_world();
  CollisionShape* collider = colliders().empty() ? nullptr : colliders().front();
  if (!world || !collider) {
    body_xf.origin += velocity_ * float(dt);
    set_global_transform(body_xf);
    real_velocity_ = velocity_;
    return false;
  }
  const Shape& shape = *collider->shape();
  const Transform3D local = collider->transform();
  const PhysicsBody* self[1] = {this};
  ShapeQuery q;
  q.shape = &shape;
  q.mask = collision_mask();
  q.exclude = self;

  // Out of anything that moved into us (or we were placed into).
  for (int pass = 0; pass < MAX_RECOVERY_PASSES; ++pass) {
    q.transform = body_xf * local;
    const glm::vec3 push = world->penetration_push(q, 0.0f);
    if (push == glm::vec3(0.0f)) break;
    body_xf.origin += push;
  }

  glm::vec3 motion = velocity_ * float(dt);
  for (int slide = 0; slide < max_slides_ && glm::length(motion) > kMinMotion; ++slide) {
    q.transform = body_xf * local;
    const CastResult hit = world->sweep(q, motion);
    if (!hit.body) {
      body_xf.origin += motion;
      break;
    }
    // Stop short so that the gap to the surface along its normal is the safe margin.
    const float length = glm::length(motion);
    const glm::vec3 dir = motion / length;
    const float approach = std::max(-glm::dot(dir, hit.normal), kMinApproach);
    const float travel_len = std::max(0.0f, hit.unsafe * length - SAFE_MARGIN / approach);
    const glm::vec3 travel = dir * travel_len;
    body_xf.origin += travel;
    glm::vec3 remainder = motion - travel;

    SlideCollision c;
    c.body = hit.body;
    c.body_id = hit.body->id();
    c.shape = hit.shape;
    c.position = hit.position;
    c.normal = hit.normal;
    c.travel = travel;
    c.remainder = remainder;
    collisions_.push_back(c);

    const Surface surface = classify(hit.normal);
    if (surface == Surface::FLOOR) {
      on_floor_ = true;
      floor_normal_ = hit.normal;
      const glm::vec3 sideways = velocity_ - up_ * glm::dot(velocity_, up_);
      if (floor_stop_on_slope_) {
        // Only the sideways part of the motion goes on, along the floor: the push into the
        // floor is spent, so gravity alone does not carry the body down a slope.
        remainder -= up_ * glm::dot(remainder, up_);
        if (glm::length(sideways) < kStillSpeed) remainder = glm::vec3(0.0f);
      }
      const float down = glm::dot(velocity_, up_);
      if (down < 0) velocity_ -= up_ * down;
    } else if (surface == Surface::CEILING) {
      on_ceiling_ = true;
    } else {
      on_wall_ = true;
      wall_normal_ = hit.normal;
    }
    remainder -= hit.normal * glm::dot(remainder, hit.normal);
    const float into = glm::dot(velocity_, hit.normal);
    if (into < 0 && surface != Surface::FLOOR) velocity_ -= hit.normal * into;
    motion = remainder;
  }

  // The gap kept above the floor means a level walk does not touch it: a short look down keeps
  // the floor under the body even without snapping.
  if (!on_floor_ && was_on_floor && glm::dot(velocity_, up_) <= 0)
    on_floor_ = snap_to_floor(body_xf, local, shape);

  real_velocity_ = (body_xf.origin - start) / float(dt);
  set_global_transform(body_xf);
  return !collisions_.empty();
}

bool CharacterBody::snap_to_floor(Transform3D& body_xf, const Transform3D& local, const Shape& shape) {
  PhysicsWorld* world = physics_world();
  const PhysicsBody* self[1] = {this};
  ShapeQuery q;
  q.shape = &shape;
  q.mask = collision_mask();
  q.exclude = self;
  q.transform = body_xf * local;
  const glm::vec3 motion = -up_ * (std::max(floor_snap_length_, 0.0f) + 2.0f * SAFE_MARGIN);
  const CastResult hit = world->sweep(q, motion);
  if (!hit.body) return false;
  const float approach = std::max(glm::dot(hit.normal, up_), kMinApproach);
  const float drop = std::max(0.0f, hit.unsafe * glm::length(motion) - SAFE_MARGIN / approach);
  if (classify(hit.normal) != Surface::FLOOR) {
    // An edge under a rounded shape: it may settle onto it when there is floor beneath, found by
    // a ray down from the shape's centre within the snap length past the shape.
    RayQuery ray;
    ray.from = (body_xf * local).origin;
    btVector3 lo, hi;
    shape.bt_shape()->getAabb(btTransform::getIdentity(), lo, hi);
    ray.to = ray.from - up_ * (float(hi.y()) + floor_snap_length_);
    ray.mask = collision_mask();
    ray.exclude = self;
    RayHit below;
    if (!world->intersect_ray(ray, below) || classify(below.normal) != Surface::FLOOR) return false;
    body_xf.origin -= up_ * drop;
    floor_normal_ = below.normal;
    return true;
  }
  body_xf.origin -= up_ * drop;
  floor_normal_ = hit.normal;
  return true;
}
