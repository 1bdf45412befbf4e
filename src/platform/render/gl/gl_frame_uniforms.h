#pragma once
#include <glm/glm.hpp>

/// The C++ mirror of the `Frame` uniform block of the scene programs (std140: only vec4 and
/// mat4 members, so the layouts agree without padding rules).
struct GlFrameUniforms {
  static constexpr int MAX_CASCADES = 4;
  static constexpr int MAX_LOCAL_SHADOWS = 12;

  glm::mat4 view{1.0f};
  glm::mat4 projection{1.0f};
  glm::mat4 view_projection{1.0f};
  glm::mat4 inv_view_projection{1.0f};
  glm::vec4 camera_position{0.0f};
  glm::vec4 sky_top{0.0f};
  glm::vec4 sky_horizon{0.0f};
  glm::vec4 ground_horizon{0.0f};
  glm::vec4 ground_bottom{0.0f};
  glm::vec4 ambient_up{0.0f};
  glm::vec4 ambient_side{0.0f};
  glm::vec4 ambient_down{0.0f};
  glm::vec4 background{0.0f};
  glm::vec4 sun_direction{0.0f};
  glm::vec4 sun_color{0.0f};
  glm::vec4 sun_shadow{0.0f};
  glm::vec4 sun_disc{0.0f};
  glm::vec4 cascade_far{0.0f};
  glm::mat4 cascade_matrix[MAX_CASCADES]{};
  glm::vec4 cascade_texel[MAX_CASCADES]{};
  glm::vec4 light_count{0.0f};
  glm::vec4 cluster_grid{1.0f};
  glm::vec4 cluster_depth{0.0f};
  glm::vec4 fog{0.0f};
  glm::vec4 fog_params{0.0f};
  glm::vec4 screen{0.0f};
  glm::mat4 local_shadow_matrix[MAX_LOCAL_SHADOWS]{};
  glm::vec4 decal_grid{1.0f};
  glm::vec4 decal_depth{0.0f};
  /// The screen rectangle (pixels x0, y0, x1, y1) holding every cluster a decal reaches.
  glm::vec4 decal_reach{0.0f};
  /// The nearest local light as GlLightClusters::Light lays it out: a frame with one light alone
  /// reads it from here rather than from the clusters.
  glm::vec4 first_light[4]{};
};
