/*
 * Reduces the version, extensions and device name of the OpenGL context to the level and flags
 * that rendering code can branch on. A context must be current when detect runs.
 */
#include "platform/render/gl/gl_features.h"

#include <epoxy/gl.h>

namespace {
// Anisotropic filtering: core since 4.6, an extension everywhere before (same enum value).
constexpr GLenum kMaxAnisotropy = 0x84FF;
}  // namespace

FeatureLevel GlFeatures::level_for(int major, int minor, FeatureLevel requested) {
  // 4.3, 4.6 and 5.0 pass, 4.2 and 3.3 do not. A request for GL43 on an older context still yields
  // GL33.
  const bool full = major > 4 || (major == 4 && minor >= 3);
  if (!full || requested == FeatureLevel::GL33) return FeatureLevel::GL33;
  return FeatureLevel::GL43;
}

GlFeatures GlFeatures::detect(FeatureLevel requested) {
  GlFeatures f;
  f.version = epoxy_gl_version();
  f.level = level_for(f.version / 10, f.version % 10, requested);
  f.compute = f.level == FeatureLevel::GL43;
  f.multi_draw_indirect = f.level == FeatureLevel::GL43;
  if (f.version >= 46 || epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic") ||
      epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) {
    GLfloat a = 1.0f;
    glGetFloatv(kMaxAnisotropy, &a);
    f.max_anisotropy = a > 1.0f ? a : 1.0f;
  }
  const GLubyte* name = glGetString(GL_RENDERER);
  // glGetString can return null, from which a std::string must not be built.
  f.renderer = name ? reinterpret_cast<const char*>(name) : "";
  f.software = f.renderer.find("llvmpipe") != std::string::npos ||
               f.renderer.find("softpipe") != std::string::npos ||
               f.renderer.find("Software Rasterizer") != std::string::npos;
  return f;
}
