// The passes a frame leaves out on a software rasteriser: the depth pre-pass when nothing reads
// its depth, and the sun's far cascade on the frames that keep last frame's map; and the casters
// a sun's shadow map leaves out.
#include <cmath>

#include "platform/math/math_util.h"
#include "platform/render/label_3d.h"
#include "render_fixture.h"

namespace {
int differing(const Pixels& a, const Pixels& b, int tolerance) {
  int n = 0;
  for (size_t i = 0; i < a.rgba.size(); ++i)
    n += std::abs(int(a.rgba[i]) - int(b.rgba[i])) > tolerance ? 1 : 0;
  return n;
}

class PassesRender : public RenderFixture {
 protected:
  // A floor and a row of boxes under the sun, seen from a player's height: both cascades hold
  // casters.
  void build_yard() {
    add_box_yard(8);
    sun_ = add_sun({-0.9f, -0.6f, 0});
    sun_->shadow_max_distance = 60.0f;
    sun_->shadow_cascades = 2;
  }
  DirectionalLight3D* sun_ = nullptr;
};
}  // namespace

TEST_F(PassesRender, DepthPrePassIsDrawnOnlyWhenTheScreenEffectsReadItAndChangesNoPixel) {
  build_yard();
  renderer_->depth_prepass = true;
  const Pixels with = draw();
  const int calls_with = renderer_->stats().scene_draw_calls;
  renderer_->depth_prepass = false;
  const Pixels without = draw();
  const int calls_without = renderer_->stats().scene_draw_calls;
  // The two materials are drawn once each instead of twice, to the same picture.
  EXPECT_EQ(calls_with - calls_without, 2);
  EXPECT_EQ(differing(with, without, 2), 0);

  if (renderer_->level() != FeatureLevel::GL43) return;
  // Occlusion reads the depth before shading: the pre-pass comes back whatever the switch says.
  env_->ssao_enabled = true;
  draw();
  EXPECT_EQ(renderer_->stats().scene_draw_calls, calls_with);
}

TEST_F(PassesRender, FarCascadeIsKeptEveryOtherFrameWhileItsSliceStaysPut) {
  build_yard();
  renderer_->far_cascade_interval = 2;
  const Pixels first = draw();
  EXPECT_EQ(renderer_->stats().shadow_maps, 2);
  EXPECT_EQ(renderer_->stats().shadow_maps_kept, 0);
  // The next frame keeps the far map, and looks the same as a frame that redrew it.
  const Pixels second = draw();
  EXPECT_EQ(renderer_->stats().shadow_maps, 1);
  EXPECT_EQ(renderer_->stats().shadow_maps_kept, 1);
  EXPECT_EQ(differing(first, second, 0), 0);
  // Then it is redrawn.
  draw();
  EXPECT_EQ(renderer_->stats().shadow_maps, 2);

  // A view turned away has a new far slice: that map is redrawn at once.
  Camera3D* cam = world().current_camera();
  cam->look_at({9, 0.5f, 9});
  draw();
  EXPECT_EQ(renderer_->stats().shadow_maps, 2);
  EXPECT_EQ(renderer_->stats().shadow_maps_kept, 0);
  draw();
  EXPECT_EQ(renderer_->stats().shadow_maps_kept, 1);

  // So is a sun that moved.
  sun_->set_rotation({-0.8f, -0.6f, 0});
  draw();
  EXPECT_EQ(renderer_->stats().shadow_maps, 2);

  // With an interval of 1 (a GPU) every frame draws both.
  renderer_->far_cascade_interval = 1;
  draw();
  draw();
  EXPECT_EQ(renderer_->stats().shadow_maps, 2);
  EXPECT_EQ(renderer_->stats().shadow_maps_kept, 0);
}

TEST_F(PassesRender, CastersSmallerThanACascadeTexelAreLeftOutOfItsMap) {
  build_yard();
  renderer_->far_cascade_interval = 1;
  draw();
  ASSERT_EQ(renderer_->stats().shadow_maps, 2);
  const int yard = renderer_->stats().shadow_casters;
  // Beside the camera, in both cascades: a 2 mm speck is below a texel of either, a 30 cm box
  // is in both maps.
  struct Case {
    float size;
    int casters;
  };
  for (const Case& c : {Case{0.002f, 0}, Case{0.3f, 2}}) {
    MeshInstance3D* box = add_box(glm::vec3(c.size), {0.5f, 1.0f, 7.5f}, Material::lit({1, 1, 1, 1}));
    draw();
    EXPECT_EQ(renderer_->stats().shadow_casters - yard, c.casters) << c.size;
    root()->remove_child(box).reset();
  }
}

// A sun cascade's receivers are the part of its slice of the view that holds something the
// camera draws: a caster out of sight far below the floor lies beyond all of them and is left
// out of the far map, whose slice alone reaches down to it; the picture stays the same.
TEST_F(PassesRender, CastersBeyondEverythingTheCameraDrawsAreLeftOutOfTheMaps) {
  build_yard();
  renderer_->far_cascade_interval = 1;
  const Pixels yard = draw();
  const int casters = renderer_->stats().shadow_casters;
  add_box({2, 2, 2}, {0, -30.0f, 9.0f}, Material::lit({1, 1, 1, 1}));
  EXPECT_EQ(differing(yard, draw(), 0), 0);
  EXPECT_EQ(renderer_->stats().shadow_casters, casters);
  // Lit text reads the maps wherever it floats: with a label in the world the slices stay whole.
  auto* label = root()->make_child<Label3D>("x");
  label->set_position({0, 1, 0});
  draw();
  EXPECT_EQ(renderer_->stats().shadow_casters, casters + 1);
}
