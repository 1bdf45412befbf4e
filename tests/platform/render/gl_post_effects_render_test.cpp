// The environment's effects (fog, glow, occlusion, indirect light, custom sky, ambient colour),
// the camera's depth of field, multisampling, render scale and upscaling, and many lights.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/math/math_util.h"
#include "platform/render/color_space.h"
#include "platform/render/label_3d.h"
#include "platform/render/omni_light_3d.h"
#include "platform/render/shader.h"
#include "render_fixture.h"

namespace {
// Pixels of a row (or the whole image with y < 0) that lie clearly between the dark and the
// bright side of an edge: the pixels that mix the two.
int mixed_pixels(const Pixels& p, int y = -1, float bright = 255.0f) {
  int n = 0;
  for (int yy = y < 0 ? 0 : y; yy <= (y < 0 ? p.size.y - 1 : y); ++yy)
    for (int x = 0; x < p.size.x; ++x) {
      const float b = p.brightness(x, yy, 0);
      n += b > 25.0f && b < bright - 25.0f ? 1 : 0;
    }
  return n;
}

// The largest brightness step between neighbours along row y within [x0, x1).
float sharpest_step(const Pixels& p, int y, int x0, int x1) {
  float best = 0.0f;
  for (int x = x0; x + 1 < x1; ++x)
    best = std::max(best, std::abs(p.brightness(x + 1, y, 0) - p.brightness(x, y, 0)));
  return best;
}

std::shared_ptr<Material> white() {
  return Material::lit({1, 1, 1, 1}, 1.0f);
}

// A text label near the top of the view: the effects run after the labels are drawn and must
// not depend on what the label pass leaves bound.
void add_sign(Node* root, const glm::vec3& pos) {
  auto* sign = root->make_child<Label3D>("SIGN");
  sign->font_size = 16;
  sign->pixel_size = 0.01f;
  sign->set_position(pos);
}
}  // namespace

class CompatRenderFixture : public RenderFixture {
 protected:
  FeatureLevel level() const override { return FeatureLevel::GL33; }
};

// Three black boxes, each farther away and each covering the same part of the view, in a
// white fog: the farther, the brighter. The sky takes the fog as much as it is told to.
TEST_F(RenderFixture, FogGrowsWithDistanceAndCoversTheSkyByItsShare) {
  Camera3D* cam = add_camera({0, 0, 0}, {0, 0, -1});
  const float dists[3] = {4.0f, 12.0f, 30.0f};
  for (int i = 0; i < 3; ++i) {
    const float d = dists[i];
    add_box(glm::vec3(0.25f * d), {(float(i) - 1.0f) * 0.35f * d, 0, -d}, Material::unshaded({0, 0, 0, 1}));
  }
  env_->fog_enabled = true;
  env_->fog_color = {1, 1, 1};
  env_->fog_density = 0.05f;
  const Pixels p = draw();
  dump(p, "fog");
  float seen[3];
  for (int i = 0; i < 3; ++i) {
    const glm::vec3 front{(float(i) - 1.0f) * 0.35f * dists[i], 0, -0.875f * dists[i]};
    const glm::ivec2 s = glm::ivec2(cam->unproject_position(front, {W, H}));
    seen[i] = p.brightness(s.x, s.y);
    // exp(-density * distance) of the black stays; the rest is fog, shown in sRGB.
    const float expected = 255.0f * ColorSpace::to_srgb(1.0f - std::exp(-0.05f * glm::length(front)));
    EXPECT_NEAR(seen[i], expected, 12.0f) << "box " << i;
  }
  EXPECT_GT(seen[1], seen[0] + 20);
  EXPECT_GT(seen[2], seen[1] + 20);

  env_->background = Environment::Background::SKY;
  env_->sky_top = env_->sky_horizon = env_->ground_horizon = env_->ground_bottom = {0, 0, 0};
  env_->sun_disc = false;
  env_->fog_sky_affect = 0.0f;
  EXPECT_LT(draw().brightness(2, 2), 2.0f);
  env_->fog_sky_affect = 1.0f;
  EXPECT_GT(draw().brightness(2, 2), 250.0f);
  env_->fog_enabled = false;
  EXPECT_LT(draw().brightness(2, 2), 2.0f);
}

TEST_F(RenderFixture, GlowBrightensTheSurroundingsOfAnEmissivePatch) {
  add_camera({0, 0, 5}, {0, 0, 0});
  auto hot = Material::unshaded({0, 0, 0, 1});
  hot->emission = {1, 1, 1};
  hot->emission_energy = 6.0f;
  add_box({0.6f, 0.6f, 0.1f}, {0, 0, 0}, hot);
  add_sign(root(), {0, 1.6f, 0});
  const int near_x = W / 2 + 14, far_x = W / 2 + 60;  // the patch spans about 12 pixels
  const Pixels off = draw();
  EXPECT_LT(off.brightness(near_x, H / 2), 1.0f);
  env_->glow_enabled = true;
  env_->glow_intensity = 1.0f;
  env_->glow_threshold = 1.0f;
  const Pixels on = draw();
  dump(on, "glow");
  EXPECT_GT(on.brightness(near_x, H / 2), 15.0f);
  EXPECT_LT(on.brightness(far_x, H / 2), on.brightness(near_x, H / 2) * 0.5f);
  // Below the threshold nothing glows.
  hot->emission_energy = 0.8f;
  EXPECT_LT(draw().brightness(near_x, H / 2), 1.0f);
}

// The light form of the glow (a software rasteriser's) leaves out the half-resolution level and
// spreads the same light over the coarser ones: about as much glow around the patch, reaching as
// far.
TEST_F(RenderFixture, TheLightGlowSpreadsAsMuchLightAsTheFullOne) {
  add_camera({0, 0, 5}, {0, 0, 0});
  auto hot = Material::unshaded({0, 0, 0, 1});
  hot->emission = {1, 1, 1};
  hot->emission_energy = 6.0f;
  add_box({0.6f, 0.6f, 0.1f}, {0, 0, 0}, hot);
  env_->glow_enabled = true;
  env_->glow_intensity = 1.0f;
  env_->glow_threshold = 1.0f;
  // The glow along the row through the patch, beside it (the patch spans about 12 pixels).
  const auto halo = [&](const Pixels& p, int from, int to) {
    float sum = 0.0f;
    for (int x = W / 2 + from; x < W / 2 + to; ++x) sum += p.brightness(x, H / 2);
    return sum;
  };
  renderer_->light_filters = false;
  const Pixels full = draw();
  renderer_->light_filters = true;
  const Pixels light = draw();
  EXPECT_NEAR(halo(light, 8, 70), halo(full, 8, 70), 0.25f * halo(full, 8, 70));
  EXPECT_NEAR(halo(light, 30, 70), halo(full, 30, 70), 0.35f * halo(full, 30, 70));
}

// A wall standing on a floor, lit only by even ambient light: occlusion darkens the floor at
// the foot of the wall and leaves the open floor as it was.
class OcclusionScene : public RenderFixture {
 protected:
  void build(std::shared_ptr<Material> wall) {
    cam_ = add_camera({0, 2.5f, 3}, {0, 0, -1.5f});
    add_box({20, 1, 20}, {0, -0.5f, 0}, white());
    add_box({20, 4, 1}, {0, 2, -2.5f}, std::move(wall));
    env_->clear_color = {0.8f, 0.8f, 0.8f};
    env_->ambient_energy = 1.0f;
  }
  glm::ivec2 px(const glm::vec3& w) const { return glm::ivec2(cam_->unproject_position(w, {W, H})); }
  Camera3D* cam_ = nullptr;
};

TEST_F(OcclusionScene, AmbientOcclusionDarkensAnInsideCornerAndNotTheOpenFloor) {
  if (renderer_->level() != FeatureLevel::GL43) GTEST_SKIP() << "occlusion needs the 4.3 level";
  build(white());
  const glm::ivec2 corner = px({0, 0, -1.9f}), open = px({0, 0, 1.0f}), wall_foot = px({0, 0.1f, -2.0f});
  const Pixels off = draw();
  env_->ssao_enabled = true;
  // Also in the software rasteriser's light form, at a quarter of the resolution, whose shade
  // spreads wider and so runs shallower in the corner.
  for (const bool light : {false, true}) {
    SCOPED_TRACE(light ? "light filters" : "full filters");
    renderer_->light_filters = light;
    const Pixels on = draw();
    dump(on, light ? "ssao_light" : "ssao");
    const float darker = light ? 0.95f : 0.85f;
    EXPECT_LT(on.brightness(corner.x, corner.y, 1), off.brightness(corner.x, corner.y, 1) * darker);
    EXPECT_LT(on.brightness(wall_foot.x, wall_foot.y, 1),
              off.brightness(wall_foot.x, wall_foot.y, 1) * darker);
    EXPECT_NEAR(on.brightness(open.x, open.y), off.brightness(open.x, open.y), 6.0f);
  }
  renderer_->light_filters = false;

  // The compatibility level has no occlusion: the same picture as without it.
  GlRenderer compat;
  ASSERT_EQ(compat.init(FeatureLevel::GL33), "");
  compat.draw(&world(), 0.0, nullptr, {W, H}, target_->framebuffer());
  Pixels old;
  old.size = {W, H};
  old.rgba = target_->read_rgba8();
  EXPECT_NEAR(old.brightness(corner.x, corner.y, 1), off.brightness(corner.x, corner.y, 1), 2.0f);
}

// Multisampled, occlusion starts from the samples' own depth: the same shade in the corner and
// none on the open floor, as without multisampling.
TEST_F(OcclusionScene, AmbientOcclusionIsTheSameWithMultisampling) {
  if (renderer_->level() != FeatureLevel::GL43) GTEST_SKIP() << "occlusion needs the 4.3 level";
  build(white());
  env_->ssao_enabled = true;
  const glm::ivec2 corner = px({0, 0, -1.9f}), open = px({0, 0, 1.0f});
  const Pixels single = draw();
  renderer_->set_msaa(4);
  if (renderer_->msaa() < 2) GTEST_SKIP() << "the driver has no multisampling";
  const Pixels multi = draw();
  dump(multi, "ssao_msaa");
  EXPECT_NEAR(multi.brightness(corner.x, corner.y, 1), single.brightness(corner.x, corner.y, 1), 4.0f);
  EXPECT_NEAR(multi.brightness(open.x, open.y), single.brightness(open.x, open.y), 2.0f);
  EXPECT_LT(multi.brightness(corner.x, corner.y, 1), multi.brightness(open.x, open.y) * 0.85f);
}

// Multisampled, the scene still feeds next frame's indirect light: the floor by the red wall
// turns as red as without multisampling.
TEST_F(OcclusionScene, IndirectLightIsTheSameWithMultisampling) {
  if (renderer_->level() != FeatureLevel::GL43) GTEST_SKIP() << "indirect light needs the 4.3 level";
  build(Material::unshaded({1, 0, 0, 1}));
  env_->clear_color = {0.3f, 0.3f, 0.3f};
  env_->ssil_enabled = true;
  env_->ssil_radius = 3.0f;
  const glm::ivec2 near_wall = px({0, 0, -1.6f});
  auto redness = [&](const Pixels& p) {
    const glm::ivec4 c = p.at(near_wall.x, near_wall.y);
    return float(c.x) - float(c.z);
  };
  draw();
  const float single = redness(draw());
  renderer_->set_msaa(4);
  if (renderer_->msaa() < 2) GTEST_SKIP() << "the driver has no multisampling";
  draw();
  const Pixels multi = draw();
  dump(multi, "ssil_msaa");
  EXPECT_GT(single, 10.0f);
  EXPECT_NEAR(redness(multi), single, 3.0f);
  // With the software rasteriser's light filters the history is taken from the samples, the
  // image being resolved only by its tone mapping.
  renderer_->light_filters = true;
  renderer_->set_msaa(0);
  draw();
  const float light_single = redness(draw());
  renderer_->set_msaa(4);
  draw();
  const Pixels light_multi = draw();
  dump(light_multi, "ssil_msaa_light");
  EXPECT_GT(light_single, 10.0f);
  EXPECT_NEAR(redness(light_multi), light_single, 3.0f);
}

// A glowing red wall lights the floor in front of it red, a frame late, by indirect light.
TEST_F(OcclusionScene, IndirectLightCarriesAWallsColourOntoTheFloor) {
  if (renderer_->level() != FeatureLevel::GL43) GTEST_SKIP() << "indirect light needs the 4.3 level";
  build(Material::unshaded({1, 0, 0, 1}));
  env_->clear_color = {0.3f, 0.3f, 0.3f};
  const glm::ivec2 near_wall = px({0, 0, -1.6f}), far_floor = px({0, 0, 1.5f});
  auto redness = [](const Pixels& p, glm::ivec2 s) {
    const glm::ivec4 c = p.at(s.x, s.y);
    return float(c.x) - float(c.z);
  };
  const Pixels off = draw();
  EXPECT_NEAR(redness(off, near_wall), 0.0f, 2.0f);
  env_->ssil_enabled = true;
  env_->ssil_radius = 3.0f;
  for (const bool light : {false, true}) {
    SCOPED_TRACE(light ? "light filters" : "full filters");
    renderer_->light_filters = light;
    draw();  // the first frame has no earlier image to take light from
    const Pixels on = draw();
    dump(on, light ? "ssil_light" : "ssil");
    EXPECT_GT(redness(on, near_wall), 10.0f);
    EXPECT_GT(redness(on, near_wall), redness(on, far_floor) + 8.0f);
  }
}

// A surface that shades to a non-finite colour stays its own fault: indirect light feeds on
// the last frame's image, and must not carry that colour onto the floor frame after frame.
TEST_F(OcclusionScene, ANonFiniteSurfaceDoesNotSpreadThroughIndirectLight) {
  if (renderer_->level() != FeatureLevel::GL43) GTEST_SKIP() << "indirect light needs the 4.3 level";
  build(Material::unshaded(glm::vec4(std::numeric_limits<float>::quiet_NaN())));
  const glm::ivec2 near_wall = px({0, 0, -1.6f}), open = px({0, 0, 1.0f});
  const Pixels off = draw();
  env_->ssao_enabled = true;
  env_->ssil_enabled = true;
  env_->ssil_radius = 3.0f;
  Pixels on;
  for (int frame = 0; frame < 12; ++frame) on = draw();
  dump(on, "ssil_nan");
  EXPECT_GT(on.brightness(near_wall.x, near_wall.y), off.brightness(near_wall.x, near_wall.y) * 0.5f);
  EXPECT_NEAR(on.brightness(open.x, open.y), off.brightness(open.x, open.y), 12.0f);
}

// A near box edge at 3 m and a far box edge at 40 m against the black sky: the far depth of
// field softens only the far one.
TEST_F(RenderFixture, FarDepthOfFieldBlursADistantEdgeAndKeepsANearOneSharp) {
  Camera3D* cam = add_camera({0, 0, 0}, {0, 0, -1});
  add_box({2, 2, 0.2f}, {-1.6f, 0, -3}, Material::unshaded({1, 1, 1, 1}));  // right edge at x -0.6
  add_box({20, 20, 1}, {17.7f, 0, -40}, Material::unshaded({1, 1, 1, 1}));  // left edge at x 7.7
  add_sign(root(), {0, 1.0f, -3});
  const int near_edge = int(cam->unproject_position({-0.6f, 0, -3}, {W, H}).x);
  const int far_edge = int(cam->unproject_position({7.7f, 0, -40}, {W, H}).x);
  ASSERT_LT(near_edge + 20, far_edge);
  const Pixels sharp = draw();
  cam->dof_blur_far_enabled = true;
  cam->dof_blur_far_distance = 10.0f;
  cam->dof_blur_far_transition = 5.0f;
  cam->dof_blur_amount = 0.5f;  // about 5 pixels of radius at this height
  // Also with the software rasteriser's light filters (half the taps).
  for (const bool light : {false, true}) {
    SCOPED_TRACE(light ? "light filters" : "full filters");
    renderer_->light_filters = light;
    const Pixels blurred = draw();
    dump(blurred, light ? "dof_light" : "dof");
    const int y = H / 2;
    EXPECT_GT(sharpest_step(sharp, y, far_edge - 8, far_edge + 8), 200.0f);
    EXPECT_LT(sharpest_step(blurred, y, far_edge - 8, far_edge + 8), 90.0f);
    EXPECT_GT(sharpest_step(blurred, y, near_edge - 8, near_edge + 8), 200.0f);
    EXPECT_GT(mixed_pixels(blurred, y), mixed_pixels(sharp, y) + 4);
  }
}

TEST_F(RenderFixture, MultisamplingSoftensAnEdge) {
  add_camera({0, 0, 5}, {0, 0, 0});
  add_box({2, 2, 0.2f}, {0, 0, 0}, Material::unshaded({1, 1, 1, 1}))->set_rotation({0, 0, 0.3f});
  EXPECT_LE(mixed_pixels(draw()), 2);
  renderer_->set_msaa(4);
  if (renderer_->msaa() < 2) GTEST_SKIP() << "the driver has no multisampling";
  const Pixels p = draw();
  dump(p, "msaa");
  EXPECT_GT(mixed_pixels(p), 40);
  // The software rasteriser's light filters resolve the samples in the tone mapping instead:
  // the same picture.
  renderer_->light_filters = true;
  const Pixels in_tonemap = draw();
  int worst = 0;
  for (size_t i = 0; i < p.rgba.size(); ++i)
    worst = std::max(worst, std::abs(int(p.rgba[i]) - int(in_tonemap.rgba[i])));
  EXPECT_LE(worst, 1);
  renderer_->light_filters = false;
  renderer_->set_msaa(0);
  EXPECT_LE(mixed_pixels(draw()), 2);
}

// A box filling the left half of the view exactly, and a one-pixel interface line: at half
// scale the 3D edge is spread over the texels of a half-size image, the line stays one pixel.
TEST_F(RenderFixture, HalfRenderScaleDrawsHalfResolution3DUnderAFullResolutionInterface) {
  add_camera({0, 0, 5}, {0, 0, 0});
  add_box({10, 10, 1}, {-5, 0, 0}, Material::unshaded({1, 1, 1, 1}));
  DrawList2D ui;
  for (const glm::vec2 v : {glm::vec2(120, 0), glm::vec2(121, 0), glm::vec2(121, H), glm::vec2(120, H)})
    ui.vertices.push_back({v, {0, 0}, {1, 1, 1, 1}});
  for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) ui.indices.push_back(i);
  DrawCommand2D cmd;
  cmd.index_count = 6;
  ui.commands.push_back(cmd);
  auto check_line = [&](const Pixels& p) {
    EXPECT_EQ(p.at(120, H / 2), glm::ivec4(255, 255, 255, 255));
    EXPECT_EQ(p.at(119, H / 2).y, 0);  // the black right half of the 3D image
    EXPECT_EQ(p.at(121, H / 2).y, 0);
  };
  const Pixels full = draw(&ui);
  EXPECT_EQ(renderer_->render_size(), glm::ivec2(W, H));
  EXPECT_EQ(mixed_pixels(full, H / 2), 0);
  check_line(full);
  renderer_->set_render_scale(0.5f);
  const Pixels half = draw(&ui);
  dump(half, "half_scale");
  EXPECT_EQ(renderer_->render_size(), glm::ivec2(W / 2, H / 2));
  EXPECT_EQ(renderer_->upscaler_in_use(), GlRenderer::Upscaler::BILINEAR);
  EXPECT_EQ(mixed_pixels(half, H / 2), 2);  // the half-size texels either side of the edge mix
  check_line(half);
}

// A slanted edge scaled up from half size: the edge-adaptive upscaler leaves a steeper edge
// than bilinear scaling and no ringing on either side, in its full form (a GPU's) and in the
// light one of a software rasteriser.
TEST_F(RenderFixture, EdgeAdaptiveUpscalerKeepsEdgesNarrowerThanBilinear) {
  if (renderer_->level() != FeatureLevel::GL43) GTEST_SKIP() << "the upscaler runs at the 4.3 level";
  add_camera({0, 0, 5}, {0, 0, 0});
  add_box({3, 3, 0.2f}, {0, 0, 0}, Material::unshaded({0.8f, 0.8f, 0.8f, 1}))->set_rotation({0, 0, 0.35f});
  renderer_->set_render_scale(0.5f, GlRenderer::Upscaler::BILINEAR);
  const Pixels bilinear = draw();
  dump(bilinear, "bilinear");
  // Across the slanted left edge each row steps from dark to bright more steeply.
  auto mean_step = [](const Pixels& p) {
    float sum = 0;
    for (int y = 40; y < 80; ++y) sum += sharpest_step(p, y, 0, W / 2);
    return sum / 40.0f;
  };
  for (const bool light : {false, true}) {
    SCOPED_TRACE(light ? "light form" : "full form");
    renderer_->light_filters = light;
    renderer_->set_render_scale(0.5f, GlRenderer::Upscaler::EDGE_ADAPTIVE);
    const Pixels adaptive = draw();
    dump(adaptive, light ? "edge_adaptive_light" : "edge_adaptive");
    EXPECT_EQ(renderer_->upscaler_in_use(), GlRenderer::Upscaler::EDGE_ADAPTIVE);
    EXPECT_GT(mean_step(adaptive), mean_step(bilinear) * 1.15f);
    // Flat areas keep their values: no halo from the sharpening.
    EXPECT_EQ(adaptive.at(W / 2, H / 2), bilinear.at(W / 2, H / 2));
    EXPECT_EQ(adaptive.at(3, 3), glm::ivec4(0, 0, 0, 255));
  }
  // At full scale nothing is upscaled.
  renderer_->set_render_scale(1.0f, GlRenderer::Upscaler::EDGE_ADAPTIVE);
  draw();
  EXPECT_EQ(renderer_->upscaler_in_use(), GlRenderer::Upscaler::BILINEAR);
}

TEST_F(CompatRenderFixture, CompatibilityLevelScalesUpBilinearlyWhatever) {
  add_camera({0, 0, 5}, {0, 0, 0});
  add_box({3, 3, 0.2f}, {0, 0, 0}, Material::unshaded({1, 1, 1, 1}));
  renderer_->set_render_scale(0.6f, GlRenderer::Upscaler::EDGE_ADAPTIVE);
  draw();
  EXPECT_EQ(renderer_->upscaler_in_use(), GlRenderer::Upscaler::BILINEAR);
}

// A hundred small lights over a floor, all in view at once: each lights its own spot and
// nothing reaches the gaps between four of them.
template <class Fixture>
void hundred_lights(Fixture& f) {
  Camera3D* cam = f.add_camera({0, 14, 0.01f}, {0, 0, 0});
  f.add_box({30, 1, 30}, {0, -0.5f, 0}, white());
  constexpr float kStep = 1.4f;
  for (int i = 0; i < 100; ++i) {
    auto* l = f.root()->template make_child<OmniLight3D>("Lamp");
    l->set_position({(float(i % 10) - 4.5f) * kStep, 0.5f, (float(i / 10) - 4.5f) * kStep});
    l->range = 0.9f;
    l->energy = 3.0f;
  }
  const Pixels p = f.draw();
  dump(p, "hundred_lights");
  EXPECT_EQ(f.renderer_->stats().lights, 100);
  int lit = 0, dark_gaps = 0, gaps = 0;
  for (int i = 0; i < 100; ++i) {
    const glm::vec3 at{(float(i % 10) - 4.5f) * kStep, 0, (float(i / 10) - 4.5f) * kStep};
    const glm::ivec2 s = glm::ivec2(cam->unproject_position(at, {Fixture::W, Fixture::H}));
    lit += p.brightness(s.x, s.y, 0) > 60.0f ? 1 : 0;
    if (i % 10 == 9 || i / 10 == 9) continue;
    const glm::ivec2 g = glm::ivec2(
        cam->unproject_position(at + glm::vec3(kStep * 0.5f, 0, kStep * 0.5f), {Fixture::W, Fixture::H}));
    ++gaps;
    dark_gaps += p.brightness(g.x, g.y, 0) < 3.0f ? 1 : 0;
  }
  EXPECT_EQ(lit, 100);
  EXPECT_EQ(dark_gaps, gaps);
}

class LightsFixture : public RenderFixture {
 public:
  using RenderFixture::add_box;
  using RenderFixture::add_camera;
  using RenderFixture::draw;
  using RenderFixture::H;
  using RenderFixture::renderer_;
  using RenderFixture::root;
  using RenderFixture::W;
};

class CompatLightsFixture : public LightsFixture {
 protected:
  FeatureLevel level() const override { return FeatureLevel::GL33; }
};

TEST_F(LightsFixture, AHundredOmniLightsInViewEachLightTheirOwnSpot) {
  hundred_lights(*this);
}

TEST_F(CompatLightsFixture, AHundredOmniLightsAlsoAtTheCompatibilityLevel) {
  hundred_lights(*this);
}

TEST_F(RenderFixture, CustomSkyProgramTakesItsUniformsByNameAndFallsBackWhenBroken) {
  add_camera({0, 0, 0}, {0, 1, -1});
  env_->background = Environment::Background::SKY;
  env_->sky_top = env_->sky_horizon = {0, 0, 1};
  env_->sun_disc = false;
  env_->sky_shader = Shader::from_source(
      "uniform vec3 tint;\n"
      "vec3 sky(vec3 dir) { return dir.y > 0.0 ? tint : vec3(1.0, 0.0, 0.0); }\n",
      "tinted_sky");
  env_->set_sky_uniform("tint", glm::vec3(0, 0.5f, 0));
  const glm::ivec4 c = draw().at(W / 2, H / 2);
  EXPECT_EQ(c.x, 0);
  EXPECT_NEAR(c.y, 188, 2);  // linear 0.5
  EXPECT_EQ(c.z, 0);
  EXPECT_TRUE(renderer_->shader_errors().empty());

  env_->sky_shader = Shader::from_source("vec3 sky(vec3 dir) { return no_such_thing; }\n", "broken_sky");
  const glm::ivec4 fallback = draw().at(W / 2, H / 2);
  EXPECT_EQ(fallback.z, 255);  // the gradient
  ASSERT_FALSE(renderer_->shader_errors().empty());
  EXPECT_NE(renderer_->shader_errors().back().find("broken_sky"), std::string::npos);
  EXPECT_FALSE(env_->sky_shader->error().empty());
}

// A sky with a form for away from the sun draws that form but for a rectangle around the sun's
// region, where the whole program draws. The whole program here draws the region white and blue
// elsewhere, its away form green: every white pixel must stay white, the rest of the screen turn
// green (the away form drew it), with the sun in the middle, near a corner and half off the
// screen; with the sun behind the eye the whole program draws everything.
TEST_F(RenderFixture, ASkysFormAwayFromTheSunDrawsAllButTheSunsRegion) {
  env_->background = Environment::Background::SKY;
  env_->sun_disc = false;
  const char* region =
      "vec3 sky(vec3 dir) {\n"
      "  return dot(dir, normalize(u_sun_direction.xyz)) >= SUN_REGION_COS ? vec3(1.0)\n"
      "                                                                  : vec3(0.0, 0.0, 1.0);\n"
      "}\n";
  const std::string split =
      std::string(
          "#ifdef SKY_AWAY_FROM_SUN\nvec3 sky(vec3 dir) { return vec3(0.0, 1.0, 0.0); }\n"
          "#else\n") +
      region + "#endif\n";
  const std::shared_ptr<Shader> whole = Shader::from_source(region, "whole_sky");
  const std::shared_ptr<Shader> away = Shader::from_source(split, "split_sky");
  const DirectionalLight3D* sun = add_sun({-0.5f, 0.4f, 0.0f}, false);
  const glm::vec3 to_sun = glm::normalize(sun->global_transform().basis.orthonormalized().z());
  const glm::vec3 across = glm::normalize(glm::cross(to_sun, glm::vec3(0, 1, 0)));
  Camera3D* cam = add_camera({0, 0, 0}, to_sun);
  struct Case {
    const char* name;
    glm::vec3 look;  // from the eye
    bool sun_seen;
  };
  // The view is 60 degrees high and 75 wide: a sun 37 degrees to the side is at the edge.
  const Case cases[] = {{"middle", to_sun, true},
                        {"corner", to_sun + across * 0.5f + glm::vec3(0, 0.35f, 0), true},
                        {"edge", to_sun + across * 0.75f, true},
                        {"behind", -to_sun, false}};
  const glm::ivec4 white(255), green(0, 255, 0, 255);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cam->look_at(c.look);
    env_->sky_shader = whole;
    const Pixels expected = draw();
    env_->sky_shader = away;
    const Pixels got = draw();
    int region_px = 0, lost = 0, greened = 0, other = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const glm::ivec4 e = expected.at(x, y), g = got.at(x, y);
        region_px += e == white;
        lost += e == white && g != white;
        greened += g == green;
        other += g != e && g != green;
      }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(region_px > 0, c.sun_seen);
    if (c.sun_seen)
      EXPECT_GT(greened, W * H * 9 / 10);
    else
      EXPECT_EQ(greened, 0);
    if (lost || other) dump(got, c.name);
  }
  EXPECT_TRUE(renderer_->shader_errors().empty());
}

TEST_F(RenderFixture, AmbientLightCanComeFromAFixedColour) {
  add_camera({0, 0, 5}, {0, 0, 0});
  add_box({3, 3, 3}, {0, 0, 0}, white());
  env_->ambient_source = Environment::AmbientSource::COLOR;
  env_->ambient_color = {1.0f, 0.5f, 0.0f};
  env_->ambient_energy = 0.5f;
  const glm::ivec4 c = draw().at(W / 2, H / 2);
  EXPECT_GT(c.x, 150);
  EXPECT_GT(c.x, c.y + 40);
  EXPECT_LT(c.z, 5);
}
