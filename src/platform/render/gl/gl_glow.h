#pragma once
#include <glm/glm.hpp>
#include <string>

#include "platform/render/gl/gl_program.h"
#include "platform/render/gl/gl_render_target.h"

class Environment;

/// Glow (bloom): the light above the environment's threshold, plus its bloom fraction of every
/// pixel, is taken at half resolution, halved LEVELS - 1 times more, and the levels are summed
/// back up, each scaled up with a tent filter: the wide, soft halo of a bright patch. The result
/// is added to the image before tone mapping.
class GlGlow {
 public:
  static constexpr int LEVELS = 5;
  /// Brightest a glowing pixel may be (linear), so that single hot pixels do not flare.
  static constexpr float MAX_LUMINANCE = 16.0f;

  /// The light form for software rasterisers, where each pass costs every pixel it writes: the
  /// glow starts at a quarter of the resolution (its first level taken from four thresholded
  /// taps, as the half-resolution level would have been halved) and each level is added up with
  /// four bilinear taps of its own texels. The half-resolution level, four fifths of the
  /// pixels of the full form, is left out; the halo is the same brightness, its tightest ring a
  /// little wider. The levels are added back up in one pass rather than one per level, as a
  /// software rasteriser's threads all wait for each pass to end before the next begins.
  bool light = false;

  /// Builds the programs; `header` is the GLSL version line. "" on success.
  std::string init(const std::string& header);
  /// Builds the glow of `source` (linear light, `size` pixels).
  void compute(unsigned source, glm::ivec2 size, const Environment& env);
  /// The glow at half resolution (a quarter in the light form), already divided over its levels.
  unsigned result_texture() const { return levels_[first_].color_texture(); }
  /// Screen passes the last `compute` drew.
  int passes() const { return first_ > 0 ? LEVELS : 2 * LEVELS - 1; }

 private:
  void add_up_level_by_level();
  void add_up_at_once();

  GlProgram bright_program_;
  GlProgram bright_wide_program_;  // the light form's first level, from four taps
  GlProgram down_program_;
  GlProgram up_program_;
  GlProgram up_all_program_;  // the light form's whole way up in one pass
  GlRenderTarget levels_[LEVELS];
  int first_ = 0;  // the finest level the last `compute` drew
};
