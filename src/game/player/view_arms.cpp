#include "game/player/view_arms.h"

#include <algorithm>
#include <cmath>

#include "game/core/block_mesh.h"
#include "game/core/weapon_record.h"
#include "game/player/arm_poses.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"

namespace {
// The hand marker of this side, or null.
const SpatialNode* marker_of(const SpatialNode* model, int side) {
  if (!model || !model->has_meta("hands")) return nullptr;
  const auto* ids = std::get_if<std::vector<ObjectId>>(&model->get_meta("hands"));
  if (!ids) return nullptr;
  const SpatialNode* found = nullptr;
  int rank = 99;
  for (ObjectId id : *ids) {
    const auto* n = dynamic_cast<const SpatialNode*>(Object::from_id(id));
    if (!n || !n->has_meta("kind")) continue;
    const auto* kind = std::get_if<std::string>(&n->get_meta("kind"));
    if (!kind) continue;
    // The right hand takes the grip, the left the fore grip; a pistol's one marker is a
    // two-handed grip that both hands share.
    int r = 99;
    if (side == 0) r = *kind == "grip" || *kind == "hilt_r" ? 0 : *kind == "two" ? 1 : 99;
    if (side == 1) r = *kind == "under" || *kind == "hilt_l" ? 0 : *kind == "two" ? 1 : 99;
    if (r < rank) {
      rank = r;
      found = n;
    }
  }
  return found;
}
}  // namespace

ViewArms::ViewArms() : SpatialNode("Arms") {
  _skin = Material::lit(glm::vec4(SKIN, 1.0f), ROUGHNESS);
  // Right before the eye, the arms hide much of the scene: drawn first, what they cover is not
  // shaded.
  _skin->render_priority = DRAW_FIRST;
  _hand_mesh = BlockMesh::block(HAND, 0.012f);
  _arm_mesh = BlockMesh::block({FOREARM, FOREARM, 1.0f}, 0.012f);
  const char* names[2][2] = {{"HandR", "ForearmR"}, {"HandL", "ForearmL"}};
  for (int side = 0; side < 2; ++side) {
    hands[size_t(side)] = make_child<MeshInstance3D>(names[side][0], _hand_mesh);
    forearms[size_t(side)] = make_child<MeshInstance3D>(names[side][1], _arm_mesh);
    for (MeshInstance3D* m : {hands[size_t(side)], forearms[size_t(side)]}) {
      m->set_material_override(_skin);
      m->set_cast_shadow(false);
      m->set_visible(false);
    }
  }
}

void ViewArms::pose(const SpatialNode* model, float mag_k, float delta, float aim, const std::string& gun,
                    const ArmPose* p) {
  // The blocks settle at once, and the gun's name picks nothing they could show.
  (void)delta;
  (void)gun;
  for (int side = 0; side < 2; ++side) {
    Transform3D hx;
    bool laid = false;
    if (model && p) {
      hx = _by_pose(*model, *p, side, aim);
      laid = true;
    } else {
      laid = _on_marker(model, side, hx);
    }
    MeshInstance3D* hand = hands[size_t(side)];
    hand->set_visible(laid);
    forearms[size_t(side)]->set_visible(laid);
    if (!laid) continue;
    // Over a reload the left hand goes to the magazine and back.
    const auto* hold = side == 1 && model && mag_k > 0.0f
                           ? dynamic_cast<const SpatialNode*>(model->get_node("Mag/MagHold"))
                           : nullptr;
    if (hold)
      hx.origin = glm::mix(hx.origin, to_local(hold->global_position()), std::clamp(mag_k, 0.0f, 1.0f));
    hand->set_transform(hx);
    _reach(side);
  }
}

const ArmPose* ViewArms::by_hand(const WeaponRecord& w, const glm::vec3& hip,
                                 const glm::vec3& hip_rot_deg) const {
  // The hip placement seeds a pose of its own only in calibration, which the blocks lack.
  (void)hip;
  (void)hip_rot_deg;
  return ArmPoses::find(w.id);
}

Transform3D ViewArms::_by_pose(const SpatialNode& model, const ArmPose& p, int side, float aim) const {
  const auto placed = [](const ArmPose::Hand& h) {
    return Transform3D(Basis::from_euler(glm::radians(glm::vec3(h.rot))), glm::vec3(h.pos));
  };
  Transform3D t = placed(p.hands[size_t(side)]);
  // Positions lerp and turns slerp toward the aimed stance.
  if (p.aim && aim > 0.0f) t = t.interpolate_with(placed(p.aim->hands[size_t(side)]), std::min(aim, 1.0f));
  const Transform3D local = global_transform().affine_inverse() * model.global_transform();
  const Transform3D hx = local * t;
  return Transform3D(hx.basis.orthonormalized(), hx.origin);
}

bool ViewArms::_on_marker(const SpatialNode* model, int side, Transform3D& out) const {
  const SpatialNode* at = marker_of(model, side);
  if (!at) return false;
  const Transform3D local = global_transform().affine_inverse() * at->global_transform();
  // On a gun the left hand wraps the grip from the left; on a hilt both close round it.
  const auto* kind = std::get_if<std::string>(&at->get_meta("kind"));
  const bool hilt = kind && kind->starts_with("hilt");
  const glm::vec3 off = hilt ? glm::vec3(0.0f) : glm::vec3(side == 1 ? -0.02f : 0.0f, -0.01f, 0.0f);
  out = Transform3D(local.basis.orthonormalized(), local.xform(off));
  return true;
}

void ViewArms::_reach(int side) {
  MeshInstance3D* arm = forearms[size_t(side)];
  const Transform3D& hx = hands[size_t(side)]->transform();
  const glm::vec3 wrist = hx.xform({0.0f, -0.02f, 0.05f});
  const glm::vec3 shoulder{side == 0 ? SHOULDER.x : -SHOULDER.x, SHOULDER.y, SHOULDER.z};
  const glm::vec3 d = wrist - shoulder;
  // The forearm reaches a forearm's length back toward the shoulder; farther it would pass
  // beside the eye and fill the view.
  const float len = std::min(glm::length(d), FOREARM_LEN);
  if (len < 1e-4f) {
    arm->set_visible(false);
    return;
  }
  // The block's unit length is stretched along its z from the shoulder to the wrist.
  const glm::vec3 z = -d / glm::length(d);
  const glm::vec3 up = std::abs(z.y) > 0.95f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
  const glm::vec3 x = glm::normalize(glm::cross(up, z));
  const glm::vec3 y = glm::cross(z, x);
  arm->set_transform(Transform3D(Basis(x, y, z * len), wrist + z * (len * 0.5f)));
}
