/*
 * Blurs the distant part of an image in one screen pass that reads the colour and depth textures
 * of the post context and writes to its spare target. The CPU side turns the camera's settings
 * into a radius in pixels; the shader scales it by each pixel's depth. ctx.swap is set only after
 * a draw, so the early returns leave the context as it was. apply needs the program that init
 * builds.
 */
#include "platform/render/gl/gl_depth_of_field.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "platform/render/camera_3d.h"
#include "platform/render/gl/gl_render_target.h"
#include "platform/render/gl/gl_screen_pass.h"
#include "platform/render/gl/gl_shader_sources.h"

namespace {
const char* const kFragment = R"GLSL(
in vec2 v_uv;
out vec4 o_color;
uniform sampler2D u_color;
uniform sampler2D u_depth;
uniform vec2 u_clip;    // projection[2][2], projection[3][2]
uniform vec4 u_focus;   // x blur begins (m), y 1 / transition (m), z largest radius (px)
uniform vec2 u_texel;
uniform int u_taps;  // at most %TAPS%

// How far toward full blur a pixel is, 0..1.
float blur_at(vec2 uv) {
  float d = texture(u_depth, uv).r;
  float depth = u_clip.y / ((d * 2.0 - 1.0) + u_clip.x);
  return clamp((depth - u_focus.x) * u_focus.y, 0.0, 1.0);
}

void main() {
  vec4 centre = texture(u_color, v_uv);
  float own = blur_at(v_uv);
  float radius = own * u_focus.z;
  if (radius < 0.5) { o_color = centre; return; }
  vec3 sum = centre.rgb;
  float weight = 1.0;
  for (int i = 0; i < u_taps; ++i) {
    // A sunflower spiral covers the disc evenly.
    float r = sqrt((float(i) + 0.5) / float(u_taps)) * radius;
    float a = float(i) * 2.3999632;
    vec2 uv = v_uv + vec2(cos(a), sin(a)) * r * u_texel;
    float reach = blur_at(uv) * u_focus.z;
    float w = clamp(reach - r + 1.0, 0.0, 1.0);
    sum += texture(u_color, uv).rgb * w;
    weight += w;
  }
  o_color = vec4(sum / weight, centre.a);
}
)GLSL";
}  // namespace

std::string GlDepthOfField::init(const std::string& header) {
  std::string fs = kFragment;
  // The placeholder is six characters and must stay in the shader text, as replace throws when
  // find fails.
  fs.replace(fs.find("%TAPS%"), 6, std::to_string(TAPS));
  const std::string err = program_.build(header, GlShaderSources::SCREEN_VERTEX, fs);
  if (!err.empty()) return "depth of field: " + err;
  program_.bind_sampler("u_color", 0);
  program_.bind_sampler("u_depth", 1);
  return "";
}

void GlDepthOfField::apply(GlPostContext& ctx) {
  const Camera3D* cam = ctx.camera;
  if (!cam || !cam->dof_blur_far_enabled || cam->dof_blur_amount <= 0.0f) return;
  // Scaling by height keeps the blur the same share of the picture: an amount of 0.1 gives 6.4
  // pixels at 720 lines and 12.8 at 1440.
  const float radius = cam->dof_blur_amount * RADIUS_PER_AMOUNT_PX * float(ctx.size.y) / REFERENCE_HEIGHT;
  // Below this the shader would copy each pixel unchanged.
  if (radius < 0.5f) return;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  program_.use();
  program_.set("u_clip", glm::vec2(ctx.projection[2][2], ctx.projection[3][2]));
  // With blur beginning at 10 m and a transition of 5 m, a pixel 12 m away gets (12 - 10) / 5 =
  // 0.4 of the radius. The floor of 0.01 keeps a zero transition from dividing by zero.
  program_.set("u_focus", glm::vec4(cam->dof_blur_far_distance,
                                    1.0f / std::max(cam->dof_blur_far_transition, 0.01f), radius, 0.0f));
  program_.set("u_texel", 1.0f / glm::vec2(ctx.size));
  program_.set("u_taps", std::clamp(taps, 1, TAPS));
  GlScreenPass::bind_texture(1, ctx.depth_texture);
  GlScreenPass::bind_texture(0, ctx.color->color_texture());
  GlScreenPass::draw(ctx.spare->framebuffer(), ctx.size);
  glEnable(GL_DEPTH_TEST);
  ctx.swap = true;
}
