// Neutral bodies of the balance, stepping, bracing, get-up, crawl, clutch and idle steps. They keep
// the driver's calls valid and leave the body to its muscles until those behaviours are written.

#include <cmath>

#include "game/body/ragdoll_body.h"
#include "platform/math/math_util.h"

glm::vec3 RagdollBody::_crawl_dir(const glm::vec3& spine) {
  return safe_normalized(horizontal(spine), glm::vec3(0, 0, -1));
}

void RagdollBody::_update_idle(float dt) {
  (void)dt;
}

void RagdollBody::_update_wall_touch(float dt) {
  (void)dt;
  _wall_touch = {};
}

void RagdollBody::_brace() {}

void RagdollBody::_settle_prone(float height) {
  (void)height;
}

const PoseTable* RagdollBody::_lying_pose() {
  return &POSE_LIE_BACK;
}

void RagdollBody::_twitch(float power) {
  (void)power;
}

void RagdollBody::_getup(float dt, float height) {
  (void)height;
  _getup_t += dt;
}

void RagdollBody::_next_getup(std::string_view phase) {
  _getup_phase = std::string(phase);
  _getup_t = 0.0f;
  _getup_arms.clear();
}

void RagdollBody::_crawl(float dt) {
  (void)dt;
}

void RagdollBody::_balance(float dt, float height) {
  (void)dt;
  (void)height;
}

void RagdollBody::_update_clutch(float dt) {
  if (!_clutch.active()) return;
  _clutch.time -= dt;
  if (_clutch.time <= 0.0f) _clutch.clear();
}
