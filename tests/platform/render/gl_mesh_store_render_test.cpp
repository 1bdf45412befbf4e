// What the mesh store keeps for the draws that read positions alone (the shadow maps): the same
// triangles, their corners indexing the first vertex at their position.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "platform/render/gl/gl_mesh_store.h"
#include "platform/render/primitive_mesh.h"
#include "render_fixture.h"

namespace {
std::vector<uint32_t> read_indices(const GlMeshStore& store, uint32_t first, uint32_t count) {
  std::vector<uint32_t> out(count);
  glBindBuffer(GL_COPY_READ_BUFFER, store.index_buffer());
  glGetBufferSubData(GL_COPY_READ_BUFFER, GLintptr(first) * 4, GLsizeiptr(count) * 4, out.data());
  return out;
}

glm::vec3 read_position(const GlMeshStore& store, uint32_t vertex) {
  glm::vec3 p;
  glBindBuffer(GL_COPY_READ_BUFFER, store.vertex_buffer());
  glGetBufferSubData(GL_COPY_READ_BUFFER, GLintptr(vertex) * GlMeshStore::VERTEX_BYTES, 12, &p);
  return p;
}
}  // namespace

TEST_F(RenderFixture, MeshStoreIndexesAFlatShadedBoxByItsEightCorners) {
  GlMeshStore store;
  // Another mesh first, so the box's indices do not start at 0.
  store.prepare(*PrimitiveMesh::make(PrimitiveMesh::plane({1, 1})));
  const GpuMesh* box = store.prepare(*PrimitiveMesh::make(PrimitiveMesh::box({1, 2, 3})));
  ASSERT_EQ(box->surfaces.size(), 1u);
  const GpuSurface& s = box->surfaces[0];
  ASSERT_NE(s.positions_first_index, s.first_index);
  const std::vector<uint32_t> plain = read_indices(store, s.first_index, s.index_count);
  const std::vector<uint32_t> welded = read_indices(store, s.positions_first_index, s.index_count);
  std::set<uint32_t> corners;
  for (size_t k = 0; k < plain.size(); ++k) {
    EXPECT_EQ(read_position(store, s.base_vertex + welded[k]), read_position(store, s.base_vertex + plain[k]))
        << "corner " << k;
    corners.insert(welded[k]);
  }
  EXPECT_EQ(corners.size(), 8u);

  // A quad shares no position between its vertices: it keeps one list.
  const GpuMesh* quad = store.prepare(*PrimitiveMesh::make(PrimitiveMesh::plane({2, 2})));
  EXPECT_EQ(quad->surfaces[0].positions_first_index, quad->surfaces[0].first_index);
}
