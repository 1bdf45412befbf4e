// The view: looking, the per-frame update (aiming weight, field of view, recoil, scope sway and
// breath, shake, the head's rotation) and the camera placed between physics ticks.
#include <algorithm>
#include <cmath>

#include "game/core/game_settings.h"
#include "game/player/player.h"
#include "game/player/player_arms.h"
#include "game/player/player_body.h"
#include "game/ragdoll/active_ragdoll.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"

namespace {

constexpr float AIM_FOV = 55.0f;  // degrees, fully aimed without a scope

}  // namespace

void Player::look(const glm::vec2& rel) {
  if (!std::isfinite(rel.x) || !std::isfinite(rel.y)) return;
  float s = MOUSE_SENS * GameSettings::mouse_sens * lerpf(1.0f, 0.6f, ads());
  // Through a scope the turn narrows with the view, so a feature moves as far on screen.
  if (is_scoped() && _cam && GameSettings::fov > 0.0f) s *= _cam->fov_deg / GameSettings::fov;
  _look.turn(-rel.x * s, -rel.y * s);
  if (view()) view()->look(rel);
}

void Player::kick_view(const WeaponRecord& w) {
  _look.kick(w, _rng);
}

void Player::frame_update(double dt) {
  const Scene* s = scene();
  const float rdelta = float(dt / std::max(s ? s->time_scale() : 1.0, 0.05));
  _look.advance(rdelta);
  set_rotation({0.0f, yaw(), 0.0f});
  _view_update(float(dt), rdelta);
  _place_camera();
  _sight_camera();
  _clear_eye();
  _katana_view(float(dt));
}

void Player::_clear_eye() {
  PlayerBody* b = body();
  if (!b || !_cam || !b->own_view) return;
  // The distance of the near plane's corners from the eye.
  const float t = std::tan(deg_to_rad(_cam->fov_deg) * 0.5f);
  const float reach = _cam->near * std::sqrt(1.0f + t * t * (1.0f + WIDEST_ASPECT * WIDEST_ASPECT));
  const Scene* s = scene();
  b->hide_parts_at_eye(_cam->global_position(), reach, s ? s->interpolation_fraction() : 1.0);
}

void Player::_view_update(float delta, float rdelta) {
  const WeaponRecord& w = weapon();
  // 1. Aiming weight.
  const bool arms_free = !view() || (!view()->grabbed && view()->wall < 0.5f);
  const bool wanted = !melee_on() && !dead() && (!body() || _body_gun()) && is_mouse_captured() &&
                      _held("aim") && (reloading() <= 0.0f || w.action == WeaponRecord::Action::PUMP) &&
                      arms_free;
  _look.aim(wanted, w.scoped(), w.handling_factor(), rdelta);

  // 2. Field of view; the setting is read every frame.
  if (_cam) {
    _cam->fov_deg = w.scoped() ? lerpf(GameSettings::fov, w.scope_fov_deg(), smoothstep(0.6f, 1.0f, ads()))
                               : lerpf(GameSettings::fov, AIM_FOV, ads());
  }

  // 3. The recoil offset returns.
  _look.return_recoil(rdelta);

  // 4. Scope sway and breath.
  const glm::vec2 sway = _look.breathe(is_scoped(), _held("sprint"), rdelta);

  // 5. Shake, a fresh offset every frame.
  const glm::vec2 shaken = _look.shake_offset(rdelta, _rng);

  // 6. The head: yaw, then pitch, then roll relative to the capsule.
  const glm::vec2& recoil = _look.recoil();
  const float head_pitch = std::clamp(pitch() + recoil.x + sway.y + shaken.y, -PITCH_MAX, PITCH_MAX);
  const float head_yaw = recoil.y + sway.x + shaken.x;
  const float roll = _look.roll(dead() && !body(), rdelta);
  if (_head) _head->set_rotation({head_pitch, head_yaw, roll});

  // 7. The first-person models.
  if (view()) view()->view(delta, rdelta);
}

void Player::_place_camera() {
  if (!_head || !_cam) return;
  if (net_view()) {
    _head->set_global_position(net_eye());
    _cam->set_position(glm::vec3(0.0f));
  } else if (_look.eye_set()) {
    const Scene* s = scene();
    const float f = s ? float(s->interpolation_fraction()) : 1.0f;
    _cam->set_position(_head->to_local(_look.eye_between(f)));
  } else {
    _cam->set_position(glm::vec3(0.0f));
  }
  // The camera's own rotation stays that of the head.
  _cam->set_basis(Basis());
}
