// The explicit way: both hands laid at once from a hand pose blended toward its aimed stance.
#include <algorithm>

#include "game/player/view_arms.h"
#include "platform/math/math_util.h"

namespace {
float side_sign(int i) {
  return i == 0 ? 1.0f : -1.0f;
}

Transform3D placed(const glm::dvec3& pos, const glm::dvec3& rot_deg) {
  return Transform3D(Basis::from_euler(glm::radians(glm::vec3(rot_deg))), glm::vec3(pos));
}

glm::dvec3 degrees_of(const Basis& b) {
  return glm::dvec3(glm::degrees(b.euler()));
}

// The thumb's root a pose stores when it stores none: the hand model's own, at display scale.
glm::dvec3 default_thumb_pos(int i) {
  const glm::vec3 p = ViewArms::THUMB.pivot * ViewArms::HAND_SCALE;
  return {p.x * side_sign(i), p.y, p.z};
}
}  // namespace

// The result starts as a copy of a, so a missing aim or k at or below 0 leaves the pose untouched,
// including a thumb_pos that is unset. A k above 1 counts as 1.
void ViewArms::_blend(const ArmPose& a, const std::optional<ArmPose::Aim>& b, float k, ArmPose& out) {
  out = a;
  if (!b || k <= 0.0f) return;
  k = std::min(k, 1.0f);
  const double kd = k;
  for (int i = 0; i < 2; ++i) {
    const ArmPose::Hand& ha = a.hands[size_t(i)];
    const ArmPose::Hand& hb = b->hands[size_t(i)];
    ArmPose::Hand& h = out.hands[size_t(i)];
    // Place and turn blend as one transform instead of angle by angle: going from 170 to -170
    // degrees about one axis takes the 20 degrees through 180, not 340 back through 0.
    const Transform3D t = placed(ha.pos, ha.rot).interpolate_with(placed(hb.pos, hb.rot), k);
    h.pos = glm::dvec3(t.origin);
    h.rot = degrees_of(t.basis);
    h.pole = glm::mix(ha.pole, hb.pole, kd);
    for (size_t f = 0; f < 4; ++f) h.curl[f] = glm::mix(ha.curl[f], hb.curl[f], kd);
    h.thumb_bend = glm::mix(ha.thumb_bend, hb.thumb_bend, kd);
    h.palm = glm::mix(palm(ha), palm(hb), kd);
    const Basis ta = Basis::from_euler(glm::radians(glm::vec3(ha.thumb)));
    h.thumb = degrees_of(ta.slerp(Basis::from_euler(glm::radians(glm::vec3(hb.thumb))), k));
    // Either side may lack a thumb root, so the default stands in to give the mix two ends. Once
    // blended, the pose always stores one.
    h.thumb_pos = glm::mix(ha.thumb_pos.value_or(default_thumb_pos(i)),
                           hb.thumb_pos.value_or(default_thumb_pos(i)), kd);
  }
}

void ViewArms::_pose_by_hand(const SpatialNode& model, const ArmPose& p, float mag_k) {
  const Transform3D at = _in_rig(model);
  // Without a magazine node k stays 0, and the left hand keeps its place on the model.
  const auto* mag = mag_k > 0.0f ? dynamic_cast<const SpatialNode*>(model.get_node("Mag/MagHold")) : nullptr;
  const float k = mag ? smoothstep(0.0f, 1.0f, mag_k) : 0.0f;
  for (int i = 0; i < 2; ++i) {
    const ArmPose::Hand& h = p.hands[size_t(i)];
    const float s = side_sign(i);
    // 1., 2. The hand on the model, the left one on its way to the magazine.
    Transform3D frame = at * placed(h.pos, h.rot);
    // Scale from the rig must not reach the hand, and the turn toward the magazine below needs a
    // pure rotation.
    frame.basis = frame.basis.orthonormalized();
    std::array<double, 4> curl = h.curl;
    if (i == 1 && k > 0.0f) {
      frame = frame.interpolate_with(_in_rig(*mag), k);
      for (double& c : curl) c = glm::mix(c, double(MAG_CURL), double(k));
    }
    // 3. A later hold starts from where it lies, not eased from here.
    _shown[size_t(i)].empty = true;
    // 4., 5.
    Joints j;
    const float fold = float(palm(h)) * FOLD;
    j.folds = {fold, fold};
    // One curl per finger drives its three joints: 0.5 bends each to half of its own CURL_MAX.
    for (size_t f = 0; f < 4; ++f)
      for (size_t n = 0; n < 3; ++n) j.angles[f][n] = float(curl[f]) * CURL_MAX[n];
    j.spreads = FAN;
    j.thumb = glm::quat(Basis::from_euler(glm::radians(glm::vec3(h.thumb))).m);
    j.shape = _default_shape(i);
    // Stored roots are at display scale while the shape is in hand units, so the default root
    // comes back as exactly THUMB.pivot.
    if (h.thumb_pos) j.shape.pos = glm::vec3(*h.thumb_pos) / HAND_SCALE;
    j.shape.tip = glm::quat(Basis::from_euler({0.0f, float(h.thumb_bend) * THUMB_BEND * s, 0.0f}).m);
    _lay_hand(i, frame, j);
    // 6., 7.
    const glm::vec3 wrist = _wrist_of(i, frame);
    // The arm is solved last because its wrist follows from the finished hand frame.
    _lay_arm(i, wrist, _reach(i, wrist, 0.0f, glm::vec3(h.pole)));
    _show(i, true);
  }
}
