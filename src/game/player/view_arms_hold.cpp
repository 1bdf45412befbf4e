// The hold-table way: each hand marker of the model lays the hands its kind holds with, eased
// toward the held state.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>

#include "game/player/view_arms.h"
#include "platform/math/math_util.h"

namespace {
float side_sign(int i) {
  return i == 0 ? 1.0f : -1.0f;
}
glm::vec3 mirrored(const glm::vec3& v, int i) {
  return {v.x * side_sign(i), v.y, v.z};
}

Basis about_x(float a) {
  return Basis::from_euler({a, 0.0f, 0.0f});
}
Basis about_y(float a) {
  return Basis::from_euler({0.0f, a, 0.0f});
}

const std::string* kind_of(const SpatialNode& m) {
  return std::get_if<std::string>(&m.get_meta("kind"));
}

// A marker kind the table lacks is said once per kind, and the marker lays no hand.
void report_unknown(const std::string& kind) {
  static std::set<std::string> told;
  // The set lives as long as the program, so a marker posed every frame does not flood the log.
  if (told.insert(kind).second)
    std::cerr << "arms: no hold for hand marker kind \"" << kind << "\", its hand is left out\n";
}

// Moves the shown joints the fraction k toward the target: plain numbers linearly, rotations by
// slerp so they stay unit quaternions.
void ease(ViewArms::Joints& shown, const ViewArms::Joints& to, float k) {
  for (size_t h = 0; h < 2; ++h) shown.folds[h] = lerpf(shown.folds[h], to.folds[h], k);
  for (size_t f = 0; f < 4; ++f) {
    shown.spreads[f] = lerpf(shown.spreads[f], to.spreads[f], k);
    for (size_t j = 0; j < 3; ++j) shown.angles[f][j] = lerpf(shown.angles[f][j], to.angles[f][j], k);
  }
  shown.thumb = glm::slerp(shown.thumb, to.thumb, k);
  ViewArms::ThumbShape& s = shown.shape;
  s.pos = glm::mix(s.pos, to.shape.pos, k);
  s.bone = lerpf(s.bone, to.shape.bone, k);
  s.tip = glm::slerp(s.tip, to.shape.tip, k);
  s.tip_len = lerpf(s.tip_len, to.shape.tip_len, k);
}
}  // namespace

// Walks the model's hand markers and places a hand for every hold matching the marker's kind. A
// hand no hold claimed is hidden at the end, so a model without a marker list shows neither.
void ViewArms::_pose_by_table(const SpatialNode& model, float mag_k, float delta) {
  std::array<bool, 2> used{false, false};
  const auto* markers = std::get_if<std::vector<ObjectId>>(&model.get_meta("hands"));
  const auto* mag =
      markers && mag_k > 0.0f ? dynamic_cast<const SpatialNode*>(model.get_node("Mag/MagHold")) : nullptr;
  const float k = mag ? smoothstep(0.0f, 1.0f, mag_k) : 0.0f;
  static const std::vector<ObjectId> none;
  for (ObjectId id : markers ? *markers : none) {
    // An id that no longer resolves to a spatial node, or a marker without a kind, is passed over
    // silently.
    const auto* m = dynamic_cast<const SpatialNode*>(Object::from_id(id));
    const std::string* kind = m ? kind_of(*m) : nullptr;
    if (!kind) continue;
    bool held = false;
    // The search goes on after a match, since one kind may have holds for both hands.
    for (const Hold& hold : HOLDS) {
      if (hold.kind != *kind) continue;
      held = true;
      // 4. The hold's frame on its marker.
      const int i = hold.hand;
      // The offset is measured along the marker's axes; the hold's rotation and turn do not move
      // it.
      Transform3D t = _in_rig(*m) * Transform3D(Basis(hold.rot) * about_y(hold.turn), hold.offset);
      // 5.
      if (hold.swing) t = _swing(i, t, *hold.swing);
      // 6. The left hand on its way to the magazine: fitted only once it is there.
      if (i == 1 && k > 0.0f) {
        t = t.interpolate_with(_in_rig(*mag), k);
        // Fingers and thumb change to the magazine grip once k passes MAG_SWAP, while the hand is
        // still travelling.
        const bool on_mag = k > MAG_SWAP;
        const std::array<Curl, 4>& curls = on_mag ? MAG_HOLD : hold.curls;
        const ThumbWay thumb = on_mag ? MAG_THUMB : hold.thumb;
        // Under way there is no model to fit against, and _place then takes the position
        // unsmoothed, so the hand keeps to this path. On arrival the magazine becomes the marker
        // and the contact fit resumes.
        if (k < 1.0f)
          _place(i, t, curls, thumb, nullptr, *m, delta);
        else
          _place(i, t, curls, thumb, &model, *mag, delta);
      } else {
        // 7.
        _place(i, t, hold.curls, hold.thumb, &model, *m, delta);
      }
      used[size_t(i)] = true;
    }
    if (!held) report_unknown(*kind);
  }
  // 8.
  for (int i = 0; i < 2; ++i) _show(i, used[size_t(i)]);
}

Transform3D ViewArms::_swing(int i, const Transform3D& t, const glm::vec3& limits) const {
  // The support hand continues the forearm's line, within limits of pitch and yaw.
  const Transform3D probe(t.basis * about_x((limits.x + limits.y) / 2.0f), t.origin);
  // The wrist depends on the very pitch being sought, so it is estimated at the middle of the
  // range: limits of -0.4 and 0.2 probe at -0.1.
  const glm::vec3 wrist = _wrist_of(i, probe);
  const Arm arm = _reach(i, wrist);
  const glm::vec3 f = safe_normalized(wrist - arm.elbow, {0.0f, 0.0f, -1.0f});
  const glm::vec3 in_hand = t.basis.xform_inv(f);
  // The hand points along -Z, so a forearm direction of (0, 0.5, -0.5) in the hand asks for a
  // pitch of about 0.785 before clamping.
  const float pitch = std::clamp(std::atan2(in_hand.y, -in_hand.z), limits.x, limits.y);
  const Transform3D pitched(t.basis * about_x(pitch), t.origin);
  const glm::vec3 in_pitched = pitched.basis.xform_inv(f);
  // Yaw is measured after the clamped pitch is applied. The x is negated because a positive turn
  // about Y carries -Z toward -X.
  const float yaw = std::clamp(std::atan2(-in_pitched.x, -in_pitched.z), -limits.z, limits.z);
  return Transform3D(pitched.basis * about_y(yaw), t.origin);
}

void ViewArms::_place(int i, const Transform3D& t, const std::array<Curl, 4>& curls, ThumbWay thumb,
                      const SpatialNode* model, const SpatialNode& m, float delta) {
  const size_t h = size_t(i);
  // 1.
  const std::string* kind = kind_of(m);
  _elbow_rule[h] = kind && *kind == ELBOW_KIND ? ELBOWS : ElbowRule{ELBOW_UNDER[h], ELBOW_IN, ELBOW_OUT};
  // 2., 3.
  const Transform3D at = model ? _touch(i, t, curls, thumb, *model, m) : t;
  // Everything below dereferences the target joints, so the hold's plain curls fill in when there
  // are none yet.
  if (!_aim[h]) _aim[h] = _default_joints(i, curls, thumb);
  // 4. The shown state lives relative to the marker, so the hand moves rigidly with it.
  const Transform3D marker = _in_rig(m);
  const Transform3D rel = marker.inverse() * at;
  Shown& shown = _shown[h];
  // Exponential easing does not depend on the frame rate: two steps of half the delta leave the
  // same remainder as one full step.
  const float k = 1.0f - std::exp(-delta * SETTLE);
  if (shown.empty) {
    // A hand with no earlier state appears directly in its target pose.
    shown = {false, m.id(), rel, *_aim[h]};
  } else {
    // Offsets from two different markers cannot be blended, so a change of marker takes the new
    // one at once. The joints ease in either case.
    shown.rel = model && shown.marker == m.id() ? shown.rel.interpolate_with(rel, k) : rel;
    shown.marker = m.id();
    ease(shown.joints, *_aim[h], k);
  }
  // 5.
  const Transform3D frame = marker * shown.rel;
  _lay_hand(i, frame, shown.joints);
  // 6., 7.
  const glm::vec3 wrist = _wrist_of(i, frame);
  const ElbowWay way = _elbow_way(i, wrist, frame.basis);
  // A delta of one second or more jumps straight to the wanted elbow turn.
  _elbow[h] = delta >= 1.0f ? way.turn : lerp_angle(_elbow[h], way.turn, k);
  _lay_arm(i, wrist, _reach(i, wrist, _elbow[h]));
}

ViewArms::Joints ViewArms::_default_joints(int i, const std::array<Curl, 4>& curls, ThumbWay thumb) {
  Joints j;
  j.folds = WAIT_FOLDS;
  for (size_t f = 0; f < 4; ++f) j.angles[f] = CURL[size_t(curls[f])];
  j.thumb = _pointing(mirrored(THUMB_WAY[size_t(thumb)], i));
  j.spreads = FAN;
  j.shape = _default_shape(i);
  return j;
}

glm::quat ViewArms::_pointing(const glm::vec3& dir) {
  const glm::vec3 from{0.0f, 0.0f, -1.0f};
  const glm::vec3 to = safe_normalized(dir, from);
  const float c = glm::dot(from, to);
  // Straight back has no shortest way: turn about the hand's Y.
  if (c < -0.9999f) return glm::angleAxis(kPi, glm::vec3(0.0f, 1.0f, 0.0f));
  const glm::vec3 axis = glm::cross(from, to);
  // Adding 1 to the cosine gives the half-angle quaternion once normalized. For +X the cosine is 0
  // and the axis (0, -1, 0), a turn of -90 degrees about Y. Near straight back all four parts
  // approach zero, hence the case above.
  return glm::normalize(glm::quat(1.0f + c, axis.x, axis.y, axis.z));
}
