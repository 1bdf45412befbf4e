// The sight camera of the body embodiment: aiming down the sights brings the eye onto the held
// gun's own sight line, wherever the body holds the gun; through a scope the gun and the arms
// are hidden from the own eye.
#include <cmath>

#include "game/player/player.h"
#include "game/player/player_body.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"

namespace {

// The view's frame swung the shortest way onto `forward`: it looks along the sight line and keeps
// the view's own roll. Built from world up instead, the roll would follow the barrel's small
// sideways wobble once the line is steep, and the view would spin when aimed straight down.
Basis sight_basis(const glm::vec3& forward, const Basis& view) {
  const glm::vec3 from = -view.z();
  const glm::vec3 to = safe_normalized(forward, from);
  const glm::vec3 axis = glm::cross(from, to);
  const float sine = glm::length(axis);
  // A line straight back turns over the view's right axis.
  const glm::vec3 turn_axis = sine > 1e-6f ? axis / sine : view.x();
  const glm::quat swing = glm::angleAxis(std::atan2(sine, glm::dot(from, to)), turn_axis);
  return Basis(glm::mat3_cast(swing) * view.m);
}

}  // namespace

void Player::_sight_camera() {
  if (!_cam) return;
  // 1.
  _cam->set_basis(Basis());
  PlayerBody* b = body();
  WeaponPickup* g = _body_gun();
  // 2.
  if (is_scoped() && g && !net_view()) {
    PlayerBody::hide_looks(g, _embodiment.scoped_looks());
    for (const char* name : SCOPE_HIDDEN) PlayerBody::hide_looks(b->part(name), _embodiment.scoped_looks());
  } else if (!_embodiment.scoped_looks().empty()) {
    PlayerBody::show_looks(_embodiment.scoped_looks());
  }
  // 3.
  if (!(ads() > 0.0f) || !g || net_view()) return;
  // 4. The gun as drawn this frame, seen from behind its sight.
  const Scene* s = scene();
  const Transform3D drawn = g->interpolated_transform(s ? s->interpolation_fraction() : 1.0);
  const Transform3D placed = _cam->global_transform().orthonormalized();
  const Transform3D sight(sight_basis(-drawn.basis.z(), placed.basis),
                          drawn.xform(PlayerBody::sight_eye(g->weapon())));
  // 5.
  const float k = smoothstep(0.0f, 1.0f, ads());
  _cam->set_global_transform(
      Transform3D(placed.basis.slerp(sight.basis, k), glm::mix(placed.origin, sight.origin, k)));
}
