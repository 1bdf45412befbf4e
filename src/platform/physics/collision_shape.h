#pragma once
#include <memory>

#include "platform/physics/shape.h"
#include "platform/scene/spatial_node.h"

class PhysicsBody;

/// A collider: a child node of a body that gives it a shape at this node's local transform.
/// Only direct children of a body count; their order is the body's shape index order.
class CollisionShape : public SpatialNode {
 public:
  explicit CollisionShape(std::shared_ptr<Shape> shape = nullptr, std::string name = "CollisionShape");
  ~CollisionShape() override;

  const std::shared_ptr<Shape>& shape() const { return shape_; }
  void set_shape(std::shared_ptr<Shape> shape);
  /// A disabled collider stays in the tree but takes no part in collisions or mass.
  void set_disabled(bool disabled);
  bool is_disabled() const { return disabled_; }
  /// The body this collider shapes (its parent), or null.
  PhysicsBody* body() const { return owner_; }

 protected:
  void on_parent_changed() override;
  void global_transform_changed() override;

 private:
  friend class Shape;
  friend class PhysicsBody;
  void shape_changed();

  std::shared_ptr<Shape> shape_;
  PhysicsBody* owner_ = nullptr;
  bool disabled_ = false;
};
