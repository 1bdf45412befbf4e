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
  // In front of the camera, where the shadows of both cascades' slices reach: a 2 mm speck is
  // below a texel of either, a 30 cm box is in both maps.
  struct Case {
    float size;
    int casters;
  };
  for (const Case& c : {Case{0.002f, 0}, Case{0.3f, 2}}) {
    MeshInstance3D* box = add_box(glm::vec3(c.size), {0.5f, 1.0f, 5.0f}, Material::lit({1, 1, 1, 1}));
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

// Small casters drawn together, placed on the CPU, cast the shadows their instances would: boxes
// turned every way, the third of them two-sided, in both cascades (the nearer three reach both
// maps, the others the far map alone), at either level, on a fresh renderer each time so that no
// map is kept from the other's frame. Without indirect draws (the 3.3 level) each instance's
// surface is a draw of its own, and they go down to one per kind of caster.
TEST_F(PassesRender, SmallCastersDrawnTogetherCastTheSameShadows) {
  build_yard();
  auto two_sided = Material::lit({0.2f, 0.6f, 0.9f, 1});
  two_sided->cull = CullMode::NONE;
  for (int i = 0; i < 6; ++i) {
    MeshInstance3D* box = add_box({0.3f, 0.8f, 0.2f}, {float(i) * 0.9f - 2.5f, 0.6f, 3.0f - float(i) * 2.0f},
                                  i == 2 ? two_sided : Material::lit({0.8f, 0.8f, 0.7f, 1}));
    box->set_rotation({0.4f * float(i), 0.9f * float(i), 0.3f});
  }
  struct Frame {
    Pixels pixels;
    int shadow_draw_calls = 0;
    int shadow_casters = 0;
  };
  const auto draw_fresh = [this](FeatureLevel at, bool merge) {
    renderer_ = std::make_unique<GlRenderer>();
    EXPECT_EQ(renderer_->init(at), "");
    renderer_->use_light_filters(false);
    renderer_->far_cascade_interval = 1;
    renderer_->merge_small_casters = merge;
    Frame f;
    f.pixels = draw();
    f.shadow_draw_calls = renderer_->stats().shadow_draw_calls;
    f.shadow_casters = renderer_->stats().shadow_casters;
    EXPECT_EQ(renderer_->stats().shadow_maps, 2);
    return f;
  };
  for (const FeatureLevel at : {FeatureLevel::AUTO, FeatureLevel::GL33}) {
    const Frame apart = draw_fresh(at, false);
    const Frame together = draw_fresh(at, true);
    EXPECT_EQ(together.shadow_casters, apart.shadow_casters);
    // Two maps, each with its one-sided and its two-sided casters.
    EXPECT_EQ(together.shadow_draw_calls, 4);
    if (at == FeatureLevel::GL33) {
      EXPECT_GT(apart.shadow_draw_calls, 10);
    }
    dump(apart.pixels, "casters_apart");
    dump(together.pixels, "casters_together");
    EXPECT_EQ(differing(apart.pixels, together.pixels, 2), 0) << int(at);
  }
}

// Seen along the light, the pixels that read a cascade lie within the outline of its slice, not
// just within the box around it: a box beside the camera, inside both slices' boxes but outside
// their outlines, shades nothing the camera sees and is left out of both maps.
TEST_F(PassesRender, CastersOutsideEverySlicesOutlineAreLeftOutOfTheMaps) {
  build_yard();
  renderer_->far_cascade_interval = 1;
  const Pixels yard = draw();
  const int casters = renderer_->stats().shadow_casters;
  add_box(glm::vec3(0.3f), {3.0f, 1.0f, 7.5f}, Material::lit({1, 1, 1, 1}));
  EXPECT_EQ(differing(yard, draw(), 0), 0);
  EXPECT_EQ(renderer_->stats().shadow_casters, casters);
}
