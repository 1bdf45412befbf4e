#pragma once
#include <glm/glm.hpp>
#include <string>

#include "platform/render/gl/gl_program.h"
#include "platform/render/gl/gl_render_target.h"

/// A spatial, edge-adaptive upscaler with sharpening, for a 3D image rendered below the output
/// size (after tone mapping, on display values). First pass: each output pixel weighs the 4x4
/// source texels around it with a windowed kernel that is stretched along the local edge and
/// narrowed across it (the direction and strength come from the luma gradient of the middle
/// 2x2), then is clamped to those middle texels so that the kernel's negative lobe cannot ring.
/// Second pass: contrast-adaptive sharpening, which pulls each pixel away from its four
/// neighbours by an amount that shrinks where the neighbourhood already spans a wide range.
class GlUpscaler {
 public:
  /// 0: mild, 1: strongest sharpening.
  float sharpness = 0.25f;
  /// The light form, for a software rasteriser: one pass over the 2x2 texels nearest each
  /// pixel, mixed like bilinear scaling but steeper where they differ, without the sharpening:
  /// about a third of the work of the two passes.
  bool light = false;

  /// Builds the programs; `header` is the GLSL version line. "" on success.
  std::string init(const std::string& header);
  /// Scales `source` (`from` pixels) up into `framebuffer` at `to` pixels.
  void draw(unsigned source, glm::ivec2 from, unsigned framebuffer, glm::ivec2 to);

 private:
  GlProgram upscale_program_;
  GlProgram sharpen_program_;
  GlProgram light_program_;
  GlRenderTarget upscaled_;
};
