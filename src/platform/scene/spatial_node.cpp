/*
 * Keeps each node's global transform as a cache over its local one, filled only when somebody
 * asks. Setters change local_ and call mark_dirty(), which flags the spatial children below;
 * global_transform() later multiplies down from the parent and clears the parent's
 * children_dirty_. That flag lets repeated moves skip the walk, so whatever cleans a child or
 * changes what it must hear has to clear it.
 */
#include "platform/scene/spatial_node.h"

void SpatialNode::set_transform(const Transform3D& t) {
  local_ = t;
  mark_dirty(true);
}

const Transform3D& SpatialNode::global_transform() const {
  if (global_dirty_) {
    global_ = (spatial_parent_ && !top_level_) ? spatial_parent_->global_transform() * local_ : local_;
    global_dirty_ = false;
    if (spatial_parent_) spatial_parent_->children_may_be_clean();
  }
  return global_;
}

// Recurses up until an override, a top-level node or a node with no spatial parent answers. The
// cache is left out because the result varies with `fraction`.
Transform3D SpatialNode::interpolated_transform(double fraction) const {
  if (spatial_parent_ && !top_level_) return spatial_parent_->interpolated_transform(fraction) * local_;
  return local_;
}

void SpatialNode::set_global_transform(const Transform3D& t) {
  if (spatial_parent_ && !top_level_) {
    // Solves parent * local = t: under an unrotated, unscaled parent at x = 10, a target at x = 12
    // stores x = 2.
    local_ = spatial_parent_->global_transform().affine_inverse() * t;
  } else {
    local_ = t;
  }
  mark_dirty(true);
}

void SpatialNode::set_position(const glm::vec3& p) {
  local_.origin = p;
  mark_dirty(true);
}

void SpatialNode::set_global_position(const glm::vec3& p) {
  Transform3D g = global_transform();
  g.origin = p;
  set_global_transform(g);
}

void SpatialNode::set_basis(const Basis& b) {
  local_.basis = b;
  mark_dirty(true);
}

void SpatialNode::set_rotation(const glm::vec3& euler_rad) {
  // Read before the basis is overwritten, or the new rotation would lose the scale.
  const glm::vec3 s = local_.basis.scale();
  local_.basis = Basis::from_euler(euler_rad, EulerOrder::YXZ) * Basis::from_scale(s);
  mark_dirty(true);
}

void SpatialNode::look_at(const glm::vec3& target, const glm::vec3& up) {
  const glm::vec3 eye = global_position();
  set_global_transform(Transform3D::looking_at(eye, target, up));
}

glm::vec3 SpatialNode::to_local(const glm::vec3& p) const {
  return global_transform().affine_inverse().xform(p);
}

glm::vec3 SpatialNode::to_global(const glm::vec3& p) const { return global_transform().xform(p); }

void SpatialNode::set_visible(bool v) {
  if (visible_ == v) return;
  visible_ = v;
  propagate_visibility();
}

bool SpatialNode::is_visible_in_tree() const {
  // Does not stop at a top-level node: that flag detaches the transform only, so a hidden ancestor
  // still hides it.
  for (const SpatialNode* n = this; n; n = n->spatial_parent_)
    if (!n->visible_) return false;
  return true;
}

void SpatialNode::set_top_level(bool on) {
  if (top_level_ == on) return;
  // Taken under the old flag and written back under the new one, so the node stays in place while
  // local_ changes meaning.
  const Transform3D g = global_transform();
  top_level_ = on;
  if (spatial_parent_) spatial_parent_->children_may_be_clean();
  set_global_transform(g);
}

void SpatialNode::on_parent_changed() {
  spatial_parent_ = nullptr;
  for (Node* p = parent(); p; p = p->parent()) {
    if (auto* s = p->as_spatial()) {
      spatial_parent_ = s;
      break;
    }
  }
  if (spatial_parent_) spatial_parent_->children_may_be_clean();
  mark_dirty(true);
}

void SpatialNode::set_notify_transform(bool on) {
  notify_transform_ = on;
  if (on && spatial_parent_) spatial_parent_->children_may_be_clean();
}

void SpatialNode::mark_dirty(bool own_change) {
  const bool was_dirty = global_dirty_;
  // Set before the hook runs, so a hook reading global_transform() gets a fresh value.
  global_dirty_ = true;
  if (own_change || notify_transform_) global_transform_changed();
  // A dirty node's spatial descendants are dirty already, unless one of them asks to be told.
  if (was_dirty && !own_change && !notify_transform_) return;
  dirty_children();
}

void SpatialNode::dirty_children() {
  if (children_dirty_) return;
  // Set before the walk: a child that a mover's hook cleans again on the way clears it.
  children_dirty_ = true;
  // Only ever clears the flag; assigning the result would overwrite a clearing made during the
  // walk.
  if (!dirty_children_below(this)) children_dirty_ = false;
}

bool SpatialNode::dirty_children_below(Node* n) {
  bool quiet = true;
  // Spatial descendants below plain nodes still hang from this node.
  for (const auto& c : n->children()) {
    if (auto* s = c->as_spatial()) {
      if (s->top_level_) continue;
      s->mark_dirty(false);
      quiet = quiet && !s->notify_transform_;
    } else {
      // The recursion stands left of &&, otherwise one notifying child would short-circuit it and
      // leave later branches unmarked.
      quiet = dirty_children_below(c.get()) && quiet;
    }
  }
  return quiet;
}

void SpatialNode::propagate_visibility() {
  visibility_changed();
  for (const auto& c : children())
    if (auto* s = c->as_spatial()) s->propagate_visibility();
}
