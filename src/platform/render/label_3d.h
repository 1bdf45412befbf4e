#pragma once
#include <glm/glm.hpp>
#include <string>

#include "platform/scene/spatial_node.h"

/// Text placed in the 3D world: a sign on a wall or a name over a head.
class Label3D : public SpatialNode {
 public:
  explicit Label3D(std::string text = "", std::string name = "Label3D")
      : SpatialNode(std::move(name)), text(std::move(text)) {}

  std::string text;
  int font_size = 32;         ///< glyph size the text is rasterised at (px)
  float pixel_size = 0.005f;  ///< metres per rasterised pixel
  glm::vec4 modulate{1.0f};   ///< tint (sRGB with alpha)
  int outline_size = 12;      ///< outline width (px); 0 for none
  glm::vec4 outline_modulate{0.0f, 0.0f, 0.0f, 1.0f};
  bool billboard = false;      ///< turns to face the camera
  bool no_depth_test = false;  ///< drawn over everything
  bool shaded = false;         ///< lit by the scene
  bool double_sided = true;
};
