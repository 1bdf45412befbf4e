// Flat-shaded surfaces drawn by their shared-corner run (each triangle's normal on its provoking
// vertex, taken flat by the program) look as the same surface drawn corner by corner.
#include <cmath>

#include "platform/math/math_util.h"
#include "platform/render/instanced_mesh.h"
#include "render_fixture.h"

namespace {
// A box as the game builds its blocks: a triangle soup of positions and face normals alone.
SurfaceArrays block_soup(bool with_uvs) {
  const SurfaceArrays box = PrimitiveMesh::box({1.0f, 1.4f, 0.8f});
  SurfaceArrays soup;
  for (uint32_t idx : box.indices) {
    soup.positions.push_back(box.positions[idx]);
    soup.normals.push_back(box.normals[idx]);
    // UVs that change along each face leave the surface no shared-corner run; an untextured
    // material never reads them.
    if (with_uvs) soup.uvs.push_back(glm::vec2(float(soup.uvs.size()), 0.5f));
  }
  return soup;
}

int largest_difference(const Pixels& a, const Pixels& b) {
  int most = 0;
  for (size_t i = 0; i < a.rgba.size(); ++i) most = std::max(most, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
  return most;
}

enum class Drawn { PLAIN, WITH_OVERLAY, INSTANCED };

class FlatNormalsRender : public RenderFixture, public ::testing::WithParamInterface<Drawn> {
 protected:
  // The box turned to show three faces, each lit differently by a sun from the side, over a
  // floor it shadows; `with_uvs` draws it corner by corner.
  Pixels draw_box(bool with_uvs) {
    scene_ = std::make_unique<Scene>();
    world().set_environment(env_);
    env_->ambient_energy = 0.3f;
    add_camera({2.5f, 2.0f, 3.0f}, {0, 0.1f, 0});
    add_sun({deg_to_rad(-50.0f), deg_to_rad(25.0f), 0});  // from behind the eye
    add_box({6, 0.2f, 6}, {0, -0.8f, 0}, Material::lit({1, 1, 1, 1}));
    auto mesh = PrimitiveMesh::make(block_soup(with_uvs), Material::lit({0.9f, 0.5f, 0.2f, 1}, 0.4f));
    const Transform3D turn(Basis::from_euler({0.3f, 0.5f, 0.1f}), glm::vec3(0, 0.2f, 0));
    if (GetParam() == Drawn::INSTANCED) {
      auto* many = root()->make_child<InstancedMesh>("Blocks", mesh, 2);
      many->set_instance_transform(0, turn);
      many->set_instance_transform(1, Transform3D(Basis::from_scale(glm::vec3(0.4f)), {-1.5f, -0.4f, 0.5f}));
    } else {
      auto* block = root()->make_child<MeshInstance3D>("Block", mesh);
      block->set_transform(turn);
      if (GetParam() == Drawn::WITH_OVERLAY)
        block->set_overlay_material(Material::lit({0.2f, 0.4f, 1.0f, 0.5f}));
    }
    return draw();
  }
};

std::string drawn_name(const ::testing::TestParamInfo<Drawn>& info) {
  switch (info.param) {
    case Drawn::PLAIN:
      return "Plain";
    case Drawn::WITH_OVERLAY:
      return "WithOverlay";
    case Drawn::INSTANCED:
      return "Instanced";
  }
  return "";
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(Ways, FlatNormalsRender,
                         ::testing::Values(Drawn::PLAIN, Drawn::WITH_OVERLAY, Drawn::INSTANCED), drawn_name);

TEST_P(FlatNormalsRender, SharedCornersShadeEachFaceWithItsOwnNormal) {
  const Pixels flat = draw_box(false);
  const Pixels corners = draw_box(true);
  dump(flat, "flat_normals_flat");
  dump(corners, "flat_normals_corners");
  // A face that took a neighbour's normal, or an overlay off its surface's depths, would differ
  // by tens of levels; the two ways differ at most in the normals' last bits.
  EXPECT_LE(largest_difference(flat, corners), 2);
  // The faces do differ from one another: the comparison sees the normals.
  const float top = flat.brightness(W / 2 - 3, H / 2 - 17), front = flat.brightness(W / 2 - 3, H / 2 + 2);
  EXPECT_GT(front, 20.0f);
  EXPECT_GT(top - front, 10.0f);
}
