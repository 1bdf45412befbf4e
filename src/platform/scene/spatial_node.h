#pragma once
#include "platform/math/transform3d.h"
#include "platform/scene/node.h"

/// A node placed in 3D space: a local transform relative to the nearest spatial ancestor, a
/// cached global transform, and visibility.
class SpatialNode : public Node {
 public:
  explicit SpatialNode(std::string name = "") : Node(std::move(name)) {}

  const Transform3D& transform() const { return local_; }
  void set_transform(const Transform3D& t);
  const Transform3D& global_transform() const;
  void set_global_transform(const Transform3D& t);

  glm::vec3 position() const { return local_.origin; }
  void set_position(const glm::vec3& p);
  glm::vec3 global_position() const { return global_transform().origin; }
  void set_global_position(const glm::vec3& p);
  const Basis& basis() const { return local_.basis; }
  void set_basis(const Basis& b);
  /// Local rotation as Euler angles in YXZ order (yaw, pitch, roll).
  glm::vec3 rotation() const { return local_.basis.euler(EulerOrder::YXZ); }
  void set_rotation(const glm::vec3& euler_rad);
  /// Turns so that -Z points at `target` (global), keeping Y near `up`.
  void look_at(const glm::vec3& target, const glm::vec3& up = {0, 1, 0});
  glm::vec3 to_local(const glm::vec3& global_point) const;
  glm::vec3 to_global(const glm::vec3& local_point) const;

  bool is_visible() const { return visible_; }
  void set_visible(bool v);
  void show() { set_visible(true); }
  void hide() { set_visible(false); }
  /// Visible and every spatial ancestor visible.
  bool is_visible_in_tree() const;
  /// Ignores the parent's transform: the local transform is the global one.
  void set_top_level(bool on);
  bool is_top_level() const { return top_level_; }
  SpatialNode* spatial_parent() const { return spatial_parent_; }
  SpatialNode* as_spatial() final { return this; }
  const SpatialNode* as_spatial() const final { return this; }
  /// The global transform to draw with, `fraction` of a tick past the last tick. Physics bodies
  /// blend their last two tick states; everything else follows its parent's blend.
  virtual Transform3D interpolated_transform(double fraction) const;
  /// Asks for `global_transform_changed` when an ancestor moves too, not only on own changes.
  void set_notify_transform(bool on);

 protected:
  /// This node's global transform changed (own change, or an ancestor's when notifying).
  virtual void global_transform_changed() {}
  virtual void visibility_changed() {}
  void on_parent_changed() override;

 private:
  friend class Node;
  void mark_dirty(bool own_change);
  /// Marks the spatial children dirty (through plain nodes between), unless that would change
  /// nothing.
  void dirty_children();
  /// Walks the spatial children below `n`; false when one of them asks to be told of moves.
  static bool dirty_children_below(Node* n);
  /// A spatial child may be clean or may want telling: the next move walks the children again.
  void children_may_be_clean() const { children_dirty_ = false; }
  void propagate_visibility();

  Transform3D local_;
  mutable Transform3D global_;
  mutable bool global_dirty_ = true;
  // Every spatial child is dirty and none asks to be told of moves, so a move of this node has
  // nothing to tell them: a body part moved every tick skips walking its meshes and shapes.
  mutable bool children_dirty_ = false;
  SpatialNode* spatial_parent_ = nullptr;
  bool visible_ = true;
  bool top_level_ = false;
  bool notify_transform_ = false;
};
