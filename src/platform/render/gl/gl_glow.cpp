#include "platform/render/gl/gl_glow.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "platform/render/environment.h"
#include "platform/render/gl/gl_screen_pass.h"
#include "platform/render/gl/gl_shader_sources.h"

namespace {
// What of a colour glows: the part above the threshold, plus the bloom share of all of it.
const char* const kGlowOf = R"GLSL(
uniform vec4 u_glow;  // x threshold, y bloom, z largest luminance, w 1 / levels
vec3 glow_of(vec3 c) {
  float l = dot(c, vec3(0.2126, 0.7152, 0.0722));
  float above = max(l - u_glow.x, 0.0) / max(l, 1e-4);
  vec3 g = c * (above + u_glow.y);
  float gl = dot(g, vec3(0.2126, 0.7152, 0.0722));
  if (gl > u_glow.z) g *= u_glow.z / gl;
  return g * u_glow.w;
}
)GLSL";

const char* const kBrightFragment = R"GLSL(
in vec2 v_uv;
out vec4 o_color;
uniform sampler2D u_source;
void main() {
  o_color = vec4(glow_of(texture(u_source, v_uv).rgb), 1.0);  // of the mean of the 2x2 block under it
}
)GLSL";

// The 4x4 block under a quarter-resolution pixel as four 2x2 means, each thresholded alone.
const char* const kBrightWideFragment = R"GLSL(
in vec2 v_uv;
out vec4 o_color;
uniform sampler2D u_source;
uniform vec2 u_texel;  // of the source
void main() {
  vec3 g = glow_of(texture(u_source, v_uv + u_texel * vec2(-1.0, -1.0)).rgb);
  g += glow_of(texture(u_source, v_uv + u_texel * vec2(1.0, -1.0)).rgb);
  g += glow_of(texture(u_source, v_uv + u_texel * vec2(-1.0, 1.0)).rgb);
  g += glow_of(texture(u_source, v_uv + u_texel * vec2(1.0, 1.0)).rgb);
  o_color = vec4(g * 0.25, 1.0);
}
)GLSL";

// Four bilinear taps around the centre: a 4x4 box of the finer level.
const char* const kDownFragment = R"GLSL(
in vec2 v_uv;
out vec4 o_color;
uniform sampler2D u_source;
uniform vec2 u_texel;  // of the source
void main() {
  vec3 c = texture(u_source, v_uv + u_texel * vec2(-1.0, -1.0)).rgb;
  c += texture(u_source, v_uv + u_texel * vec2(1.0, -1.0)).rgb;
  c += texture(u_source, v_uv + u_texel * vec2(-1.0, 1.0)).rgb;
  c += texture(u_source, v_uv + u_texel * vec2(1.0, 1.0)).rgb;
  o_color = vec4(c * 0.25, 1.0);
}
)GLSL";

// A 3x3 tent of the coarser level, added onto the finer one by blending.
const char* const kUpFragment = R"GLSL(
in vec2 v_uv;
out vec4 o_color;
uniform sampler2D u_source;
uniform vec2 u_texel;  // of the source
void main() {
  vec3 c = texture(u_source, v_uv).rgb * 4.0;
  c += (texture(u_source, v_uv + vec2(u_texel.x, 0.0)).rgb + texture(u_source, v_uv - vec2(u_texel.x, 0.0)).rgb +
        texture(u_source, v_uv + vec2(0.0, u_texel.y)).rgb + texture(u_source, v_uv - vec2(0.0, u_texel.y)).rgb) * 2.0;
  c += texture(u_source, v_uv + u_texel).rgb + texture(u_source, v_uv - u_texel).rgb +
       texture(u_source, v_uv + vec2(u_texel.x, -u_texel.y)).rgb +
       texture(u_source, v_uv + vec2(-u_texel.x, u_texel.y)).rgb;
  o_color = vec4(c / 16.0, 1.0);
}
)GLSL";

// The light form's whole way up in one pass: the three coarser levels' tents added onto the
// first level at once. For the next level the four taps are the level-by-level tent exactly; a
// deeper level, tented once per level on its way up, gets one tent of its own texels instead:
// a single texel's halo then differs from the nested one by up to a sixth of its peak, which
// the bilinear scaling to the screen smooths further.
const char* const kUpAllFragment = R"GLSL(
in vec2 v_uv;
out vec4 o_color;
uniform sampler2D u_source;   // the next coarser level
uniform sampler2D u_source2;  // the one below it
uniform sampler2D u_source3;  // the coarsest
uniform vec4 u_texel;   // xy of u_source, zw of u_source2
uniform vec2 u_texel3;  // of u_source3
vec3 tent(sampler2D s, vec2 d) {
  return texture(s, v_uv + d * vec2(-1.0, -1.0)).rgb + texture(s, v_uv + d * vec2(1.0, -1.0)).rgb +
         texture(s, v_uv + d * vec2(-1.0, 1.0)).rgb + texture(s, v_uv + d * vec2(1.0, 1.0)).rgb;
}
void main() {
  vec3 c = tent(u_source, u_texel.xy * 0.5) + tent(u_source2, u_texel.zw * 0.5) +
           tent(u_source3, u_texel3 * 0.5);
  o_color = vec4(c * 0.25, 1.0);
}
)GLSL";
}  // namespace

std::string GlGlow::init(const std::string& header) {
  const char* vs = GlShaderSources::SCREEN_VERTEX;
  std::string err = bright_program_.build(header, vs, std::string(kGlowOf) + kBrightFragment);
  if (err.empty()) err = bright_wide_program_.build(header, vs, std::string(kGlowOf) + kBrightWideFragment);
  if (err.empty()) err = down_program_.build(header, vs, kDownFragment);
  if (err.empty()) err = up_program_.build(header, vs, kUpFragment);
  if (err.empty()) err = up_all_program_.build(header, vs, kUpAllFragment);
  if (!err.empty()) return "glow: " + err;
  for (GlProgram* p :
       {&bright_program_, &bright_wide_program_, &down_program_, &up_program_, &up_all_program_})
    p->bind_sampler("u_source", 0);
  up_all_program_.bind_sampler("u_source2", 1);
  up_all_program_.bind_sampler("u_source3", 2);
  return "";
}

void GlGlow::compute(unsigned source, glm::ivec2 size, const Environment& env) {
  first_ = light ? 1 : 0;
  glm::ivec2 s = size;
  for (int i = 0; i < LEVELS; ++i) {
    s = glm::max(s / 2, glm::ivec2(1));
    if (i >= first_) levels_[i].ensure(s, GlRenderTarget::Format::RGBA16F, false);
  }
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);

  GlProgram& bright = light ? bright_wide_program_ : bright_program_;
  bright.use();
  bright.set("u_glow", glm::vec4(std::max(env.glow_threshold, 0.0f), std::max(env.glow_bloom, 0.0f),
                                 MAX_LUMINANCE, 1.0f / float(LEVELS - first_)));
  if (light) bright.set("u_texel", 1.0f / glm::vec2(size));
  GlScreenPass::bind_texture(0, source);
  GlScreenPass::draw(levels_[first_]);

  down_program_.use();
  for (int i = first_ + 1; i < LEVELS; ++i) {
    down_program_.set("u_texel", 1.0f / glm::vec2(levels_[i - 1].size()));
    GlScreenPass::bind_texture(0, levels_[i - 1].color_texture());
    GlScreenPass::draw(levels_[i]);
  }

  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  if (light)
    add_up_at_once();
  else
    add_up_level_by_level();
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
}

void GlGlow::add_up_level_by_level() {
  up_program_.use();
  for (int i = LEVELS - 2; i >= first_; --i) {
    up_program_.set("u_texel", 1.0f / glm::vec2(levels_[i + 1].size()));
    GlScreenPass::bind_texture(0, levels_[i + 1].color_texture());
    GlScreenPass::draw(levels_[i]);
  }
}

void GlGlow::add_up_at_once() {
  static_assert(LEVELS - 1 == 4, "the one-pass way up reads the three levels under the first");
  up_all_program_.use();
  up_all_program_.set("u_texel",
                      glm::vec4(1.0f / glm::vec2(levels_[2].size()), 1.0f / glm::vec2(levels_[3].size())));
  up_all_program_.set("u_texel3", 1.0f / glm::vec2(levels_[4].size()));
  for (int i = 2; i < LEVELS; ++i) GlScreenPass::bind_texture(i - 2, levels_[i].color_texture());
  GlScreenPass::draw(levels_[1]);
  GlScreenPass::bind_texture(1, 0);
  GlScreenPass::bind_texture(2, 0);
}
