// Reading the hands as they lie back into a hand pose, at the pose table's roundings.
#include <algorithm>
#include <cmath>

#include "game/player/view_arms.h"
#include "platform/math/math_util.h"

namespace {
// Roundings of a read pose: positions and thumb roots (m), angles (degrees), curls, folds and
// bends, and pole components.
constexpr double POS_STEP = 0.001;
constexpr double DEG_STEP = 0.1;
constexpr double FOLD_STEP = 0.01;
constexpr double POLE_STEP = 0.01;

double snap(double x, double step) {
  return std::floor(x / step + 0.5) * step;
}
glm::dvec3 snap(const glm::dvec3& v, double step) {
  return {snap(v.x, step), snap(v.y, step), snap(v.z, step)};
}
glm::dvec3 degrees_of(const Basis& b) {
  return glm::dvec3(glm::degrees(b.euler()));
}
}  // namespace

ArmPose ViewArms::_seed(const glm::vec3& hip, const glm::vec3& hip_rot) const {
  ArmPose out;
  out.hip = glm::dvec3(hip);
  out.hip_rot = glm::dvec3(hip_rot);
  const auto* model = dynamic_cast<const SpatialNode*>(Object::from_id(_model));
  const Transform3D model_at = model ? _in_rig(*model) : Transform3D();
  for (int i = 0; i < 2; ++i) {
    const Laid& now = _now[size_t(i)];
    const Joints& j = now.joints;
    const double s = i == 0 ? 1.0 : -1.0;
    ArmPose::Hand& h = out.hands[size_t(i)];
    // 1., 2.
    if (now.shown && model) {
      const Transform3D rel = model_at.inverse() * now.frame;
      h.pos = snap(glm::dvec3(rel.origin), POS_STEP);
      h.rot = snap(degrees_of(rel.basis), DEG_STEP);
    } else {
      h.pos = i == 0 ? glm::dvec3(0.0) : glm::dvec3(HIDDEN_LEFT);
      h.rot = glm::dvec3(0.0);
    }
    // 3. The root joint also spreads and backs off; the two outer joints say the curl.
    for (size_t f = 0; f < 4; ++f) {
      const double c = (j.angles[f][1] / CURL_MAX[1] + j.angles[f][2] / CURL_MAX[2]) / 2.0;
      h.curl[f] = snap(std::clamp(c, 0.0, 1.0), FOLD_STEP);
    }
    // 4.
    h.thumb = snap(degrees_of(Basis(j.thumb)), DEG_STEP);
    h.thumb_pos = snap(glm::dvec3(j.shape.pos) * double(HAND_SCALE), POS_STEP);
    // 5.
    const double fold = (j.folds[0] + j.folds[1]) / 2.0 / FOLD;
    h.palm = snap(std::clamp(fold, 0.0, 1.0), FOLD_STEP);
    const double bend = Basis(j.shape.tip).euler().y * s / THUMB_BEND;
    h.thumb_bend = snap(std::clamp(bend, -1.0, 1.0), FOLD_STEP);
    // 6. The elbow's side across the shoulder-wrist line.
    const glm::vec3 wrist = _wrist_of(i, now.frame);
    const Arm arm = _reach(i, wrist, _elbow[size_t(i)]);
    const glm::vec3 u = safe_normalized(wrist - arm.shoulder, {0.0f, 0.0f, -1.0f});
    const glm::vec3 e = arm.elbow - arm.shoulder;
    const glm::vec3 side = e - u * glm::dot(e, u);
    const float l = glm::length(side);
    h.pole = l > 0.0f ? snap(glm::dvec3(side / l), POLE_STEP) : glm::dvec3(0.0);
  }
  return out;
}
