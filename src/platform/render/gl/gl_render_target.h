#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <vector>

/// An off-screen framebuffer: one colour texture and, when asked, a depth texture. The scene is
/// drawn into a floating-point one in linear light; tests and benchmarks draw the final image
/// into an 8-bit one and read it back. A multisampled target keeps multisample textures; it is
/// resolved into a plain one of the same size before anything filters it, but single samples
/// may be fetched from it directly.
class GlRenderTarget {
 public:
  enum class Format { RGBA8, RGBA16F, R32F };

  GlRenderTarget() = default;
  ~GlRenderTarget();
  GlRenderTarget(const GlRenderTarget&) = delete;
  GlRenderTarget& operator=(const GlRenderTarget&) = delete;

  /// (Re)creates the target at `size` when it differs from what exists; `samples` above 1
  /// makes it multisampled. "" on success.
  std::string ensure(glm::ivec2 size, Format format, bool with_depth, int samples = 0);
  void release();
  /// Trades GPU objects with `other` (a renderer draws a second image through its own targets).
  void swap(GlRenderTarget& other);
  glm::ivec2 size() const { return size_; }
  int samples() const { return samples_; }
  unsigned framebuffer() const { return fbo_; }
  /// GL_TEXTURE_2D textures, or GL_TEXTURE_2D_MULTISAMPLE ones for a multisampled target.
  unsigned color_texture() const { return color_; }
  unsigned depth_texture() const { return depth_; }
  /// Copies colour and/or depth into `dst` (same size), resolving samples.
  void blit_to(const GlRenderTarget& dst, bool color, bool depth) const;
  /// Reads the colour back as RGBA8 rows, top row first.
  std::vector<uint8_t> read_rgba8() const;

 private:
  glm::ivec2 size_{0};
  Format format_ = Format::RGBA8;
  bool with_depth_ = false;
  int samples_ = 0;
  unsigned fbo_ = 0;
  unsigned color_ = 0;
  unsigned depth_ = 0;
};
