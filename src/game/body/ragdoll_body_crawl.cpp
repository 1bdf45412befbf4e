// The belly crawl of a body whose legs have failed: roll face down, reach one hand forward, plant
// it, haul the chest and pelvis up to it, and switch hands.

#include <algorithm>
#include <cmath>

#include "game/body/ragdoll_body.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"

namespace {

const glm::vec3 UP(0.0f, 1.0f, 0.0f);
const glm::vec3 DOWN(0.0f, -1.0f, 0.0f);
const glm::vec3 SHOULDER(0.2f, 0.11f, 0.0f);  // right shoulder in the chest's frame

constexpr float REACH_END = 0.4f;  // phase at which the reach turns into the pull
// A hand counts as on the floor when its centre is this close above the ground (m).
constexpr float HAND_LOW = 0.16f;

// The horizontal direction `from` turned toward `to` by at most `max_turn` rad.
glm::vec3 turn_toward(const glm::vec3& from, const glm::vec3& to, float max_turn) {
  const float a = std::atan2(-from.x, -from.z);
  const float b = std::atan2(-to.x, -to.z);
  const float d = clampf(angle_difference(a, b), -max_turn, max_turn);
  const float y = a + d;
  return {-std::sin(y), 0.0f, -std::cos(y)};
}

}  // namespace

void RagdollBody::_crawl(float dt) {
  RigidBody* chest = parts[CHEST];
  RigidBody* pelvis = parts[PELVIS];
  if (!chest || !pelvis) return;
  const float M = total_mass;
  const PartState& c = _ps[CHEST];
  const glm::vec3 spine = safe_normalized(c.pos - _ps[PELVIS].pos, glm::vec3(0, 0, -1));
  const glm::vec3 face = -c.basis.z();
  const float down = glm::dot(face, DOWN);
  const float turn_sense = glm::dot(glm::cross(face, DOWN), spine);
  const glm::vec3 roll_axis = spine * (turn_sense < 0.0f ? -1.0f : 1.0f);

  // 1-2. Face down first, and kept there.
  if (down < (_crawling ? 0.2f : 0.6f)) {
    chest->apply_torque(roll_axis * (M * 1.6f));
    pelvis->apply_torque(roll_axis * (M * 1.6f));
    _crawling = false;
    _reach_from = UNSET;
    return;
  }
  _crawling = true;
  chest->apply_torque(roll_axis * (M * 1.2f * (1.0f - down)));
  pelvis->apply_torque(roll_axis * (M * 0.8f * (1.0f - down)));
  _crawl_t += dt;

  // 3. Heading.
  const glm::vec3 dir = _crawl_dir(spine);
  const glm::vec3 sh = horizontal(spine);
  const bool has_sh = glm::length(sh) > 0.1f;
  const glm::vec3 way = has_sh ? turn_toward(sh, dir, CRAWL_TURN) : dir;
  const glm::vec3 right = glm::cross(way, UP);

  // 4. The working arm.
  auto works = [&](Side side) {
    const int hand = side == Side::L ? L_HAND : R_HAND;
    return parts[hand] && _usable(hand) && !_hand_busy(hand);
  };
  auto shoulder_of = [&](Side side) {
    const glm::vec3 local(side == Side::L ? -SHOULDER.x : SHOULDER.x, SHOULDER.y, SHOULDER.z);
    return c.pos + c.basis.xform(local);
  };
  Side side = _crawl_side;
  bool working = works(side);
  int hand = side == Side::L ? L_HAND : R_HAND;
  glm::vec3 hand_pos = _ps[hand].pos;
  glm::vec3 shoulder = shoulder_of(side);
  const bool hand_low = hand_pos.y - _ground_y < HAND_LOW;
  const float ahead = hand_low ? glm::dot(hand_pos - shoulder, way) : 0.0f;
  if (!is_set(_reach_from)) _reach_from = hand_pos;
  const float gain = glm::dot(hand_pos - _reach_from, way);

  // 5-6. Phase: the reach goes on until the hand is far enough ahead, for a while at most.
  float ph = _crawl_ph + dt * CRAWL_RATE;
  const bool crosses = _crawl_ph < REACH_END && ph >= REACH_END;
  if (working && crosses && (ahead < CRAWL_AHEAD || gain < CRAWL_GAIN) && _crawl_hold < CRAWL_HOLD) {
    ph = _crawl_ph;
    _crawl_hold += dt;
  } else if (working && crosses) {
    _plant = {hand_pos.x, _ground_y, hand_pos.z};
    _haul = ahead > 0.0f ? clampf(gain, 0.0f, ahead) : 0.0f;
    _haul_from = shoulder;
  }
  if (ph >= 1.0f) {
    ph -= 1.0f;
    const Side other = opposite(side);
    if (!working || works(other)) side = other;
    _crawl_side = side;
    _crawl_hold = 0.0f;
    _reach_from = UNSET;
    working = works(side);
    hand = side == Side::L ? L_HAND : R_HAND;
    hand_pos = _ps[hand].pos;
    shoulder = shoulder_of(side);
  }
  _crawl_ph = ph;
  if (!working) return;

  // 7. The working arm goes slack but for the forces below.
  _relax_add(side);
  const float s = side == Side::R ? 1.0f : -1.0f;
  const PartState& h = _ps[hand];
  glm::vec3 goal;
  float lift = 0.0f;
  const bool reaching = ph < REACH_END;
  if (reaching) {
    // 8. Reach forward, sweeping a hand caught under the body out sideways first.
    goal = c.pos + way * 0.6f + right * (0.22f * s);
    goal.y = _ground_y + 0.05f + 0.2f * std::sin(kPi * std::min(ph / 0.32f, 1.0f));
    const float behind = glm::dot(shoulder - hand_pos, way);
    _crawl_sweep = smoothstep(-0.15f, 0.0f, behind);
    glm::vec3 beside = shoulder + right * (0.3f * s) + way * 0.05f;
    beside.y = _ground_y + 0.08f;
    goal = glm::mix(goal, beside, smoothstep(-0.05f, 0.1f, behind));
    if (_crawl_sweep > 0.0f) {
      const float chest_h = c.pos.y - _ground_y;
      chest->apply_central_force(UP * (M * 3.5f * _crawl_sweep * (1.0f - smoothstep(0.2f, 0.3f, chest_h))));
      const float x = c.basis.xform_inv(hand_pos - c.pos).x * s;  // outward from the body's side
      const float under = (1.0f - smoothstep(-0.05f, 0.1f, x)) * _crawl_sweep;
      const glm::vec3 off_arm = -c.basis.y() * (s * M * 1.5f * under);
      chest->apply_torque(off_arm);
      pelvis->apply_torque(off_arm * 0.8f);
      if (_crawl_sweep > 0.5f) _relax &= uint8_t(~relax_bit(side));  // full tone to free the arm
    }
    chest->apply_central_force(UP * (M * 2.5f));
    lift = CRAWL_ARM_MASS * 9.8f * 0.7f * (1.0f - smoothstep(0.2f, 0.3f, ph));
  } else {
    // 9. Pull the shoulder up to the planted hand.
    goal = _plant + UP * 0.02f;
    _crawl_sweep = 0.0f;
    const float left =
        std::min(glm::dot(_plant - shoulder, way), _haul - glm::dot(shoulder - _haul_from, way));
    const float drift = glm::length(horizontal(hand_pos - _plant));
    const float pull = smoothstep(0.4f, 0.55f, ph) * (1.0f - smoothstep(0.9f, 1.0f, ph)) *
                       smoothstep(0.0f, 0.1f, left) * (1.0f - smoothstep(0.08f, 0.15f, drift));
    chest->apply_central_force((way * CRAWL_PULL + UP * 4.5f) * (M * 0.5f * pull));
    pelvis->apply_central_force((way * (0.75f * CRAWL_PULL) + UP * 1.0f) * (M * 0.5f * pull));
  }

  // 10. Hand servo.
  glm::vec3 f = ((goal - h.pos) * 70.0f - h.vel * 9.0f) * 2.0f;
  const float cap = reaching ? CRAWL_REACH_F : 250.0f;
  const float len = glm::length(f);
  if (len > cap) f *= cap / len;
  parts[hand]->apply_central_force(f + UP * lift);
  if (reaching) chest->apply_central_force(-horizontal(f));

  // 11. Bloody hands print on the floor.
  if (_wet > 0.2f) _bloody_hand[side] = std::max(_bloody_hand[side], 10.0f);
  if (ph >= 0.45f && h.pos.y - _ground_y < HAND_LOW)
    _try_print(side, {h.pos.x, _ground_y, h.pos.z}, UP, dir, nullptr);

  // 12. Turn the spine toward the heading.
  if (has_sh) chest->apply_torque(UP * (glm::cross(sh, dir).y * M * 0.8f));
}
