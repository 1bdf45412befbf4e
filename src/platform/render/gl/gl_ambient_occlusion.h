#pragma once
#include <glm/glm.hpp>
#include <string>

#include "platform/render/gl/gl_program.h"
#include "platform/render/gl/gl_render_target.h"

class Environment;

/// Screen-space ambient occlusion and an approximation of screen-space indirect light, both at
/// half resolution (a quarter in the light form), computed between the depth pre-pass and the shading of the
/// scene so that they dim and light only the ambient part of each surface.
///
/// Occlusion: around each pixel a disc of samples (the environment's radius, projected) is
/// read back from the depth; each sample that rises above the pixel's tangent plane (the normal
/// is rebuilt from the depth) obscures it by the sine of its elevation, fading with distance.
/// Indirect light: a second, wider disc reads last frame's lit image at the same points, moved
/// to where they were last frame, and adds what faces the pixel, weighted by the cosine and the
/// distance fall-off: one bounce of light from what is on screen, a frame late, nothing from
/// what is off screen or hidden. A depth-aware 4x4 blur then removes the sampling pattern.
class GlAmbientOcclusion {
 public:
  static constexpr int OCCLUSION_SAMPLES = 8;
  static constexpr int INDIRECT_SAMPLES = 6;
  /// Largest disc on screen in half-resolution pixels, so that near walls cost no more.
  static constexpr float MAX_RADIUS_PX = 48.0f;
  /// The light form, for a software rasteriser: everything at a quarter of the resolution
  /// along each side instead of half (a quarter of the work; softer edges to the shade).
  bool light = false;

  /// Builds the programs; `header` is the GLSL version line. "" on success.
  std::string init(const std::string& header);
  /// Computes the half-resolution result from the scene depth of `size` pixels (a multisample
  /// texture when `multisampled`).
  void compute(unsigned depth_texture, bool multisampled, glm::ivec2 size, const glm::mat4& view,
               const glm::mat4& projection, const Environment& env, bool occlusion, bool indirect);
  /// Keeps a reduced copy of this frame's lit scene for next frame's indirect light; from a
  /// multisample texture of `samples` samples when not 0.
  void store_history(unsigned color_texture, glm::ivec2 size, const glm::mat4& view_projection,
                     int samples = 0);
  /// Window pixels along each side of one texel of the result.
  int block_for() const { return light ? 4 : 2; }
  /// rgb indirect light, a occlusion (1: open).
  unsigned result_texture() const { return blurred_.color_texture(); }

 private:
  // Over a plain and a multisampled scene depth: occlusion only, indirect light only, both.
  GlProgram sample_programs_[2][3];
  GlProgram blur_programs_[2];
  GlProgram history_program_;
  GlProgram history_multisample_program_;
  GlRenderTarget raw_;
  GlRenderTarget blurred_;
  GlRenderTarget history_;
  glm::mat4 history_view_projection_{1.0f};
  bool history_valid_ = false;
};
