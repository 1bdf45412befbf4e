/*
 * Sets blending, depth writes and depth testing on each call, so none of these switches carries
 * over from the previous material; the blend function changes only for blended ones.
 */
#include "platform/render/gl/gl_blend_state.h"

#include <epoxy/gl.h>

#include "platform/render/material.h"

void GlBlendState::apply(const Material& m) {
  const bool blended = m.transparency == Transparency::ALPHA;
  if (blended) {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  glDepthMask(blended || m.no_depth_test ? GL_FALSE : GL_TRUE);
  if (m.no_depth_test) {
    glDisable(GL_DEPTH_TEST);
  } else {
    glEnable(GL_DEPTH_TEST);
  }
}
