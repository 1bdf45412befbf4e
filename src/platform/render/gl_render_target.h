#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <vector>

/// An off-screen framebuffer: one colour texture and, when asked, a depth texture. The scene is
/// drawn into a floating-point one in linear light; tests and benchmarks draw the final image
/// into an 8-bit one and read it back.
class GlRenderTarget {
 public:
  enum class Format { RGBA8, RGBA16F };

  GlRenderTarget() = default;
  ~GlRenderTarget();
  GlRenderTarget(const GlRenderTarget&) = delete;
  GlRenderTarget& operator=(const GlRenderTarget&) = delete;

  /// (Re)creates the target at `size` when it differs from what exists. "" on success.
  std::string ensure(glm::ivec2 size, Format format, bool with_depth);
  void release();
  glm::ivec2 size() const { return size_; }
  unsigned framebuffer() const { return fbo_; }
  unsigned color_texture() const { return color_; }
  unsigned depth_texture() const { return depth_; }
  /// Reads the colour back as RGBA8 rows, top row first.
  std::vector<uint8_t> read_rgba8() const;

 private:
  glm::ivec2 size_{0};
  Format format_ = Format::RGBA8;
  bool with_depth_ = false;
  unsigned fbo_ = 0;
  unsigned color_ = 0;
  unsigned depth_ = 0;
};
