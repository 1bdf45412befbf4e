#pragma once
#include <glm/glm.hpp>

#include "platform/scene/spatial_node.h"

class RenderWorld;

/// What all lights share: colour, energy and shadows. A light shines along its -Z axis.
class Light3D : public SpatialNode {
 public:
  enum class Kind { DIRECTIONAL, OMNI, SPOT };

  Light3D(std::string name, Kind kind) : SpatialNode(std::move(name)), kind_(kind) {}
  Kind kind() const { return kind_; }

  glm::vec3 color{1.0f};  ///< sRGB
  float energy = 1.0f;
  bool shadow_enabled = false;
  /// How dark shadows are: 1 full, 0 none.
  float shadow_opacity = 1.0f;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  Kind kind_;
  RenderWorld* world_ = nullptr;
};
