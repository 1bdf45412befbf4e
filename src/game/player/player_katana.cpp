// The katana in the player's hand: its physics step (trigger and aim start the two swings) and
// its first-person view between ticks.
#include <algorithm>

#include "game/player/player.h"
#include "game/player/player_arms.h"
#include "game/weapons/melee.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"

void Player::_katana_step(float delta) {
  // 1., 2.
  _loadout.run_melee(delta);
  if (_melee) _melee->physics(delta);
  // 3. The click that captured the pointer cuts nothing either.
  if (_controls.skipping_fire()) {
    _controls.skips_fire(_held("fire"));
    return;
  }
  // 4., 5. The swing model decides whether a swing starts, queues or is ignored.
  if (!is_mouse_captured() || !_melee) return;
  const bool carrying = view() && view()->grabbed;
  if (_tapped("fire")) {
    if (carrying)
      view()->throw_grabbed();
    else
      _melee->attack(Melee::Swing::SIDE);
  } else if (_tapped("aim") && !carrying) {
    _melee->attack(Melee::Swing::OVER);
  }
}

void Player::_katana_view(float delta) {
  // The "ARMS" view places its own katana, the hands on its hilt.
  if (!_holder || !_melee || view()) return;
  const RigidBody* held = _embodiment.katana().body();
  _holder->set_visible(melee_on() && !dead() && !held && !net_view());
  if (held && _cam) {
    _melee->trail(_cam->global_transform().affine_inverse() * held->global_transform(), delta);
    return;
  }
  if (!melee_on() || net_view()) return;
  // The pose runs ahead of the last tick by the time since it, as the camera does.
  const Scene* s = scene();
  const float ahead = s ? float(s->interpolation_fraction() / Scene::TICKS_PER_SECOND) : 0.0f;
  const Transform3D xf = _melee->pose(ahead);
  _holder->set_transform(xf);
  _melee->trail(xf, delta);
  if (SpatialNode* m = _melee->model.get()) m->set_transform(Transform3D());
}
