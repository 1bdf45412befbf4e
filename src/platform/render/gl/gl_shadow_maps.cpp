/*
 * Owns the depth textures, framebuffers and samplers that shadow passes draw into and scene
 * programs read from. A pass sizes an array with an `ensure` call, begins a layer (or copies the
 * kept one into it), draws its casters, and later binds the arrays for reading. The draw
 * framebuffer is shared by every layer, so beginning one detaches the one before. All of it needs
 * the GL context current, construction and destruction included.
 */
#include "platform/render/gl/gl_shadow_maps.h"

#include <epoxy/gl.h>

#include <algorithm>

GlShadowMaps::GlShadowMaps() {
  glGenFramebuffers(1, &fbo_);
  glGenFramebuffers(1, &copy_fbo_);
  glGenSamplers(1, &compare_sampler_);
  glSamplerParameteri(compare_sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(compare_sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(compare_sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(compare_sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // A lookup yields 1 where the reference is at most the stored depth: 0.4 against 0.5 is lit,
  // against 0.3 shadowed. With linear filtering the results of neighbouring texels are blended,
  // not their depths.
  glSamplerParameteri(compare_sampler_, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glSamplerParameteri(compare_sampler_, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glGenSamplers(1, &depth_sampler_);
  glSamplerParameteri(depth_sampler_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glSamplerParameteri(depth_sampler_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glSamplerParameteri(depth_sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(depth_sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // The sun's maps are orthographic, so depth is linear: 16 bits give steps of a few millimetres
  // over the whole range and halve the memory read per lookup. Spot and omni maps are
  // perspective and keep full float depth.
  sun_.format = GL_DEPTH_COMPONENT16;
  sun_kept_.format = sun_.format;
  local_.format = GL_DEPTH_COMPONENT32F;
  // Tiny arrays until shadows are asked for, so the programs always have something bound.
  ensure(sun_, 1, 1);
  ensure(local_, 1, 1);
}

// The kept array's name is still 0 if `ensure_sun` was never called; GL ignores 0 when deleting.
GlShadowMaps::~GlShadowMaps() {
  glDeleteFramebuffers(1, &fbo_);
  glDeleteFramebuffers(1, &copy_fbo_);
  glDeleteSamplers(1, &compare_sampler_);
  glDeleteSamplers(1, &depth_sampler_);
  glDeleteTextures(1, &sun_.texture);
  glDeleteTextures(1, &sun_kept_.texture);
  glDeleteTextures(1, &local_.texture);
}

// Layers only grow while the size stays: after 4 layers of 2048, asking for 2 of 2048 changes
// nothing, but 2 of 1024 makes a new array. New storage has undefined contents unless the size is
// 1, so a layer must be begun or copied into before it is read.
bool GlShadowMaps::ensure(Array& a, int layers, int size) {
  layers = std::max(layers, 1);
  size = std::max(size, 1);
  if (a.texture && a.layers >= layers && a.size == size) return false;
  if (a.texture) glDeleteTextures(1, &a.texture);
  glGenTextures(1, &a.texture);
  glBindTexture(GL_TEXTURE_2D_ARRAY, a.texture);
  glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_DEPTH_COMPONENT32F, size, size, layers, 0, GL_DEPTH_COMPONENT,
               GL_FLOAT, nullptr);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, 0);
  a.layers = layers;
  a.size = size;
  if (size == 1) {
    // Cleared to the far plane: everything reads as lit.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    for (int l = 0; l < layers; ++l) begin(a, l);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  return true;
}

void GlShadowMaps::ensure_sun(int layers, int size) {
  // The constructor makes `sun_` but not `sun_kept_`, so the second test lets the first call
  // through even when `sun_` already fits. The new generation then makes GlShadowCache forget what
  // the old layers held.
  if (!ensure(sun_, layers, size) && sun_kept_.texture) return;
  ensure(sun_kept_, sun_.layers, sun_.size);
  ++sun_generation_;
}
void GlShadowMaps::ensure_local(int layers, int size) {
  ensure(local_, layers, size);
}

void GlShadowMaps::begin(const Array& a, int layer) {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, a.texture, 0, layer);
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  glViewport(0, 0, a.size, a.size);
  // Clearing obeys the depth mask, so with writes left off by an earlier pass the old depth would
  // stay.
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
}

void GlShadowMaps::begin_sun_layer(int layer) {
  begin(sun_, layer);
}
void GlShadowMaps::begin_local_layer(int layer) {
  begin(local_, layer);
}

void GlShadowMaps::begin_sun_kept_layer(int layer) {
  begin(sun_kept_, layer);
}

void GlShadowMaps::copy_kept_to_sun_layer(int layer) {
  // Source and target need a framebuffer each, as both are depth attachments. The blit covers the
  // whole layer, which is why no clear comes first.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, copy_fbo_);
  glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, sun_kept_.texture, 0, layer);
  glReadBuffer(GL_NONE);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
  glFramebufferTextureLayer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, sun_.texture, 0, layer);
  glDrawBuffer(GL_NONE);
  glDepthMask(GL_TRUE);
  glBlitFramebuffer(0, 0, sun_.size, sun_.size, 0, 0, sun_.size, sun_.size, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glViewport(0, 0, sun_.size, sun_.size);
}

void GlShadowMaps::bind_for_reading(int sun_compare, int sun_depth, int local_compare) const {
  glActiveTexture(GL_TEXTURE0 + sun_compare);
  glBindTexture(GL_TEXTURE_2D_ARRAY, sun_.texture);
  // A sampler object overrides the texture's own parameters, which lets the one sun texture be
  // compared on one unit and read as plain depth on another. It stays on its unit for whatever
  // texture is bound there next.
  glBindSampler(sun_compare, compare_sampler_);
  glActiveTexture(GL_TEXTURE0 + sun_depth);
  glBindTexture(GL_TEXTURE_2D_ARRAY, sun_.texture);
  glBindSampler(sun_depth, depth_sampler_);
  glActiveTexture(GL_TEXTURE0 + local_compare);
  glBindTexture(GL_TEXTURE_2D_ARRAY, local_.texture);
  glBindSampler(local_compare, compare_sampler_);
  glActiveTexture(GL_TEXTURE0);
}
