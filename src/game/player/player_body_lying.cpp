// The driven body on the ground: the side the look asks to lie on, the roll over onto it, the
// crawl the movement input asks for, lying still, and the swivel that turns the lying body.
#include <algorithm>
#include <cmath>

#include "game/player/player_body.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"

namespace {

const glm::vec3 UP(0.0f, 1.0f, 0.0f);

}  // namespace

bool PlayerBody::_down_by_hand(float dt, float height) {
  if (!driven) return ActiveRagdoll::_down_by_hand(dt, height);
  _want_side_from_view();  // 1
  if (glm::length(_move_in()) > CRAWL_INPUT && _lie_want != LieWish::BACK) {
    _crawl_by_hand(dt, height);  // 2
    return true;
  }
  _stop_crawling();  // 3
  glm::vec3 goal(0.0f);
  if (_lie_want == LieWish::BACK) goal = UP;
  if (_lie_want == LieWish::FRONT) goal = -UP;
  if (_lie_want != LieWish::NONE && _roll_toward(goal, dt)) return true;  // 4
  _lie_still(dt, height);                                                 // 5
  return true;
}

void PlayerBody::_want_side_from_view() {
  if (!std::isfinite(view_pitch)) return;
  if (view_pitch > LIE_BACK_PITCH) _lie_want = LieWish::BACK;
  if (view_pitch < LIE_FRONT_PITCH) _lie_want = LieWish::FRONT;
}

void PlayerBody::_crawl_by_hand(float dt, float height) {
  _lie_want = LieWish::FRONT;
  _roll_sgn = 0;
  release_clutch();
  _ease_strength(DOWN_WORK_TONE * (1.0f - DOWN_SHOCK_SAP * shock()), DOWN_TONE_RATE * dt);
  _crawl(dt);
  if (crawling()) {
    const glm::vec3 spine = safe_normalized(ps(CHEST).pos - ps(PELVIS).pos, glm::vec3(0, 0, -1));
    _swivel(_crawl_dir(spine));
  }
  _hold_pose(crawling() ? &POSE_CRAWL : _lying_pose());
  _settle_prone(height);
}

bool PlayerBody::_roll_toward(const glm::vec3& goal, float dt) {
  const glm::vec3 face = -ps(CHEST).basis.z();
  const float along = glm::dot(face, goal);
  if (along >= (_roll_sgn == 0 ? UNROLLED : ROLLED)) return false;
  const glm::vec3 spine = safe_normalized(ps(CHEST).pos - ps(PELVIS).pos, glm::vec3(0, 0, -1));
  if (_roll_sgn == 0) {
    // The sense is chosen once: the shorter way round, or, with the face pointing nearly away
    // from the goal, toward the side the player looks to.
    float n = glm::dot(glm::cross(face, goal), spine);
    if (std::fabs(n) < ROLL_PICK) n = glm::dot(glm::cross(spine, face), horizontal(view_dir()));
    _roll_sgn = n < 0.0f ? -1 : 1;
    release_clutch();
  }
  _ease_strength(DOWN_WORK_TONE * (1.0f - DOWN_SHOCK_SAP * shock()), DOWN_TONE_RATE * dt);
  const glm::vec3 torque = spine * (float(_roll_sgn) * total_mass() * ROLL_T);
  _apply_torque(part(CHEST), torque);
  _apply_torque(part(PELVIS), torque);
  _hold_pose(&POSE_GETUP_ROLL);
  return true;
}

void PlayerBody::_lie_still(float dt, float height) {
  _roll_sgn = 0;
  _ease_strength(DOWN_REST_TONE * (1.0f - DOWN_SHOCK_SAP * shock()), DOWN_TONE_RATE * dt);
  _hold_pose(_lying_pose());
  _lie_off = kPi;
  if (_gun_raised()) {
    // Lying on the back the feet point at the target.
    glm::vec3 want = safe_normalized(horizontal(view_dir()), glm::vec3(0, 0, -1));
    if (lie_side() == LieSide::BACK) want = -want;
    _swivel(want);
    const glm::vec3 spine = horizontal(ps(CHEST).pos - ps(PELVIS).pos);
    if (glm::length(spine) > SWIVEL_MIN)
      _lie_off = std::acos(clampf(glm::dot(glm::normalize(spine), want), -1.0f, 1.0f));
  }
  if (lies_face_down()) _settle_prone(height);
  _down_clutch(dt);
}

void PlayerBody::_swivel(const glm::vec3& want) {
  RigidBody* chest = part(CHEST);
  RigidBody* pelvis = part(PELVIS);
  if (!chest || !pelvis) return;
  const glm::vec3 spine = horizontal(ps(CHEST).pos - ps(PELVIS).pos);
  if (glm::length(spine) < SWIVEL_MIN) return;
  const glm::vec3 w = horizontal(want);
  if (glm::dot(w, w) < 1e-8f || !is_finite(w)) return;
  // Signed angle about +Y from the spine to the wanted heading.
  const float a = std::atan2(glm::cross(spine, w).y, glm::dot(spine, w));
  const float k =
      clampf(a * SWIVEL_K - ps(CHEST).ang_vel.y * SWIVEL_D, -SWIVEL_MAX, SWIVEL_MAX) * total_mass();
  _apply_torque(chest, UP * k);
  _apply_torque(pelvis, UP * (k * SWIVEL_PELVIS));
}

glm::vec3 PlayerBody::_crawl_dir(const glm::vec3& spine) {
  if (!driven) return ActiveRagdoll::_crawl_dir(spine);
  glm::vec3 d = std::isfinite(view_yaw) ? _turned(_move_in()) : glm::vec3(0.0f);
  if (glm::length(d) < 0.01f) d = horizontal(spine);
  return safe_normalized(d, glm::vec3(0.0f, 0.0f, -1.0f));
}
