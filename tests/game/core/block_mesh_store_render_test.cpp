// The game's blocks as the GL mesh store keeps them: every bevelled block and its plain stand-in
// gets the run whose corners share vertices, so the scene pass shades about a vertex a corner.
#include <epoxy/gl.h>

#include <algorithm>
#include <set>
#include <vector>

#include "game/core/block_mesh.h"
#include "platform/render/gl/gl_mesh_store.h"
#include "platform/render/mesh.h"
#include "platform/render/render_fixture.h"

namespace {
size_t vertices_read(const GlMeshStore& store, uint32_t first, uint32_t count) {
  std::vector<uint32_t> indices(count);
  glBindBuffer(GL_COPY_READ_BUFFER, store.index_buffer());
  glGetBufferSubData(GL_COPY_READ_BUFFER, GLintptr(first) * 4, GLsizeiptr(count) * 4, indices.data());
  return std::set<uint32_t>(indices.begin(), indices.end()).size();
}
}  // namespace

TEST_F(RenderFixture, BlocksAndTheirStandInsShadeAboutAVertexACorner) {
  struct Case {
    glm::vec3 size;
    float bevel;
    glm::vec2 lo, hi;
  };
  GlMeshStore store;
  for (const Case& c : {Case{{0.2f, 0.3f, 0.15f}, 0.02f, {1, 1}, {1, 1}},
                        Case{{0.12f, 0.4f, 0.12f}, 0.01f, {1, 1}, {0.7f, 0.8f}},
                        Case{{1.0f, 0.05f, 0.6f}, 0.004f, {1.1f, 1.0f}, {0.9f, 1.0f}}}) {
    const std::shared_ptr<Mesh> block = BlockMesh::block(c.size, c.bevel, c.lo, c.hi);
    ASSERT_NE(block->coarse(), nullptr);
    // A vertex for every corner, and a second one at a corner for each face more than corners:
    // 24 corners and 26 faces; 8 corners and 6 faces.
    const struct {
      const Mesh* mesh;
      size_t corners, faces;
    } shapes[2] = {{block.get(), 24, 26}, {block->coarse().get(), 8, 6}};
    for (const auto& shape : shapes) {
      const GpuSurface& s = store.prepare(*shape.mesh)->surfaces[0];
      ASSERT_NE(s.flat_first_index, s.first_index) << shape.corners << " corners";
      EXPECT_EQ(vertices_read(store, s.flat_first_index, s.index_count), std::max(shape.corners, shape.faces))
          << "of " << vertices_read(store, s.first_index, s.index_count) << " in the plain run";
    }
  }
}
