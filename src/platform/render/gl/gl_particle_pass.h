#pragma once
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "platform/math/aabb.h"
#include "platform/render/gl/gl_program.h"

class GlTextureCache;
class Material;
class ParticleBurst;
class RenderWorld;

/// Draws the live particles of a world's bursts as camera-facing squares, unshaded: the
/// material's colour times its texture (times the particle's colour with `vertex_color`), plus
/// its emission, under the scene's fog. The particles of every burst of one material go out as
/// one instanced draw; opaque materials first, then the blended ones back to front by burst.
class GlParticlePass {
 public:
  /// Texture unit of the particle texture.
  static constexpr int TEXTURE_UNIT = 0;

  GlParticlePass();
  ~GlParticlePass();
  GlParticlePass(const GlParticlePass&) = delete;
  GlParticlePass& operator=(const GlParticlePass&) = delete;

  /// Builds the program (the frame's uniform block at `frame_binding`). "" on success.
  std::string init(const std::string& header, unsigned frame_binding);
  /// Draws into the bound target, with the frame's uniforms bound, the bursts on a layer of
  /// `cull_mask` whose bounds `sees` accepts, seen from `eye`. Returns the draw calls made.
  int draw(const RenderWorld& world, const glm::vec3& eye, uint32_t cull_mask,
           const std::function<bool(const Aabb&)>& sees, GlTextureCache& textures);
  /// Particles the last `draw` drew.
  int particles_drawn() const { return particles_drawn_; }

 private:
  struct Visible {
    const ParticleBurst* burst;
    const Material* material;
    float depth;  // from the camera
  };

  GlProgram program_;
  unsigned vao_ = 0;
  unsigned buffer_ = 0;
  size_t capacity_ = 0;
  int particles_drawn_ = 0;
  std::vector<Visible> visible_;
  std::vector<glm::vec4> data_;  // two per particle: centre and size, sRGB colour with alpha
};
