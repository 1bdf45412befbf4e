// The driven body's free hand on things: the magnet that pulls what the eye looks at to the
// hand, taking hold of what the hand touches (a prop, a gun, a ragdoll part, or the world),
// the hold's test, letting go, and carrying what is held.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/player/player_body.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/math/math_util.h"
#include "platform/physics/joint_6dof.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/sphere_shape.h"

namespace {

const glm::vec3 UP(0.0f, 1.0f, 0.0f);
const glm::vec3 FREE_LOWER(1.0f), FREE_UPPER(-1.0f);

RagdollBody* ragdoll_of(const PhysicsBody* b) {
  return b && b->has_meta("ragdoll") ? b->meta_object<RagdollBody>("ragdoll") : nullptr;
}

// The same body, or parts of the same ragdoll, count as one thing.
bool same_thing(const PhysicsBody* a, const PhysicsBody* b) {
  if (a == b) return true;
  const RagdollBody* ra = ragdoll_of(a);
  return ra && ra == ragdoll_of(b);
}

bool gone(const Node* n) {
  return !n || n->is_queued_for_deletion();
}

// The velocity of a body's point `p` (world).
glm::vec3 point_velocity(const RigidBody& b, const glm::vec3& p) {
  return b.linear_velocity() + glm::cross(b.angular_velocity(), p - b.global_position());
}

void push_at(RigidBody& b, const glm::vec3& force, const glm::vec3& p) {
  if (!is_finite(force) || !is_finite(p)) return;
  b.apply_force(force, p - b.global_position());
}

// Wakes the body, and a ragdoll part's whole ragdoll: a part pulled alone would be held back
// by its sleeping neighbours.
void wake(RigidBody& b) {
  if (const RagdollBody* r = ragdoll_of(&b)) {
    for (RigidBody* p : r->parts())
      if (p) p->set_sleeping(false);
    return;
  }
  b.set_sleeping(false);
}

// A shared sphere for the touch tests of every driven body.
const Shape* touch_sphere() {
  static const SphereShape s(PlayerBody::GRAB_R);
  return &s;
}

}  // namespace

RigidBody* PlayerBody::held_rigid(const HandHold& h) {
  return h.on ? dynamic_cast<RigidBody*>(h.body.get()) : nullptr;
}

bool PlayerBody::_view_ray(float reach, RayHit& hit) const {
  const RigidBody* pelvis = part(PELVIS);
  PhysicsWorld* world = pelvis ? pelvis->physics_world() : nullptr;
  if (!world) return false;
  _exclude = _own_rids();
  RayQuery q;
  q.from = eye_point();
  q.to = q.from + view_dir() * reach;
  q.mask = GRAB_MASK;
  q.exclude = _exclude;
  return world->intersect_ray(q, hit);
}

PhysicsBody* PlayerBody::_looked_at(float reach) const {
  RayHit hit;
  return _view_ray(reach, hit) ? hit.body : nullptr;
}

// ---- the magnet -----------------------------------------------------------------------------

void PlayerBody::_magnet(Side side) {
  RigidBody* hand = part(hand_of(side));
  if (!hand) return;
  HandPull& pull = _pull[side];
  // 1.
  if (!pull.on) {
    RayHit hit;
    if (!_view_ray(MAGNET_D, hit)) return;
    auto* rb = dynamic_cast<RigidBody*>(hit.body);
    if (!rb || rb->is_frozen() || gone(rb)) return;
    if (auto* g = dynamic_cast<WeaponPickup*>(rb); g && (!g->is_free() || _reported[side] == g)) return;
    pull = {Handle<RigidBody>(rb), rb->global_transform().affine_inverse().xform(hit.position), true};
  }
  // 2.
  RigidBody* rb = pull.body.get();
  if (gone(rb)) {
    _end_pull(side);
    return;
  }
  // 3.
  const glm::vec3 p = rb->global_transform().xform(pull.at);
  const glm::vec3 hp = hand->global_position();
  RagdollBody* owner = ragdoll_of(rb);
  if (glm::distance(p, hp) <= MAGNET_SNAP) {
    _end_pull(side);
    if (auto* g = dynamic_cast<WeaponPickup*>(rb)) {
      if (g->is_free()) {
        _reported[side] = g;
        picked_gun.emit(g);
      }
      return;
    }
    _take_hold(side, *rb, owner ? p : hp);
    return;
  }
  // 4.
  if (glm::distance(p, eye_point()) > MAGNET_D + MAGNET_SLIP) {
    _end_pull(side);
    return;
  }
  // 5.
  const glm::vec3 a = clamp_length(
      (hp - p) * MAGNET_K - (point_velocity(*rb, p) - hand->linear_velocity()) * MAGNET_DAMP, MAGNET_A);
  float lift = rb->mass();
  if (owner) lift = std::max(lift, MAGNET_BODY_LIFT * owner->total_mass());
  const glm::vec3 f = clamp_length(a * rb->mass() + UP * (lift * GRAVITY), MAGNET_F);
  wake(*rb);
  push_at(*rb, f, p);
}

// ---- taking hold, the hold's test, letting go -----------------------------------------------

bool PlayerBody::_try_hold(Side side, const RagdollBody* only) {
  const RigidBody* hand = part(hand_of(side));
  PhysicsWorld* world = hand ? hand->physics_world() : nullptr;
  if (!world) return false;
  _exclude = _own_rids();
  ShapeQuery q;
  q.shape = touch_sphere();
  q.transform = Transform3D(Basis(), hand->global_position());
  q.mask = GRAB_MASK;
  q.exclude = _exclude;
  q.max_results = GRAB_CONTACTS;
  static thread_local std::vector<ShapeHit> hits;
  hits.clear();
  world->intersect_shape(q, hits);
  if (hits.empty()) return false;
  const PhysicsBody* looked = _looked_at(MAGNET_D);
  PhysicsBody* taken = nullptr;
  for (const ShapeHit& c : hits) {
    PhysicsBody* b = c.body;
    if (!b || gone(b)) continue;
    if (only && ragdoll_of(b) != only) continue;
    const bool rigid = dynamic_cast<RigidBody*>(b) != nullptr;
    // What the eye looks at wins over other things in reach; the world is held only when no
    // rigid body qualifies.
    if (rigid && looked && !same_thing(b, looked)) continue;
    if (!taken || rigid) taken = b;
    if (rigid) break;
  }
  if (!taken) return false;
  _take_hold(side, *taken, hand->global_position());
  return true;
}

void PlayerBody::_take_hold(Side side, PhysicsBody& body, const glm::vec3& at) {
  RigidBody* hand = part(hand_of(side));
  if (!hand) return;
  _end_pull(side);
  if (Joint6DOF* old = _held[side].joint.get()) old->free_later();
  auto joint = std::make_unique<Joint6DOF>(std::string("J_hold_") + (side == Side::L ? "l" : "r"));
  joint->set_angular_limits(FREE_LOWER, FREE_UPPER);
  joint->set_bodies(hand, &body);
  joint->set_position(to_local(at));
  HandHold& h = _held[side];
  h.joint = add_child(std::move(joint));
  h.body = Handle<PhysicsBody>(&body);
  h.dist = std::clamp(glm::distance(eye_point(), hand->global_position()), HOLD_NEAR, HOLD_FAR);
  h.at = body.global_transform().affine_inverse().xform(at);
  h.on = true;
  set_carried(int(side), held_rigid(h));  // a hold on the world is no load
}

bool PlayerBody::_hold_ok(Side side) const {
  const HandHold& h = _held[side];
  const RigidBody* hand = part(hand_of(side));
  const Joint6DOF* j = h.joint.get();
  const PhysicsBody* b = h.body.get();
  if (!h.on || !hand || gone(j) || gone(b)) return false;
  return glm::distance(b->global_transform().xform(h.at), hand->global_position()) < LET_GO_D;
}

void PlayerBody::_let_go(Side side) {
  _end_pull(side);
  if (Joint6DOF* j = _held[side].joint.get()) j->free_later();
  _held[side] = HandHold{};
  set_carried(int(side), nullptr);
}

// ---- carrying -------------------------------------------------------------------------------

void PlayerBody::_carry_held(Side side, const glm::vec3& target) {
  RigidBody* rb = held_rigid(_held[side]);
  const RigidBody* chest = part(CHEST);
  if (!rb || !chest) return;  // a hold on the world takes no force
  const float share = held_rigid(_held[opposite(side)]) == rb ? CARRY_SHARED : 1.0f;
  const glm::vec3 p = rb->global_transform().xform(_held[side].at);
  const glm::vec3 a =
      (target - p) * CARRY_K - (point_velocity(*rb, p) - chest->linear_velocity()) * CARRY_DAMP;
  wake(*rb);
  RagdollBody* owner = ragdoll_of(rb);
  if (!owner) {
    push_at(*rb, clamp_length((a + UP * GRAVITY) * (rb->mass() * share), CARRY_F * share), p);
    return;
  }
  // A ragdoll comes along by its torso as well as by the part held.
  const glm::vec3 fb =
      clamp_length((a + UP * CARRY_BODY_LIFT) * (owner->total_mass() * share), CARRY_F * share);
  push_at(*rb, fb * CARRY_PART, p);
  for (int torso : {int(CHEST), int(PELVIS)}) {
    RigidBody* t = owner->part(torso);
    if (t && t != rb && owner->_attached(torso)) _apply_force(t, fb * CARRY_TORSO);
  }
}
