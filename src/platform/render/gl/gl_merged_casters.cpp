#include "platform/render/gl/gl_merged_casters.h"

#include <epoxy/gl.h>

#include "platform/render/gl/gl_mesh_store.h"

GlMergedCasters::GlMergedCasters() {
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &positions_);
  glGenBuffers(1, &indices_);
  glGenBuffers(1, &identity_);
  // The corners arrive in world space: one instance whose rows leave them where they are.
  const glm::vec4 identity[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, identity_);
  glBufferData(GL_ARRAY_BUFFER, sizeof(identity), identity, GL_STATIC_DRAW);
  for (GLuint i = 0; i < 3; ++i) {
    glEnableVertexAttribArray(6 + i);
    glVertexAttribPointer(6 + i, 4, GL_FLOAT, GL_FALSE, GlMeshStore::INSTANCE_BYTES,
                          reinterpret_cast<void*>(size_t(16 * i)));
    glVertexAttribDivisor(6 + i, 1);
  }
  glBindBuffer(GL_ARRAY_BUFFER, positions_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(glm::vec3), nullptr);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

GlMergedCasters::~GlMergedCasters() {
  glDeleteVertexArrays(1, &vao_);
  const unsigned buffers[3] = {positions_, indices_, identity_};
  glDeleteBuffers(3, buffers);
}

void GlMergedCasters::clear() {
  corners_.clear();
  triangles_.clear();
}

void GlMergedCasters::add(const GpuSurface& surface, const glm::vec4 rows[3]) {
  const size_t first = corners_.size();
  const size_t corners = surface.caster_corners.size();
  const size_t indices = surface.caster_indices.size();
  // Written in place rather than appended one by one: a frame adds about a thousand casters.
  corners_.resize(first + corners);
  glm::vec3* placed = corners_.data() + first;
  const glm::vec4 r0 = rows[0], r1 = rows[1], r2 = rows[2];
  // The shadow program's own sums, so a merged caster lands where an instanced one would.
  for (size_t k = 0; k < corners; ++k) {
    const glm::vec4 p(surface.caster_corners[k], 1.0f);
    placed[k] = {glm::dot(r0, p), glm::dot(r1, p), glm::dot(r2, p)};
  }
  const size_t at = triangles_.size();
  triangles_.resize(at + indices);
  uint32_t* out = triangles_.data() + at;
  const uint16_t* in = surface.caster_indices.data();
  for (size_t k = 0; k < indices; ++k) out[k] = uint32_t(first) + in[k];
}

int GlMergedCasters::draw() {
  if (triangles_.empty()) return 0;
  glBindVertexArray(vao_);
  // A fresh store every draw: the driver need not wait for the maps drawn from the last one.
  glBindBuffer(GL_ARRAY_BUFFER, positions_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(corners_.size() * sizeof(glm::vec3)), corners_.data(),
               GL_STREAM_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(triangles_.size() * sizeof(uint32_t)), triangles_.data(),
               GL_STREAM_DRAW);
  glDrawElements(GL_TRIANGLES, GLsizei(triangles_.size()), GL_UNSIGNED_INT, nullptr);
  glBindVertexArray(0);
  return 1;
}
