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

// A basis looking along `forward` with +Y up, or +Z up when the line is nearly vertical.
Basis sight_basis(const glm::vec3& forward) {
  const glm::vec3 f = safe_normalized(forward, glm::vec3(0.0f, 0.0f, -1.0f));
  const glm::vec3 up = std::fabs(f.y) > 0.99f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
  return Basis::looking_at(f, up);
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
  const Transform3D sight(sight_basis(-drawn.basis.z()), drawn.xform(PlayerBody::sight_eye(g->weapon())));
  // 5.
  const Transform3D placed = _cam->global_transform().orthonormalized();
  const float k = smoothstep(0.0f, 1.0f, ads());
  _cam->set_global_transform(
      Transform3D(placed.basis.slerp(sight.basis, k), glm::mix(placed.origin, sight.origin, k)));
}
