/*
 * Works out ambient occlusion and one bounce of indirect light from the scene's depth, at a
 * reduced resolution, with the light in rgb and the unoccluded share in alpha. `compute` samples
 * the depth into `raw_` and smooths that into `blurred_`. `store_history` keeps a shrunken copy of
 * the lit scene with the matrix it was drawn with, which a later `compute` reads as its light
 * source. Indirect light therefore starts only once a history of the same reduced size exists.
 * `init` must have succeeded before either is called.
 */
#include "platform/render/gl/gl_ambient_occlusion.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <string>

#include "platform/render/environment.h"
#include "platform/render/gl/gl_screen_pass.h"
#include "platform/render/gl/gl_shader_sources.h"

namespace {
// The view depth (m) under a texel of the reduced resolution, from the window depth of the first
// pixel of its block; a multisampled scene is read at its first sample, as resolving its depth
// would. Read where it is needed rather than reduced in a pass of its own first: a software
// rasteriser holds back a pass that reads another's image until that pass is drawn, and each such
// wait costs it more than all these reads.
const char* const kViewDepth = R"GLSL(
#ifdef MULTISAMPLE
uniform sampler2DMS u_depth;
#else
uniform sampler2D u_depth;
#endif
uniform vec2 u_clip;  // projection[2][2], projection[3][2]
uniform int u_block;  // window pixels along each side of a block
float view_depth(ivec2 p) {
  float d = texelFetch(u_depth, p * u_block, 0).r;
  return u_clip.y / ((d * 2.0 - 1.0) + u_clip.x);
}
)GLSL";

const char* const kSampleFragment = R"GLSL(
out vec4 o_result;
uniform sampler2D u_history;   // last frame's lit scene, reduced resolution
uniform vec4 u_unproject;      // x 1/projection[0][0], y 1/projection[1][1], zw size
uniform float u_max_radius;    // largest disc in pixels of this resolution
uniform vec4 u_occlusion;      // x radius m, y intensity, z 1 when on
uniform vec4 u_indirect;       // x radius m, y intensity, z 1 when on
uniform float u_far;
uniform mat4 u_view_to_history;  // this frame's view space to last frame's clip space

vec3 view_at(ivec2 p) {
  p = clamp(p, ivec2(0), ivec2(u_unproject.zw) - 1);
  float d = view_depth(p);
  vec2 ndc = (vec2(p) + 0.5) / u_unproject.zw * 2.0 - 1.0;
  return vec3(ndc * u_unproject.xy * d, -d);
}

void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec3 c = view_at(p);
  if (-c.z > u_far * 0.98) { o_result = vec4(0.0, 0.0, 0.0, 1.0); return; }
  // The normal from the neighbours on the nearer side in each axis, so that edges stay sharp.
  vec3 l = view_at(p - ivec2(1, 0)), r = view_at(p + ivec2(1, 0));
  vec3 b = view_at(p - ivec2(0, 1)), t = view_at(p + ivec2(0, 1));
  vec3 dx = abs(r.z - c.z) < abs(c.z - l.z) ? r - c : c - l;
  vec3 dy = abs(t.z - c.z) < abs(c.z - b.z) ? t - c : c - b;
  // Neighbours on one line (a sliver seen edge-on) give no normal: face the camera then, as a
  // NaN here would reach the lit image and, through the history, spread over the whole view.
  vec3 cr = cross(dx, dy);
  float cr2 = dot(cr, cr);
  vec3 n = cr2 > 1e-24 ? cr * inversesqrt(cr2) : vec3(0.0, 0.0, 1.0);
  if (dot(n, c) > 0.0) n = -n;
  // A 4x4 pattern of rotations, which the 4x4 blur averages out exactly.
  int k = (p.x & 3) + (p.y & 3) * 4;
  const float order[16] = float[](0., 8., 2., 10., 12., 4., 14., 6., 3., 11., 1., 9., 15., 7., 13., 5.);
  float rot = order[k] / 16.0 * (2.0 * PI);
  float px_per_m = u_unproject.w * 0.5 / (u_unproject.y * -c.z);
  float depth_bias = 0.002 * -c.z;
  float ao = 1.0;
  // Occlusion and indirect light are separate programs' parts rather than branches: a software
  // rasteriser runs both sides of a branch whatever the condition.
#ifdef OCCLUSION
  if (u_occlusion.z > 0.5) {
    float radius = u_occlusion.x;
    float r_px = min(radius * px_per_m, u_max_radius);
    float sum = 0.0;
    for (int i = 0; i < OCCLUSION_SAMPLES; ++i) {
      float a = (float(i) + 0.5) / float(OCCLUSION_SAMPLES);
      float ang = rot + float(i) * 2.3999632;
      vec2 o = vec2(cos(ang), sin(ang)) * max(a * r_px, 1.0);
      vec3 v = view_at(p + ivec2(round(o))) - c;
      float vv = dot(v, v);
      float rise = (dot(v, n) - depth_bias) * inversesqrt(vv + 1e-6);
      sum += max(rise, 0.0) * max(1.0 - vv / (radius * radius), 0.0);
    }
    ao = pow(clamp(1.0 - 2.0 * sum / float(OCCLUSION_SAMPLES), 0.0, 1.0), u_occlusion.y);
  }
#endif
  vec3 light = vec3(0.0);
#ifdef INDIRECT
  if (u_indirect.z > 0.5) {
    float radius = u_indirect.x;
    float r_px = min(radius * px_per_m, u_max_radius * 2.0);
    for (int i = 0; i < INDIRECT_SAMPLES; ++i) {
      float a = (float(i) + 0.5) / float(INDIRECT_SAMPLES);
      float ang = rot + 1.3 + float(i) * 2.3999632;
      vec2 o = vec2(cos(ang), sin(ang)) * max(a * r_px, 2.0);
      vec3 q = view_at(p + ivec2(round(o)));
      vec3 v = q - c;
      float vv = dot(v, v);
      float facing = dot(v, n) * inversesqrt(vv + 1e-6);
      float w = max(facing, 0.0) * max(1.0 - vv / (radius * radius), 0.0);
      if (w <= 0.0) continue;
      vec4 prev = u_view_to_history * vec4(q, 1.0);
      vec2 uv = prev.xy / prev.w * 0.5 + 0.5;
      if (prev.w <= 0.0 || any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) continue;
      light += texture(u_history, uv).rgb * w;
    }
    light *= u_indirect.y / float(INDIRECT_SAMPLES);
  }
#endif
  // Depth at the far plane can make a neighbour infinite; whatever is not finite counts as
  // neither shade nor light.
  vec4 result = vec4(light, ao);
  o_result = any(isnan(result)) || any(isinf(result)) ? vec4(0.0, 0.0, 0.0, 1.0) : result;
}
)GLSL";

// 4x4 average of the samples that lie at about the same depth as the centre.
const char* const kBlurFragment = R"GLSL(
out vec4 o_result;
uniform sampler2D u_raw;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  ivec2 hi = textureSize(u_raw, 0) - 1;
  float d = view_depth(p);
  vec4 sum = vec4(0.0);
  float weight = 0.0;
  for (int y = -2; y < 2; ++y)
    for (int x = -2; x < 2; ++x) {
      ivec2 q = clamp(p + ivec2(x, y), ivec2(0), hi);
      float w = max(1.0 - abs(view_depth(q) - d) / (0.05 * d + 0.05), 0.0);
      sum += texelFetch(u_raw, q, 0) * w;
      weight += w;
    }
  o_result = weight > 0.0 ? sum / weight : texelFetch(u_raw, p, 0);
}
)GLSL";

// With a block of 4, the multisampled variant starts at offset 4 / 2 - 1 = 1 and so averages
// pixels 1 and 2 of 0 to 3 along each axis, over all their samples.
const char* const kHistoryFragment = R"GLSL(
in vec2 v_uv;
out vec4 o_color;
#ifdef MULTISAMPLE
// Not yet resolved: every sample of the 2x2 pixels at the middle of each block.
uniform sampler2DMS u_color;
uniform int u_samples;
uniform int u_block;
#else
uniform sampler2D u_color;
#endif
// Indirect light feeds on this image frame after frame, so a single non-finite pixel would
// spread over the view: such pixels are stored black.
void main() {
#ifdef MULTISAMPLE
  ivec2 at = ivec2(gl_FragCoord.xy) * u_block + u_block / 2 - 1;
  vec3 c = vec3(0.0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x)
      for (int i = 0; i < u_samples; ++i) c += texelFetch(u_color, at + ivec2(x, y), i).rgb;
  c /= float(4 * max(u_samples, 1));
#else
  vec3 c = texture(u_color, v_uv).rgb;
#endif
  bool finite = !any(isnan(c)) && !any(isinf(c));
  o_color = vec4(finite ? c : vec3(0.0), 1.0);
}
)GLSL";

// The sampling program with the class's constants declared in front of it.
std::string sample_source(bool occlusion, bool indirect) {
  // Order matters: the sampling code calls `view_depth` and uses both constants, so their
  // definitions have to come before it.
  return std::string(occlusion ? "#define OCCLUSION\n" : "") + (indirect ? "#define INDIRECT\n" : "") +
         "const int OCCLUSION_SAMPLES = " + std::to_string(GlAmbientOcclusion::OCCLUSION_SAMPLES) +
         ";\nconst int INDIRECT_SAMPLES = " + std::to_string(GlAmbientOcclusion::INDIRECT_SAMPLES) + ";\n" +
         kViewDepth + kSampleFragment;
}
}  // namespace

// The first index of the program arrays is 1 for a multisampled scene, whose depth needs another
// sampler type. Building stops at the first failure and returns its message; samplers are assigned
// only once every program exists.
std::string GlAmbientOcclusion::init(const std::string& header) {
  const char* vs = GlShaderSources::SCREEN_VERTEX;
  std::string err;
  for (int ms = 0; ms < 2 && err.empty(); ++ms) {
    const std::string h = ms ? header + "#define MULTISAMPLE\n" : header;
    // `k` picks the parts compiled in: 0 occlusion alone, 1 indirect light alone, 2 both.
    // `compute` relies on this numbering.
    for (int k = 0; k < 3 && err.empty(); ++k)
      err = sample_programs_[ms][k].build(h, vs, sample_source(k != 1, k != 0));
    if (err.empty()) err = blur_programs_[ms].build(h, vs, std::string(kViewDepth) + kBlurFragment);
  }
  if (err.empty()) err = history_program_.build(header, vs, kHistoryFragment);
  if (err.empty())
    err = history_multisample_program_.build(header + "#define MULTISAMPLE\n", vs, kHistoryFragment);
  if (!err.empty()) return "ambient occlusion: " + err;
  for (auto& programs : sample_programs_)
    for (GlProgram& p : programs) {
      // Depth sits on unit 0 for sampling but on unit 1 for the blur, where the raw result takes
      // unit 0. The bindings in `compute` have to match.
      p.bind_sampler("u_depth", 0);
      p.bind_sampler("u_history", 1);
    }
  for (GlProgram& p : blur_programs_) {
    p.bind_sampler("u_raw", 0);
    p.bind_sampler("u_depth", 1);
  }
  history_program_.bind_sampler("u_color", 0);
  history_multisample_program_.bind_sampler("u_color", 0);
  return "";
}

void GlAmbientOcclusion::compute(unsigned depth_texture, bool multisampled, glm::ivec2 size,
                                 const glm::mat4& view, const glm::mat4& projection, const Environment& env,
                                 bool occlusion, bool indirect) {
  // Kept at 1 or more because the size is divided by it. The reduced size is also held to at least
  // 1 x 1, so a window smaller than a block still gets a valid target.
  const int block = std::max(block_for(), 1);
  const glm::ivec2 reduced = glm::max(size / block, glm::ivec2(1));
  raw_.ensure(reduced, GlRenderTarget::Format::RGBA16F, false);
  blurred_.ensure(reduced, GlRenderTarget::Format::RGBA16F, false);
  // The passes cover the whole target and must replace its contents: blending would treat the
  // occlusion in alpha as opacity, and a depth test could reject pixels.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  // These two terms turn window depth back into metres. With near 1 and far 3 they are -2 and -3:
  // window depth 0 is -1 in clip range and gives -3 / (-1 - 2) = 1, and window depth 1 gives -3 /
  // (1 - 2) = 3. This holds for a perspective projection.
  const glm::vec2 clip(projection[2][2], projection[3][2]);
  const GLenum depth_target = multisampled ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
  const int ms = multisampled ? 1 : 0;

  // After a resize the old history no longer matches, so indirect light pauses until
  // `store_history` has run at the new size. Program 0 then runs even if occlusion is off; its
  // zero switch leaves the result at no shade and no light.
  const bool use_history = indirect && history_valid_ && history_.size() == reduced;
  // Without last frame's image there is no indirect light to gather yet.
  GlProgram& sample_program = sample_programs_[ms][!use_history ? 0 : occlusion ? 2 : 1];
  sample_program.use();
  sample_program.set("u_clip", clip);
  // Has to be the block that `reduced` was computed with, as the shader multiplies texel positions
  // by it to find the window pixel.
  sample_program.set("u_block", block);
  sample_program.set("u_unproject", glm::vec4(1.0f / projection[0][0], 1.0f / projection[1][1],
                                              float(reduced.x), float(reduced.y)));
  // The limit is counted in pixels of a half-resolution image. Scaling by 2 / block keeps the disc
  // the same size on screen: a block of 4 gets half as many texels as a block of 2.
  sample_program.set("u_max_radius", MAX_RADIUS_PX * 2.0f / float(block));
  // The shader divides by the radius squared, so the radius may not reach zero. A negative
  // intensity would turn the power around and brighten creases, so it is cut off at 0.
  sample_program.set("u_occlusion",
                     glm::vec4(std::max(env.ssao_radius, 0.01f), std::max(env.ssao_intensity, 0.0f),
                               occlusion ? 1.0f : 0.0f, 0.0f));
  sample_program.set("u_indirect",
                     glm::vec4(std::max(env.ssil_radius, 0.01f), std::max(env.ssil_intensity, 0.0f),
                               use_history ? 1.0f : 0.0f, 0.0f));
  // The far plane's depth, so that the sky is neither occluded nor occludes.
  sample_program.set("u_far", projection[3][2] / (1.0f + projection[2][2]));
  // Read right to left: this frame's view space to world, then world to the clip space the history
  // was drawn in. That accounts for a camera that moved in between, but not for objects that did.
  sample_program.set("u_view_to_history", history_view_projection_ * glm::inverse(view));
  GlScreenPass::bind_texture(0, depth_texture, depth_target);
  GlScreenPass::bind_texture(1, use_history ? history_.color_texture() : 0);
  GlScreenPass::draw(raw_);
  // A texture unit keeps a separate binding for each target, so a multisampled depth texture would
  // otherwise stay on unit 0 beside the raw result bound there next.
  GlScreenPass::bind_texture(0, 0, depth_target);

  // The blur's 4 x 4 window spans one full set of the sampling rotations. Its weights fall to zero
  // at a depth difference of 0.05 * d + 0.05, which is 0.55 m at a depth of 10 m, so shade does
  // not leak across silhouettes. It needs a second target because `raw_` is being read.
  GlProgram& blur_program = blur_programs_[ms];
  blur_program.use();
  blur_program.set("u_clip", clip);
  blur_program.set("u_block", block);
  GlScreenPass::bind_texture(0, raw_.color_texture());
  GlScreenPass::bind_texture(1, depth_texture, depth_target);
  GlScreenPass::draw(blurred_);
  // The scene's depth is drawn into again next: it must not stay bound for reading.
  GlScreenPass::bind_texture(1, 0, depth_target);
  // Depth writes have to come back on, since clearing the depth buffer obeys the mask too.
  // Blending and face culling stay off, so later passes that need them must enable them.
  glActiveTexture(GL_TEXTURE0);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
}

// Takes the lit scene and the matrix it was drawn with. `samples` is 0 for an ordinary texture and
// the sample count for a multisampled one, which selects both the program and the texture target.
void GlAmbientOcclusion::store_history(unsigned color_texture, glm::ivec2 size,
                                       const glm::mat4& view_projection, int samples) {
  // Same reduction as in `compute`, which ignores a history whose size differs from its own.
  const int block = std::max(block_for(), 1);
  const glm::ivec2 reduced = glm::max(size / block, glm::ivec2(1));
  history_.ensure(reduced, GlRenderTarget::Format::RGBA16F, false);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  GlProgram& program = samples > 0 ? history_multisample_program_ : history_program_;
  program.use();
  // Only the multisampled program declares these two; the other reads through normalised
  // coordinates and needs neither.
  if (samples > 0) {
    program.set("u_samples", samples);
    program.set("u_block", block);
  }
  const GLenum target = samples > 0 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
  GlScreenPass::bind_texture(0, color_texture, target);
  GlScreenPass::draw(history_);
  GlScreenPass::bind_texture(0, 0, target);
  glEnable(GL_DEPTH_TEST);
  // Image and matrix belong together: replacing one without the other would make `compute` fetch
  // light from the wrong places. Setting the flag here lets the next `compute` use them.
  history_view_projection_ = view_projection;
  history_valid_ = true;
}
