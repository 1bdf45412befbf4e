// The contact fit of one hand: turned about its grip axis and pressed onto the model's boxes,
// tilted when the wrist strains, slid under a trigger guard, then palm, fingers and thumb
// closed until they touch.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "game/player/view_arms.h"
#include "platform/math/math_util.h"

namespace {
using Curl = ViewArms::Curl;
using Blocks = ViewArms::Blocks;

// The clearance section of a palm half: its half thickness and how far behind the hinge it
// lies; the inner corners scored for contact lie 3 mm inside the half's edges.
constexpr float HALF_SECTION_X = 0.013f;
constexpr float HALF_SECTION_Z = 0.003f;
constexpr float HALF_CORNER_IN = 0.003f;
constexpr float HALF_CORNER_Z = -0.047f;
// The farthest a press moves the hand in one step, and the steps of a press.
constexpr float PRESS_MAX = 0.03f;
constexpr int PRESS_STEPS = 2;
// The contact score: a gap counts up to `GAP_CAP`, a penetration `SINK_WEIGHT` per metre; the
// heel block (from its back, along its length) and the thumb root must not sink in either.
constexpr float GAP_CAP = 0.03f;
constexpr float SINK_WEIGHT = 10.0f;
constexpr glm::vec3 HEEL_FROM{0.03f, -0.004f, 0.063f};
constexpr float HEEL_LONG = 0.046f;
constexpr glm::vec2 HEEL_HALF{0.013f, 0.043f};
// Scans: step along a line (m), the guard scan's length, the raised index knuckle's height,
// the middle finger's half height and knuckle height, the front-face line's offset.
constexpr float SCAN_STEP = 0.002f;
constexpr int GUARD_SCAN = 24;
constexpr float INDEX_KNUCKLE_Y = 0.0415f;
constexpr float MIDDLE_HALF_Y = 0.0106f;
constexpr float MIDDLE_KNUCKLE = 0.0105f;
constexpr float FACE_BACK = 0.002f;
// The knuckle line's z in the hand.
constexpr float KNUCKLE_LINE = 0.022f;
// Drift: the barrel's lean below this counts as none.
constexpr float DRIFT_FLAT = 0.001f;
// The trigger reach: coarse cells of `TRIGGER_TRY`, the tip joint's share of the middle
// joint's bend, the nearest candidates considered, how far a finger may sink into the
// trigger, and the pad on the third segment.
constexpr std::array<int, 6> REACH_A{-3, 0, 3, 6, 9, 12};
constexpr std::array<int, 6> REACH_B{0, 3, 6, 9, 12, 15};
constexpr float TIP_SHARE = 0.07f;
constexpr size_t REACH_NEAREST = 30;
constexpr float TRIGGER_SINK = -0.003f;
constexpr glm::vec3 PAD{-0.0083f, 0.0f, -0.014f};
// The palm folds' range.
constexpr float FOLD_MAX = 0.7f;
// The wrap-around thumb: the plane it lies in, the scan line's x, how far it reaches behind,
// the far side's scan row, the rearmost scan's column step and start, the thumb's half width.
constexpr float WRAP_Y = 0.034f;
constexpr float WRAP_LINE = 0.007f;
constexpr float WRAP_BACK_MAX = 0.12f;
constexpr float WRAP_ROW = 0.006f;
constexpr float WRAP_ACROSS = 0.1f;
constexpr float WRAP_COLUMN = 0.004f;
constexpr float WRAP_REAR = 0.02f;
constexpr float WRAP_ROOT_X = 0.022f;
constexpr float WRAP_HALF = 0.011f;
// Thumb cells tried in the first pass, every other one.
constexpr std::array<int, 5> THUMB_C{-4, -2, 0, 2, 4};
constexpr std::array<int, 6> THUMB_B{-3, -1, 1, 3, 5, 7};

float side_sign(int i) {
  return i == 0 ? 1.0f : -1.0f;
}
glm::vec3 mirrored(const glm::vec3& v, float s) {
  return {v.x * s, v.y, v.z};
}
Basis about_x(float a) {
  return Basis::from_euler({a, 0.0f, 0.0f});
}
Basis about_y(float a) {
  return Basis::from_euler({0.0f, a, 0.0f});
}
Transform3D moved(const glm::vec3& p) {
  return Transform3D(Basis(), p);
}
const std::string* kind_of(const SpatialNode& m) {
  return std::get_if<std::string>(&m.get_meta("kind"));
}
template <size_t N>
bool among(const std::array<std::string_view, N>& list, const std::string* kind) {
  return kind && std::find(list.begin(), list.end(), *kind) != list.end();
}

glm::vec3 hinge_at(int half, float s) {
  return mirrored({ViewArms::HINGE.x, ViewArms::HALVES[size_t(half)].x, ViewArms::HINGE.z}, s);
}
Transform3D hinge(const Transform3D& hw, int half, float fold, float s) {
  return hw * Transform3D(about_y(fold * s), hinge_at(half, s));
}
glm::vec3 knuckle_at(int f, float s) {
  const float raised = s > 0.0f && f == 0 ? ViewArms::TRIGGER_UP : 0.0f;
  return mirrored({ViewArms::PALM_IN + ViewArms::FINGER_HALF[size_t(f)].x,
                   ViewArms::KNUCKLE.y - ViewArms::KNUCKLE_STEP * float(f) + raised, ViewArms::KNUCKLE.z},
                  s);
}
int half_of(int f) {
  return f < 2 ? 0 : 1;
}
float segment(int f, int j) {
  return ViewArms::FINGER[size_t(j)] * (f == 3 ? ViewArms::LITTLE : 1.0f);
}
// A finger joint's turn: the bend about the hand's Y, the spread about X on the root joint.
Basis joint_turn(int j, float a, float spread, float s) {
  return j == 0 ? about_x(spread) * about_y(a * s) : about_y(a * s);
}
}  // namespace

float ViewArms::_half_gap(const FitScene& f, const Transform3D& hw, int half, float fold) const {
  const Transform3D at = hinge(hw, half, fold, f.s);
  const glm::vec2 section{HALF_SECTION_X, HALVES[size_t(half)].y / 2.0f};
  const Transform3D face = at * moved({0.0f, 0.0f, HALF_SECTION_Z});
  float g =
      std::min(_bone_gap(*f.blocks, face, 0.0f, section), _bone_gap(*f.blocks, face, HALF_LONG, section));
  for (int finger = 2 * half; finger < 2 * half + 2; ++finger)
    g = std::min(g, _bone_gap(*f.blocks, at * moved(knuckle_at(finger, f.s) - hinge_at(half, f.s)), 0.0f,
                              FINGER_HALF[size_t(finger)]));
  return g - TOUCH;
}

Transform3D ViewArms::_press(const FitScene& f, Transform3D hw) const {
  const glm::vec3 n = safe_normalized(hw.basis.x(), {1.0f, 0.0f, 0.0f}) * -f.s;
  for (int step = 0; step < PRESS_STEPS; ++step) {
    float d = std::min(_half_gap(f, hw, 0, 0.0f), _half_gap(f, hw, 1, 0.0f));
    for (const glm::vec3& p : HEEL_FACE) d = std::min(d, _gap(*f.blocks, hw.xform(mirrored(p, f.s))) - TOUCH);
    hw.origin += n * std::clamp(d, -PRESS_MAX, PRESS_MAX);
  }
  return hw;
}

float ViewArms::_fit(const FitScene& f, const Transform3D& hw) const {
  const auto cost = [](float g) { return g >= 0.0f ? std::min(g, GAP_CAP) : -SINK_WEIGHT * g; };
  float sum = 0.0f;
  int n = 0;
  for (const glm::vec3& p : HEEL_FACE) {
    sum += cost(_gap(*f.blocks, hw.xform(mirrored(p, f.s))));
    ++n;
  }
  for (int half = 0; half < 2; ++half) {
    const Transform3D at = hinge(hw, half, 0.0f, f.s);
    const float y = HALVES[size_t(half)].y / 2.0f - HALF_CORNER_IN;
    for (float sy : {1.0f, -1.0f}) {
      sum += cost(_gap(*f.blocks, at.xform({-HALF_SECTION_X * f.s, sy * y, HALF_CORNER_Z})));
      ++n;
    }
  }
  const float heel = _bone_gap(*f.blocks, hw * moved(mirrored(HEEL_FROM, f.s)), HEEL_LONG, HEEL_HALF);
  const float thumb = _bone_gap(*f.blocks, hw * moved(mirrored(THUMB.pivot, f.s)), 0.0f, THUMB_BONE);
  return sum / float(n) + SINK_WEIGHT * std::max(-heel, 0.0f) + SINK_WEIGHT * std::max(-thumb, 0.0f);
}

Transform3D ViewArms::_slide(const FitScene& f, Transform3D hw,
                             const std::optional<glm::vec3>& trigger) const {
  const Transform3D local = hw.affine_inverse();
  const auto inside = [&](const glm::vec3& p) { return _gap(*f.blocks, hw.xform(p)) < 0.0f; };
  // 1. The index knuckle level with the trigger, the middle finger clear under the guard.
  if (trigger) {
    const glm::vec3 tp = local.xform(*trigger);
    float dy = tp.y - INDEX_KNUCKLE_Y;
    bool on_trigger = true, in_guard = false;
    for (int k = 0; k < GUARD_SCAN; ++k) {
      const glm::vec3 p = tp - glm::vec3(0.0f, SCAN_STEP * float(k), 0.0f);
      const bool in = inside(p);
      if (on_trigger) {
        if (in) continue;
        on_trigger = false;
      }
      if (in) {
        in_guard = true;
      } else if (in_guard) {
        dy = std::min(dy, p.y - MIDDLE_HALF_Y - GUARD_GAP - MIDDLE_KNUCKLE);
        break;
      }
    }
    hw.origin += hw.basis.y() * dy;
  }
  // 2. The knuckle line half a finger's width in front of the grip's front face.
  float ahead = std::numeric_limits<float>::infinity();
  for (int finger = 1; finger <= 2; ++finger) {
    const glm::vec3 k = knuckle_at(finger, f.s);
    bool was_in = false;
    for (float z = k.z + SLIDE[0]; z >= k.z + SLIDE[1] - 1e-6f; z -= SCAN_STEP) {
      const bool in = inside({(PALM_IN - SLIDE_IN) * f.s, k.y, z});
      if (in) {
        was_in = true;
      } else if (was_in) {
        ahead = std::min(ahead, z + FACE_BACK - FINGER_HALF[size_t(finger)].x);
        break;
      }
    }
  }
  if (std::isfinite(ahead)) hw.origin += hw.basis.z() * (ahead + KNUCKLE_LINE);
  return hw;
}

std::array<float, 3> ViewArms::_on_trigger(const FitScene& f, const Transform3D& knuckle, float spread,
                                           const glm::vec3& target) const {
  struct Try {
    int a, b;
    float dist;
    bool clear;
  };
  const auto angles = [](int a, int b) {
    return std::array<float, 3>{TRIGGER_TRY * float(a), TRIGGER_TRY * float(b), TIP_SHARE * float(b)};
  };
  const auto tried = [&](int a, int b) {
    const std::array<float, 3> an = angles(a, b);
    Transform3D at = knuckle;
    bool clear = true;
    glm::vec3 pad{0.0f};
    for (int j = 0; j < 3; ++j) {
      at = at * Transform3D(joint_turn(j, an[size_t(j)], spread, f.s), glm::vec3(0.0f));
      clear = clear && _bone_gap(*f.blocks, at, FINGER[size_t(j)], FINGER_HALF[0]) >= TRIGGER_SINK;
      if (j == 2) pad = at.xform(mirrored(PAD, f.s));
      at = at * moved({0.0f, 0.0f, -FINGER[size_t(j)]});
    }
    return Try{a, b, glm::length(pad - target), clear};
  };
  const auto choose = [](std::vector<Try>& tries) -> std::optional<Try> {
    std::stable_sort(tries.begin(), tries.end(), [](const Try& x, const Try& y) { return x.dist < y.dist; });
    for (size_t k = 0; k < std::min(tries.size(), REACH_NEAREST); ++k)
      if (tries[k].clear) return tries[k];
    return std::nullopt;
  };
  std::vector<Try> tries;
  for (int a : REACH_A)
    for (int b : REACH_B) tries.push_back(tried(a, b));
  std::optional<Try> coarse = choose(tries);
  const Try won = coarse ? *coarse : tries.front();
  tries.clear();
  for (int a = won.a - 1; a <= won.a + 1; ++a)
    for (int b = std::max(won.b - 1, 0); b <= won.b + 1; ++b) tries.push_back(tried(a, b));
  const std::optional<Try> fine = choose(tries);
  const Try& best = fine ? *fine : won;
  return angles(best.a, best.b);
}

glm::quat ViewArms::_thumb_search(const FitScene& f, const Transform3D& hw, const glm::vec3& way) const {
  const Transform3D root = hw * moved(mirrored(THUMB.pivot, f.s));
  const glm::vec3 nl{-f.s, 0.0f, 0.0f};
  struct Cell {
    int c = 0, b = 0;
    float g = -std::numeric_limits<float>::infinity();
    float score = std::numeric_limits<float>::infinity();
    glm::quat q{1.0f, 0.0f, 0.0f, 0.0f};
  };
  Cell best, widest;
  bool qualified = false;
  std::set<std::pair<int, int>> seen;
  const auto cell = [&](int c, int b) {
    if (!seen.insert({c, b}).second) return;
    const glm::vec3 dir = glm::angleAxis(THUMB_CELL * float(c), nl) * way;
    const glm::vec3 ax = safe_normalized(glm::cross(dir, nl), {0.0f, 1.0f, 0.0f});
    const glm::quat q = glm::angleAxis(THUMB_CELL * float(b), ax) * _pointing(dir);
    const Transform3D bone = root * Transform3D(Basis(q), glm::vec3(0.0f));
    const Transform3D tip = bone * Transform3D(about_y(TIP_TURN * f.s), {0.0f, 0.0f, -THUMB.bone});
    const float g = std::min(_bone_gap(*f.blocks, bone, THUMB.bone, THUMB_BONE),
                             _bone_gap(*f.blocks, tip, THUMB.tip, THUMB_BONE));
    const glm::vec3 points = q * glm::vec3(0.0f, 0.0f, -1.0f);
    const float off = std::acos(std::clamp(glm::dot(points, way), -1.0f, 1.0f));
    const Cell here{c, b, g, g + THUMB_OFF * off, q};
    if (g >= TOUCH && here.score < best.score) {
      best = here;
      qualified = true;
    }
    if (g > widest.g) widest = here;
  };
  for (int c : THUMB_C)
    for (int b : THUMB_B) cell(c, b);
  const Cell first = qualified ? best : widest;
  for (int c = first.c - 1; c <= first.c + 1; ++c)
    for (int b = first.b - 1; b <= first.b + 1; ++b) cell(c, b);
  if (!qualified)
    for (int c = -THUMB_TURN; c <= THUMB_TURN; ++c)
      for (int b = THUMB_SWING[0]; b <= THUMB_SWING[1]; ++b) cell(c, b);
  return qualified ? best.q : widest.q;
}

bool ViewArms::_wrap_thumb(const FitScene& f, const Transform3D& hw, Joints& j) const {
  const float s = f.s;
  const auto inside = [&](float x, float z) { return _gap(*f.blocks, hw.xform({x, WRAP_Y, z})) < 0.0f; };
  // 1. The grip's back along the palm-side line.
  const float line = WRAP_LINE * s;
  std::optional<float> back;
  for (float z = -KNUCKLE_LINE; z < WRAP_BACK_MAX; z += SCAN_STEP) {
    if (inside(line, z))
      back = z;
    else if (back)
      break;
  }
  if (!back) return false;
  // 2. The grip's far side, a little ahead of its back.
  std::optional<float> far;
  const float row = *back - WRAP_ROW;
  for (float x = line; std::abs(x) < WRAP_ACROSS; x -= SCAN_STEP * s) {
    if (inside(x, row))
      far = x;
    else if (far)
      break;
  }
  if (!far) return false;
  // 3. The rearmost point of the grip between the two.
  for (float x = line; s * x >= s * *far - 1e-6f; x -= WRAP_COLUMN * s)
    for (float z = *back - WRAP_REAR; z <= WRAP_BACK_MAX; z += SCAN_STEP)
      if (inside(x, z)) back = std::max(*back, z);
  // 4. The bone across the back, the tip pointing straight forward.
  const glm::vec3 root{WRAP_ROOT_X * s, WRAP_Y, *back + WRAP_HALF};
  const glm::vec3 corner{*far - WRAP_HALF * s, WRAP_Y, *back + WRAP_HALF};
  const glm::quat bone = _pointing(corner - root);
  j.thumb = bone;
  j.shape = {root, glm::length(corner - root), glm::inverse(bone) * _pointing({0.0f, 0.0f, -1.0f}), WRAP_TIP};
  return true;
}

ViewArms::Fitted ViewArms::_fit_hand(int i, const Transform3D& start, const std::array<Curl, 4>& curls,
                                     ThumbWay thumb, const SpatialNode& model, const SpatialNode& m) {
  Fitted out;
  Transform3D hw = start;
  const float s = side_sign(i);
  // 1. The model near the hand, and for the support hand the gripping hand's own pieces.
  Blocks blocks = _blocks(model, hw.origin);
  if (i == 1 && _now[0].shown) {
    const Blocks own = _blocks(*_hands[0], hw.origin);
    blocks.insert(blocks.end(), own.begin(), own.end());
  }
  const FitScene f{i, s, &blocks};
  // 2.
  Joints& j = out.joints;
  j.folds = WAIT_FOLDS;
  j.spreads = FAN;
  const glm::vec3 forward = -safe_normalized(m.global_transform().basis.z(), {0.0f, 0.0f, 1.0f});
  const auto way_of = [&](ThumbWay w) {
    if (w == ThumbWay::MUZZLE) return hw.basis.orthonormalized().xform_inv(forward);
    return safe_normalized(mirrored(THUMB_WAY[size_t(w)], s), {0.0f, 0.0f, -1.0f});
  };
  glm::vec3 way = way_of(thumb);
  j.thumb = _pointing(way);
  j.shape = _default_shape(i);
  // 3.
  if (blocks.empty()) {
    for (size_t k = 0; k < 4; ++k) j.angles[k] = CURL[size_t(curls[k])];
    out.hand = hw;
    return out;
  }
  out.found = true;
  // 4. Turned about the grip axis, pressed on, tilted when the wrist strains.
  const std::string* kind = kind_of(m);
  const bool wrap = among(WRAP, kind) && _gap(blocks, hw.origin) < 0.0f;
  const bool flat = wrap && (among(WRAP_FLAT, kind) || (i == 0 && _stance == 0));
  const int turns = flat ? WRAP_TURN : FIT_TURN;
  Transform3D best = hw;
  float best_score = std::numeric_limits<float>::infinity(), best_wrist = 0.0f;
  const auto score = [&](const Transform3D& cand, float off, float& wrist) {
    wrist = _wrist_cost(i, _to_rig(cand));
    return FIT_WEIGHT * _fit(f, cand) + FIT_OFF * off + wrist;
  };
  int best_q = 0;
  for (int q = -turns; q <= turns; ++q) {
    const float a = YAW_STEP * float(q);
    const Transform3D cand = _press(f, Transform3D(hw.basis * about_y(a), hw.origin));
    float wrist = 0.0f;
    const float sc = score(cand, std::abs(a), wrist);
    if (sc < best_score) {
      best_score = sc;
      best = cand;
      best_wrist = wrist;
      best_q = q;
    }
  }
  out.yaw = YAW_STEP * float(best_q);
  if (!wrap && best_wrist >= TILT_FROM) {
    for (float tilt : TILTS) {
      const Transform3D cand = _press(f, Transform3D(hw.basis * about_y(out.yaw) * about_x(tilt), hw.origin));
      float wrist = 0.0f;
      const float sc = score(cand, std::abs(out.yaw) + std::abs(tilt), wrist);
      if (sc < best_score) {
        best_score = sc;
        best = cand;
        out.tilt = tilt;
      }
    }
  }
  hw = best;
  out.wrap = wrap;
  // 5. The grip hand slides under the trigger guard and up to the grip's front.
  const auto* trigger_node = dynamic_cast<const SpatialNode*>(model.get_node("Trigger"));
  if (wrap) {
    std::optional<glm::vec3> trigger;
    if (i == 0 && trigger_node) trigger = trigger_node->global_position();
    hw = _press(f, _slide(f, hw, trigger));
  }
  // 6. The support hand's fingers lean along the barrel.
  if (kind && *kind == DRIFT) {
    const glm::vec3 d = hw.basis.orthonormalized().xform_inv(forward);
    const float drift =
        std::abs(d.y) > DRIFT_FLAT ? std::clamp(std::atan(d.z / d.y), -DRIFT_MAX, DRIFT_MAX) : 0.0f;
    for (float& spread : j.spreads) spread += drift;
  }
  // 7.
  for (int half = 0; half < 2; ++half)
    j.folds[size_t(half)] =
        _bend(0.0f, 0.0f, FOLD_MAX, [&](float fold) { return _half_gap(f, hw, half, fold) >= 0.0f; });
  // 8. Fingers, joint by joint until each segment touches.
  std::optional<glm::vec3> trigger_target;
  if (trigger_node)
    trigger_target = trigger_node->global_position() +
                     safe_normalized(model.global_transform().basis.z(), {0.0f, 0.0f, 1.0f}) * TRIGGER_BACK;
  for (int finger = 0; finger < 4; ++finger) {
    const size_t fi = size_t(finger);
    const int half = half_of(finger);
    Transform3D at =
        hinge(hw, half, j.folds[size_t(half)], s) * moved(knuckle_at(finger, s) - hinge_at(half, s));
    const float spread = j.spreads[fi];
    if (curls[fi] == Curl::TRIGGER) {
      j.angles[fi] =
          trigger_target ? _on_trigger(f, at, spread, *trigger_target) : CURL[size_t(Curl::TRIGGER)];
      continue;
    }
    for (int jt = 0; jt < 3; ++jt) {
      const float l = segment(finger, jt);
      const float a = _bend(0.0f, jt == 0 ? MCP_BACK : 0.0f, CURL_MAX[size_t(jt)], [&](float an) {
        return _bone_gap(blocks, at * Transform3D(joint_turn(jt, an, spread, s), glm::vec3(0.0f)), l,
                         FINGER_HALF[fi]) >= TOUCH;
      });
      j.angles[fi][size_t(jt)] = a;
      at = at * Transform3D(joint_turn(jt, a, spread, s), glm::vec3(0.0f)) * moved({0.0f, 0.0f, -l});
    }
  }
  // 9. The thumb: round the back of a grip, else the least turn from its way that clears.
  if (thumb == ThumbWay::WRAP && _wrap_thumb(f, hw, j)) {
    out.hand = hw;
    return out;
  }
  if (thumb == ThumbWay::WRAP) way = way_of(ThumbWay::OVER);
  j.thumb = _thumb_search(f, hw, way);
  out.hand = hw;
  return out;
}
