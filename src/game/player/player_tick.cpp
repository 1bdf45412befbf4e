// The physics tick of the controller: the remote's input, the embodiment's movement, the eye
// track that the frames blend the camera along, and the capsule that follows the eye.
#include <algorithm>
#include <cmath>

#include "game/player/player.h"
#include "game/player/player_arms.h"
#include "game/ragdoll/active_ragdoll.h"
#include "platform/physics/capsule_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/physics_world.h"
#include "platform/render/camera_3d.h"

namespace {

// The fit test for a taller capsule starts this far above the feet, clear of the floor and
// of what the capsule stands on, and is this much thinner than the capsule.
constexpr float FIT_LIFT = 0.1f;     // m
constexpr float FIT_INSET = 0.02f;   // m
constexpr float HEIGHT_EPS = 1e-4f;  // m: smaller changes leave the shape as it is

}  // namespace

void Player::tick(double dt) {
  const float delta = float(dt);
  if (net_view()) return;
  if (is_remote()) _remote_tick();
  if (_embodiment.body_due()) {
    _embodiment.set_body_due(false);
    _spawn_body();
  }
  _health_step(delta);
  if (_embodiment.holds_body())
    _drive_body(delta);
  else if (view())
    view()->move(delta);
  _track_eye();
  // From here to the end of the tick every query starts at the un-smoothed eye.
  if (_cam) {
    _cam->set_position(glm::vec3(0.0f));
    _cam->set_basis(Basis());
  }
  if (view()) view()->check_wall();
  if (!dead()) _weapon_step(delta);
  if (view()) {
    if (_tapped("grab")) view()->grab();
    view()->carry(delta);
  }
  _loadout.tick(delta);
}

void Player::_track_eye() {
  const glm::vec3 eye = _head ? _head->global_position() : global_position();
  _look.track_eye(eye);
}

float Player::capsule_height() const {
  return _capsule_shape ? _capsule_shape->height() : HEIGHT;
}

float Player::_fit_capsule(float head_y) {
  if (!_capsule_shape) return head_y;
  const float now = _capsule_shape->height();
  const float want = head_y + HEAD_ROOM;
  if (std::abs(want - now) < HEIGHT_EPS) return head_y;
  if (want > now) {
    PhysicsWorld* world = physics_world();
    if (world) {
      // Grows only where the taller capsule meets nothing above the feet.
      const float r = RADIUS - FIT_INSET;
      CapsuleShape probe(r, std::max(want - FIT_LIFT, 2.0f * r));
      _fit_exclude.assign(1, this);
      ShapeQuery q;
      q.shape = &probe;
      q.transform = Transform3D(global_position() + glm::vec3(0.0f, FIT_LIFT + probe.height() * 0.5f, 0.0f));
      q.mask = collision_mask();
      q.exclude = _fit_exclude;
      q.max_results = 1;
      _fit_hits.clear();
      if (world->intersect_shape(q, _fit_hits) > 0) return now - HEAD_ROOM;
    }
  }
  _capsule_shape->set_size(RADIUS, want);
  _capsule->set_position({0.0f, want * 0.5f, 0.0f});
  return head_y;
}
