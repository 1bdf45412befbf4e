#pragma once
#include <string>

/// What a navigation mesh is baked for: the voxel grid and the agent that walks it. The defaults
/// are the walking agent of the arenas; the wide map changes only the radius.
struct NavBakeSettings {
  float cell_size = 0.1f;       ///< m, horizontal voxel size
  float cell_height = 0.1f;     ///< m, vertical voxel size
  float agent_height = 1.7f;    ///< m, least clearance above walkable ground
  float agent_radius = 0.4f;    ///< m, how far the mesh keeps from walls and ledges
  float max_climb = 0.2f;       ///< m, highest step the agent walks up or down
  float max_slope_deg = 35.0f;  ///< steepest walkable ground

  /// "" when the values can be baked with, else what is wrong.
  std::string check() const {
    auto positive = [](float v) { return v > 0.0f && v < 1e6f; };
    if (!positive(cell_size) || !positive(cell_height)) return "cell size and height must be positive";
    if (!positive(agent_height)) return "agent height must be positive";
    if (!(agent_radius >= 0.0f && agent_radius < 1e6f)) return "agent radius must not be negative";
    if (!(max_climb >= 0.0f && max_climb < 1e6f)) return "climb must not be negative";
    if (!(max_slope_deg >= 0.0f && max_slope_deg < 90.0f)) return "slope must lie in [0, 90) degrees";
    return "";
  }
};
