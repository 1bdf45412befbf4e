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
  const uint32_t first = uint32_t(corners_.size());
  // The shadow program's own sums, so a merged caster lands where an instanced one would.
  for (const glm::vec3& c : surface.caster_corners) {
    const glm::vec4 p(c, 1.0f);
    corners_.push_back({glm::dot(rows[0], p), glm::dot(rows[1], p), glm::dot(rows[2], p)});
  }
  for (const uint16_t i : surface.caster_indices) triangles_.push_back(first + i);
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
