#include "game/player/player_view.h"

#include <algorithm>
#include <cmath>

#include "game/core/weapon_record.h"
#include "platform/random/rng.h"

void PlayerView::set_look(float yaw, float pitch) {
  if (!std::isfinite(yaw) || !std::isfinite(pitch)) return;
  _yaw = yaw;
  _pitch = std::clamp(pitch, -PITCH_LIMIT, PITCH_LIMIT);
}

void PlayerView::turn(float d_yaw, float d_pitch) {
  _yaw += d_yaw;
  _pitch = std::clamp(_pitch + d_pitch, -PITCH_LIMIT, PITCH_LIMIT);
}

void PlayerView::follow(std::optional<float> yaw, std::optional<float> pitch) {
  if (yaw) _yaw = *yaw;
  if (pitch) _pitch = *pitch;
}

void PlayerView::face(float yaw) {
  _yaw = yaw;
  _pitch = 0.0f;
  _recoil = glm::vec2(0.0f);
  _ads = 0.0f;
}

void PlayerView::kick(const WeaponRecord& w, Rng& rng) {
  _recoil.x += w.recoil * lerpf(1.0f, 0.6f, _ads);
  _recoil.y += rng.randf_range(-1.0f, 1.0f) * w.recoil * 0.35f;
  // The climb stays until the player pulls the view down; it may pass the look limit, but
  // never the vertical, where the view would flip over.
  _pitch = std::min(_pitch + w.recoil * 0.25f, PITCH_MAX);
}

void PlayerView::add_shake(float amount) {
  if (!std::isfinite(amount)) return;
  _shake = std::clamp(std::max(_shake, amount), 0.0f, SHAKE_MOST);
}

void PlayerView::aim(bool wanted, bool scope_in_hand, float handling, float rdelta) {
  const float rate = (scope_in_hand ? ADS_RATE_SCOPED : ADS_RATE) * handling;
  _ads = move_toward(_ads, wanted ? 1.0f : 0.0f, rdelta * rate);
}

void PlayerView::return_recoil(float rdelta) {
  _recoil *= 1.0f - std::clamp(rdelta * RECOIL_RETURN, 0.0f, 1.0f);
}

glm::vec2 PlayerView::breathe(bool scoped, bool sprint, float rdelta) {
  // Once the breath runs out it is not held again until "sprint" is let go, so the sway cannot
  // be kept steady by the refill of a single frame.
  if (!sprint) _breath_out = false;
  if (!scoped) {
    _breath = std::min(1.0f, _breath + BREATH_REFILL * rdelta);
    return glm::vec2(0.0f);
  }
  const bool holding = sprint && _breath > 0.0f && !_breath_out;
  _breath = std::clamp(_breath + (holding ? -BREATH_USE : BREATH_REFILL) * rdelta, 0.0f, 1.0f);
  if (holding && _breath <= 0.0f) _breath_out = true;
  const float amp = holding ? SWAY_HELD : 1.0f;
  const float t = _time;
  return glm::vec2(std::sin(0.9f * t) * 0.006f + std::sin(2.3f * t) * 0.002f,
                   std::sin(1.3f * t) * 0.004f + std::sin(3.1f * t) * 0.0015f) *
         amp;
}

glm::vec2 PlayerView::shake_offset(float rdelta, Rng& rng) {
  _shake = std::max(0.0f, _shake - SHAKE_FALL * rdelta);
  const float k = _shake * _shake * SHAKE_ANGLE;
  const float u = rng.randf_range(-1.0f, 1.0f) * k;
  const float v = rng.randf_range(-1.0f, 1.0f) * k;
  return {u, v};
}

float PlayerView::roll(bool fallen, float rdelta) {
  const float roll_to = fallen ? DEAD_ROLL : 0.0f;
  _roll = lerpf(_roll, roll_to, std::clamp(rdelta * ROLL_RATE, 0.0f, 1.0f));
  return _roll;
}

void PlayerView::track_eye(const glm::vec3& eye) {
  _eye_prev = _eye_set ? _eye_now : eye;
  _eye_now = eye;
  _eye_set = true;
}
