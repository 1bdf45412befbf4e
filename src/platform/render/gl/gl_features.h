#pragma once
#include <string>

/// The renderer's two feature levels: OpenGL 4.3 core (indirect multi-draw, compute) and the
/// OpenGL 3.3 core fallback (one draw per mesh run, no compute).
enum class FeatureLevel { AUTO, GL43, GL33 };

/// What the current OpenGL context offers, read once when the renderer starts.
class GlFeatures {
 public:
  /// Reads the context's version and extensions; `requested` may force the 3.3 level.
  static GlFeatures detect(FeatureLevel requested = FeatureLevel::AUTO);
  /// The level a context of version `major.minor` runs at (`requested` may only lower it).
  static FeatureLevel level_for(int major, int minor, FeatureLevel requested);

  int version = 0;  ///< major * 10 + minor
  FeatureLevel level = FeatureLevel::GL33;
  bool compute = false;  ///< compute programs and storage buffers
  bool multi_draw_indirect = false;
  float max_anisotropy = 1.0f;  ///< 1 when anisotropic filtering is missing
  std::string renderer;         ///< the driver's name for the device
  bool software = false;        ///< a CPU rasteriser (llvmpipe, softpipe) rather than a GPU
};
