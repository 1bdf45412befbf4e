/*
 * Keeps a Bullet rigid body in line with the settings game code makes on it: mass, damping,
 * gravity, sleep, freezing and continuous collision. Setters store their value, and update_mass,
 * update_activation and update_ccd derive the Bullet state again from the stored fields, so a
 * change of colliders or of the frozen state can rerun them. Velocities and points of attack are
 * converted between the node's origin, which callers use, and the centre of mass, which Bullet
 * uses. Forces and impulses are dropped while the body is frozen and otherwise wake it.
 */
#include "platform/physics/rigid_body.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/math/math_util.h"
#include "platform/physics/bullet_convert.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/physics_world.h"

namespace {
constexpr float kNoColliderInertia = 0.01f;  // m^2 per kg: a body without colliders still turns
constexpr float kSweptRadiusFactor = 0.8f;   // of the inner radius

// Bullet's damping d shrinks a velocity like (1 - d)^t; the game's k like e^(-k t).
float bullet_damping(float k) {
  // For k = 2 this gives d = 0.865, and Bullet's 0.135^t is then e^(-2t). A negative k counts as
  // no damping.
  return std::clamp(1.0f - std::exp(-std::max(k, 0.0f)), 0.0f, 1.0f);
}

// Inertia tensor of a collider (principal moments `d` in its frame R, its centre at `c` from
// the centre of mass) about the centre of mass, by the parallel axis rule.
glm::mat3 moved_inertia(const glm::vec3& d, const glm::mat3& r, const glm::vec3& c, float mass) {
  glm::mat3 diag(0.0f);
  diag[0][0] = d.x;
  diag[1][1] = d.y;
  diag[2][2] = d.z;
  glm::mat3 i = r * diag * glm::transpose(r);
  // A mass of 2 at c = (1, 0, 0) adds nothing about x and 2 about both y and z.
  i += mass * (glm::dot(c, c) * glm::mat3(1.0f) - glm::outerProduct(c, c));
  return i;
}
}  // namespace

RigidBody::RigidBody(std::string name) : PhysicsBody(std::move(name)) {
  btRigidBody* b = bt_body();
  // Without this flag, adding the body to a world would overwrite its own scaled gravity with the
  // world's.
  b->setFlags(b->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  b->setSleepingThresholds(SLEEP_LINEAR_SPEED, SLEEP_ANGULAR_SPEED);
  contacts_.reserve(size_t(max_contacts_));
  contacts_previous_.reserve(size_t(max_contacts_));
  update_mass();
  update_activation();
}

RigidBody::~RigidBody() {
  // The world lists monitored bodies by raw pointer, so monitoring ends before this object is
  // gone.
  set_contact_monitor(false);
}

void RigidBody::set_mass(float mass_kg) {
  // Bullet reads a mass of 0 as immovable, which update_mass uses for frozen bodies.
  mass_ = std::max(mass_kg, MIN_MASS);
  update_mass();
  wake();
}

void RigidBody::set_center_of_mass(const glm::vec3& local_point) {
  set_center_offset(local_point);
}

// Mean of the collider origins weighted by volume: volumes 1 at x = 0 and 3 at x = 4 give x = 3.
// The tiny floor keeps a flat collider from causing a division by zero; without colliders the
// result is the origin.
glm::vec3 RigidBody::collider_centroid() const {
  glm::vec3 sum(0.0f);
  float volume = 0.0f;
  for (CollisionShape* c : colliders()) {
    const float v = std::max(c->shape()->volume(), 1e-9f);
    sum += c->transform().origin * v;
    volume += v;
  }
  return volume > 0.0f ? sum / volume : glm::vec3(0.0f);
}

void RigidBody::set_linear_damping(float k) {
  linear_damping_ = k;
  bt_body()->setDamping(bullet_damping(linear_damping_), bullet_damping(angular_damping_));
}

void RigidBody::set_angular_damping(float k) {
  angular_damping_ = k;
  bt_body()->setDamping(bullet_damping(linear_damping_), bullet_damping(angular_damping_));
}

void RigidBody::set_gravity_scale(float scale) {
  gravity_scale_ = scale;
  // update_mass also sets the gravity.
  update_mass();
  wake();
}

void RigidBody::set_continuous_collision(bool on, float above_speed) {
  ccd_ = on;
  ccd_speed_ = std::max(above_speed, 0.0f);
  update_ccd();
}

void RigidBody::set_frozen(bool frozen) {
  if (frozen_ == frozen) return;
  frozen_ = frozen;
  btRigidBody* b = bt_body();
  if (frozen_) {
    b->setLinearVelocity(btVector3(0, 0, 0));
    b->setAngularVelocity(btVector3(0, 0, 0));
  }
  // Kinematic motion is measured from the last placement: start from here, not from a jump.
  b->setInterpolationWorldTransform(b->getWorldTransform());
  update_mass();
  update_activation();
  // Comes after update_mass, so the pairs are refreshed with the kinematic flag already switched.
  refresh_pairs();  // pairs with static bodies appear or vanish
}

void RigidBody::set_can_sleep(bool can) {
  can_sleep_ = can;
  update_activation();
}

bool RigidBody::is_sleeping() const {
  // A body that is merely about to fall asleep still counts as awake.
  return bt_body()->getActivationState() == ISLAND_SLEEPING;
}

void RigidBody::set_sleeping(bool sleeping) {
  btRigidBody* b = bt_body();
  if (!sleeping) {
    wake();
  } else if (can_sleep_ && !frozen_) {
    // Cleared so that the old motion does not resume on waking. A frozen body, or one that may not
    // sleep, ignores the request.
    b->setLinearVelocity(btVector3(0, 0, 0));
    b->setAngularVelocity(btVector3(0, 0, 0));
    b->setActivationState(ISLAND_SLEEPING);
  }
}

void RigidBody::set_contact_monitor(bool on) {
  // Repeated calls stop here, so the world hears of real changes alone.
  if (reports_contacts_ == on) return;
  reports_contacts_ = on;
  if (!on) {
    contacts_.clear();
    contacts_previous_.clear();
    contact_points_.clear();
  }
  if (physics_world()) physics_world()->set_contact_monitor(this, on);
}

void RigidBody::set_max_contacts_reported(int count) {
  // A negative count becomes 0. Space is reserved up front so that filling the lists to the limit
  // does not allocate; lowering the limit cuts entries off the end.
  max_contacts_ = std::max(count, 0);
  contacts_.reserve(size_t(max_contacts_));
  contacts_previous_.reserve(size_t(max_contacts_));
  contact_points_.reserve(size_t(max_contacts_));
  if (contacts_.size() > size_t(max_contacts_)) contacts_.resize(size_t(max_contacts_));
  if (contact_points_.size() > size_t(max_contacts_)) contact_points_.resize(size_t(max_contacts_));
}

// The result points into contact_points_, so it is valid just until that list changes. Null means
// no contact.
const RigidBody::Contact* RigidBody::contact_with(const PhysicsBody* other) const {
  if (!other) return nullptr;
  for (const Contact& c : contact_points_)
    if (c.body == other->id()) return &c;
  return nullptr;
}

glm::vec3 RigidBody::linear_velocity() const {
  // Bullet's velocity is that of the centre of mass.
  const btRigidBody* b = bt_body();
  const glm::vec3 w = from_bt(b->getAngularVelocity());
  // With the centre at rest, 1 m along x from the origin, and a spin of 2 rad/s about z, the
  // origin moves at (0, -2, 0).
  return from_bt(b->getLinearVelocity()) - glm::cross(w, global_transform().basis.xform(center_offset()));
}

void RigidBody::set_linear_velocity(const glm::vec3& v) {
  assert(is_finite(v) && "a non-finite velocity would spread through the solver to every touching body");
  btRigidBody* b = bt_body();
  const glm::vec3 w = from_bt(b->getAngularVelocity());
  // The inverse of linear_velocity, using the spin the body has now.
  b->setLinearVelocity(to_bt(v + glm::cross(w, global_transform().basis.xform(center_offset()))));
  wake();
}

glm::vec3 RigidBody::angular_velocity() const {
  return from_bt(bt_body()->getAngularVelocity());
}

// Leaves the velocity of the centre of mass alone, so with an offset centre the origin's velocity
// changes. To set both, set the spin first and the linear velocity after it.
void RigidBody::set_angular_velocity(const glm::vec3& w) {
  assert(is_finite(w) && "a non-finite velocity would spread through the solver to every touching body");
  bt_body()->setAngularVelocity(to_bt(w));
  wake();
}

glm::vec3 RigidBody::offset_from_com(const glm::vec3& at) const {
  // Both vectors start at the node's origin and lie along world axes: a point 1 m up with the
  // centre 0.25 m up leaves a lever arm of 0.75 m.
  return at - global_transform().basis.xform(center_offset());
}

void RigidBody::apply_impulse(const glm::vec3& impulse, const glm::vec3& at) {
  assert(is_finite(impulse) && "an impulse is a change of velocity: it must be finite");
  if (frozen_) return;
  bt_body()->applyImpulse(to_bt(impulse), to_bt(offset_from_com(at)));
  wake();
}

void RigidBody::apply_central_impulse(const glm::vec3& impulse) {
  assert(is_finite(impulse) && "an impulse is a change of velocity: it must be finite");
  if (frozen_) return;
  bt_body()->applyCentralImpulse(to_bt(impulse));
  wake();
}

void RigidBody::apply_torque_impulse(const glm::vec3& impulse) {
  assert(is_finite(impulse) && "an impulse is a change of velocity: it must be finite");
  if (frozen_) return;
  bt_body()->applyTorqueImpulse(to_bt(impulse));
  wake();
}

void RigidBody::apply_force(const glm::vec3& force, const glm::vec3& at) {
  if (frozen_) return;
  // Bullet sums forces and clears them after the step, so a steady push must be applied every
  // tick: 120 N over one 1/120 s step gives 1 N s.
  bt_body()->applyForce(to_bt(force), to_bt(offset_from_com(at)));
  wake();
}

void RigidBody::apply_central_force(const glm::vec3& force) {
  if (frozen_) return;
  bt_body()->applyCentralForce(to_bt(force));
  wake();
}

void RigidBody::apply_torque(const glm::vec3& torque) {
  if (frozen_) return;
  bt_body()->applyTorque(to_bt(torque));
  wake();
}

void RigidBody::shapes_rebuilt() {
  // Inertia depends on collider volumes and places, the sweep on their inner radii.
  update_mass();
  update_ccd();
}

void RigidBody::update_mass() {
  btRigidBody* b = bt_body();
  // Mass splits between the colliders by volume; each adds its inertia about the centre of mass.
  const auto& cs = colliders();
  float volume = 0.0f;
  for (CollisionShape* c : cs) volume += std::max(c->shape()->volume(), 1e-9f);
  glm::mat3 tensor(0.0f);
  for (CollisionShape* c : cs) {
    // A mass of 10 over volumes 1 and 4 splits into 2 and 8.
    const float m = mass_ * std::max(c->shape()->volume(), 1e-9f) / volume;
    btVector3 local;
    c->shape()->bt_shape()->calculateLocalInertia(m, local);
    // The basis is orthonormalized because turning a tensor needs a pure rotation, without scale.
    tensor += moved_inertia(from_bt(local), c->transform().basis.orthonormalized().m,
                            c->transform().origin - center_offset(), m);
  }
  if (cs.empty()) tensor = glm::mat3(mass_ * kNoColliderInertia);
  // Bullet takes three moments along the body's axes, so the off-diagonal terms are dropped. The
  // floor keeps their inverses finite.
  inertia_ = glm::max(glm::vec3(tensor[0][0], tensor[1][1], tensor[2][2]), glm::vec3(1e-7f));

  int flags = b->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT;
  if (frozen_) {
    b->setMassProps(0.0f, btVector3(0, 0, 0));
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  } else {
    b->setMassProps(mass_, to_bt(inertia_));
    flags &= ~btCollisionObject::CF_KINEMATIC_OBJECT;
  }
  // setMassProps marks a massless body static; a frozen body is kinematic instead.
  b->setCollisionFlags(flags);
  // setMassProps changes the local inertia alone; this brings the world-space inverse in line with
  // it.
  b->updateInertiaTensor();
  // An acceleration, which Bullet multiplies by the mass: a scale of 0.5 gives -4.9 m/s^2 whatever
  // the mass.
  b->setGravity(btVector3(0.0f, frozen_ ? 0.0f : -PhysicsWorld::GRAVITY * gravity_scale_, 0.0f));
}

void RigidBody::update_activation() {
  btRigidBody* b = bt_body();
  if (frozen_ || !can_sleep_) {
    // Forced, because setActivationState refuses to leave DISABLE_DEACTIVATION. The branch below
    // acts on that state alone, so a sleeping body is not woken here.
    b->forceActivationState(DISABLE_DEACTIVATION);
  } else if (b->getActivationState() == DISABLE_DEACTIVATION) {
    b->forceActivationState(ACTIVE_TAG);
    b->setDeactivationTime(0.0f);
  }
}

void RigidBody::update_ccd() {
  btRigidBody* b = bt_body();
  if (!ccd_) {
    // Bullet takes a threshold of 0 as continuous collision off.
    b->setCcdMotionThreshold(0.0f);
    return;
  }
  float r = 0.05f;  // m, without colliders
  if (!colliders().empty()) {
    r = 1e9f;
    for (CollisionShape* c : colliders()) r = std::min(r, c->shape()->inner_radius());
  }
  // The threshold is a distance per step: 12 m/s is 0.1 m, so with an inner radius of 0.05 m
  // sweeping starts above 0.1 m, using a sphere of 0.04 m. The smallest collider decides the
  // radius.
  b->setCcdMotionThreshold(std::max(r, ccd_speed_ * float(PhysicsWorld::STEP)));
  b->setCcdSweptSphereRadius(r * kSweptRadiusFactor);
}

void RigidBody::wake() {
  // Also restarts the sleep timer. A body that may not sleep keeps its DISABLE_DEACTIVATION state
  // through this call.
  if (!frozen_) bt_body()->activate(true);
}
