// Construction of the body: sixteen rigid parts with their shapes and metadata, the fifteen
// joints with their limits and motors, and the collision exceptions.

#include <memory>

#include "game/body/ragdoll_body.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/capsule_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/joint_6dof.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/sphere_shape.h"

namespace {

// The meaning of row.size depends on the kind: a box reads all three components, a capsule x and
// y, a sphere x alone. A kind outside the three cases gives null.
std::shared_ptr<Shape> shape_of(const RagdollBody::BodyRow& row) {
  switch (row.kind) {
    case RagdollBody::PartShape::BOX:
      return std::make_shared<BoxShape>(row.size);
    case RagdollBody::PartShape::CAPSULE:
      return std::make_shared<CapsuleShape>(row.size.x, row.size.y);
    case RagdollBody::PartShape::SPHERE:
      return std::make_shared<SphereShape>(row.size.x);
  }
  return nullptr;
}

}  // namespace

void RagdollBody::_build() {
  // A second call changes nothing, so parts and joints are never added twice.
  if (_built) return;
  const BuildData& b = *_settings->build;
  _make_materials();
  for (int i = 0; i < PART_COUNT; ++i) {
    const BodyRow& row = b.rows[i];
    const bool foot = TISSUE_OF[i] == Tissue::FOOT;
    auto body = std::make_unique<RigidBody>(row.name);
    body->set_mass(row.mass);
    body->set_collision_layer(L_RAGDOLL);
    body->set_collision_mask(PART_MASK);
    body->set_linear_damping(0.05f);
    body->set_angular_damping(0.4f);
    body->set_can_sleep(false);
    body->set_friction(foot ? 1.2f : 0.7f);
    body->set_bounce(0.0f);
    body->set_continuous_collision(true, CCD_SPEED);
    body->set_meta("ragdoll", id());
    body->set_meta("part", std::string(row.name));
    body->make_child<CollisionShape>(shape_of(row));
    const LookRow* look = look_row(_tissue_kind(i));
    _block_xf[i] = Transform3D(look->offset);
    // Half extents, measured from the block's middle: a look 0.2 wide gives 0.1 to each side.
    _block_half[i] = look->size * 0.5f;
    _add_looks(i, *body);
    body->set_position(row.centre);
    // The move leaves `body` empty, so everything set through it has to come before this;
    // afterwards the part is reached through parts_.
    parts_[i] = add_child(std::move(body));
    limb_strength_[i] = 1.0f;
    targets_[i] = glm::quat(1, 0, 0, 0);
  }
  _dress();
  // Joints need a loop of their own: each one takes two finished bodies, and a parent may stand at
  // any index in the table.
  for (int i = 0; i < PART_COUNT; ++i) {
    // A negative parent marks a root, which hangs from nothing and leaves its joints_ entry unset
    // here.
    if (b.parent[i] < 0) continue;
    auto joint = std::make_unique<Joint6DOF>("J_" + b.rows[i].name);
    joint->set_position(b.rows[i].joint);
    joint->set_bodies(parts_[b.parent[i]], parts_[i]);
    const auto [lower, upper] = joint_limits(i);
    joint->set_angular_limits(lower, upper);
    for (int axis = 0; axis < 3; ++axis) joint->set_motor_enabled(axis, true);
    joints_[i] = add_child(std::move(joint));
  }
  for (const auto& [a, c] : b.exceptions) parts_[a]->add_collision_exception_with(parts_[c]);
  _built = true;
}

RigidBody* RagdollBody::part(std::string_view name) const {
  // An unknown name gives a negative index, which must not reach parts_.
  const int i = part_index(name);
  return i < 0 ? nullptr : parts_[i];
}

glm::vec3 RagdollBody::center() const {
  return parts_[CHEST] ? parts_[CHEST]->global_position() : global_position();
}

glm::vec3 RagdollBody::head_position() const {
  return parts_[HEAD] ? parts_[HEAD]->global_position() : global_position();
}

// Copies each part's pose and velocities into _ps, which the balance, clutch and crawl code reads
// in place of the bodies; those values are only as fresh as the last call.
void RagdollBody::_read_parts() {
  for (int i = 0; i < PART_COUNT; ++i) {
    const RigidBody* p = parts_[i];
    // A missing part keeps its old _ps entry, so a reader has to test parts_ to know whether the
    // entry is current.
    if (!p) continue;
    PartState& s = _ps[i];
    const Transform3D& xf = p->global_transform();
    s.pos = xf.origin;
    s.basis = xf.basis;
    s.rot = glm::normalize(glm::quat_cast(xf.basis.m));  // a body's basis is a pure rotation already
    s.vel = p->linear_velocity();
    s.ang_vel = p->angular_velocity();
  }
}
