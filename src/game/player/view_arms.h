#pragma once
#include <array>
#include <glm/glm.hpp>
#include <memory>
#include <string>

#include "platform/scene/spatial_node.h"

struct ArmPose;
class Material;
class Mesh;
class MeshInstance3D;
struct WeaponRecord;

/// The first-person arms under the camera: each hand is one bevelled grey block, with a forearm
/// block reaching from the shoulder to the wrist. Given a hand pose, the blocks lie where the
/// pose puts the hands on the model; without one, on the model's "Hand" markers.
class ViewArms : public SpatialNode {
 public:
  /// The right shoulder in the arms' frame; the left mirrors x.
  static constexpr glm::vec3 SHOULDER{0.2f, -0.22f, 0.06f};
  static constexpr glm::vec3 SKIN{0.4f, 0.41f, 0.43f};
  static constexpr float ROUGHNESS = 0.8f;
  /// Hand block (m): across, up, along the gun.
  static constexpr glm::vec3 HAND{0.045f, 0.09f, 0.1f};
  /// Forearm block thickness (m).
  static constexpr float FOREARM = 0.065f;
  /// Forearm block length at most (m).
  static constexpr float FOREARM_LEN = 0.26f;
  /// Draw order of the arms' surfaces: before the scene's.
  static constexpr int DRAW_FIRST = -1;

  ViewArms();

  /// Lays both hands and forearms on a gun or katana model. With a pose `p`, each hand lies at
  /// its side's place and turn blended toward the pose's aimed stance by `aim` (in the model's
  /// frame), both shown. Without one, the right hand on the model's "grip" marker (the katana:
  /// "hilt_r"), the left on "two" or "under" ("hilt_l"), and a hand without a marker is hidden.
  /// Either way the left hand moves toward "Mag/MagHold" by `mag_k`.
  void pose(const SpatialNode* model, float mag_k = 0.0f, float delta = 1.0f, float aim = 0.0f,
            const std::string& gun = "", const ArmPose* p = nullptr);
  /// The hand pose for a gun: its built-in one, null for a gun without one. `hip` and
  /// `hip_rot_deg` are the hip placement the caller would use otherwise.
  const ArmPose* by_hand(const WeaponRecord& w, const glm::vec3& hip, const glm::vec3& hip_rot_deg) const;

  /// Developer calibration mode: while on, the user's presets are not applied.
  bool calibrate = false;
  /// Hand blocks (right, left) and forearm blocks (right, left).
  std::array<MeshInstance3D*, 2> hands{};
  std::array<MeshInstance3D*, 2> forearms{};

 private:
  /// The hand of this side where the pose puts it, in the arms' frame.
  Transform3D _by_pose(const SpatialNode& model, const ArmPose& p, int side, float aim) const;
  /// The hand of this side on its marker, in the arms' frame; false without a marker.
  bool _on_marker(const SpatialNode* model, int side, Transform3D& out) const;
  /// Lays the forearm of this side from its shoulder to the hand's wrist.
  void _reach(int side);

  std::shared_ptr<Material> _skin;
  std::shared_ptr<Mesh> _hand_mesh;
  std::shared_ptr<Mesh> _arm_mesh;
};
