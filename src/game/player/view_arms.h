#pragma once
#include <array>
#include <glm/glm.hpp>
#include <memory>
#include <string>

#include "platform/scene/spatial_node.h"

class Material;
class Mesh;
class MeshInstance3D;

/// The first-person arms under the camera: each hand is one bevelled grey block laid on the
/// model's "Hand" markers, with a forearm block reaching from the shoulder to the wrist. There are
/// no hand poses yet: the hands always sit on the markers.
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

  /// Lays both hands and forearms on a gun or katana model: the right hand on its "grip"
  /// marker (the katana: "hilt_r"), the left on "two" or "under" ("hilt_l"), moved toward
  /// "Mag/MagHold" by `mag_k`; a hand without a marker is hidden.
  void pose(const SpatialNode* model, float mag_k = 0.0f, float delta = 1.0f, float aim = 0.0f,
            const std::string& gun = "");

  /// Developer calibration mode; there is nothing to calibrate yet.
  bool calibrate = false;
  /// Hand blocks (right, left) and forearm blocks (right, left).
  std::array<MeshInstance3D*, 2> hands{};
  std::array<MeshInstance3D*, 2> forearms{};

 private:
  /// Lays the forearm of this side from its shoulder to the hand's wrist.
  void _reach(int side);

  std::shared_ptr<Material> _skin;
  std::shared_ptr<Mesh> _hand_mesh;
  std::shared_ptr<Mesh> _arm_mesh;
};
