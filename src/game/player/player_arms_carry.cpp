// Grabbing, carrying and throwing props and ragdoll limbs in the "ARMS" embodiment.
#include <algorithm>
#include <array>
#include <cmath>

#include "game/core/game.h"
#include "game/player/player.h"
#include "game/player/player_arms.h"
#include "game/weapons/guns.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera_3d.h"

namespace {
// The camera looks along its local -Z, so forward is the negated third basis column, normalised so
// that a scaled camera does not stretch the distances built on it.
glm::vec3 forward_of(const Transform3D& xf) {
  return -glm::normalize(xf.basis.m[2]);
}
}  // namespace

void PlayerArms::grab() {
  if (grabbed) {
    drop();
    return;
  }
  PhysicsWorld* world = p.physics_world();
  if (!world || !p.cam()) return;
  const Transform3D cam = p.cam()->global_transform();
  // The ray starts at the eye, so the player's own body is left out of it.
  std::array<const PhysicsBody*, 1> skip{&p};
  RayQuery q;
  q.from = cam.origin;
  q.to = cam.origin + forward_of(cam) * GRAB_REACH;
  q.mask = GRAB_MASK;
  q.exclude = skip;
  RayHit hit;
  if (!world->intersect_ray(q, hit)) return;
  // A wall in front hides what lies behind it.
  if (!(hit.body->collision_layer() & GRAB_TAKES)) return;
  auto* rb = dynamic_cast<RigidBody*>(hit.body);
  if (!rb) return;
  // Guns are tested before anything is carried: a free one is swapped for the gun in hand, any
  // other is ignored.
  if (auto* gun = dynamic_cast<WeaponPickup*>(rb)) {
    if (gun->is_free()) swap(*gun);
    return;
  }
  grabbed = rb;
  // Kept in the body's own space, so carry() finds the same spot again after the body has moved or
  // turned.
  grab_local = rb->to_local(hit.position);
  grab_dist = glm::distance(cam.origin, hit.position);
  Player::HandReport r;
  r.kind = Player::HandReport::Kind::GRAB;
  r.bodies.emplace_back(rb, grab_dist);
  p.handled.emit(r);
}

void PlayerArms::drop() {
  RigidBody* b = grabbed.get();
  // Cleared before the report goes out, so listeners already find the hands empty.
  grabbed.reset();
  if (!b) return;
  Player::HandReport r;
  r.kind = Player::HandReport::Kind::LET_GO;
  r.bodies.emplace_back(b, 0.0f);
  p.handled.emit(r);
}

void PlayerArms::carry(float delta) {
  (void)delta;
  // An empty id means nothing is carried; a set id whose body is gone passes this test and is
  // cleared below.
  if (grabbed.id() == ObjectId{}) return;
  RigidBody* b = grabbed.get();
  if (!b || !p.cam()) {
    grabbed.reset();
    return;
  }
  const Transform3D cam = p.cam()->global_transform();
  // A prop grabbed at 3 m is drawn in to 2.5 m, one grabbed at 0.5 m is pushed out to 1.2 m.
  const glm::vec3 goal = cam.origin + forward_of(cam) * std::clamp(grab_dist, HOLD_MIN, HOLD_MAX);
  const Transform3D bx = b->global_transform();
  const glm::vec3 at = bx.xform(grab_local);
  const glm::vec3 centre = bx.xform(b->center_of_mass());
  // Velocity of the grab point itself, spin included, so the damping below also calms a swinging
  // body.
  const glm::vec3 v = b->linear_velocity() + glm::cross(b->angular_velocity(), at - centre);
  // Damping acts on the speed relative to the player, so walking is not braked. At rest and 0.5 m
  // off, 10 kg gets 900 N, but 40 kg counts as 15 kg and gets 1350 N.
  glm::vec3 force =
      ((goal - at) * CARRY_SPRING - (v - p.velocity()) * CARRY_DAMP) * std::min(b->mass(), CARRY_MASS);
  const float f = glm::length(force);
  if (f > CARRY_FORCE) force *= CARRY_FORCE / f;
  b->apply_force(force, at - bx.origin);
  // The hands bear 60 % of its weight.
  b->apply_force(glm::vec3(0.0f, b->mass() * _gravity * CARRY_LIFT, 0.0f), centre - bx.origin);
  if (glm::distance(at, goal) > TEAR) drop();
}

void PlayerArms::throw_grabbed() {
  RigidBody* b = grabbed.get();
  grabbed.reset();
  p.hold_fire(THROW_COOLDOWN);
  if (!b || !p.cam()) return;
  // A 5 kg prop gets 45 N s and gains 9 m/s; a 30 kg one counts as 15 kg, gets 135 N s and gains
  // 4.5 m/s.
  const float impulse = std::min(b->mass(), CARRY_MASS) * THROW;
  b->apply_central_impulse(forward_of(p.cam()->global_transform()) * impulse);
  Player::HandReport r;
  r.kind = Player::HandReport::Kind::THROW;
  // The number beside the body is the impulse here, but the eye distance in a GRAB report and 0 in
  // LET_GO.
  r.bodies.emplace_back(b, impulse);
  p.handled.emit(r);
}

WeaponPickup* PlayerArms::swap(WeaponPickup& g) {
  WeaponPickup* dropped = nullptr;
  // Read before take_gun() below; -1 reports that no gun was in hand.
  const int from = p.melee_on() || !Guns::is_valid(p.current()) ? -1 : p.current();
  Node* arena = p.parent();
  // 1. The gun in hand goes into the arena, unless the katana is in hand.
  if (!p.melee_on() && Guns::is_valid(p.current()) && arena && p.cam()) {
    const Transform3D cam = p.cam()->global_transform();
    const glm::vec3 fwd = forward_of(cam);
    const glm::vec3 want = cam.origin + fwd * GUN_DROP - glm::vec3(0.0f, 0.25f, 0.0f);
    glm::vec3 at = want;
    // The gun goes to the first place along the line from the eye where its boxes fit: never
    // into or beyond a wall the eye stands close to.
    if (PhysicsWorld* world = p.physics_world()) {
      // The bounds start inside out, so a gun without boxes fails the test below and drops at the
      // wanted place uncast.
      glm::vec3 lo{1e9f}, hi{-1e9f};
      for (const Guns::Box& b : Guns::boxes(p.weapon())) {
        lo = glm::min(lo, b.second - b.first * 0.5f);
        hi = glm::max(hi, b.second + b.first * 0.5f);
      }
      if (lo.x <= hi.x) {
        const auto shape = std::make_shared<BoxShape>(hi - lo);
        // The gun being picked up is still in the world here and could stop the cast.
        std::array<const PhysicsBody*, 2> skip{&p, &g};
        ShapeQuery q;
        q.shape = shape.get();
        // The box shape is centred on its own origin, so the query is moved to the middle of the
        // gun's bounds.
        q.transform = Transform3D(cam.basis, cam.origin + cam.basis.m * ((lo + hi) * 0.5f));
        q.mask = WeaponPickup::MASK & ~uint32_t(4);
        q.exclude = skip;
        const CastResult r = world->cast_motion(q, want - cam.origin);
        at = cam.origin + (want - cam.origin) * r.safe;
        // A long gun at a wall may not fit even at the eye: it then starts from behind the
        // eye, its muzzle end at the eye, through the capsule.
        if (r.body && r.safe <= 0.0f) {
          // With lo.z at -0.7 the start lies 0.7 m behind the eye; bounds wholly behind the gun's
          // origin give no shift.
          const glm::vec3 back = fwd * std::min(lo.z, 0.0f);
          q.transform.origin += back;
          const glm::vec3 path = want - cam.origin - back;
          const CastResult again = world->cast_motion(q, path);
          // If that start is blocked too, the gun stays at the eye, where the first cast left it.
          if (!(again.body && again.safe <= 0.0f)) at = cam.origin + back + path * again.safe;
        }
      }
    }
    dropped = arena->add_child(std::make_unique<WeaponPickup>(p.current(), p.weapon_build(p.current())));
    // The rounds must be copied before take_gun() puts the new gun in hand.
    dropped->ammo = p.ammo()[size_t(p.current())];
    dropped->set_global_transform(Transform3D(cam.basis, at));
    dropped->set_linear_velocity(p.velocity() + fwd * 1.0f);
  }
  // 2. - 4.
  const int kind = g.gun_index();
  // The pickup's data is copied out before it is given up for freeing.
  const GunBuild build = g.build;
  const int bullets = g.ammo;
  g.free_later();
  p.take_gun(kind, build, bullets);
  std::string name = p.weapon().name;
  // The unsigned char parameter keeps negative char values out of tolower, where they are
  // undefined.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  Game::get().log_event(p._who() + " picked up a " + name);
  Player::HandReport r;
  r.kind = Player::HandReport::Kind::SWAP;
  r.from = from;
  r.to = kind;
  r.dropped = dropped;
  p.handled.emit(r);
  return dropped;
}
