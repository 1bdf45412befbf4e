#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "platform/math/transform3d.h"
#include "platform/physics/physics_body.h"
#include "platform/physics/shape.h"

// The records of the physics queries. Body pointers in results borrow: they are valid for the
// length of the call that produced them (hold a Handle<PhysicsBody> to keep one longer).

/// A ray from `from` to `to` that sees bodies whose layer its mask holds.
struct RayQuery {
  glm::vec3 from{0.0f};
  glm::vec3 to{0.0f};
  uint32_t mask = 0xFFFFFFFFu;
  std::span<const PhysicsBody* const> exclude;  ///< bodies the ray passes through
  uint32_t kinds = PhysicsBody::ALL_KINDS;      ///< the body kinds it may hit
};

/// The first surface a ray met, facing the ray. A ray starting inside a shape or on its surface
/// and leaving it does not hit it.
struct RayHit {
  PhysicsBody* body = nullptr;  ///< null when nothing was hit
  glm::vec3 position{0.0f};
  glm::vec3 normal{0.0f};
  int shape = -1;         ///< index in the body's colliders()
  float fraction = 1.0f;  ///< of the way from `from` to `to`

  explicit operator bool() const { return body != nullptr; }
};

/// A shape placed at `transform`, for the overlap and cast queries.
struct ShapeQuery {
  const Shape* shape = nullptr;
  Transform3D transform;
  uint32_t mask = 0xFFFFFFFFu;
  std::span<const PhysicsBody* const> exclude;
  uint32_t kinds = PhysicsBody::ALL_KINDS;
  int max_results = 32;  ///< the overlap query stops after this many bodies
};

/// One body overlapping the query shape.
struct ShapeHit {
  PhysicsBody* body = nullptr;
  int shape = -1;            ///< index in the body's colliders()
  glm::vec3 position{0.0f};  ///< a point of the deepest contact found, on the body
};

/// How far a shape can move along a motion: `safe` is the largest fraction without contact,
/// `unsafe` the smallest with contact (both 1 when the whole motion is free, both 0 when the
/// shape starts overlapping something).
struct CastResult {
  float safe = 1.0f;
  float unsafe = 1.0f;
  PhysicsBody* body = nullptr;  ///< what it would hit, or null
  glm::vec3 position{0.0f};     ///< the contact point at `unsafe`
  glm::vec3 normal{0.0f};       ///< the hit surface's normal, facing the moving shape
  int shape = -1;
};

/// One collider of a static body, for geometry consumers (navigation baking).
struct StaticCollider {
  PhysicsBody* body = nullptr;
  const Shape* shape = nullptr;
  ShapeKind kind = ShapeKind::BOX;
  Transform3D transform;                           ///< the collider's global transform
  glm::vec3 size{0.0f};                            ///< as Shape::size()
  const std::vector<glm::vec3>* points = nullptr;  ///< the hull's points in the collider's frame
  uint32_t layer = 0;
};
