// The physical katana held by the body's two hands (the hold a katana fighter's hands share):
// frozen at its wanted place until both hands reach the hilt, then joined to them and turned
// toward the swing model's pose.
#include <memory>

#include "game/player/player.h"
#include "game/player/player_body.h"
#include "game/weapons/melee.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera_3d.h"

void Player::_arm_katana(bool on) {
  // Nothing when it already is as asked (a katana freed elsewhere leaves its joints to forget).
  if (on == (_embodiment.katana().body() != nullptr) && (on || _embodiment.katana().joints().empty())) return;
  if (!on) {
    _embodiment.katana().put_away(_melee.get(), _holder);
    return;
  }
  PlayerBody* b = body();
  if (!b || !_melee || !_cam || !parent()) return;
  const Transform3D wanted = _cam->global_transform() * _melee->pose();
  std::unique_ptr<RigidBody> made = KatanaHold::make_body("Katana", _melee->index);
  made->set_global_transform(wanted);
  RigidBody* k = parent()->add_child(std::move(made));
  _embodiment.katana().take(*k, *_melee, wanted, *b);
}

void Player::_katana_tick(float delta) {
  PlayerBody* b = body();
  if (!_embodiment.katana().body() || !b || !_melee || !_cam) return;
  const Transform3D eye = _cam->global_transform().orthonormalized();
  // 2. The hands are pulled to the hilt points, frozen or gripped.
  if (!dead() && !b->is_dead()) b->melee_grip = KatanaHold::grip_points(eye * _melee->pose());
  _embodiment.katana().tick(eye, *_melee, *b, delta);
}
