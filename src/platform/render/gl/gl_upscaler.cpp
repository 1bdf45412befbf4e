/*
 * Scales a rendered image to the output size with full-screen passes. The full form draws into an
 * intermediate target of the output size, then sharpens from there into the caller's framebuffer;
 * the light form writes to that framebuffer directly. Both scaling shaders share a prelude and the
 * same scale uniform. The programs must have been built successfully before the first draw.
 */
#include "platform/render/gl/gl_upscaler.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "platform/render/gl/gl_screen_pass.h"
#include "platform/render/gl/gl_shader_sources.h"

namespace {
// What both forms read: the source image, its size and texels clamped to its edges.
const char* const kUpscaleCommon = R"GLSL(
out vec4 o_color;
uniform sampler2D u_source;
uniform vec4 u_scale;  // xy source size / output size, zw source size
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
vec3 fetch(ivec2 p) { return texelFetch(u_source, clamp(p, ivec2(0), ivec2(u_scale.zw) - 1), 0).rgb; }
)GLSL";

// Going from 960 to 1920 wide, output pixel 1 has its centre at 1.5, so p is 0.25: base 0, f 0.25,
// and columns -1 to 2 are read. The middle texels are 5, 6, 9 and 10, whose neighbours one step
// away all lie inside the 4x4 block. Squared distance stops at 4, where the window reaches zero;
// past that its square would grow again. On a flat area the lobe of 0.2 would turn negative only
// past 5, so no weight is negative; on a full edge 0.5 turns negative past 2.
const char* const kUpscaleFragment = R"GLSL(
void main() {
  vec2 p = gl_FragCoord.xy * u_scale.xy - 0.5;  // in source texels, texel centres at integers
  ivec2 base = ivec2(floor(p));
  vec2 f = p - vec2(base);
  vec3 c[16];
  float l[16];
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      c[y * 4 + x] = fetch(base + ivec2(x - 1, y - 1));
      l[y * 4 + x] = luma(c[y * 4 + x]);
    }
  // The luma gradient at each middle texel, mixed bilinearly to the output position.
  vec2 g = vec2(0.0);
  float w4[4] = float[]((1.0 - f.x) * (1.0 - f.y), f.x * (1.0 - f.y), (1.0 - f.x) * f.y, f.x * f.y);
  for (int k = 0; k < 4; ++k) {
    int i = (1 + k / 2) * 4 + 1 + k % 2;
    g += w4[k] * vec2(l[i + 1] - l[i - 1], l[i + 4] - l[i - 4]);
  }
  float len2 = dot(g, g);
  vec2 dir = len2 > 1e-8 ? g * inversesqrt(len2) : vec2(1.0, 0.0);
  // Edge strength 0..1: a flat area gets a round, soft kernel; an edge a long, narrow one.
  float edge = clamp(sqrt(len2) * 2.0, 0.0, 1.0);
  float across = 1.0 + edge;      // squeezes the kernel across the edge
  float along = 1.0 / (1.0 + edge);  // stretches it along
  float lobe = mix(0.2, 0.5, edge);  // a deeper negative lobe on edges
  vec3 sum = vec3(0.0);
  float weight = 0.0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      vec2 o = vec2(float(x - 1), float(y - 1)) - f;
      vec2 r = vec2(dot(o, dir) * across, dot(o, vec2(-dir.y, dir.x)) * along);
      float d2 = min(dot(r, r), 4.0);
      // A Lanczos-like window: (1 - d2 / 4)^2 times a lobe that turns negative past 1 / lobe.
      float win = (1.0 - 0.25 * d2);
      float w = win * win * (1.0 - lobe * d2);
      sum += c[y * 4 + x] * w;
      weight += w;
    }
  vec3 result = sum / max(weight, 1e-4);
  vec3 lo = min(min(c[5], c[6]), min(c[9], c[10]));
  vec3 hi = max(max(c[5], c[6]), max(c[9], c[10]));
  o_color = vec4(clamp(result, lo, hi), 1.0);
}
)GLSL";

// Source and output have the same size here, so pixel coordinates serve as texel coordinates. The
// neighbours get a negative weight k, and dividing by 1 + 4k keeps the total at one, which leaves
// flat colour unchanged. At full sharpness k reaches at most -1/5 and the divisor stays at 0.2; at
// zero sharpness the limits are -1/8 and 0.5, so some sharpening remains. A channel whose
// neighbourhood touches 0 or 1 has no room, so amp is 0 and it passes through.
const char* const kSharpenFragment = R"GLSL(
out vec4 o_color;
uniform sampler2D u_source;
uniform float u_sharpness;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  ivec2 hi = textureSize(u_source, 0) - 1;
  vec3 c = texelFetch(u_source, p, 0).rgb;
  vec3 n = texelFetch(u_source, clamp(p + ivec2(0, 1), ivec2(0), hi), 0).rgb;
  vec3 s = texelFetch(u_source, clamp(p - ivec2(0, 1), ivec2(0), hi), 0).rgb;
  vec3 e = texelFetch(u_source, clamp(p + ivec2(1, 0), ivec2(0), hi), 0).rgb;
  vec3 w = texelFetch(u_source, clamp(p - ivec2(1, 0), ivec2(0), hi), 0).rgb;
  vec3 mn = min(c, min(min(n, s), min(e, w)));
  vec3 mx = max(c, max(max(n, s), max(e, w)));
  // Room to sharpen before clipping, relative to the brightest neighbour.
  vec3 amp = sqrt(clamp(min(mn, 1.0 - mx) / max(mx, 1e-4), 0.0, 1.0));
  vec3 k = -amp / mix(8.0, 5.0, u_sharpness);
  o_color = vec4(clamp((c + k * (n + s + e + w)) / (1.0 + 4.0 * k), 0.0, 1.0), 1.0);
}
)GLSL";

// The light form: the 2x2 source texels around each output pixel mixed like bilinear
// scaling, the weights pulled toward the nearer texels along each axis as far as the texels
// differ there. Flat areas come out as bilinear scaling leaves them, an edge steeper, and the
// result never leaves the range of the four texels (no ringing).
const char* const kLightFragment = R"GLSL(
void main() {
  vec2 p = gl_FragCoord.xy * u_scale.xy - 0.5;
  ivec2 base = ivec2(floor(p));
  vec2 f = p - vec2(base);
  vec3 c00 = fetch(base), c10 = fetch(base + ivec2(1, 0));
  vec3 c01 = fetch(base + ivec2(0, 1)), c11 = fetch(base + ivec2(1, 1));
  float l00 = luma(c00), l10 = luma(c10), l01 = luma(c01), l11 = luma(c11);
  vec2 contrast = vec2(abs(l10 - l00) + abs(l11 - l01), abs(l01 - l00) + abs(l11 - l10));
  vec2 edge = clamp(contrast * 2.0, 0.0, 1.0);
  vec2 steep = f * f * (3.0 - 2.0 * f);
  f = mix(f, steep, edge);
  o_color = vec4(mix(mix(c00, c10, f.x), mix(c01, c11, f.x), f.y), 1.0);
}
)GLSL";
}  // namespace

std::string GlUpscaler::init(const std::string& header) {
  const char* vs = GlShaderSources::SCREEN_VERTEX;
  // The header must come first in each stage, so the shared prelude is joined to the body instead.
  // The first build that fails stops the rest, and its message is the one returned.
  std::string err = upscale_program_.build(header, vs, std::string(kUpscaleCommon) + kUpscaleFragment);
  if (err.empty()) err = sharpen_program_.build(header, vs, kSharpenFragment);
  if (err.empty()) err = light_program_.build(header, vs, std::string(kUpscaleCommon) + kLightFragment);
  if (!err.empty()) return "upscaler: " + err;
  // Unit 0 matches the unit each pass binds its input to.
  upscale_program_.bind_sampler("u_source", 0);
  sharpen_program_.bind_sampler("u_source", 0);
  light_program_.bind_sampler("u_source", 0);
  return "";
}

void GlUpscaler::draw(unsigned source, glm::ivec2 from, unsigned framebuffer, glm::ivec2 to) {
  // Each pass has to replace every output pixel: a depth test could reject some and blending would
  // mix in what was there. Only the depth test is turned on again at the end; blending and culling
  // stay off for the caller.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  // Returning from this branch before the target is sized means the light form never allocates the
  // intermediate image.
  if (light) {
    light_program_.use();
    // Sizes become floats before the division, as integers would give 0 for 960 / 1920. From
    // 960x540 to 1920x1080 this passes (0.5, 0.5, 960, 540). Both output sides must be above zero.
    light_program_.set("u_scale", glm::vec4(glm::vec2(from) / glm::vec2(to), glm::vec2(from)));
    GlScreenPass::bind_texture(0, source);
    GlScreenPass::draw(framebuffer, to);
    glEnable(GL_DEPTH_TEST);
    return;
  }
  // The sharpening reads neighbours of each pixel, so the upscaled image must be finished in a
  // texture of its own first; a pass cannot reliably read the image it is drawing into.
  upscaled_.ensure(to, GlRenderTarget::Format::RGBA8, false);

  upscale_program_.use();
  upscale_program_.set("u_scale", glm::vec4(glm::vec2(from) / glm::vec2(to), glm::vec2(from)));
  GlScreenPass::bind_texture(0, source);
  GlScreenPass::draw(upscaled_);

  sharpen_program_.use();
  // The range matters to the shader's divisor: a sharpness of 4/3 would let k reach -1/4 and make
  // 1 + 4k zero.
  sharpen_program_.set("u_sharpness", std::clamp(sharpness, 0.0f, 1.0f));
  GlScreenPass::bind_texture(0, upscaled_.color_texture());
  GlScreenPass::draw(framebuffer, to);
  glEnable(GL_DEPTH_TEST);
}
