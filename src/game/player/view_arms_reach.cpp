// The arms: two-bone inverse kinematics from the shoulder to the wrist, the bone blocks'
// placement and the search for the elbow's turn.
#include <algorithm>
#include <cmath>
#include <limits>

#include "game/player/view_arms.h"
#include "platform/math/math_util.h"

namespace {
// The shortest span kept between shoulder and wrist beyond the bones' difference (m), so the
// elbow's triangle never closes flat.
constexpr float FOLDED = 0.002f;
// A direction whose part across a line is shorter than this has none to speak of.
constexpr float PARALLEL = 1e-4f;
constexpr glm::vec3 FORWARD{0.0f, 0.0f, -1.0f};
// Weights of a wrist bent past its easy range and past its hard limit, per radian, against one
// per radian of elbow turn.
constexpr float OVER_WEIGHT = 10.0f;
constexpr float PAST_WEIGHT = 100.0f;

float side_sign(int i) {
  return i == 0 ? 1.0f : -1.0f;
}
glm::vec3 mirrored(const glm::vec3& v, int i) {
  return {v.x * side_sign(i), v.y, v.z};
}

// The part of `v` across the unit line u, unit length; false when v lies along u.
bool across(const glm::vec3& v, const glm::vec3& u, glm::vec3& out) {
  const glm::vec3 c = v - u * glm::dot(v, u);
  const float l = glm::length(c);
  if (!(l > PARALLEL)) return false;
  out = c / l;
  return true;
}

// The bend direction across u: the given pole's, else the default pole's, else forward's. A
// pole along the line, a zero pole or a blend of two opposite ones so bends the default way.
glm::vec3 bend_side(int i, const glm::vec3& u, const std::optional<glm::vec3>& toward) {
  glm::vec3 side;
  if (toward && across(*toward, u, side)) return side;
  if (across(mirrored(ViewArms::POLE, i), u, side)) return side;
  if (across(FORWARD, u, side)) return side;
  return {0.0f, -1.0f, 0.0f};
}
}  // namespace

ViewArms::Arm ViewArms::_reach(int i, const glm::vec3& wrist, float turn,
                               const std::optional<glm::vec3>& toward) {
  // 1., 2. A wrist out of reach pulls the shoulder along.
  glm::vec3 shoulder = mirrored(SHOULDER, i);
  const glm::vec3 d = wrist - shoulder;
  float dist = glm::length(d);
  const glm::vec3 u = dist < NEAR_SHOULDER ? FORWARD : d / dist;
  const float reach = (UPPER + FORE) * REACH;
  if (dist > reach) {
    shoulder = wrist - u * reach;
    dist = reach;
  }
  // 3., 4.
  const float len = std::max(dist, std::abs(UPPER - FORE) + FOLDED);
  const float along = (UPPER * UPPER - FORE * FORE + len * len) / (2.0f * len);
  // 5.
  glm::vec3 side = bend_side(i, u, toward);
  side = side * std::cos(turn) + glm::cross(u, side) * std::sin(turn);
  // 6.
  return {shoulder, shoulder + u * along + side * std::sqrt(std::max(UPPER * UPPER - along * along, 0.0f))};
}

Transform3D ViewArms::_bone(int i, const glm::vec3& a, const glm::vec3& b) {
  const glm::vec3 y = safe_normalized(b - a, {0.0f, 1.0f, 0.0f});
  glm::vec3 x = glm::cross(y, mirrored(POLE, i));
  if (glm::length(x) < PARALLEL) x = glm::cross(y, FORWARD);
  x = glm::normalize(x);
  return Transform3D(Basis(x, y, glm::cross(x, y)), (a + b) * 0.5f);
}

glm::vec3 ViewArms::_wrist_of(int i, const Transform3D& hand) {
  return hand.origin + hand.basis.xform(mirrored(WRIST, i) * HAND_SCALE);
}

ViewArms::ElbowWay ViewArms::_elbow_way(int i, const glm::vec3& wrist, const Basis& hand) const {
  const float s = side_sign(i);
  const ElbowRule& rule = _elbow_rule[size_t(i)];
  const glm::vec3 hx = hand.x(), hy = hand.y(), hz = hand.z();
  ElbowWay best{0.0f, std::numeric_limits<float>::infinity()};
  for (int k = 0; k < ELBOW_STEPS; ++k) {
    // 0, 15, ..., 165, then -180, -165, ..., -15 degrees.
    const int step = k < ELBOW_STEPS / 2 ? k : k - ELBOW_STEPS;
    const float turn = kTau * float(step) / float(ELBOW_STEPS);
    const Arm arm = _reach(i, wrist, turn);
    // The wrist's bend against the forearm, up-down and sideways.
    const glm::vec3 f = safe_normalized(wrist - arm.elbow, -hz);
    const float along = glm::dot(f, -hz);
    const float bx = std::atan2(glm::dot(f, hy), along);
    const float by = std::atan2(s * glm::dot(f, hx), along);
    const float over = std::max(bx - WRIST_EASE[0], 0.0f) + std::max(-bx - WRIST_EASE[1], 0.0f) +
                       std::max(-by - WRIST_EASE[2], 0.0f) + std::max(by - WRIST_EASE[3], 0.0f);
    const float past = std::max(std::abs(bx) - WRIST_HARD, 0.0f) + std::max(std::abs(by) - WRIST_HARD, 0.0f);
    // The elbow leaving its rule: above the shoulder, too far in or out, not below the wrist.
    const float out_of_rule = std::max(arm.elbow.y - arm.shoulder.y, 0.0f) +
                              std::max(s * (arm.shoulder.x - arm.elbow.x) - rule.inward, 0.0f) +
                              std::max(s * (arm.elbow.x - arm.shoulder.x) - rule.outward, 0.0f) +
                              std::max(arm.elbow.y - (wrist.y - rule.drop), 0.0f);
    const float cost = OVER_WEIGHT * over + PAST_WEIGHT * past + std::abs(turn) + ELBOW_WEIGHT * out_of_rule;
    if (cost < best.cost) best = {turn, cost};
  }
  return best;
}
