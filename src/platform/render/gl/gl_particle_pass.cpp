/*
 * Collects the visible bursts, sorts them into runs of one material and writes their live
 * particles into a single instance buffer in that order. A second walk over the same sorted list
 * counts each run's particles and issues one instanced draw from the matching part of the buffer.
 * Both walks have to skip the same particles, because a run's place in the buffer is the sum of
 * the counts before it. `init` must have succeeded before `draw` is called, and the scratch
 * vectors keep their memory between calls.
 */
#include "platform/render/gl/gl_particle_pass.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "platform/render/color_space.h"
#include "platform/render/gl/gl_blend_state.h"
#include "platform/render/gl/gl_shader_sources.h"
#include "platform/render/gl/gl_texture_cache.h"
#include "platform/render/image.h"
#include "platform/render/material.h"
#include "platform/render/particle_burst.h"
#include "platform/render/render_world.h"

namespace {
// Four corners from the vertex index alone, as a strip, pushed apart in view space.
const char* const PARTICLE_VERTEX = R"GLSL(
layout(location = 0) in vec4 i_center;  // world position, w side (m)
layout(location = 1) in vec4 i_color;   // sRGB with alpha
out vec2 v_uv;
out vec4 v_color;
out float v_distance;
void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1)) - 0.5;
  vec4 view = u_view * vec4(i_center.xyz, 1.0);
  view.xy += corner * i_center.w;
  v_uv = vec2(corner.x + 0.5, 0.5 - corner.y);
  v_color = vec4(srgb_to_linear(i_color.rgb), i_color.a);
  v_distance = length(view.xyz);
  gl_Position = u_projection * view;
}
)GLSL";

const char* const PARTICLE_FRAGMENT = R"GLSL(
in vec2 v_uv;
in vec4 v_color;
in float v_distance;
out vec4 o_color;
uniform vec4 u_albedo;        // linear colour and alpha
uniform vec3 u_emission;      // linear, times energy
uniform float u_vertex_color; // 1: the particle's colour multiplies the albedo
uniform float u_alpha_cut;    // opaque materials drop what their texture leaves out
uniform sampler2D u_texture;
void main() {
  vec4 c = u_albedo * mix(vec4(1.0), v_color, u_vertex_color) * texture(u_texture, v_uv);
  if (c.a < u_alpha_cut) discard;
  o_color = vec4(apply_fog(c.rgb + u_emission, v_distance), c.a);
}
)GLSL";

// One instance is 32 bytes: 16 for the centre and size, then 16 for the colour.
constexpr GLsizei kStride = 2 * sizeof(glm::vec4);

// Built once and kept, so every burst without a material gets the same pointer and they all fall
// into one run.
const Material& white_material() {
  static const Material m = [] {
    Material w;
    w.shading = ShadingMode::UNSHADED;
    return w;
  }();
  return m;
}
}  // namespace

GlParticlePass::GlParticlePass() = default;

GlParticlePass::~GlParticlePass() {
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (buffer_) glDeleteBuffers(1, &buffer_);
}

std::string GlParticlePass::init(const std::string& header, unsigned frame_binding) {
  const std::string err = program_.build(header + GlShaderSources::FRAME, PARTICLE_VERTEX, PARTICLE_FRAGMENT);
  if (!err.empty()) return "particle program: " + err;
  program_.bind_block("Frame", frame_binding);
  program_.bind_sampler("u_texture", TEXTURE_UNIT);
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &buffer_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  for (GLuint i = 0; i < 2; ++i) {
    glEnableVertexAttribArray(i);
    // The attributes advance once per instance, so all four corners of a square read the same
    // centre and colour. Their pointers are set in `draw`, since the offset differs per run.
    glVertexAttribDivisor(i, 1);
  }
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return "";
}

int GlParticlePass::draw(const RenderWorld& world, const glm::vec3& eye, uint32_t cull_mask,
                         const std::function<bool(const Aabb&)>& sees, GlTextureCache& textures) {
  particles_drawn_ = 0;
  visible_.clear();
  data_.clear();
  for (const ParticleBurst* b : world.particle_bursts()) {
    if (b->live_count() == 0 || (b->layers & cull_mask) == 0 || !b->is_visible_in_tree() ||
        !sees(b->bounds()))
      continue;
    const Material* m = b->material ? b->material.get() : &white_material();
    visible_.push_back({b, m, glm::length(b->bounds().center() - eye)});
  }
  if (visible_.empty()) return 0;
  // Opaque materials first, each material one run, then blended runs; within a run bursts go
  // back to front.
  std::stable_sort(visible_.begin(), visible_.end(), [](const Visible& a, const Visible& b) {
    const bool ab = a.material->transparency == Transparency::ALPHA;
    const bool bb = b.material->transparency == Transparency::ALPHA;
    if (ab != bb) return !ab;
    if (a.material->render_priority != b.material->render_priority)
      return a.material->render_priority < b.material->render_priority;
    // The address only serves to keep one material's bursts adjacent, which the run loop below
    // relies on. Depth therefore decides only between bursts of the same material.
    if (a.material != b.material) return a.material < b.material;
    return a.depth > b.depth;
  });
  for (const Visible& v : visible_) {
    for (const ParticleBurst::Particle& p : v.burst->particles()) {
      // Written as a negated comparison so that a NaN size is skipped too. The counting loop below
      // uses the same test; if the two differed, later runs would start at the wrong particle.
      if (!p.alive || !(p.size > 0.0f)) continue;
      data_.push_back(glm::vec4(p.position, p.size));
      data_.push_back(p.color);
    }
  }
  if (data_.empty()) return 0;
  const size_t bytes = data_.size() * sizeof(glm::vec4);
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  capacity_ = std::max(capacity_, bytes);
  // The storage is specified anew at full capacity, so the driver need not wait for draws still
  // reading the old contents. The capacity only grows: 100 particles need 3200 bytes, and a later
  // frame with 10 still allocates 3200 but fills 320.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(capacity_), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), data_.data());

  program_.use();
  glBindVertexArray(vao_);
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  int calls = 0;
  size_t first = 0;  // particle index of the run's start
  size_t i = 0;
  while (i < visible_.size()) {
    const Material& m = *visible_[i].material;
    size_t count = 0;
    for (; i < visible_.size() && visible_[i].material == &m; ++i)
      for (const ParticleBurst::Particle& p : visible_[i].burst->particles())
        count += p.alive && p.size > 0.0f ? 1 : 0;
    // Such a run wrote nothing to the buffer, so `first` stays right without being moved.
    if (count == 0) continue;
    const bool blended = m.transparency == Transparency::ALPHA;
    program_.set("u_albedo", glm::vec4(ColorSpace::to_linear(glm::vec3(m.albedo)), m.albedo.w));
    program_.set("u_emission", ColorSpace::to_linear(m.emission) * m.emission_energy);
    program_.set("u_vertex_color", m.vertex_color ? 1.0f : 0.0f);
    // No alpha from 0 up lies below -1, so blended fragments are all kept, while opaque ones are
    // dropped under 0.5.
    program_.set("u_alpha_cut", blended ? -1.0f : 0.5f);
    glActiveTexture(GL_TEXTURE0 + TEXTURE_UNIT);
    glBindTexture(GL_TEXTURE_2D,
                  m.albedo_texture ? textures.texture(*m.albedo_texture, true) : textures.white());
    GlBlendState::apply(m);
    // GL 3.3 has no draw with a base instance, so the pointers are moved to the run instead: with
    // `first` at 100 the centres start at byte 3200 and the colours at 3216. The calls capture the
    // buffer bound to GL_ARRAY_BUFFER, which must still be `buffer_`.
    for (GLuint a = 0; a < 2; ++a)
      glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, kStride,
                            reinterpret_cast<void*>(first * kStride + a * sizeof(glm::vec4)));
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(count));
    ++calls;
    first += count;
    particles_drawn_ += int(count);
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDisable(GL_BLEND);
  // A later depth clear would have no effect with depth writes left off.
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  return calls;
}
