#pragma once
#include <glm/glm.hpp>
#include <vector>

#include "platform/render/gl/gl_program.h"

struct DrawList2D;
class GlTextureCache;

/// Draws the interface's `DrawList2D` over the finished 3D image at full window resolution:
/// one upload of all vertices, then one draw per run of commands that share a texture, a mode
/// and a clip rectangle.
class GlCanvas2D {
 public:
  GlCanvas2D();
  ~GlCanvas2D();
  GlCanvas2D(const GlCanvas2D&) = delete;
  GlCanvas2D& operator=(const GlCanvas2D&) = delete;

  /// "" on success, else why the program did not build.
  std::string init(const std::string& header);
  /// Draws `list` into the bound framebuffer of `size` pixels; returns the draw calls made.
  int draw(const DrawList2D& list, glm::ivec2 size, GlTextureCache& textures);
  /// The first half of drawing `list`: uploads its vertices and picks its textures, so that the
  /// list and its images need not outlive the call. False when it draws nothing.
  bool prepare(const DrawList2D& list, GlTextureCache& textures);
  /// The second half: draws what `prepare` took into the bound framebuffer of `size` pixels;
  /// returns the draw calls made.
  int draw(glm::ivec2 size);

 private:
  // Commands that continue one index run with one texture, mode and clip rectangle.
  struct Run {
    unsigned texture;
    bool coverage_mask;
    glm::vec4 clip;  // window pixels
    uint32_t first_index;
    uint32_t index_count;
  };

  GlProgram program_;
  std::vector<Run> runs_;
  float scale_ = 1.0f;
  unsigned vao_ = 0;
  unsigned vbo_ = 0;
  unsigned ibo_ = 0;
};
