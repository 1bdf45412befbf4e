#pragma once
#include <glm/glm.hpp>
#include <memory>
#include <vector>

class btCollisionShape;
class btConvexShape;
class CollisionShape;

/// The kinds of collision geometry the layer builds.
enum class ShapeKind { BOX, SPHERE, CAPSULE, CYLINDER, CONVEX_HULL };

/// Collision geometry, shared (through std::shared_ptr) by any number of colliders. Every
/// change rebuilds the Bullet shape and the bodies that use it at once.
class Shape {
 public:
  virtual ~Shape();
  Shape(const Shape&) = delete;
  Shape& operator=(const Shape&) = delete;

  virtual ShapeKind kind() const = 0;
  /// Box: full extents; sphere: (radius, 0, 0); capsule and cylinder: (radius, total height, 0). m.
  virtual glm::vec3 size() const = 0;
  /// The hull's points (empty for the other kinds).
  virtual const std::vector<glm::vec3>& points() const;
  /// Volume in m^3, which splits a body's mass between its colliders.
  virtual float volume() const = 0;
  /// Radius of a sphere that fits inside, m (for continuous collision).
  virtual float inner_radius() const = 0;

  /// The Bullet shape; borrowed, valid until this shape changes.
  btConvexShape* bt_shape() const { return shape_.get(); }
  /// The Bullet shape a body with several colliders holds for this one in its compound: the
  /// same shape unless the kind keeps a twin for that (borrowed, valid until this shape changes).
  btCollisionShape* compound_part() const;

 protected:
  Shape() = default;
  /// Installs a rebuilt Bullet shape (and its compound twin, if any) and rebuilds every body
  /// that uses this one.
  void replace(std::unique_ptr<btConvexShape> shape, std::unique_ptr<btCollisionShape> part = nullptr);

 private:
  friend class CollisionShape;
  void add_user(CollisionShape* user);
  void remove_user(CollisionShape* user);

  std::unique_ptr<btConvexShape> shape_;
  std::unique_ptr<btCollisionShape> part_;  // the compound twin; null: the shape itself
  std::vector<CollisionShape*> users_;      // colliders showing this shape; they unregister when done
};
