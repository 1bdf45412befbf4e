// Instanced meshes drawn by the GL backend at both feature levels.
#include <cmath>
#include <limits>

#include "platform/math/math_util.h"
#include "platform/render/instanced_mesh.h"
#include "render_fixture.h"

namespace {
class InstancedRender : public RenderFixture, public ::testing::WithParamInterface<FeatureLevel> {
 protected:
  FeatureLevel level() const override { return GetParam(); }

  glm::ivec2 pixel_of(const glm::vec3& w) {
    return glm::ivec2(world().current_camera()->unproject_position(w, {W, H}));
  }
  Pixels draw_at(double fraction) {
    renderer_->draw(&world(), fraction, nullptr, {W, H}, target_->framebuffer());
    return Pixels{{W, H}, target_->read_rgba8()};
  }
};

std::string level_name(const ::testing::TestParamInfo<FeatureLevel>& info) {
  return info.param == FeatureLevel::GL33 ? "Compatibility" : "Full";
}

std::shared_ptr<Mesh> unit_box() {
  return PrimitiveMesh::make(PrimitiveMesh::box({1, 1, 1}));
}

// A 40 x 30 grid of 1,200 small boxes filling the view, red and green by turns.
InstancedMesh* add_grid(Node* root) {
  auto* grid = root->make_child<InstancedMesh>("Grid", unit_box(), 1200);
  grid->set_material(Material::unshaded({1, 1, 1, 1}));
  for (int i = 0; i < 1200; ++i) {
    const glm::vec3 at{-7.8f + 0.4f * float(i % 40), -5.8f + 0.4f * float(i / 40), 0};
    grid->set_instance_transform(i, Transform3D(Basis::from_scale(glm::vec3(0.35f)), at));
    grid->set_instance_color(i, i % 2 ? glm::vec4(0, 1, 0, 1) : glm::vec4(1, 0, 0, 1));
  }
  return grid;
}

glm::vec3 grid_slot(int i) {
  return {-7.8f + 0.4f * float(i % 40), -5.8f + 0.4f * float(i / 40), 0};
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(Levels, InstancedRender, ::testing::Values(FeatureLevel::AUTO, FeatureLevel::GL33),
                         level_name);

// Every slot is drawn in its own colour by one draw call; the first N are drawn and no more.
TEST_P(InstancedRender, AllVisibleSlotsTakeOneDrawCall) {
  add_camera({0, 0, 12}, {0, 0, 0});
  InstancedMesh* grid = add_grid(root());
  Pixels p = draw();
  dump(p, "instanced_grid");
  EXPECT_EQ(renderer_->stats().scene_draw_calls, 1);
  EXPECT_EQ(renderer_->stats().instances, 1200);
  for (const int slot : {0, 1, 641, 1198, 1199}) {
    const glm::ivec2 px = pixel_of(grid_slot(slot));
    const glm::ivec4 want = slot % 2 ? glm::ivec4(0, 255, 0, 255) : glm::ivec4(255, 0, 0, 255);
    EXPECT_EQ(p.at(px.x, px.y), want) << "slot " << slot;
  }
  grid->set_visible_count(600);
  p = draw();
  EXPECT_EQ(renderer_->stats().scene_draw_calls, 1);
  EXPECT_EQ(p.at(pixel_of(grid_slot(599)).x, pixel_of(grid_slot(599)).y).y, 255);
  EXPECT_EQ(p.at(pixel_of(grid_slot(600)).x, pixel_of(grid_slot(600)).y), glm::ivec4(0, 0, 0, 255));
  grid->set_visible_count(0);
  p = draw();
  EXPECT_EQ(renderer_->stats().scene_draw_calls, 0);
  EXPECT_EQ(renderer_->stats().instances, 0);
}

// Up close only the slots in the view are drawn, each still in its own colour, and one draw
// call still takes them all; the slots outside cost the view nothing.
TEST_P(InstancedRender, OnlyTheSlotsInViewAreDrawn) {
  add_camera({-6.2f, -4.2f, 2.0f}, {-6.2f, -4.2f, 0});
  add_grid(root());
  const Pixels p = draw();
  EXPECT_EQ(renderer_->stats().scene_draw_calls, 1);
  EXPECT_GT(renderer_->stats().instances, 0);
  EXPECT_LT(renderer_->stats().instances, 100);
  for (const int slot : {164, 165, 205, 206}) {  // round the middle of the view
    const glm::ivec2 px = pixel_of(grid_slot(slot));
    ASSERT_TRUE(px.x >= 0 && px.x < W && px.y >= 0 && px.y < H) << "slot " << slot;
    const glm::ivec4 want = slot % 2 ? glm::ivec4(0, 255, 0, 255) : glm::ivec4(255, 0, 0, 255);
    EXPECT_EQ(p.at(px.x, px.y), want) << "slot " << slot;
  }
}

// The same stretched and sheared sphere under a sun, with its shadow on a floor, drawn as a
// mesh node and as a slot: the two images match, so the slot's normals are right.
TEST_P(InstancedRender, StretchedSphereIsLitLikeAStretchedMeshNode) {
  add_camera({0, 3, 6}, {0, 0.8f, 0});
  add_box({10, 1, 10}, {0, -0.5f, 0}, Material::lit({1, 1, 1, 1}));
  add_sun({-0.8f, -0.6f, 0});
  auto sphere = PrimitiveMesh::make(PrimitiveMesh::sphere(0.5f, 24, 12));
  auto look = Material::lit({0.9f, 0.6f, 0.3f, 1}, 0.4f);
  Basis stretch = Basis::from_euler({0.3f, 0.5f, 0.2f}) * Basis::from_scale({3, 1, 1});
  stretch.m[1][0] += 0.3f;  // and a shear
  const Transform3D place(stretch, {0, 1.2f, 0});

  auto* node = root()->make_child<MeshInstance3D>("Node", sphere);
  node->set_material_override(look);
  node->set_transform(place);
  const Pixels as_node = draw();
  dump(as_node, "stretched_node");
  node->hide();

  auto* slots = root()->make_child<InstancedMesh>("Slots", sphere, 1);
  slots->set_material(look);
  slots->set_instance_transform(0, place);
  const Pixels as_slot = draw();
  dump(as_slot, "stretched_slot");

  int differing = 0;
  for (size_t i = 0; i < as_node.rgba.size(); ++i)
    differing += std::abs(int(as_node.rgba[i]) - int(as_slot.rgba[i])) > 2 ? 1 : 0;
  EXPECT_EQ(differing, 0);
  // The sphere and its shadow are there at all: lit side, dark side and the floor differ.
  const glm::ivec2 c = pixel_of({0, 1.2f, 0});
  EXPECT_GT(as_slot.brightness(c.x, c.y), 20.0f);
}

// A slot moved 10 m in the last tick: drawn halfway at fraction 0.5, unless its interpolation
// was reset, when it is drawn at its new place.
TEST_P(InstancedRender, ResetSlotJumpsInsteadOfBlending) {
  add_camera({5, 0, 8}, {5, 0, 0});
  struct Case {
    bool reset;
    float drawn_x;
  };
  for (const Case c : {Case{false, 5.0f}, Case{true, 10.0f}}) {
    auto* slots = root()->make_child<InstancedMesh>("Slots", unit_box(), 1);
    slots->set_material(Material::unshaded({1, 1, 1, 1}));
    slots->set_instance_transform(0, Transform3D(glm::vec3(0, 0, 0)));
    scene_->step();
    slots->set_instance_transform(0, Transform3D(glm::vec3(10, 0, 0)));
    if (c.reset) slots->reset_interpolation(0);
    const Pixels p = draw_at(0.5);
    for (const float x : {0.0f, 5.0f, 10.0f}) {
      const glm::ivec2 px = pixel_of({x, 0, 0});
      EXPECT_EQ(p.at(px.x, px.y).x, x == c.drawn_x ? 255 : 0) << "reset " << c.reset << " x " << x;
    }
    slots->free_later();
    scene_->step();
  }
}

// Culling takes the custom box in place of the slots' bounds: a box around the world keeps a
// slot far from the node drawn, a box out of view culls it although the slot is in view.
TEST_F(RenderFixture, CustomBoxDecidesCullingOfInstancedMeshes) {
  Camera3D* cam = add_camera({50, 0, 5}, {50, 0, 0});
  struct Case {
    const char* what;
    Aabb box;
    bool drawn;
  };
  const Case cases[] = {
      {"own bounds", Aabb(), true},
      {"1000 m cube", Aabb({-500, -500, -500}, {1000, 1000, 1000}), true},
      {"box at the node, out of view", Aabb({-1, -1, -1}, {2, 2, 2}), false},
  };
  auto* slots = root()->make_child<InstancedMesh>("Slots", unit_box(), 3);
  slots->set_material(Material::unshaded({1, 1, 1, 1}));
  slots->set_instance_transform(0, Transform3D(glm::vec3(50, 0, 0)));
  // Not finite: draws nothing and does not stretch the bounds.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  slots->set_instance_transform(1, Transform3D(glm::vec3(nan, 0, 0)));
  slots->set_instance_transform(2, Transform3D(glm::vec3(51.5f, 0, 0)));
  slots->set_instance_color(2, {1, nan, 1, 1});
  const glm::ivec2 bad_colour = glm::ivec2(cam->unproject_position({51.5f, 0, 0}, {W, H}));
  for (const Case& c : cases) {
    slots->set_custom_aabb(c.box);
    const Pixels p = draw();
    EXPECT_EQ(p.at(W / 2, H / 2).x, c.drawn ? 255 : 0) << c.what;
    EXPECT_EQ(p.at(bad_colour.x, bad_colour.y), glm::ivec4(0, 0, 0, 255)) << c.what;
    EXPECT_EQ(renderer_->stats().scene_draw_calls, c.drawn ? 1 : 0) << c.what;
  }
}

// Props handed to the driver part way through the pass come out as drawn in one go: a far grid
// drawn after the near one is flushed still hides behind it, every pixel the same.
TEST_P(InstancedRender, PropsFlushedPartWayDrawTheSamePicture) {
  add_camera({0, 0, 12}, {0, 0, 0});
  InstancedMesh* near = add_grid(root());
  near->set_visible_count(600);  // the lower half of the view
  InstancedMesh* far = root()->make_child<InstancedMesh>("Far", unit_box(), 1);
  far->set_material(Material::unshaded({0, 0, 1, 1}));
  far->set_instance_transform(0, Transform3D(Basis::from_scale(glm::vec3(30, 30, 0.2f)), {0, 0, -2}));
  renderer_->flush_props_every(0);
  const Pixels whole = draw();
  renderer_->flush_props_every(1);
  const Pixels flushed = draw();
  EXPECT_EQ(renderer_->stats().scene_draw_calls, 2);
  EXPECT_EQ(flushed.rgba, whole.rgba);
  const glm::ivec2 slot = pixel_of(grid_slot(0)), above = pixel_of(grid_slot(1000));
  EXPECT_EQ(flushed.at(slot.x, slot.y), glm::ivec4(255, 0, 0, 255));
  EXPECT_EQ(flushed.at(above.x, above.y), glm::ivec4(0, 0, 255, 255));
}
