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

constexpr float ADS_RATE = 6.0f;         // aim weight per second of real time
constexpr float ADS_RATE_SCOPED = 4.0f;  // with a scope
constexpr float AIM_FOV = 55.0f;         // degrees, fully aimed without a scope
constexpr float RECOIL_RETURN = 7.0f;    // 1/s
constexpr float BREATH_USE = 1.0f / 4.0f;
constexpr float BREATH_REFILL = 1.0f / 3.0f;
constexpr float SWAY_HELD = 0.12f;    // amplitude while the breath is held
constexpr float SHAKE_FALL = 1.5f;    // per second
constexpr float SHAKE_ANGLE = 0.05f;  // rad at a shake of 1
constexpr float DEAD_ROLL = 0.6f;     // rad
constexpr float ROLL_RATE = 4.0f;     // 1/s

}  // namespace

void Player::look(const glm::vec2& rel) {
  if (!std::isfinite(rel.x) || !std::isfinite(rel.y)) return;
  float s = MOUSE_SENS * GameSettings::mouse_sens * lerpf(1.0f, 0.6f, ads);
  // Through a scope the turn narrows with the view, so a feature moves as far on screen.
  if (is_scoped() && cam && GameSettings::fov > 0.0f) s *= cam->fov_deg / GameSettings::fov;
  yaw -= rel.x * s;
  pitch = std::clamp(pitch - rel.y * s, -PITCH_LIMIT, PITCH_LIMIT);
  if (view) view->look(rel);
}

void Player::kick_view(const WeaponRecord& w) {
  recoil.x += w.recoil * lerpf(1.0f, 0.6f, ads);
  recoil.y += _rng.randf_range(-1.0f, 1.0f) * w.recoil * 0.35f;
  // The climb stays until the player pulls the view down; it may pass the look limit, but
  // never the vertical, where the view would flip over.
  pitch = std::min(pitch + w.recoil * 0.25f, PITCH_MAX);
}

void Player::frame_update(double dt) {
  const Scene* s = scene();
  const float rdelta = float(dt / std::max(s ? s->time_scale() : 1.0, 0.05));
  _time += rdelta;
  set_rotation({0.0f, yaw, 0.0f});
  _view_update(float(dt), rdelta);
  _place_camera();
  _sight_camera();
  _clear_eye();
  _katana_view(float(dt));
}

void Player::_clear_eye() {
  PlayerBody* b = body.get();
  if (!b || !cam || !b->own_view) return;
  // The distance of the near plane's corners from the eye.
  const float t = std::tan(deg_to_rad(cam->fov_deg) * 0.5f);
  const float reach = cam->near * std::sqrt(1.0f + t * t * (1.0f + WIDEST_ASPECT * WIDEST_ASPECT));
  const Scene* s = scene();
  b->hide_parts_at_eye(cam->global_position(), reach, s ? s->interpolation_fraction() : 1.0);
}

void Player::_view_update(float delta, float rdelta) {
  const WeaponRecord& w = weapon();
  // 1. Aiming weight.
  const bool arms_free = !view || (!view->grabbed && view->wall < 0.5f);
  const bool wanted = !melee_on && !dead && (!body || _body_gun()) && is_mouse_captured() && _held("aim") &&
                      (reloading <= 0.0f || w.action == WeaponRecord::Action::PUMP) && arms_free;
  const float rate = (w.scoped() ? ADS_RATE_SCOPED : ADS_RATE) * w.handling_factor();
  ads = move_toward(ads, wanted ? 1.0f : 0.0f, rdelta * rate);

  // 2. Field of view; the setting is read every frame.
  if (cam) {
    cam->fov_deg = w.scoped() ? lerpf(GameSettings::fov, w.scope_fov_deg(), smoothstep(0.6f, 1.0f, ads))
                              : lerpf(GameSettings::fov, AIM_FOV, ads);
  }

  // 3. The recoil offset returns.
  recoil *= 1.0f - std::clamp(rdelta * RECOIL_RETURN, 0.0f, 1.0f);

  // 4. Scope sway and breath. Once the breath runs out it is not held again until "sprint" is
  // let go, so the sway cannot be kept steady by the refill of a single frame.
  const bool sprint = _held("sprint");
  if (!sprint) _breath_out = false;
  glm::vec2 sway{0.0f};
  if (is_scoped()) {
    const bool holding = sprint && breath > 0.0f && !_breath_out;
    breath = std::clamp(breath + (holding ? -BREATH_USE : BREATH_REFILL) * rdelta, 0.0f, 1.0f);
    if (holding && breath <= 0.0f) _breath_out = true;
    const float amp = holding ? SWAY_HELD : 1.0f;
    const float t = _time;
    sway = glm::vec2(std::sin(0.9f * t) * 0.006f + std::sin(2.3f * t) * 0.002f,
                     std::sin(1.3f * t) * 0.004f + std::sin(3.1f * t) * 0.0015f) *
           amp;
  } else {
    breath = std::min(1.0f, breath + BREATH_REFILL * rdelta);
  }

  // 5. Shake, a fresh offset every frame.
  shake = std::max(0.0f, shake - SHAKE_FALL * rdelta);
  const float k = shake * shake * SHAKE_ANGLE;
  const float u = _rng.randf_range(-1.0f, 1.0f) * k;
  const float v = _rng.randf_range(-1.0f, 1.0f) * k;

  // 6. The head: yaw, then pitch, then roll relative to the capsule.
  const float head_pitch = std::clamp(pitch + recoil.x + sway.y + v, -PITCH_MAX, PITCH_MAX);
  const float head_yaw = recoil.y + sway.x + u;
  const float roll_to = dead && !body ? DEAD_ROLL : 0.0f;
  _roll = lerpf(_roll, roll_to, std::clamp(rdelta * ROLL_RATE, 0.0f, 1.0f));
  if (head) head->set_rotation({head_pitch, head_yaw, _roll});

  // 7. The first-person models.
  if (view) view->view(delta, rdelta);
}

void Player::_place_camera() {
  if (!head || !cam) return;
  if (net_view) {
    head->set_global_position(net_eye);
    cam->set_position(glm::vec3(0.0f));
  } else if (_eye_set) {
    const Scene* s = scene();
    const float f = s ? float(s->interpolation_fraction()) : 1.0f;
    cam->set_position(head->to_local(glm::mix(_eye_prev, _eye_now, f)));
  } else {
    cam->set_position(glm::vec3(0.0f));
  }
  // The camera's own rotation stays that of the head.
  cam->set_basis(Basis());
}
