// Sun cascades made from a kept layer of the casters that stay put: the same shadows as drawing
// every caster, for a fraction of the draws.
#include "platform/render/instanced_mesh.h"
#include "render_fixture.h"

namespace {
class ShadowCacheRender : public RenderFixture {
 protected:
  // A floor, a row of boxes and a row of instanced posts under a low sun, both cascades holding
  // casters, and one box that the test moves.
  void build_yard() {
    auto orange = add_box_yard(6);
    posts_ = root()->make_child<InstancedMesh>(
        "Posts",
        PrimitiveMesh::make(PrimitiveMesh::box({0.2f, 2.0f, 0.2f}), Material::lit({0.3f, 0.3f, 0.8f, 1})), 5);
    for (int i = 0; i < 5; ++i)
      posts_->set_instance_transform(i, Transform3D(glm::vec3(3.0f, 1.0f, 5.0f - float(i) * 2.5f)));
    mover_ = add_box({0.8f, 0.8f, 0.8f}, {-1.0f, 0.4f, 5.0f}, orange);
    DirectionalLight3D* sun = add_sun({-0.7f, -0.8f, 0});
    sun->shadow_max_distance = 60.0f;
    sun->shadow_cascades = 2;
    renderer_->far_cascade_interval = 1;
  }
  // The same frame from a renderer that knows no earlier frame.
  Pixels draw_fresh() {
    renderer_ = std::make_unique<GlRenderer>();
    EXPECT_EQ(renderer_->init(level()), "");
    renderer_->use_light_filters(false);
    renderer_->far_cascade_interval = 1;
    return draw();
  }
  MeshInstance3D* mover_ = nullptr;
  InstancedMesh* posts_ = nullptr;
};
}  // namespace

TEST_F(ShadowCacheRender, StillFramesCopyTheKeptCastersAndDrawOnlyWhatMoved) {
  build_yard();
  draw();
  const int all_draws = renderer_->stats().shadow_draw_calls;
  const int casters = renderer_->stats().shadow_casters;
  ASSERT_GT(all_draws, 2);
  draw();  // held still: the kept layers are drawn
  const Pixels still = draw();
  // Nothing moved: both maps are copies, and nothing is drawn into them.
  EXPECT_EQ(renderer_->stats().shadow_maps, 2);
  EXPECT_EQ(renderer_->stats().shadow_draw_calls, 0);
  EXPECT_EQ(renderer_->stats().shadow_casters, casters);

  // The box moves each frame: after one frame that leaves it out of the kept layers, only it is
  // drawn over the copies, and the shadows are those of every caster where they stand.
  for (int i = 1; i <= 3; ++i) {
    mover_->set_position({-1.0f + 0.3f * float(i), 0.4f, 5.0f});
    draw();
  }
  const Pixels moving = draw();
  EXPECT_GT(renderer_->stats().shadow_draw_calls, 0);
  EXPECT_LT(renderer_->stats().shadow_draw_calls, all_draws);
  EXPECT_EQ(renderer_->stats().shadow_casters, casters);
  EXPECT_EQ(moving.rgba, draw_fresh().rgba);
  EXPECT_NE(moving.rgba, still.rgba);

  // Kept posts that go leave their shadows with them.
  draw();
  draw();
  root()->remove_child(posts_).reset();
  const Pixels without = draw();
  EXPECT_NE(without.rgba, moving.rgba);
  EXPECT_EQ(without.rgba, draw_fresh().rgba);
}
