/*
 * Draws full-screen passes through static calls that leave their framebuffer, viewport, active
 * unit and texture bound, so callers set the program and inputs first and rebind whatever later
 * drawing expects.
 */
#include "platform/render/gl/gl_screen_pass.h"

#include <epoxy/gl.h>

#include "platform/render/gl/gl_render_target.h"

void GlScreenPass::draw(unsigned framebuffer, glm::ivec2 size) {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, size.x, size.y);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

void GlScreenPass::draw(const GlRenderTarget& target) {
  draw(target.framebuffer(), target.size());
}

void GlScreenPass::bind_texture(int unit, unsigned texture, unsigned target) {
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindSampler(unit, 0);
  glBindTexture(target ? target : GL_TEXTURE_2D, texture);
}
