// What the mesh store keeps for the draws that read positions alone (the shadow maps): the same
// triangles, their corners indexing the first vertex at their position; and for flat-shaded
// surfaces, the run whose corners share vertices with each triangle's normal on its provoking one.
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

uint32_t read_packed_normal(const GlMeshStore& store, uint32_t vertex) {
  uint32_t n;
  glBindBuffer(GL_COPY_READ_BUFFER, store.vertex_buffer());
  glGetBufferSubData(GL_COPY_READ_BUFFER, GLintptr(vertex) * GlMeshStore::VERTEX_BYTES + 12, 4, &n);
  return n;
}

// `arrays` unrolled into a triangle soup of positions and normals alone, as the game's blocks are
// built: every corner carries its face's normal and nothing else.
SurfaceArrays soup_of(const SurfaceArrays& arrays) {
  SurfaceArrays soup;
  for (uint32_t idx : arrays.indices) {
    soup.positions.push_back(arrays.positions[idx]);
    soup.normals.push_back(arrays.normals[idx]);
  }
  return soup;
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

TEST_F(RenderFixture, MeshStoreTurnsFlatTrianglesToShareCornersWithTheirNormalProvoking) {
  GlMeshStore store;
  store.prepare(*PrimitiveMesh::make(PrimitiveMesh::plane({1, 1})));
  const GpuMesh* box = store.prepare(*PrimitiveMesh::make(soup_of(PrimitiveMesh::box({1, 2, 3}))));
  const GpuSurface& s = box->surfaces[0];
  ASSERT_NE(s.flat_first_index, s.first_index);
  const std::vector<uint32_t> plain = read_indices(store, s.first_index, s.index_count);
  const std::vector<uint32_t> flat = read_indices(store, s.flat_first_index, s.index_count);
  const int provoking = GlMeshStore::PROVOKING_LAST ? 2 : 0;
  std::set<uint32_t> read;
  for (size_t t = 0; t < plain.size(); t += 3) {
    // The same corners turned, never mirrored: find where the flat triangle starts.
    int turn = -1;
    for (int r = 0; r < 3 && turn < 0; ++r) {
      bool same = true;
      for (int k = 0; k < 3; ++k)
        same = same && read_position(store, s.base_vertex + flat[t + k]) ==
                           read_position(store, s.base_vertex + plain[t + (k + r) % 3]);
      if (same) turn = r;
    }
    EXPECT_GE(turn, 0) << "triangle " << t / 3 << " lost its corners or its winding";
    EXPECT_EQ(read_packed_normal(store, s.base_vertex + flat[t + provoking]),
              read_packed_normal(store, s.base_vertex + plain[t]))
        << "triangle " << t / 3;
    read.insert(flat.begin() + long(t), flat.begin() + long(t) + 3);
  }
  // 24 vertices in the plain run; 8 corners are enough for 6 faces to have one each.
  EXPECT_EQ(read.size(), 8u);
}

TEST_F(RenderFixture, MeshStoreKeepsNoFlatRunWhereAnotherAttributeVaries) {
  SurfaceArrays with_uvs = PrimitiveMesh::box({1, 1, 1});             // UVs across each face
  SurfaceArrays smooth = soup_of(PrimitiveMesh::sphere(1.0f, 8, 4));  // a normal per corner
  SurfaceArrays colored = soup_of(PrimitiveMesh::box({1, 1, 1}));
  for (size_t k = 0; k < colored.positions.size(); ++k)
    colored.colors.push_back(k % 2 ? glm::vec4(1, 0, 0, 1) : glm::vec4(0, 0, 1, 1));
  struct Case {
    const char* name;
    SurfaceArrays arrays;
  };
  GlMeshStore store;
  for (Case& c : std::vector<Case>{{"uvs", with_uvs}, {"smooth", smooth}, {"colours", colored}}) {
    const GpuMesh* gpu = store.prepare(*PrimitiveMesh::make(std::move(c.arrays)));
    EXPECT_EQ(gpu->surfaces[0].flat_first_index, gpu->surfaces[0].first_index) << c.name;
  }
}
