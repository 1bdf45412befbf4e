// Parts resting in the floor's blood film soak it up; hands and soles that dip in get bloody,
// and wet soles leave foot prints.

#include <algorithm>
#include <cmath>

#include "game/core/game_settings.h"
#include "game/health/blood.h"
#include "game/health/blood_film.h"
#include "game/health/ragdoll_physiology.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"

namespace {

const glm::vec3 UPWARD{0.0f, 1.0f, 0.0f};

// A block soaks when its underside lies this far below the film's floor at most (m).
constexpr float SOAK_DEPTH = 0.3f;
// More than this dip amount is wet.
constexpr float DIP_WET = 0.05f;
// A foot is flat when its up axis has this much of the vertical; it comes down below this
// height (m) and speed (m/s) and lifts above this height (m).
constexpr float FOOT_FLAT = 0.8f;
constexpr float FOOT_DOWN = 0.02f;
constexpr float FOOT_SLOW = 0.6f;
constexpr float FOOT_UP = 0.04f;
// A sole this wet prints; prints of one foot lie further apart than this (m).
constexpr float PRINT_WET = 0.08f;
constexpr float PRINT_APART = 0.12f;

// How far a box reaches below its centre along the world's vertical.
float vertical_half(const Transform3D& xf, const glm::vec3& half) {
  float v = 0.0f;
  for (int j = 0; j < 3; ++j) v += std::abs(safe_normalized(xf.basis.m[j], UPWARD).y) * half[j];
  return v;
}

}  // namespace

Transform3D RagdollPhysiology::_block_world(int part) const {
  return parts()[part]->global_transform() * block_xf(part);
}

void RagdollPhysiology::_soak_in_blood(float delta) {
  _soak_t += delta;
  if (_soak_t < SOAK_EVERY) return;
  const float step = _soak_t;
  _soak_t = 0.0f;
  BloodFilm* film = Blood::get().film.get();
  if (!film || !film->soaking() || GameSettings::blood != GameSettings::BLOOD_HIGH) return;
  for (int i = 0; i < PART_COUNT; ++i) {
    RigidBody* body = part(i);
    if (!body || _blown[i]) continue;
    const Transform3D xf = _block_world(i);
    const float low = xf.origin.y - vertical_half(xf, block_half(i));
    const float gap = low - film->ground_at(xf.origin);
    if (gap >= -SOAK_DEPTH && gap <= SOAK_REACH) film->soak(body, block_xf(i), block_half(i), step);
  }
  _tread(film, step);
}

void RagdollPhysiology::_tread(BloodFilm* film, float dt) {
  if (!film) return;
  for (Side side : SIDES) {
    const int foot = FOOT_OF[side];
    const int hand = side == Side::R ? R_HAND : L_HAND;
    if (_blown[foot] || _blown[hand] || !part(foot) || !part(hand)) continue;

    if (_most(film->dipped(part(hand))) > DIP_WET) _soak_hand(side, BLOODY_HAND_T);

    const std::vector<float> sole = film->dipped(part(foot));
    const float dip = sole.size() > 1 ? sole[1] : 0.0f;
    if (dip > DIP_WET) _sole_wet[side] = std::max(_sole_wet[side], clampf(0.5f + 1.5f * dip, 0.0f, 1.0f));
    _sole_wet[side] = std::max(_sole_wet[side] - dt / SOLE_DRY, 0.0f);

    const Transform3D xf = _block_world(foot);
    const glm::vec3 c = xf.origin;
    const float ground = film->ground_at(c);
    const float above = c.y - block_half(foot).y - ground;
    const bool flat = safe_normalized(xf.basis.y(), glm::vec3(0.0f)).y > FOOT_FLAT;

    if (!_sole_down[side]) {
      if (flat && above < FOOT_DOWN && glm::length(part(foot)->linear_velocity()) < FOOT_SLOW) {
        _sole_down[side] = true;
        const glm::vec3 at(c.x, ground, c.z);
        const bool lying = state() == State::DOWN || state() == State::DEAD;
        const bool apart = !is_set(_print_from[side]) || glm::distance(at, _print_from[side]) > PRINT_APART;
        if (_sole_wet[side] > PRINT_WET && dip <= DIP_WET && !lying && apart) {
          Blood::get().foot_print(at, UPWARD, -xf.basis.z(), side == Side::L, _sole_wet[side]);
          _sole_wet[side] *= SOLE_KEEP;
          _print_from[side] = at;
        }
      }
    } else if (!flat || above > FOOT_UP) {
      _sole_down[side] = false;
    }
  }
}
