#pragma once
#include <string>

#include "platform/render/gl/gl_post_effect.h"
#include "platform/render/gl/gl_program.h"

/// The camera's far depth of field: each pixel gathers a disc of neighbours, its size set by
/// how far beyond the focus its depth lies. A neighbour counts only when its own blur reaches
/// the pixel, so a sharp object in front keeps its outline against the blurred distance.
/// Runs first in the post chain, when the current camera asks for it.
class GlDepthOfField : public GlPostEffect {
 public:
  static constexpr int TAPS = 24;
  /// Blur radius in pixels per unit of blur amount, at REFERENCE_HEIGHT lines.
  static constexpr float RADIUS_PER_AMOUNT_PX = 64.0f;
  static constexpr float REFERENCE_HEIGHT = 720.0f;
  /// Neighbours each blurred pixel gathers, 1 to TAPS.
  int taps = TAPS;

  /// Builds the program; `header` is the GLSL version line. "" on success.
  std::string init(const std::string& header);
  void apply(GlPostContext& context) override;

 private:
  GlProgram program_;
};
