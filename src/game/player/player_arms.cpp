#include "game/player/player_arms.h"

#include <algorithm>
#include <cmath>

#include "game/player/player.h"
#include "platform/math/math_util.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"

PlayerArms::PlayerArms(Player& owner) : p(owner), _gravity(PhysicsWorld::GRAVITY) {}

void PlayerArms::move(float delta) {
  const bool alive = !p.dead;
  const glm::vec2 input = alive ? p._move_input() : glm::vec2(0.0f);
  const bool crouching = p._held("crouch") || p.dead;

  crouch = move_toward(crouch, crouching ? 1.0f : 0.0f, CROUCH_RATE * delta);
  // The capsule follows the eye down at once but grows back only where it fits; where it
  // cannot, the crouch holds at what the capsule allows.
  const float allowed = p._fit_capsule(lerpf(EYE[0], EYE[1], crouch));
  crouch = std::max(crouch, inverse_lerp(EYE[0], EYE[1], allowed));
  const float eye = lerpf(EYE[0], EYE[1], crouch);
  p.head->set_position({0.0f, eye, 0.0f});

  float speed = WALK;
  if (p._held("sprint") && !crouching && p.ads < 0.5f) speed = SPRINT;
  if (crouching) speed = CROUCH;
  speed *= lerpf(1.0f, 0.55f, p.ads);

  p.set_rotation({0.0f, p.yaw, 0.0f});
  glm::vec3 wanted = p.basis().xform(glm::vec3(input.x, 0.0f, input.y));
  wanted.y = 0.0f;
  wanted *= speed;

  glm::vec3 v = p.velocity();
  const bool on_floor = p.is_on_floor();
  const float step = (on_floor ? ACCEL_FLOOR : ACCEL_AIR) * speed * delta;
  v.x = move_toward(v.x, wanted.x, step);
  v.z = move_toward(v.z, wanted.z, step);
  if (!on_floor) {
    v.y -= _gravity * delta;
  } else if (alive && p._tapped("jump")) {
    v.y = JUMP;
  }

  const glm::vec3 remembered = v;
  p.set_velocity(v);
  p.move_and_slide(delta);

  const float push_speed = std::min(glm::length(remembered), PUSH_SPEED_MAX);
  for (const CharacterBody::SlideCollision& c : p.slide_collisions()) {
    auto* rb = dynamic_cast<RigidBody*>(c.body);
    if (!rb || !Object::is_alive(c.body_id)) continue;
    glm::vec3 push = -c.normal;
    push.y = std::max(push.y, 0.0f);  // never pressed into the floor
    rb->apply_impulse(push * push_speed * 8.0f * delta, c.position - rb->global_position());
  }

  const glm::vec3 rv = p.real_velocity();
  const float flat_speed = std::hypot(rv.x, rv.z);
  if (p.is_on_floor() && flat_speed > 0.5f) bob_t += delta * flat_speed * 1.6f;
}
