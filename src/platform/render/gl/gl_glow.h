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

  /// Builds the programs; `header` is the GLSL version line. "" on success.
  std::string init(const std::string& header);
  /// Builds the glow of `source` (linear light, `size` pixels).
  void compute(unsigned source, glm::ivec2 size, const Environment& env);
  /// The glow at half resolution, already divided over its levels.
  unsigned result_texture() const { return levels_[0].color_texture(); }

 private:
  GlProgram bright_program_;
  GlProgram down_program_;
  GlProgram up_program_;
  GlRenderTarget levels_[LEVELS];
};
