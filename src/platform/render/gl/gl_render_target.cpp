/*
 * Creates, resolves and reads back a framebuffer with its colour and optional depth texture.
 * `ensure` compares the request with the stored parameters and rebuilds everything on any
 * difference, so texture names fetched earlier may be stale after it. A rebuild and `blit_to` both
 * leave framebuffer 0 bound, so callers must bind their own target afterwards.
 */
#include "platform/render/gl/gl_render_target.h"

#include <epoxy/gl.h>

#include <algorithm>

GlRenderTarget::~GlRenderTarget() {
  release();
}

void GlRenderTarget::release() {
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (color_) glDeleteTextures(1, &color_);
  if (depth_) glDeleteTextures(1, &depth_);
  // Zeroed names make a second release do nothing and force the next `ensure` to build again,
  // whatever format and sample count are still stored.
  fbo_ = color_ = depth_ = 0;
  size_ = {0, 0};
}

// The parameters travel with the GL objects; otherwise `ensure` would compare a request with the
// description of the other target's textures. A new member has to be swapped here as well.
void GlRenderTarget::swap(GlRenderTarget& other) {
  std::swap(size_, other.size_);
  std::swap(format_, other.format_);
  std::swap(with_depth_, other.with_depth_);
  std::swap(samples_, other.samples_);
  std::swap(fbo_, other.fbo_);
  std::swap(color_, other.color_);
  std::swap(depth_, other.depth_);
}

namespace {
GLenum internal_format(GlRenderTarget::Format f) {
  switch (f) {
    case GlRenderTarget::Format::RGBA16F:
      return GL_RGBA16F;
    case GlRenderTarget::Format::R32F:
      return GL_R32F;
    default:
      return GL_RGBA8;
  }
}
}  // namespace

std::string GlRenderTarget::ensure(glm::ivec2 size, Format format, bool with_depth, int samples) {
  // A size of 0x0 becomes 1x1, because a framebuffer attachment without area is incomplete.
  size = glm::max(size, glm::ivec2(1));
  // Sample counts of 0 and 1 both mean a plain target, so changing between them causes no rebuild.
  samples = samples > 1 ? samples : 0;
  if (fbo_ && size == size_ && format == format_ && with_depth == with_depth_ && samples == samples_)
    return "";
  release();
  size_ = size;
  format_ = format;
  with_depth_ = with_depth;
  samples_ = samples;
  glGenFramebuffers(1, &fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  if (samples > 0) {
    // Textures rather than renderbuffers, so that a pass can read single samples (the depth
    // the screen-space effects start from) without resolving the whole image first.
    glGenTextures(1, &color_);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, color_);
    // GL_TRUE asks for fixed sample locations. The colour and depth textures must agree on this
    // and on the sample count for the framebuffer to be complete.
    glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, internal_format(format), size.x, size.y,
                            GL_TRUE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, color_, 0);
    if (with_depth) {
      glGenTextures(1, &depth_);
      glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, depth_);
      glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, GL_DEPTH_COMPONENT24, size.x, size.y,
                              GL_TRUE);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D_MULTISAMPLE, depth_, 0);
    }
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
  } else {
    glGenTextures(1, &color_);
    glBindTexture(GL_TEXTURE_2D, color_);
    switch (format) {
      case Format::RGBA16F:
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, size.x, size.y, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
        break;
      case Format::R32F:
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, size.x, size.y, 0, GL_RED, GL_FLOAT, nullptr);
        break;
      default:
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    // Only level 0 exists, and GL's default minifying filter expects mipmaps, without which the
    // texture would be incomplete. Multisample textures take no filter settings, so the branch
    // above sets none.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
    if (with_depth) {
      glGenTextures(1, &depth_);
      glBindTexture(GL_TEXTURE_2D, depth_);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size.x, size.y, 0, GL_DEPTH_COMPONENT,
                   GL_UNSIGNED_INT, nullptr);
      // Nearest keeps a depth read from mixing the values of neighbouring surfaces across an edge.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth_, 0);
    }
  }
  // The check looks at the bound framebuffer, so it has to come before the unbinding.
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    // Clears the size and names recorded above, so the next call tries again instead of taking the
    // failed target for a finished one.
    release();
    return "an off-screen target could not be made";
  }
  return "";
}

void GlRenderTarget::blit_to(const GlRenderTarget& dst, bool color, bool depth) const {
  const GLbitfield bits = (color ? GL_COLOR_BUFFER_BIT : 0u) | (depth ? GL_DEPTH_BUFFER_BIT : 0u);
  if (!fbo_ || !dst.fbo_ || bits == 0) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst.fbo_);
  // GL accepts only GL_NEAREST when depth is copied, and resolving samples requires both
  // rectangles to have the same size.
  glBlitFramebuffer(0, 0, size_.x, size_.y, 0, 0, dst.size_.x, dst.size_.y, bits, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// A multisampled target has to be resolved into a plain one first, since glReadPixels refuses
// multisampled framebuffers. A target that was never made has size 0x0 and gives an empty vector.
std::vector<uint8_t> GlRenderTarget::read_rgba8() const {
  std::vector<uint8_t> px(size_t(size_.x) * size_t(size_.y) * 4);
  if (!fbo_) return px;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  // Rows must follow each other without padding, as the row arithmetic below assumes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, size_.x, size_.y, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // GL reads bottom row first; callers think of images top row first.
  const size_t row = size_t(size_.x) * 4;
  std::vector<uint8_t> tmp(row);
  // Swaps rows from the outside in: with a height of 5, rows 0 and 4 trade places, then 1 and 3,
  // and the middle row 2 stays.
  for (int y = 0; y < size_.y / 2; ++y) {
    uint8_t* a = px.data() + size_t(y) * row;
    uint8_t* b = px.data() + size_t(size_.y - 1 - y) * row;
    std::copy(a, a + row, tmp.data());
    std::copy(b, b + row, a);
    std::copy(tmp.data(), tmp.data() + row, b);
  }
  return px;
}
