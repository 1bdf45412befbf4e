/*
 * Checks how a surface's triangles are grouped by cells of space, so that each occupied cell
 * becomes one run of the index list with its own bounds. The first test passes hand-placed
 * triangles to `SurfacePieces::order`, which rewrites the indices in place and fills the list of
 * pieces. The second asks `SurfacePieces::wanted` which surfaces are worth grouping, given their
 * primitive type and bounds.
 */
#include "platform/render/surface_pieces.h"

#include <gtest/gtest.h>

namespace {
// A triangle with its corners around `c`, 0.5 m across.
void add_triangle(std::vector<glm::vec3>& positions, std::vector<uint32_t>& indices, const glm::vec3& c) {
  // Taken before the insert, so it is the index of this triangle's first corner.
  const uint32_t base = uint32_t(positions.size());
  positions.insert(positions.end(),
                   {c + glm::vec3(-0.25f, 0, 0), c + glm::vec3(0.25f, 0, 0), c + glm::vec3(0, 0, 0.25f)});
  indices.insert(indices.end(), {base, base + 1, base + 2});
}
}  // namespace

TEST(SurfacePieces, TrianglesGoToTheirCentresCellsInOrderAndStayWhole) {
  std::vector<glm::vec3> positions;
  std::vector<uint32_t> indices;
  add_triangle(positions, indices, {9, 0, 1});   // cell (2, 0, 0)
  add_triangle(positions, indices, {1, 0, 1});   // cell (0, 0, 0)
  add_triangle(positions, indices, {9, 0, 2});   // cell (2, 0, 0), after the first one there
  add_triangle(positions, indices, {-1, 0, 1});  // cell (-1, 0, 0)
  // A big triangle whose centre is in cell (0, 0, 0) keeps all of itself there.
  const uint32_t big = uint32_t(positions.size());
  // The corners average to (2, 0, 1), which picks the cell, although the triangle spans 18 m in x.
  positions.insert(positions.end(), {{-6, 0, 0}, {12, 0, 0}, {0, 0, 3}});
  indices.insert(indices.end(), {big, big + 1, big + 2});
  indices.push_back(0);  // an incomplete triangle at the end
  std::vector<SurfacePieces::Piece> pieces;
  SurfacePieces::order(indices, positions, pieces);

  ASSERT_EQ(pieces.size(), 3u);
  // Cells run in order of x: -1, 0, 2. Within a cell the triangles keep their earlier order, so 3
  // 4 5 precedes the big 12 13 14, and 0 1 2 precedes 6 7 8. The leftover index 0 stays last and
  // belongs to no piece: the counts 3 + 6 + 6 cover 15 of the 16 indices.
  const std::vector<uint32_t> expected{9, 10, 11, 3, 4, 5, 12, 13, 14, 0, 1, 2, 6, 7, 8, 0};
  EXPECT_EQ(indices, expected);
  struct Want {
    uint32_t first, count;
    glm::vec3 lo, hi;
  };
  // Bounds follow the corners and not the cell, so the middle piece reaches from x = -6 to 12
  // because of the big triangle.
  const Want want[3] = {{0, 3, {-1.25f, 0, 1}, {-0.75f, 0, 1.25f}},
                        {3, 6, {-6, 0, 0}, {12, 0, 3}},
                        {9, 6, {8.75f, 0, 1}, {9.25f, 0, 2.25f}}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pieces[i].first, want[i].first) << i;
    EXPECT_EQ(pieces[i].count, want[i].count) << i;
    EXPECT_EQ(pieces[i].aabb.position, want[i].lo) << i;
    EXPECT_EQ(pieces[i].aabb.end(), want[i].hi) << i;
  }
}

TEST(SurfacePieces, OnlyTriangleSurfacesLongerThanTwoCellsAreGrouped) {
  struct Case {
    float length;
    PrimitiveType primitive;
    bool wanted;
  };
  // The limit itself is excluded: 8.0 is exactly two 4 m cells and stays whole, 8.5 is grouped.
  // Lines are refused even at 30.
  for (const Case& c :
       {Case{8.0f, PrimitiveType::TRIANGLES, false}, Case{8.5f, PrimitiveType::TRIANGLES, true},
        Case{30.0f, PrimitiveType::LINES, false}}) {
    MeshSurface s;
    s.arrays.primitive = c.primitive;
    s.arrays.positions = {{0, 0, 0}, {0, c.length, 0}, {1, 0, 0}};
    // The surface is built by hand without a Mesh, so its bounds are filled in here to match the
    // positions.
    s.aabb = Aabb::from_min_max({0, 0, 0}, {1, c.length, 0});
    EXPECT_EQ(SurfacePieces::wanted(s), c.wanted) << c.length;
  }
  // A surface with no geometry is not grouped either.
  EXPECT_FALSE(SurfacePieces::wanted(MeshSurface{}));
}
