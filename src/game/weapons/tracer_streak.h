#pragma once
#include <glm/glm.hpp>
#include <memory>

#include "platform/render/mesh_instance_3d.h"

class Material;
class Mesh;

/// The streak that shows a bullet's path for a moment: a shared unit box stretched along the
/// path, with a material of its own since each streak fades on its own. Ballistics keeps the
/// streaks that have faded and lays them along later paths, so a burst of fire builds no node
/// or material per shot.
class TracerStreak : public MeshInstance3D {
 public:
  TracerStreak(std::shared_ptr<Mesh> unit_streak, const glm::vec4& color);

  /// Opacity of its own material.
  void set_alpha(float alpha);
  /// Shown again at full colour for a new path.
  void revive();
  /// Done with: hidden, and every handle to it reads as gone, as if it had been freed.
  void retire();
  bool retired() const { return retired_; }

 private:
  std::shared_ptr<Material> material_;
  glm::vec4 color_;
  bool retired_ = false;
};
