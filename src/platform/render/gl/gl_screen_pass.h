#pragma once
#include <glm/glm.hpp>

class GlRenderTarget;

/// The two steps every full-screen pass repeats: pointing a texture unit at a texture, and
/// drawing the one triangle that covers the view (its corners come from the vertex index, see
/// the screen vertex program) into a framebuffer.
class GlScreenPass {
 public:
  /// Draws the covering triangle into `framebuffer` over `size` pixels.
  static void draw(unsigned framebuffer, glm::ivec2 size);
  static void draw(const GlRenderTarget& target);
  /// Binds `texture` on `unit` with no sampler object, as the shadow maps leave comparing
  /// samplers on some units. `target` is a GL texture target (GL_TEXTURE_2D when 0).
  static void bind_texture(int unit, unsigned texture, unsigned target = 0);
};
