// The arm rig's tables, its pieces and the frame's two ways of laying the hands.
#include "game/player/view_arms.h"

#include "game/core/block_mesh.h"
#include "game/core/weapon_record.h"
#include "game/player/arm_poses.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"

namespace {
using Curl = ViewArms::Curl;
using Way = ViewArms::ThumbWay;

// Hold rotations by their columns: a pistol grip raked back about 11.5 degrees, the support hand
// under a barrel (fingers across its right side, palm below), a katana hilt (knuckles toward the
// blade), and the marker's own frame.
const glm::mat3 GRIP{glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, 0.98f, -0.199f),
                     glm::vec3(0.0f, 0.199f, 0.98f)};
// The hand's +Y goes to the marker's -Z, so the knuckle row runs forward with the index finger
// foremost. Straight fingers (-Z) point along (0.917, -0.4, 0): right and slightly down.
const glm::mat3 UNDER{glm::vec3(0.4f, 0.917f, 0.0f), glm::vec3(0.0f, 0.0f, -1.0f),
                      glm::vec3(-0.917f, 0.4f, 0.0f)};
const glm::mat3 HILT{glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, 0.0f, -1.0f), glm::vec3(0.0f, 1.0f, 0.0f)};
const glm::mat3 LEVEL{1.0f};
constexpr std::array<Curl, 4> TRIGGER_HAND{Curl::TRIGGER, Curl::TIGHT, Curl::TIGHT, Curl::TIGHT};
constexpr std::array<Curl, 4> TIGHT{Curl::TIGHT, Curl::TIGHT, Curl::TIGHT, Curl::TIGHT};
constexpr std::array<Curl, 4> CUP{Curl::CUP, Curl::CUP, Curl::CUP, Curl::CUP};
constexpr std::array<Curl, 4> LOOSE{Curl::LOOSE, Curl::LOOSE, Curl::LOOSE, Curl::LOOSE};

float side_sign(int i) {
  return i == 0 ? 1.0f : -1.0f;
}
glm::vec3 mirrored(const glm::vec3& v, int i) {
  return {v.x * side_sign(i), v.y, v.z};
}
}  // namespace

// The rows copy the rotations and curls above, which must stay defined earlier in this same
// source: initialisation order is fixed only within one translation unit. "two" has a row for each
// hand, so one marker of that kind can lay both.
const std::array<ViewArms::Hold, 6> ViewArms::HOLDS{{
    {"grip", 0, GRIP, glm::vec3(0.0f), TRIGGER_HAND, Way::OVER, 0.0f, std::nullopt},
    {"under", 1, UNDER, glm::vec3(0.0f, 0.02f, 0.0f), CUP, Way::MUZZLE, 0.0f, glm::vec3(0.5f, 1.05f, 0.35f)},
    {"two", 0, LEVEL, glm::vec3(0.0f), TRIGGER_HAND, Way::WRAP, 0.0f, std::nullopt},
    {"two", 1, LEVEL, glm::vec3(-0.008f, -0.01f, 0.004f), LOOSE, Way::MUZZLE, 0.0f, std::nullopt},
    {"hilt_r", 0, HILT, glm::vec3(0.0f), TIGHT, Way::OVER, 0.0f, std::nullopt},
    {"hilt_l", 1, HILT, glm::vec3(0.0f), TIGHT, Way::OVER, 0.0f, std::nullopt},
}};

std::map<ViewArms::MeshKey, std::shared_ptr<Mesh>> ViewArms::_meshes;

ViewArms::ViewArms() : SpatialNode("Arms") {
  _build();
}

std::string_view ViewArms::curl_name(Curl c) {
  switch (c) {
    case Curl::TIGHT:
      return "tight";
    case Curl::LOOSE:
      return "loose";
    case Curl::CUP:
      return "cup";
    case Curl::TRIGGER:
      return "trigger";
  }
  // Reached only by a value outside the four named curls.
  return "";
}

std::string_view ViewArms::way_name(ThumbWay w) {
  switch (w) {
    case Way::OVER:
      return "over";
    case Way::ALONG:
      return "along";
    case Way::WRAP:
      return "wrap";
    case Way::MUZZLE:
      return "muzzle";
  }
  return "";
}

// The key compares floats exactly, so the slightest difference in size makes another mesh. A hit
// hands out the same mesh object, so altering it would alter each piece that shares it.
std::shared_ptr<Mesh> ViewArms::_mesh(const glm::vec3& size, float bevel, float taper) {
  const MeshKey key{size.x, size.y, size.z, bevel, taper, taper, 1.0f, 1.0f};
  auto it = _meshes.find(key);
  if (it == _meshes.end())
    it = _meshes.emplace(key, BlockMesh::block(size, bevel, glm::vec2(taper), glm::vec2(1.0f))).first;
  return it->second;
}

MeshInstance3D* ViewArms::_piece(Node& parent, const std::string& name, const glm::vec3& size, float bevel,
                                 const glm::vec3& at, float taper) {
  auto* m = parent.make_child<MeshInstance3D>(name, _mesh(size, bevel, taper));
  m->set_material_override(_skin);
  m->set_cast_shadow(false);
  m->set_position(at);
  return m;
}

// Makes all the pieces once and hides them; posing then only moves, stretches and shows them.
// `_skin` must exist before the first `_piece`, which assigns it, and the hand and arm nodes
// before `_show`, which dereferences them.
void ViewArms::_build() {
  _skin = Material::lit(glm::vec4(SKIN, 1.0f), ROUGHNESS);
  _skin->render_priority = DRAW_FIRST;
  for (int i = 0; i < 2; ++i) {
    _build_hand(i);
    // The arm blocks taper toward the hand; their wide ends face the shoulder.
    const char* side = i == 0 ? "R" : "L";
    // 0.1 m square and 0.36 + 0.06 = 0.42 m long, narrowing to 0.042 / 0.05 = 0.84 of that width
    // at the elbow.
    _upper[size_t(i)] = _piece(*this, std::string("Upper") + side,
                               glm::vec3(2.0f * ARM_R[0], UPPER + ARM_OVER[0], 2.0f * ARM_R[0]),
                               ARM_BEVEL * ARM_R[0], glm::vec3(0.0f), ARM_R[1] / ARM_R[0]);
    _fore[size_t(i)] = _piece(*this, std::string("Fore") + side,
                              glm::vec3(2.0f * ARM_R[1], FORE + ARM_OVER[1], 2.0f * ARM_R[1]),
                              ARM_BEVEL * ARM_R[1], glm::vec3(0.0f), ARM_R[2] / ARM_R[1]);
    Laid& now = _now[size_t(i)];
    now.joints.shape = _default_shape(i);
    _show(i, false);
  }
}

// The index and middle fingers hang from the upper palm half, the other two from the lower, and
// each further joint from the one before it. Folding a half therefore carries its fingers, and
// bending a joint carries the segments beyond it.
void ViewArms::_build_hand(int i) {
  const size_t h = size_t(i);
  auto* hand = make_child<SpatialNode>(i == 0 ? "HandR" : "HandL");
  _hands[h] = hand;
  _piece(*hand, "Heel", HEEL[0], HEEL_BEVEL, mirrored(HEEL[1], i));
  for (int half = 0; half < 2; ++half) {
    const glm::vec2 hy = HALVES[size_t(half)];
    auto* hinge = hand->make_child<SpatialNode>(half == 0 ? "UpperHalf" : "LowerHalf");
    hinge->set_position(mirrored({HINGE.x, hy.x, HINGE.z}, i));
    _piece(*hinge, "Block", {HALF_THICK, hy.y, HALF_LONG}, HALF_BEVEL, {0.0f, 0.0f, HALF_CENTRE_Z});
    _halves[h][size_t(half)] = hinge;
  }
  for (int f = 0; f < 4; ++f) {
    const glm::vec2 half = FINGER_HALF[size_t(f)];
    SpatialNode* palm_half = _halves[h][f < 2 ? 0 : 1];
    const float raised = i == 0 && f == 0 ? TRIGGER_UP : 0.0f;
    // Right index: x = 0.017 + 0.0083 = 0.0253, y = 0.0315 + 0.01 = 0.0415. Adding the half width
    // to x keeps thick and thin fingers flush at the palm's inner face.
    const glm::vec3 knuckle =
        mirrored({PALM_IN + half.x, KNUCKLE.y - KNUCKLE_STEP * float(f) + raised, KNUCKLE.z}, i);
    Node* parent = palm_half;
    // The knuckle is in the hand's frame and the hinge is still unturned, so subtracting the
    // hinge's position is enough to bring it into the hinge's frame.
    glm::vec3 at = knuckle - palm_half->position();
    for (int j = 0; j < 3; ++j) {
      const float l = FINGER[size_t(j)] * (f == 3 ? LITTLE : 1.0f);
      auto* joint = parent->make_child<SpatialNode>("Joint");
      joint->set_position(at);
      // Centred on the bone with 6 mm to spare, the block runs 3 mm past either end.
      _piece(*joint, "Segment", {2.0f * half.x, 2.0f * half.y, l + OVERLAP}, SEGMENT_BEVEL,
             {0.0f, 0.0f, -l / 2.0f});
      _fingers[h][size_t(f)][size_t(j)] = joint;
      parent = joint;
      at = {0.0f, 0.0f, -l};
    }
  }
  auto* thumb = hand->make_child<SpatialNode>("Thumb");
  thumb->set_position(mirrored(THUMB.pivot, i));
  _thumbs[h] = thumb;
  ThumbParts& parts = _thumb_parts[h];
  parts.bone = _piece(*thumb, "Bone", {THUMB_SECTION.x, THUMB_SECTION.y, THUMB.bone + OVERLAP}, THUMB_BEVEL,
                      {0.0f, 0.0f, -THUMB.bone / 2.0f});
  // The tip hangs from the thumb pivot, not from the bone block, so `_lay_hand` can stretch the
  // block without distorting the tip.
  parts.tip = thumb->make_child<SpatialNode>("Tip");
  parts.tip->set_transform(
      Transform3D(Basis::from_euler({0.0f, TIP_TURN * side_sign(i), 0.0f}), {0.0f, 0.0f, -THUMB.bone}));
  parts.tip_block = _piece(*parts.tip, "Block", {TIP_SECTION.x, TIP_SECTION.y, THUMB.tip + OVERLAP},
                           THUMB_BEVEL, {0.0f, 0.0f, -THUMB.tip / 2.0f});
}

// Must match what `_build_hand` sets: with these lengths `_lay_hand` stretches both thumb blocks
// by exactly 1.
ViewArms::ThumbShape ViewArms::_default_shape(int i) {
  return {mirrored(THUMB.pivot, i), THUMB.bone,
          glm::quat(Basis::from_euler({0.0f, TIP_TURN * side_sign(i), 0.0f}).m), THUMB.tip};
}

void ViewArms::pose(const SpatialNode* model, float mag_k, float delta, float aim, const std::string& gun,
                    const ArmPose* p) {
  // Frames laid so far: the contact fit runs at most once a frame.
  ++_frame;
  // 1.
  if (gun == _gun) {
    ++_gun_frames;
  } else {
    // The first frame with another gun counts as 0, the second as 1.
    _gun_frames = 0;
    _gun = gun;
  }
  _model = model ? model->id() : ObjectId{};
  // A null model hides both hands, yet the frame and gun counts above have already moved on.
  if (!model) {
    for (int i = 0; i < 2; ++i) _show(i, false);
    return;
  }
  // 2. The explicit way.
  if (p) {
    _blend(*p, p->aim, aim, _blended);
    _pose_by_hand(*model, _blended, mag_k);
    // `_stance` is left alone here, so the table way later starts from the stance it last had.
    return;
  }
  // 3. The stance flips only near its ends, so a half-raised gun keeps the fit it has.
  if (aim < STANCE_DOWN) _stance = 0;
  // At 0.96 the stance becomes 1, at 0.5 it is still 1, and only below 0.05 does it return to 0.
  if (aim > STANCE_UP) _stance = 1;
  // 4.-8.
  _pose_by_table(*model, mag_k, delta);
}

// Only a const rig gets this overload; the same call on a non-const one takes the calibrating
// overload.
const ArmPose* ViewArms::by_hand(const WeaponRecord& w, const glm::vec3& hip,
                                 const glm::vec3& hip_rot_deg) const {
  // The hip placement seeds a pose of its own only in calibration.
  (void)hip;
  (void)hip_rot_deg;
  return ArmPoses::find(w.id);
}

double ViewArms::palm(const ArmPose::Hand& h) {
  if (h.palm) return *h.palm;
  // Half the mean curl: four curls of 1 give 4 / 8 = 0.5.
  return (h.curl[0] + h.curl[1] + h.curl[2] + h.curl[3]) / 8.0;
}

// Orthonormalizing drops scale from the rotation part, so a scaled node still yields a pure
// rotation; the origin is kept as computed.
Transform3D ViewArms::_in_rig(const SpatialNode& n) const {
  const Transform3D t = global_transform().affine_inverse() * n.global_transform();
  return Transform3D(t.basis.orthonormalized(), t.origin);
}

void ViewArms::_lay_hand(int i, const Transform3D& frame, const Joints& j) {
  const size_t h = size_t(i);
  const float s = side_sign(i);
  // The scale sits only in the node's basis: the pieces below shrink with it, while `now.frame`
  // keeps the unscaled frame.
  _hands[h]->set_transform(Transform3D(Basis(frame.basis.m * HAND_SCALE), frame.origin));
  for (size_t half = 0; half < 2; ++half)
    _halves[h][half]->set_basis(Basis::from_euler({0.0f, j.folds[half] * s, 0.0f}));
  for (size_t f = 0; f < 4; ++f) {
    const auto& a = j.angles[f];
    // The curl acts first, then the spread. Spreads take no `s`, because mirroring x leaves turns
    // about X unchanged.
    _fingers[h][f][0]->set_basis(Basis::from_euler({j.spreads[f], 0.0f, 0.0f}) *
                                 Basis::from_euler({0.0f, a[0] * s, 0.0f}));
    for (size_t k = 1; k < 3; ++k) _fingers[h][f][k]->set_basis(Basis::from_euler({0.0f, a[k] * s, 0.0f}));
  }
  // A bone or tip of another length stretches along it, recentred on its new middle.
  const ThumbShape& sh = j.shape;
  ThumbParts& parts = _thumb_parts[h];
  _thumbs[h]->set_transform(Transform3D(Basis(j.thumb), sh.pos));
  parts.bone->set_transform(
      Transform3D(Basis::from_scale({1.0f, 1.0f, (sh.bone + OVERLAP) / (THUMB.bone + OVERLAP)}),
                  {0.0f, 0.0f, -sh.bone / 2.0f}));
  parts.tip->set_transform(Transform3D(Basis(sh.tip), {0.0f, 0.0f, -sh.bone}));
  // Lengths include the overlap, which must not grow with the bone: a 0.045 tip stretches by 0.051
  // / 0.032, about 1.59, and its block comes out 0.051 long.
  parts.tip_block->set_transform(
      Transform3D(Basis::from_scale({1.0f, 1.0f, (sh.tip_len + OVERLAP) / (THUMB.tip + OVERLAP)}),
                  {0.0f, 0.0f, -sh.tip_len / 2.0f}));
  Laid& now = _now[h];
  now.frame = frame;
  now.joints = j;
}

void ViewArms::_lay_arm(int i, const glm::vec3& wrist, const Arm& arm) {
  const size_t h = size_t(i);
  // The end nearer the hand goes first: `_bone` runs Y from its first point to its second, which
  // turns each block's wide end toward the shoulder.
  _upper[h]->set_transform(_bone(i, arm.elbow, arm.shoulder));
  _fore[h]->set_transform(_bone(i, wrist, arm.elbow));
  Laid& now = _now[h];
  now.shoulder = arm.shoulder;
  now.elbow = arm.elbow;
  now.wrist = wrist;
}

// Changes visibility and the `shown` flag only; the recorded frame, arm and joints of a hidden
// hand stay as last laid.
void ViewArms::_show(int i, bool on) {
  const size_t h = size_t(i);
  _hands[h]->set_visible(on);
  _upper[h]->set_visible(on);
  _fore[h]->set_visible(on);
  _now[h].shown = on;
}
