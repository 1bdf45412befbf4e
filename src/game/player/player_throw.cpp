// The player's frag grenades and C4 charges: one shared cooldown, the counts (-1 unlimited), the
// throw from the eye, and the C4 planted at once on what is within reach ahead.
#include "game/player/player.h"
#include "game/player/player_arms.h"
#include "game/player/player_body.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/weapons/c4.h"
#include "game/weapons/grenade.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera_3d.h"

namespace {

constexpr float AHEAD = 0.5f;  // m before the eye where a throw starts
constexpr float BELOW = 0.1f;  // m below the eye
constexpr float GRENADE_SPEED = 13.0f, GRENADE_UP = 2.5f, GRENADE_SPIN = 8.0f;
constexpr float C4_SPEED = 9.0f, C4_UP = 2.0f, C4_SPIN = 3.0f;

}  // namespace

// The parent is tested before use_grenade(), so a player without a parent never reaches the
// loadout, and a refused use returns before anything is spawned or emitted.
void Player::throw_grenade() {
  // 1., 2.
  if (!parent() || !_loadout.use_grenade()) return;
  // 3.
  const Transform3D eye = _cam ? _cam->global_transform() : global_transform();
  const glm::vec3 fwd = -glm::normalize(eye.basis.z());
  const glm::vec3 at = eye.origin + fwd * AHEAD + glm::vec3(0.0f, -BELOW, 0.0f);
  // The lift is along world up, not the view's up: standing still, a level look gives 13 m/s ahead
  // and 2.5 m/s up, a look straight up 15.5 m/s.
  const glm::vec3 vel = fwd * GRENADE_SPEED + glm::vec3(0.0f, GRENADE_UP, 0.0f) + _own_velocity();
  auto made = std::make_unique<Grenade>();
  made->set_position(at);
  // The parent takes ownership and `made` is empty afterwards. The position set before is local to
  // the parent, so the global one is set once the parent's transform applies.
  Grenade* g = parent()->add_child(std::move(made));
  g->set_global_position(at);
  g->set_linear_velocity(vel);
  g->set_angular_velocity({_rng.randf_range(-GRENADE_SPIN, GRENADE_SPIN),
                           _rng.randf_range(-GRENADE_SPIN, GRENADE_SPIN),
                           _rng.randf_range(-GRENADE_SPIN, GRENADE_SPIN)});
  // 4.
  g->add_collision_exception_with(this);
  // The throw starts half a metre from the eye, where it could otherwise collide with the
  // thrower's own limbs.
  if (PlayerBody* b = body())
    for (RigidBody* part : b->parts())
      if (part) g->add_collision_exception_with(part);
  g->set_thrower(this, eye.origin);
  // 5.
  if (view()) view()->threw();
  hud_changed.emit();
  thrown.emit({"grenade", false, at, vel});
}

// Spawns the charge before choosing between planting and flight, so both share the collision
// exceptions and the thrower.
void Player::throw_c4() {
  // 1.
  if (!parent() || !_loadout.use_c4()) return;
  // 2.
  const Transform3D eye = _cam ? _cam->global_transform() : global_transform();
  const glm::vec3 fwd = -glm::normalize(eye.basis.z());
  const glm::vec3 at = eye.origin + fwd * AHEAD + glm::vec3(0.0f, -BELOW, 0.0f);
  auto made = std::make_unique<C4>();
  made->set_position(at);
  C4* c = parent()->add_child(std::move(made));
  c->set_global_position(at);
  c->_fly_dir = fwd;
  c->add_collision_exception_with(this);
  if (PlayerBody* b = body())
    for (RigidBody* part : b->parts())
      if (part) c->add_collision_exception_with(part);
  c->set_thrower(this, eye.origin);
  // 3. Within reach it is planted at once on what the ray meets (a ragdoll part counts).
  RayHit hit;
  // Stays false without a physics world, when the ray meets nothing, or when stick() returns
  // false; the charge then flies.
  bool planted = false;
  if (PhysicsWorld* world = physics_world()) {
    const std::vector<const PhysicsBody*>& exclude = own_rids();
    RayQuery q;
    // From the eye, not the spawn point 0.5 m ahead, so a nearer surface is still met.
    q.from = eye.origin;
    q.to = eye.origin + fwd * C4_PLANT;
    q.mask = MASK_SHOOT;
    q.exclude = exclude;
    if (world->intersect_ray(q, hit)) planted = c->stick(hit.position, hit.normal, hit.body);
  }
  // Stays zero for a planted charge, and `thrown` reports it so.
  glm::vec3 vel{0.0f};
  if (!planted) {
    vel = fwd * C4_SPEED + glm::vec3(0.0f, C4_UP, 0.0f) + _own_velocity();
    c->set_linear_velocity(vel);
    c->set_angular_velocity({_rng.randf_range(-C4_SPIN, C4_SPIN), _rng.randf_range(-C4_SPIN, C4_SPIN),
                             _rng.randf_range(-C4_SPIN, C4_SPIN)});
  }
  // 4.
  if (view()) view()->threw();
  hud_changed.emit();
  thrown.emit({"c4", planted, planted ? hit.position : at, vel});
}
