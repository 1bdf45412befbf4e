// When a hand is fitted onto its model by contact: the cache of fits per marker and stance, the
// marker's stillness, and the one fit a frame.
#include <cmath>
#include <iostream>

#include "game/player/view_arms.h"
#include "platform/math/math_util.h"

namespace {
const std::string* kind_of(const SpatialNode& m) {
  return std::get_if<std::string>(&m.get_meta("kind"));
}

// The angle between two rotations, their scale left out.
float angle_between(const Basis& a, const Basis& b) {
  const glm::quat qa = a.orthonormalized().quat();
  const glm::quat qb = b.orthonormalized().quat();
  const float d = std::min(std::abs(glm::dot(qa, qb)), 1.0f);
  return 2.0f * std::acos(d);
}

bool within(const Transform3D& a, const Transform3D& b, float metres, float radians) {
  return glm::length(a.origin - b.origin) < metres && angle_between(a.basis, b.basis) < radians;
}

bool finite(const ViewArms::Joints& j) {
  bool ok = std::isfinite(j.folds[0]) && std::isfinite(j.folds[1]) && std::isfinite(j.shape.bone) &&
            std::isfinite(j.shape.tip_len);
  for (size_t f = 0; f < 4; ++f) {
    ok = ok && std::isfinite(j.spreads[f]);
    for (float a : j.angles[f]) ok = ok && std::isfinite(a);
  }
  const glm::vec4 q(j.thumb.x, j.thumb.y, j.thumb.z, j.thumb.w);
  const glm::vec4 t(j.shape.tip.x, j.shape.tip.y, j.shape.tip.z, j.shape.tip.w);
  for (int k = 0; k < 4; ++k) ok = ok && std::isfinite(q[k]) && std::isfinite(t[k]);
  return ok && std::isfinite(j.shape.pos.x) && std::isfinite(j.shape.pos.y) && std::isfinite(j.shape.pos.z);
}
}  // namespace

Transform3D ViewArms::_to_world(const Transform3D& t) const {
  return global_transform() * Transform3D(Basis(t.basis.m * HAND_SCALE), t.origin);
}

Transform3D ViewArms::_to_rig(const Transform3D& hw) const {
  const Transform3D r = global_transform().affine_inverse() * hw;
  return Transform3D(Basis(r.basis.m / HAND_SCALE), r.origin);
}

void ViewArms::forget_fits() {
  for (auto& table : _laid) table.clear();
  _laid_frame = -1;
  _right_laid = -100;
}

Transform3D ViewArms::_touch(int i, const Transform3D& t, const std::array<Curl, 4>& curls, ThumbWay thumb,
                             const SpatialNode& model, const SpatialNode& m) {
  const size_t h = size_t(i);
  // 1. The drawn hand relative to its marker, and the slot of this marker and stance.
  const Transform3D hw = _to_world(t);
  const Transform3D marker = m.global_transform().orthonormalized();
  const Transform3D key = marker.inverse() * hw;
  auto& table = _laid[h];
  const std::pair<uint64_t, int> slot{m.id().packed(), _stance};
  auto it = table.find(slot);
  const bool warm = it != table.end() && it->second.curls == curls && it->second.way == thumb;
  // 2. The marker's stillness relative to the rig.
  const Transform3D geo = _in_rig(m);
  if (_geo_was[h] && glm::length(geo.origin - _geo_was[h]->origin) < STEADY_M)
    ++_still[h];
  else
    _still[h] = 0;
  _geo_was[h] = geo;
  const bool steady = _still[h] >= STEADY_FRAMES && (i == 0 || _frame - _right_laid >= LEFT_WAIT);
  const bool busy = _laid_frame == _frame;
  // 3. Reuse: the hand rides rigidly on the marker.
  if (warm) {
    const FitEntry& e = it->second;
    if (busy || !steady ||
        (within(key, e.key, RESOLVE_M, RESOLVE_RAD) && within(geo, e.geo, GEO_M, GEO_RAD))) {
      _aim[h] = e.joints;
      return _to_rig(marker * e.at);
    }
  }
  // 4. Wait with the hold's named joints where the hand was asked to be.
  if (busy || !steady) {
    _aim[h] = _default_joints(i, curls, thumb);
    return t;
  }
  // 5.
  Fitted fit = _fit_hand(i, hw, curls, thumb, model, m);
  if (!fit.hand.is_finite() || !finite(fit.joints)) {
    // Keep the hand as it lies, and keep it there until the marker or the request moves.
    std::cerr << "arms: the fit of the " << (i == 0 ? "right" : "left") << " hand on \""
              << (kind_of(m) ? *kind_of(m) : std::string("?")) << "\" came out broken; the hand stays\n";
    fit.hand = _now[h].shown ? _to_world(_now[h].frame) : hw;
    fit.joints = _aim[h] ? *_aim[h] : _default_joints(i, curls, thumb);
    fit.found = false;
  }
  // Markers of models that are gone leave their entries behind.
  std::erase_if(table, [](const auto& kv) {
    return !Object::is_alive(ObjectId{uint32_t(kv.first.first), uint32_t(kv.first.first >> 32)});
  });
  table[slot] = {key, geo, curls, thumb, fit.joints, marker.inverse() * fit.hand};
  if (fit.found) {
    _laid_frame = _frame;
    if (i == 0) _right_laid = _frame;
    FitStats& st = _fit_stats[h];
    ++st.fits;
    st.frame = _frame;
    st.yaw = fit.yaw;
    st.tilt = fit.tilt;
    st.wrap = fit.wrap;
    st.bone = fit.joints.shape.bone;
    st.tip = fit.joints.shape.tip_len;
  }
  _aim[h] = fit.joints;
  return _to_rig(fit.hand);
}

float ViewArms::_wrist_cost(int i, const Transform3D& t) const {
  const float s = i == 0 ? 1.0f : -1.0f;
  const glm::vec3 wrist = _wrist_of(i, t);
  const ElbowWay way = _elbow_way(i, wrist, t.basis);
  // How far the wrist bends past its hard limit at the chosen turn.
  const Arm arm = _reach(i, wrist, way.turn);
  const glm::vec3 hx = t.basis.x(), hy = t.basis.y(), hz = t.basis.z();
  const glm::vec3 f = safe_normalized(wrist - arm.elbow, -hz);
  const float along = glm::dot(f, -hz);
  const float bx = std::atan2(glm::dot(f, hy), along);
  const float by = std::atan2(s * glm::dot(f, hx), along);
  const float past = std::max(std::abs(bx) - WRIST_HARD, 0.0f) + std::max(std::abs(by) - WRIST_HARD, 0.0f);
  return (way.cost - std::abs(way.turn)) * WRIST_COST * WRIST_SHARE + past;
}
