#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/math/math_util.h"
#include "platform/render/gl/gl_post_effect.h"
#include "platform/render/image.h"
#include "platform/render/instanced_mesh.h"
#include "platform/render/omni_light_3d.h"
#include "platform/render/primitive_mesh.h"
#include "platform/render/shader.h"
#include "platform/render/spot_light_3d.h"
#include "render_fixture.h"
#include "support/temp_dir.h"

namespace {
std::shared_ptr<Material> lit_white() {
  return Material::lit({1, 1, 1, 1}, 1.0f);
}

// An unshaded material blended over what lies behind it.
std::shared_ptr<Material> blended(const glm::vec4& color) {
  auto m = Material::unshaded(color);
  m->transparency = Transparency::ALPHA;
  return m;
}
}  // namespace

// A box on a floor under a sun from the upper left: the face toward the sun is brighter than
// the face away from it, and the floor is darker in the box's shadow than in the open; also
// with the software rasteriser's light shadow filter and smaller maps.
TEST_F(RenderFixture, LitBoxHasALitAndAShadedFaceAndCastsAShadow) {
  add_camera({0, 6, 9}, {0, 0.5f, 0});
  add_box({20, 1, 20}, {0, -0.5f, 0}, lit_white());
  add_box({2, 2, 2}, {0, 1, 0}, lit_white());
  // Shining down and toward +X: the box's -X face is lit, its +X face is not, its shadow falls at +X.
  add_sun({-0.9f, -kHalfPi, 0});
  for (const bool light : {false, true}) {
    SCOPED_TRACE(light ? "light filters" : "full filters");
    renderer_->use_light_filters(light);
    const Pixels p = draw();
    dump(p, light ? "lit_box_light" : "lit_box");
    Camera3D* cam = world().current_camera();
    auto px = [&](const glm::vec3& w) { return glm::ivec2(cam->unproject_position(w, {W, H})); };
    const glm::ivec2 lit_face = px({-0.99f, 1.0f, 0.4f});  // on the -X side, seen from the camera at +Z
    const glm::ivec2 top = px({0.0f, 2.0f, 0.0f});
    const glm::ivec2 shadow = px({2.3f, 0.0f, 0.0f});
    const glm::ivec2 open_floor = px({-3.5f, 0.0f, 2.0f});
    const glm::ivec2 front = px({0.0f, 1.0f, 1.0f});  // +Z face, light grazes it from the side
    EXPECT_GT(p.brightness(top.x, top.y), p.brightness(front.x, front.y) + 20);
    EXPECT_GT(p.brightness(lit_face.x, lit_face.y, 1), 0);
    EXPECT_GT(p.brightness(open_floor.x, open_floor.y), p.brightness(shadow.x, shadow.y) + 40);
  }
}

// Looking straight down on the shadow of a tall wall under a wide sun: across the soft edge
// the floor brightens step by step from shade to light, with no grain of darker and lighter
// pixels in between, along every row of the edge.
TEST_F(RenderFixture, SoftSunShadowEdgeRampsSmoothlyAcrossThePenumbra) {
  Camera3D* cam = add_camera({0, 8, 0.01f}, {0, 0, 0}, 40.0f);
  add_box({20, 1, 20}, {0, -0.5f, 0}, lit_white());
  add_box({0.3f, 4, 6}, {-2.5f, 2, 0}, lit_white());
  DirectionalLight3D* sun = add_sun({-1.0f, -kHalfPi, 0});  // toward +X, the shadow falls at +X
  sun->angular_size_deg = 4.0f;
  // The software rasteriser's light filter: a narrower ramp, but still a ramp without grain.
  for (const bool light : {false, true}) {
    SCOPED_TRACE(light ? "light filters" : "full filters");
    renderer_->use_light_filters(light);
    const Pixels p = draw();
    dump(p, light ? "soft_shadow_light" : "soft_shadow");
    auto px = [&](const glm::vec3& w) { return glm::ivec2(cam->unproject_position(w, {W, H})); };
    // The wall's shadow ends about 4 m / tan(57 deg) = 2.6 m past it; the edge lies in between.
    const int from = px({-1.5f, 0, 0}).x, to = px({1.5f, 0, 0}).x;
    int soft_rows = 0;
    for (const float z : {-1.5f, -0.5f, 0.5f, 1.5f}) {
      const int y = px({0, 0, z}).y;
      float dark = 255.0f, light = 0.0f, worst_dip = 0.0f;
      int ramp = 0;
      float peak = 0.0f;
      for (int x = from; x <= to; ++x) {
        const float b = p.brightness(x, y, 0);
        dark = std::min(dark, b);
        light = std::max(light, b);
        peak = std::max(peak, b);
        worst_dip = std::max(worst_dip, peak - b);  // a darker pixel after a lighter one
      }
      for (int x = from; x <= to; ++x) {
        const float b = p.brightness(x, y, 0);
        ramp += b > dark + 0.1f * (light - dark) && b < light - 0.1f * (light - dark);
      }
      EXPECT_GT(light, dark + 40) << "row " << z;
      EXPECT_LE(worst_dip, 3.0f) << "row " << z;
      soft_rows += ramp >= 3;
    }
    EXPECT_EQ(soft_rows, 4);  // the edge is a ramp several pixels wide, not a hard step
  }
}

// The environment's soft-shadow quality: across the same wall's shadow edge, hard shadows ramp
// over the fewest pixels, the low soft filter over more, the medium one (which follows the wide
// sun) over the most; with the software rasteriser's light filters medium draws as low.
TEST_F(RenderFixture, SoftShadowQualityWidensTheEdge) {
  using Soft = Environment::SoftShadows;
  Camera3D* cam = add_camera({0, 8, 0.01f}, {0, 0, 0}, 40.0f);
  add_box({20, 1, 20}, {0, -0.5f, 0}, lit_white());
  add_box({0.3f, 4, 6}, {-2.5f, 2, 0}, lit_white());
  add_sun({-1.0f, -kHalfPi, 0})->angular_size_deg = 4.0f;
  auto env = std::make_shared<Environment>();
  world().set_environment(env);
  auto px = [&](const glm::vec3& w) { return glm::ivec2(cam->unproject_position(w, {W, H})); };
  // Pixels of the middle row strictly between a tenth and nine tenths of the way to the light.
  auto ramp = [&](Soft soft, bool light) {
    env->sun_soft_shadows = soft;
    renderer_->use_light_filters(light);
    const Pixels p = draw();
    const int from = px({-1.5f, 0, 0}).x, to = px({1.5f, 0, 0}).x, y = px({0, 0, 0}).y;
    float dark = 255.0f, lit = 0.0f;
    for (int x = from; x <= to; ++x) {
      dark = std::min(dark, p.brightness(x, y, 0));
      lit = std::max(lit, p.brightness(x, y, 0));
    }
    int n = 0;
    for (int x = from; x <= to; ++x) {
      const float b = p.brightness(x, y, 0);
      n += b > dark + 0.1f * (lit - dark) && b < lit - 0.1f * (lit - dark);
    }
    EXPECT_GT(lit, dark + 40);
    return n;
  };
  const int hard = ramp(Soft::HARD, false), low = ramp(Soft::SOFT_LOW, false);
  const int medium = ramp(Soft::SOFT_MEDIUM, false);
  EXPECT_LT(hard, low);
  EXPECT_LT(low, medium);
  EXPECT_EQ(ramp(Soft::SOFT_MEDIUM, true), ramp(Soft::SOFT_LOW, true));
  EXPECT_LT(ramp(Soft::HARD, true), ramp(Soft::SOFT_LOW, true));
}

TEST_F(RenderFixture, FaceTowardTheSunIsBrighterThanFaceAway) {
  add_camera({0, 2, 6}, {0, 1, 0});
  add_box({2, 2, 2}, {0, 1, 0}, lit_white())->set_rotation({0, kPi / 4, 0});
  // Sun from the front left: the box's left-front face takes it, the right-front face does not.
  add_sun({-0.3f, -kPi / 4, 0}, false);
  const Pixels p = draw();
  dump(p, "two_faces");
  EXPECT_GT(p.brightness(W / 2 - 15, H / 2), p.brightness(W / 2 + 15, H / 2) + 60);
}

TEST_F(RenderFixture, UnshadedMaterialShowsItsExactColour) {
  add_camera({0, 0, 5}, {0, 0, 0});
  add_box({3, 3, 3}, {0, 0, 0}, Material::unshaded({0.2f, 0.5f, 0.8f, 1}));
  add_sun({-1, 0.5f, 0});
  const glm::ivec4 c = draw().at(W / 2, H / 2);
  EXPECT_NEAR(c.x, 51, 1);
  EXPECT_NEAR(c.y, 128, 1);
  EXPECT_NEAR(c.z, 204, 1);
}

TEST_F(RenderFixture, CullMaskHidesALayer) {
  Camera3D* cam = add_camera({0, 0, 5}, {0, 0, 0});
  MeshInstance3D* box = add_box({2, 2, 2}, {0, 0, 0}, Material::unshaded({1, 0, 0, 1}));
  box->set_layers(1u << 3);
  EXPECT_EQ(draw().at(W / 2, H / 2).x, 255);
  cam->cull_mask = ~(1u << 3);
  EXPECT_EQ(draw().at(W / 2, H / 2).x, 0);
  box->set_layers(1u | (1u << 3));  // on a second layer the camera still sees
  EXPECT_EQ(draw().at(W / 2, H / 2).x, 255);
  box->hide();
  EXPECT_EQ(draw().at(W / 2, H / 2).x, 0);
}

// A world covered by an opaque interface is not drawn: the frame is only cleared, and a lens
// shift of the camera moves the picture the other way.
TEST_F(RenderFixture, ACoveredWorldIsOnlyClearedAndALensShiftMovesThePicture) {
  Camera3D* cam = add_camera({0, 0, 5}, {0, 0, 0});
  add_box({0.4f, 4, 0.4f}, {0, 0, 0}, Material::unshaded({1, 0, 0, 1}));
  EXPECT_EQ(draw().at(W / 2, H / 2).x, 255);
  world().set_covered(true);
  EXPECT_EQ(draw().at(W / 2, H / 2).x, int(std::lround(renderer_->clear_color.x * 255)));
  world().set_covered(false);
  cam->h_offset = 0.5f;  // the view moves right, the box left
  const Pixels p = draw();
  EXPECT_LT(p.at(W / 2, H / 2).x, 60);
  const glm::vec2 at = cam->unproject_position({0, 0, 0}, {W, H});
  EXPECT_LT(at.x, W / 2 - 10);
  EXPECT_EQ(p.at(int(at.x), int(at.y)).x, 255);
}

TEST_F(RenderFixture, AlphaBlendsOverWhatIsBehind) {
  add_camera({0, 0, 5}, {0, 0, 0});
  add_box({4, 4, 0.1f}, {0, 0, -1}, Material::unshaded({0, 0, 1, 1}));
  auto glass = blended({1, 0, 0, 0.5f});
  add_box({2, 2, 0.1f}, {0, 0, 0.5f}, glass);
  const glm::ivec4 c = draw().at(W / 2, H / 2);
  // Half red over blue in linear light, shown in sRGB: both near 188.
  EXPECT_NEAR(c.x, 188, 3);
  EXPECT_NEAR(c.z, 188, 3);
  EXPECT_EQ(c.y, 0);
}

TEST_F(RenderFixture, BlendedSurfacesDrawBackToFrontWhateverTheirOrder) {
  add_camera({0, 0, 5}, {0, 0, 0});
  auto near_glass = blended({1, 0, 0, 0.5f});
  auto far_glass = blended({0, 0, 1, 0.5f});
  add_box({2, 2, 0.1f}, {0, 0, 1}, near_glass);  // added first, nearer
  add_box({2, 2, 0.1f}, {0, 0, 0}, far_glass);
  const glm::ivec4 c = draw().at(W / 2, H / 2);
  EXPECT_GT(c.x, c.z);  // the near red layer lies on top
}

TEST_F(RenderFixture, ClockwiseTrianglesAreFrontFaces) {
  add_camera({0, 0, 3}, {0, 0, 0});
  // Seen from +Z: the left triangle runs clockwise, the right one counter-clockwise.
  SurfaceArrays a;
  a.positions = {{-1.2f, -0.5f, 0}, {-0.7f, 0.5f, 0}, {-0.2f, -0.5f, 0},
                 {0.2f, -0.5f, 0},  {0.7f, 0.5f, 0},  {1.2f, -0.5f, 0}};
  a.indices = {0, 1, 2, 3, 5, 4};
  auto* tri =
      root()->make_child<MeshInstance3D>("Tris", PrimitiveMesh::make(a, Material::unshaded({1, 1, 1, 1})));
  (void)tri;
  Camera3D* cam = world().current_camera();
  const glm::ivec2 left = glm::ivec2(cam->unproject_position({-0.7f, -0.2f, 0}, {W, H}));
  const glm::ivec2 right = glm::ivec2(cam->unproject_position({0.7f, -0.2f, 0}, {W, H}));
  Pixels p = draw();
  EXPECT_EQ(p.at(left.x, left.y).x, 255);
  EXPECT_EQ(p.at(right.x, right.y).x, 0);
  // Culling the front instead shows only the other one; no culling shows both.
  auto front_culled = Material::unshaded({1, 1, 1, 1});
  front_culled->cull = CullMode::FRONT;
  tri->set_material_override(front_culled);
  p = draw();
  EXPECT_EQ(p.at(left.x, left.y).x, 0);
  EXPECT_EQ(p.at(right.x, right.y).x, 255);
  front_culled->cull = CullMode::NONE;
  p = draw();
  EXPECT_EQ(p.at(left.x, left.y).x, 255);
  EXPECT_EQ(p.at(right.x, right.y).x, 255);
}

TEST_F(RenderFixture, NoDepthTestDrawsOverNearerSurfaces) {
  add_camera({0, 0, 5}, {0, 0, 0});
  add_box({2, 2, 0.1f}, {0, 0, 1}, Material::unshaded({0, 1, 0, 1}));
  auto overlay = Material::unshaded({1, 0, 0, 1});
  overlay->no_depth_test = true;
  add_box({1, 1, 0.1f}, {0, 0, -1}, overlay);
  const glm::ivec4 c = draw().at(W / 2, H / 2);
  EXPECT_EQ(c.x, 255);
  EXPECT_EQ(c.y, 0);
}

TEST_F(RenderFixture, FilmicToneMappingAndExposureDarkenLinearWhite) {
  add_camera({0, 0, 5}, {0, 0, 0});
  add_box({3, 3, 3}, {0, 0, 0}, Material::unshaded({1, 1, 1, 1}));
  const int linear = draw().at(W / 2, H / 2).x;
  env_->tone_map = Environment::ToneMap::FILMIC;
  env_->exposure = 0.55f;
  const int filmic = draw().at(W / 2, H / 2).x;
  EXPECT_EQ(linear, 255);
  EXPECT_LT(filmic, 235);
  EXPECT_GT(filmic, 100);
}

TEST_F(RenderFixture, SkyFillsTheBackgroundAndLightsTheScene) {
  env_->background = Environment::Background::SKY;
  env_->sky_top = {0.0f, 0.0f, 1.0f};
  env_->sky_horizon = {0.0f, 0.0f, 1.0f};
  env_->ambient_energy = 1.0f;
  add_camera({0, 0, 5}, {0, 3, 0}, 60.0f);  // looking up at the sky
  Pixels p = draw();
  EXPECT_GT(p.at(W / 2, 5).z, 200);
  EXPECT_LT(p.at(W / 2, 5).x, 20);
  // Without any light, a white box still shows the blue sky's ambient light.
  add_box({2, 2, 2}, {0, 3, 0}, lit_white());
  p = draw();
  EXPECT_GT(p.at(W / 2, H / 2).z, 40);
}

TEST_F(RenderFixture, OmniAndSpotLightsReachOnlyTheirRange) {
  add_camera({0, 8, 0.01f}, {0, 0, 0}, 70.0f);
  add_box({30, 1, 30}, {0, -0.5f, 0}, lit_white());
  auto* omni = root()->make_child<OmniLight3D>("Omni");
  omni->set_position({-2.5f, 1.0f, 0});
  omni->range = 2.0f;
  omni->energy = 3.0f;
  auto* spot = root()->make_child<SpotLight3D>("Spot");
  spot->set_position({2.5f, 2.0f, 0});
  spot->set_rotation({-kHalfPi, 0, 0});  // pointing down
  spot->range = 5.0f;
  spot->spot_angle_deg = 20.0f;
  spot->energy = 3.0f;
  const Pixels p = draw();
  dump(p, "local_lights");
  Camera3D* cam = world().current_camera();
  auto b = [&](const glm::vec3& w) {
    const glm::ivec2 s = glm::ivec2(cam->unproject_position(w, {W, H}));
    return p.brightness(s.x, s.y);
  };
  EXPECT_GT(b({-2.5f, 0, 0}), 100);   // under the omni light
  EXPECT_LT(b({-2.5f, 0, 2.2f}), 5);  // beyond its range
  EXPECT_GT(b({2.5f, 0, 0}), 100);    // on the spot's axis
  EXPECT_LT(b({2.5f, 0, 1.5f}), 5);   // outside its 20 degree cone (tan 20 * 2 m = 0.73 m)
}

// A light alone in the frame is read from the frame's uniforms instead of the clusters: an omni
// and a spot light, shadowed or not, shade their floor as they do with a second lamp in view
// far from them (which sends every surface through the clusters).
TEST_F(RenderFixture, ALightAloneShadesAsItDoesBesideAnother) {
  add_camera({0, 12, 0.01f}, {0, 0, 0}, 70.0f);
  add_box({30, 1, 30}, {0, -0.5f, 0}, lit_white());
  add_box({0.6f, 1.2f, 0.6f}, {-2.0f, 0.6f, 0.8f}, lit_white());  // a post casting a shadow
  env_->ambient_energy = 0.2f;
  Camera3D* cam = world().current_camera();
  struct Case {
    const char* name;
    bool spot;
    bool shadow;
  };
  const Case cases[] = {{"omni", false, false}, {"spot", true, false}, {"shadowed omni", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Light3D* light = nullptr;
    if (c.spot) {
      auto* spot = root()->make_child<SpotLight3D>("Spot");
      spot->set_rotation({-kHalfPi, 0, 0});  // pointing down
      spot->range = 4.0f;
      spot->spot_angle_deg = 35.0f;
      light = spot;
    } else {
      auto* omni = root()->make_child<OmniLight3D>("Omni");
      omni->range = 3.0f;
      omni->attenuation = 1.5f;
      light = omni;
    }
    light->set_position({-2.0f, 2.0f, 0});
    light->energy = 3.0f;
    light->color = {1.0f, 0.7f, 0.4f};
    light->shadow_enabled = c.shadow;
    const Pixels alone = draw();
    EXPECT_EQ(renderer_->stats().lights, 1);
    auto* other = root()->make_child<OmniLight3D>("Other");
    other->set_position({4.0f, 1.0f, 0});
    other->range = 1.5f;
    other->energy = 3.0f;
    const Pixels beside = draw();
    EXPECT_EQ(renderer_->stats().lights, 2);
    const glm::ivec2 under = glm::ivec2(cam->unproject_position({-2.0f, 0, -0.5f}, {W, H}));
    EXPECT_GT(alone.brightness(under.x, under.y, 1), 60.0f);
    // The half of the picture around the light, which the other lamp does not reach.
    int differ = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W / 2; ++x) {
        const glm::ivec4 a = alone.at(x, y), b = beside.at(x, y);
        differ += glm::any(glm::greaterThan(glm::abs(a - b), glm::ivec4(1)));
      }
    EXPECT_EQ(differ, 0);
    root()->remove_child(other).reset();
    root()->remove_child(light).reset();
  }
}

// A surface no light reaches is drawn without the light loop, and looks as it would with no
// local light at all; one whose box only just reaches into a light's sphere keeps the loop.
TEST_F(RenderFixture, OnlySurfacesALightReachesTakeTheLightLoopBuiltBeforeItCame) {
  add_camera({0, 8, 0.01f}, {0, 0, 0}, 70.0f);
  add_box({1, 1, 1}, {-3.0f, 0.5f, 0}, lit_white());  // far from the lamp
  add_box({1, 1, 1}, {1.2f, 0.5f, 0}, lit_white());   // its nearest edge 0.86 m from the lamp
  Camera3D* cam = world().current_camera();
  auto b = [&](const Pixels& p, const glm::vec3& w) {
    const glm::ivec2 s = glm::ivec2(cam->unproject_position(w, {W, H}));
    return p.brightness(s.x, s.y, 1);
  };
  env_->ambient_energy = 0.3f;
  const Pixels dark = draw();
  const int programs = renderer_->stats().scene_programs;
  auto* lamp = root()->make_child<OmniLight3D>("Lamp");
  lamp->set_position({0, 1.5f, 0});
  lamp->range = 1.3f;
  lamp->energy = 3.0f;
  const Pixels lit = draw();
  // The program with the light loop was built (and drawn once) before the lamp came.
  EXPECT_EQ(renderer_->stats().scene_programs, programs);
  EXPECT_EQ(renderer_->stats().lights, 1);
  EXPECT_EQ(renderer_->stats().instances, 2);
  EXPECT_EQ(renderer_->stats().lit_instances, 1);
  EXPECT_EQ(b(lit, {-3.0f, 1.0f, 0}), b(dark, {-3.0f, 1.0f, 0}));
  EXPECT_GT(b(lit, {0.75f, 0.9f, 0}), b(dark, {0.75f, 0.9f, 0}) + 20);
}

// A merged surface that spans many cells is drawn piece by piece: a lamp at one corner of a
// floor of 64 merged tiles puts only the pieces within its reach under the light loop, and the
// floor looks as the same tiles drawn one by one do.
TEST_F(RenderFixture, AMergedFloorIsLitPieceByPieceAndLooksAsItsTilesDo) {
  add_camera({0, 14, 0.01f}, {0, 0, 0}, 70.0f);
  env_->ambient_energy = 0.3f;
  auto* lamp = root()->make_child<OmniLight3D>("Lamp");
  lamp->set_position({-6, 1, -6});
  lamp->range = 2.5f;
  lamp->energy = 3.0f;
  constexpr float kTile = 2.0f;
  auto centre = [](int i, int k) {
    return glm::vec3((float(i) - 3.5f) * kTile, -0.1f, (float(k) - 3.5f) * kTile);
  };
  // The tiles merged as the level merges its box looks: one mesh, one surface.
  SurfaceArrays merged;
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 8; ++k) {
      const SurfaceArrays tile = PrimitiveMesh::box({kTile, 0.2f, kTile});
      const uint32_t base = uint32_t(merged.positions.size());
      for (const glm::vec3& p : tile.positions) merged.positions.push_back(p + centre(i, k));
      merged.normals.insert(merged.normals.end(), tile.normals.begin(), tile.normals.end());
      for (uint32_t idx : tile.indices) merged.indices.push_back(base + idx);
    }
  auto mesh = std::make_shared<Mesh>();
  mesh->add_surface(std::move(merged), lit_white());
  MeshInstance3D* floor = root()->make_child<MeshInstance3D>("Floor", mesh);
  const Pixels pieces = draw();
  const RenderStats stats = renderer_->stats();
  EXPECT_EQ(stats.lit_instances, 1);
  EXPECT_GE(stats.pieces, 16);  // 4 m cells over a 16 m floor
  EXPECT_GE(stats.lit_pieces, 1);
  EXPECT_LE(stats.lit_pieces * 4, stats.pieces);

  root()->remove_child(floor).reset();
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 8; ++k) add_box({kTile, 0.2f, kTile}, centre(i, k), lit_white());
  const Pixels tiles = draw();
  Camera3D* cam = world().current_camera();
  auto at = [&](const Pixels& p, const glm::vec3& w) {
    const glm::ivec2 s = glm::ivec2(cam->unproject_position(w, {W, H}));
    return p.brightness(s.x, s.y, 1);
  };
  EXPECT_GT(at(pieces, {-6, 0, -6}), at(pieces, {6, 0, 6}) + 20);
  int differ = 0;
  for (size_t i = 0; i < pieces.rgba.size(); ++i)
    differ += std::abs(int(pieces.rgba[i]) - int(tiles.rgba[i])) > 2;
  EXPECT_LE(differ, 8) << "channels differing";
}

TEST_F(RenderFixture, SpotLightShadowDarkensTheFloorBehindABox) {
  add_camera({0, 9, 0.01f}, {0, 0, 0}, 70.0f);
  add_box({30, 1, 30}, {0, -0.5f, 0}, lit_white());
  add_box({0.6f, 0.6f, 0.6f}, {0, 1.5f, 0}, lit_white());
  auto* spot = root()->make_child<SpotLight3D>("Spot");
  spot->set_position({0, 4.0f, 0});
  spot->set_rotation({-kHalfPi, 0, 0});
  spot->range = 8.0f;
  spot->spot_angle_deg = 50.0f;
  spot->energy = 4.0f;
  spot->shadow_enabled = true;
  const Pixels p = draw();
  dump(p, "spot_shadow");
  Camera3D* cam = world().current_camera();
  // Looking straight down on the box, its shadow shows as a ring around it on the floor.
  const glm::ivec2 in_shadow = glm::ivec2(cam->unproject_position({0.55f, 0, 0}, {W, H}));
  const glm::ivec2 lit = glm::ivec2(cam->unproject_position({1.6f, 0, 0}, {W, H}));
  EXPECT_GT(p.brightness(lit.x, lit.y, 1), p.brightness(in_shadow.x, in_shadow.y, 1) + 40);
}

// A spatial node that blends its placement between two tick states, like a physics body.
class Blended : public SpatialNode {
 public:
  glm::vec3 from{0}, to{0};
  Transform3D interpolated_transform(double fraction) const override {
    return Transform3D(glm::mix(from, to, float(fraction)));
  }
};

TEST_F(RenderFixture, InstancesDrawAtTheirInterpolatedTransform) {
  add_camera({0, 0, 6}, {0, 0, 0});
  auto* body = root()->make_child<Blended>();
  body->from = {-2, 0, 0};
  body->to = {2, 0, 0};
  body->make_child<MeshInstance3D>(
      "Look", PrimitiveMesh::make(PrimitiveMesh::box({1, 1, 1}), Material::unshaded({1, 1, 1, 1})));
  renderer_->draw(&world(), 0.5, nullptr, {W, H}, target_->framebuffer());
  Pixels p{{W, H}, target_->read_rgba8()};
  EXPECT_EQ(p.at(W / 2, H / 2).x, 255);  // halfway: at the origin
  renderer_->draw(&world(), 0.0, nullptr, {W, H}, target_->framebuffer());
  p.rgba = target_->read_rgba8();
  EXPECT_EQ(p.at(W / 2, H / 2).x, 0);
}

TEST_F(RenderFixture, TriplanarTextureFollowsWorldPositionNotUV) {
  add_camera({0, 0, 5}, {0, 0, 0});
  auto img = std::make_shared<Image>(2, 1, ImageFormat::RGBA8);
  const uint8_t px[8] = {255, 0, 0, 255, 0, 255, 0, 255};  // red | green
  std::copy(px, px + 8, img->data());
  img->mipmaps = false;
  img->filter = false;
  img->repeat = true;
  auto m = Material::unshaded({1, 1, 1, 1});
  m->albedo_texture = img;
  m->triplanar = true;
  m->uv_scale = glm::vec3(0.25f);  // one repeat per 4 m: red from x 0 to 2, green from 2 to 4
  add_box({8, 2, 0.1f}, {0, 0, 0}, m);
  const Pixels p = draw();
  Camera3D* cam = world().current_camera();
  const glm::ivec2 a = glm::ivec2(cam->unproject_position({1.0f, 0, 0.05f}, {W, H}));
  const glm::ivec2 b = glm::ivec2(cam->unproject_position({3.0f, 0, 0.05f}, {W, H}));
  const glm::ivec2 c = glm::ivec2(cam->unproject_position({-1.0f, 0, 0.05f}, {W, H}));
  EXPECT_GT(p.at(a.x, a.y).x, 200);
  EXPECT_GT(p.at(b.x, b.y).y, 200);
  EXPECT_GT(p.at(c.x, c.y).y, 200);  // x -1 wraps to 3: green
}

TEST_F(RenderFixture, VertexColoursAndEmissionColourTheSurface) {
  add_camera({0, 0, 5}, {0, 0, 0});
  SurfaceArrays a = PrimitiveMesh::box({3, 3, 3});
  a.colors.assign(a.positions.size(), glm::vec4(0, 1, 0, 1));
  auto m = Material::lit({1, 1, 1, 1});
  m->vertex_color = true;
  m->emission = {1, 0, 0};  // no light at all: the emission shows alone
  root()->make_child<MeshInstance3D>("Box", PrimitiveMesh::make(a, m));
  glm::ivec4 c = draw().at(W / 2, H / 2);
  EXPECT_GT(c.x, 250);
  EXPECT_LT(c.y, 5);
  m->shading = ShadingMode::UNSHADED;
  m->emission = {0, 0, 0};
  c = draw().at(W / 2, H / 2);
  EXPECT_EQ(c.y, 255);
  EXPECT_EQ(c.x, 0);
}

TEST_F(RenderFixture, CustomShaderFromFileSetsItsUniformsByName) {
  TempDir dir(false);
  std::string mk = "mkdir -p " + dir.path() + "/shaders";
  ASSERT_EQ(std::system(mk.c_str()), 0);
  FILE* f = std::fopen((dir.path() + "/shaders/tint_test.glsl").c_str(), "w");
  ASSERT_TRUE(f);
  std::fputs(
      "uniform vec4 tint;\n"
      "void surface(inout Surface s) { s.albedo = tint.rgb; }\n",
      f);
  std::fclose(f);
  Shader::set_search_root(dir.path());
  std::string err;
  auto shader = Shader::load("shaders/tint_test", &err);
  ASSERT_TRUE(shader) << err;
  EXPECT_FALSE(Shader::load("shaders/missing_program", &err));
  EXPECT_NE(err, "");
  add_camera({0, 0, 5}, {0, 0, 0});
  auto m = Material::unshaded({1, 1, 1, 1});
  m->shader = shader;
  m->set_uniform("tint", glm::vec4(0, 1, 0, 1));
  add_box({3, 3, 3}, {0, 0, 0}, m);
  glm::ivec4 c = draw().at(W / 2, H / 2);
  EXPECT_EQ(c.y, 255);
  EXPECT_EQ(c.x, 0);
  m->set_uniform("tint", glm::vec4(1, 0, 0, 1));
  c = draw().at(W / 2, H / 2);
  EXPECT_EQ(c.x, 255);
  EXPECT_TRUE(renderer_->shader_errors().empty());
  Shader::set_search_root("");
}

TEST_F(RenderFixture, BrokenCustomShaderDrawsAsThePlainMaterialAndReportsWhy) {
  add_camera({0, 0, 5}, {0, 0, 0});
  auto m = Material::unshaded({0, 0, 1, 1});
  m->shader = Shader::from_source("void surface(inout Surface s) { s.albedo = undefined_thing; }", "broken");
  add_box({3, 3, 3}, {0, 0, 0}, m);
  const glm::ivec4 c = draw().at(W / 2, H / 2);
  EXPECT_EQ(c.z, 255);
  ASSERT_EQ(renderer_->shader_errors().size(), 1u);
  EXPECT_NE(m->shader->error(), "");
}

TEST_F(RenderFixture, LinesDrawForDebugging) {
  add_camera({0, 0, 5}, {0, 0, 0});
  SurfaceArrays a;
  a.primitive = PrimitiveType::LINES;
  a.positions = {{-2, 0, 0}, {2, 0, 0}, {0, -2, 0}, {0, 2, 0}};
  root()->make_child<MeshInstance3D>("Cross", PrimitiveMesh::make(a, Material::unshaded({1, 1, 0, 1})));
  const Pixels p = draw();
  int lit = 0;
  for (int x = 0; x < W; ++x) lit += p.at(x, H / 2).x > 200 || p.at(x, H / 2 - 1).x > 200 ? 1 : 0;
  EXPECT_GT(lit, W / 2);
}

TEST_F(RenderFixture, NoCameraClearsToTheClearColour) {
  renderer_->clear_color = {1, 0, 0};
  const glm::ivec4 c = draw().at(W / 2, H / 2);
  EXPECT_EQ(c.x, 255);
  EXPECT_EQ(c.y, 0);
}

TEST_F(RenderFixture, DrawCallsDoNotGrowWithMeshesOfOneMaterial) {
  if (renderer_->level() != FeatureLevel::GL43) GTEST_SKIP() << "merged draws need the 4.3 level";
  add_camera({0, 4, 12}, {0, 0, 0});
  auto m = lit_white();
  renderer_->depth_prepass = true;
  auto count_for = [&](int n) {
    for (int i = 0; i < n; ++i)
      add_box({0.2f + 0.01f * float(i), 0.3f, 0.2f}, {float(i % 10) - 5, 0.5f, float(i / 10) * -0.5f}, m);
    draw();
    return renderer_->stats().scene_draw_calls;
  };
  const int few = count_for(5);
  const int many = count_for(60);
  EXPECT_EQ(few, 2);  // the depth pre-pass and the shading pass
  EXPECT_EQ(many, few);
  EXPECT_EQ(renderer_->stats().instances, 65);
}

// Each body owns copies of the same few materials; copies that look the same draw together.
TEST_F(RenderFixture, EqualCopiesOfAMaterialShareTheirDraws) {
  if (renderer_->level() != FeatureLevel::GL43) GTEST_SKIP() << "merged draws need the 4.3 level";
  add_camera({0, 4, 12}, {0, 0, 0});
  renderer_->depth_prepass = true;
  std::vector<std::shared_ptr<Material>> copies;
  for (int i = 0; i < 30; ++i) {
    copies.push_back(lit_white());
    add_box({0.2f, 0.3f, 0.2f}, {float(i % 10) - 5, 0.5f, float(i / 10) * -0.5f}, copies.back());
  }
  draw();
  EXPECT_EQ(renderer_->stats().scene_draw_calls, 2);  // the depth pre-pass and the shading pass
  copies[7]->albedo = {1, 0, 0, 1};
  draw();
  EXPECT_EQ(renderer_->stats().scene_draw_calls, 4);
}

// The interface over the 3D image: a plain rectangle, a textured quad, a coverage mask and a
// clip rectangle, at full resolution.
TEST_F(RenderFixture, DrawListDrawsRectangleAndTexturedQuadOverTheScene) {
  add_camera({0, 0, 5}, {0, 0, 0});
  add_box({20, 20, 1}, {0, 0, -2}, Material::unshaded({0, 0, 1, 1}));
  auto tex = std::make_shared<Image>(2, 2, ImageFormat::RGBA8);
  for (int i = 0; i < 4; ++i) {
    uint8_t* p = tex->data() + i * 4;
    p[0] = 255, p[1] = uint8_t(i % 2 ? 255 : 0), p[2] = 0, p[3] = 255;  // red, yellow, red, yellow
  }
  tex->filter = false;
  tex->mipmaps = false;
  auto mask = std::make_shared<Image>(1, 1, ImageFormat::R8);
  mask->data()[0] = 128;
  DrawList2D ui;
  auto quad = [&](glm::vec2 a, glm::vec2 b, glm::vec4 color, const Image* t, bool is_mask, glm::vec4 clip) {
    const uint32_t base = uint32_t(ui.vertices.size());
    ui.vertices.push_back({{a.x, a.y}, {0, 0}, color});
    ui.vertices.push_back({{b.x, a.y}, {1, 0}, color});
    ui.vertices.push_back({{b.x, b.y}, {1, 1}, color});
    ui.vertices.push_back({{a.x, b.y}, {0, 1}, color});
    DrawCommand2D cmd;
    cmd.texture = t;
    cmd.coverage_mask = is_mask;
    cmd.clip = clip;
    cmd.first_index = uint32_t(ui.indices.size());
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) ui.indices.push_back(base + i);
    cmd.index_count = 6;
    ui.commands.push_back(cmd);
  };
  const glm::vec4 no_clip{0, 0, 1e9f, 1e9f};
  ui.scale = 2.0f;                                                   // interface pixels are two window pixels
  quad({5, 5}, {25, 15}, {0, 1, 0, 1}, nullptr, false, no_clip);     // window 10..50 x 10..30
  quad({40, 5}, {60, 25}, {1, 1, 1, 1}, tex.get(), false, no_clip);  // window 80..120 x 10..50
  quad({5, 35}, {25, 55}, {1, 1, 1, 1}, mask.get(), true, no_clip);  // half-covered white
  quad({40, 35}, {70, 55}, {1, 1, 1, 1}, nullptr, false, {40, 35, 10, 20});  // clipped to 80..100
  const Pixels p = draw(&ui);
  dump(p, "canvas");
  EXPECT_EQ(p.at(30, 20), glm::ivec4(0, 255, 0, 255));
  EXPECT_EQ(p.at(5, 20).z, 255);                           // outside: the scene
  EXPECT_EQ(p.at(90, 20), glm::ivec4(255, 0, 0, 255));     // left texel column
  EXPECT_EQ(p.at(110, 20), glm::ivec4(255, 255, 0, 255));  // right texel column
  const glm::ivec4 half = p.at(30, 90);
  EXPECT_NEAR(half.x, 128, 2);  // white at half coverage over blue, blended on screen values
  EXPECT_NEAR(half.z, 255, 1);
  EXPECT_EQ(p.at(90, 90).x, 255);  // inside the clip
  EXPECT_EQ(p.at(110, 90).x, 0);   // clipped away
  EXPECT_GE(renderer_->stats().canvas_draw_calls, 1);
}

// The compatibility level (no indirect multi-draw, one draw per mesh run) draws the same image.
TEST_F(RenderFixture, CompatibilityLevelRendersTheSameScene) {
  env_->background = Environment::Background::SKY;
  env_->ambient_energy = 0.5f;
  env_->tone_map = Environment::ToneMap::FILMIC;
  add_camera({0, 5, 9}, {0, 0.5f, 0});
  add_box({20, 1, 20}, {0, -0.5f, 0}, lit_white());
  auto orange = Material::lit({0.9f, 0.4f, 0.1f, 1});
  for (int i = 0; i < 6; ++i)
    add_box({0.5f, 0.5f + 0.2f * float(i), 0.5f}, {float(i) - 2.5f, 0.5f, 0}, orange);
  add_sun({-0.9f, -0.6f, 0});
  renderer_->depth_prepass = true;
  const Pixels full = draw();
  ASSERT_EQ(renderer_->level(), FeatureLevel::GL43);
  const int full_calls = renderer_->stats().scene_draw_calls;

  GlRenderer compat;
  ASSERT_EQ(compat.init(FeatureLevel::GL33), "");
  compat.use_light_filters(false);  // as the fixture draws
  compat.depth_prepass = true;
  EXPECT_EQ(compat.level(), FeatureLevel::GL33);
  EXPECT_FALSE(compat.has_compute());
  compat.draw(&world(), 0.0, nullptr, {W, H}, target_->framebuffer());
  const std::vector<uint8_t> old = target_->read_rgba8();
  int differing = 0;
  for (size_t i = 0; i < old.size(); ++i) differing += std::abs(int(old[i]) - int(full.rgba[i])) > 2 ? 1 : 0;
  EXPECT_EQ(differing, 0);
  // Each opaque material is drawn twice (depth first, then shaded): once per material in all,
  // against once per distinct mesh at the compatibility level, where the 20 m floor takes one
  // draw for each run of its pieces in view (its side behind the camera is left out).
  EXPECT_EQ(full_calls, 4);
  EXPECT_EQ(compat.stats().scene_draw_calls, 18);
}

TEST(GlFeatures, LevelFollowsTheContextVersion) {
  struct Case {
    int major, minor;
    FeatureLevel requested, expected;
  };
  const Case cases[] = {
      {4, 5, FeatureLevel::AUTO, FeatureLevel::GL43}, {4, 3, FeatureLevel::AUTO, FeatureLevel::GL43},
      {4, 2, FeatureLevel::AUTO, FeatureLevel::GL33}, {3, 3, FeatureLevel::AUTO, FeatureLevel::GL33},
      {4, 6, FeatureLevel::GL33, FeatureLevel::GL33}, {3, 3, FeatureLevel::GL43, FeatureLevel::GL33},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GlFeatures::level_for(c.major, c.minor, c.requested), c.expected) << c.major << "." << c.minor;
}

TEST_F(RenderFixture, ShadowCastingCanBeTurnedOffPerInstance) {
  add_camera({0, 9, 0.01f}, {0, 0, 0}, 60.0f);
  add_box({20, 1, 20}, {0, -0.5f, 0}, lit_white());
  MeshInstance3D* caster = add_box({1, 1, 1}, {0, 3, 0}, Material::unshaded({1, 0, 0, 1}));
  add_sun({-kHalfPi + 0.3f, 0, 0});  // nearly straight down, a little toward -Z
  Camera3D* cam = world().current_camera();
  // The shadow falls a little toward -Z of the box, outside its own outline.
  const glm::ivec2 s = glm::ivec2(cam->unproject_position({0, 0, -1.2f}, {W, H}));
  // Every frame redraws its maps (a kept far cascade would show the change a frame late).
  renderer_->far_cascade_interval = 1;
  const float shadowed = draw().brightness(s.x, s.y);
  caster->set_cast_shadow(false);
  const float open = draw().brightness(s.x, s.y);
  EXPECT_GT(open, shadowed + 60);
}

// A mesh's lighter stand-in is drawn where the detail it leaves out is smaller than a pixel of
// the view. Here the stand-in is a much smaller box, so the picture shows which one was drawn; a
// stand-in whose surfaces do not match the mesh's is never drawn.
TEST_F(RenderFixture, AStandInIsDrawnWhereItsDetailCoversLessThanATenthOfAPixel) {
  Camera3D* cam = add_camera({0, 0, 3}, {0, 0, 0}, 60.0f);
  auto mesh = PrimitiveMesh::make(PrimitiveMesh::box({2, 2, 2}), Material::unshaded({1, 0, 0, 1}));
  root()->make_child<MeshInstance3D>("Block", mesh);
  auto two_surfaces = PrimitiveMesh::make(PrimitiveMesh::box({0.5f, 0.5f, 0.5f}));
  two_surfaces->add_surface(PrimitiveMesh::box({0.1f, 0.1f, 0.1f}));
  struct Case {
    float distance;  // of the camera from the block's centre (m)
    float detail;    // what the stand-in leaves out (m)
    bool matching;   // the stand-in has the mesh's surfaces
    bool stand_in;   // expected: drawn as the stand-in
  };
  // 160 x 120 at 60 degrees: a pixel is 1 cm wide 1 m away, so 5 mm covers less than a tenth
  // of a pixel beyond 5.2 m (from the block's near face).
  const Case cases[] = {
      {3.0f, 0.005f, true, false},
      {14.0f, 0.005f, true, true},
      {14.0f, 0.02f, true, false},
      {14.0f, 0.005f, false, false},
  };
  for (const Case& c : cases) {
    mesh->set_coarse(c.matching ? PrimitiveMesh::make(PrimitiveMesh::box({0.5f, 0.5f, 0.5f})) : two_surfaces,
                     c.detail);
    cam->set_position({0, 0, c.distance});
    const Pixels p = draw();
    // A point of the big block's face that the small box does not cover.
    const glm::ivec2 edge = glm::ivec2(cam->unproject_position({0.8f, 0, 1}, {W, H}));
    const bool red = p.at(edge.x, edge.y).x > 200;
    EXPECT_EQ(renderer_->stats().stand_ins, c.stand_in ? 1 : 0) << c.distance << " m, " << c.detail;
    EXPECT_EQ(red, !c.stand_in) << c.distance << " m, " << c.detail;
  }
}

// Sun cascades take the stand-in of a caster whose left-out detail is smaller than their texel.
// The stand-in here lies far off to the side, so the block's shadow is there only when the
// block itself was drawn into the map.
TEST_F(RenderFixture, SunCascadesTakeAStandInWhoseDetailIsBelowATexel) {
  add_camera({0, 9, 0.01f}, {0, 0, 0}, 60.0f);
  add_box({20, 1, 20}, {0, -0.5f, 0}, lit_white());
  auto mesh = PrimitiveMesh::make(PrimitiveMesh::box({1, 1, 1}), Material::unshaded({1, 0, 0, 1}));
  SurfaceArrays aside = PrimitiveMesh::box({1, 1, 1});
  for (glm::vec3& v : aside.positions) v.x += 30.0f;
  root()->make_child<MeshInstance3D>("Caster", mesh)->set_position({0, 3, 0});
  add_sun({-kHalfPi + 0.3f, 0, 0});
  renderer_->far_cascade_interval = 1;
  Camera3D* cam = world().current_camera();
  const glm::ivec2 s = glm::ivec2(cam->unproject_position({0, 0, -1.2f}, {W, H}));
  mesh->set_coarse(PrimitiveMesh::make(aside), 1.0f);  // a metre: larger than any texel here
  const float shadowed = draw().brightness(s.x, s.y);
  mesh->set_coarse(PrimitiveMesh::make(aside), 0.001f);
  const float open = draw().brightness(s.x, s.y);
  EXPECT_GT(open, shadowed + 60);
}

// Each slot of an instanced mesh takes the stand-in on its own, by its own distance: of two
// slots, the near one keeps the mesh and the far one is the (much smaller) stand-in. Slots under
// one custom box have no bounds of their own and keep the mesh.
TEST_F(RenderFixture, InstancedSlotsTakeTheStandInEachByItsOwnDistance) {
  Camera3D* cam = add_camera({0, 0, 3}, {0, 0, 0}, 60.0f);
  auto mesh = PrimitiveMesh::make(PrimitiveMesh::box({2, 2, 2}), Material::unshaded({1, 0, 0, 1}));
  mesh->set_coarse(PrimitiveMesh::make(PrimitiveMesh::box({0.5f, 0.5f, 0.5f})), 0.005f);
  auto* slots = root()->make_child<InstancedMesh>("Slots", mesh, 2);
  slots->set_instance_count(2);
  slots->set_instance_transform(0, Transform3D(Basis(), {-1.5f, 0, 0}));  // 2 m off: a pixel is 2 cm
  slots->set_instance_transform(1, Transform3D(Basis(), {4, 0, -11}));    // 13 m off: 13 cm
  const auto red_at = [&](const Pixels& p, const glm::vec3& point) {
    const glm::ivec2 px = glm::ivec2(cam->unproject_position(point, {W, H}));
    return p.at(px.x, px.y).x > 200;
  };
  // Points of each block's face that the small box does not cover.
  const glm::vec3 near_edge{-0.7f, 0, 1}, far_edge{4.8f, 0, -10};
  Pixels p = draw();
  EXPECT_EQ(renderer_->stats().instances, 2);
  EXPECT_EQ(renderer_->stats().stand_ins, 1);
  EXPECT_TRUE(red_at(p, near_edge));
  EXPECT_FALSE(red_at(p, far_edge));
  slots->set_custom_aabb(Aabb({-3, -1, -12}, {8, 2, 14}));
  p = draw();
  EXPECT_EQ(renderer_->stats().stand_ins, 0);
  EXPECT_TRUE(red_at(p, near_edge));
  EXPECT_TRUE(red_at(p, far_edge));
}

// A stand-in of a stand-in is a third level, drawn by the share of a pixel given with it. Three
// slots: 2 m off the mesh, 6 m off the first stand-in (5 mm under a tenth of a 6 cm pixel), 12 m
// off the second (10 cm under a whole 12 cm pixel); each level is a smaller box, so the picture
// shows which one each slot drew.
TEST_F(RenderFixture, InstancedSlotsTakeTheLightestLevelThatDoesNotShow) {
  Camera3D* cam = add_camera({0, 0, 3}, {0, 0, 0}, 60.0f);
  auto mesh = PrimitiveMesh::make(PrimitiveMesh::box({2, 2, 2}), Material::unshaded({1, 0, 0, 1}));
  auto middle = PrimitiveMesh::make(PrimitiveMesh::box({1, 1, 1}));
  middle->set_coarse(PrimitiveMesh::make(PrimitiveMesh::box({0.4f, 0.4f, 0.4f})), 0.1f, 1.0f);
  mesh->set_coarse(middle, 0.005f);
  const glm::vec3 at[3] = {{-1.5f, -0.8f, 0}, {2.5f, 0, -4}, {-3.5f, 2.5f, -10}};  // none hiding another
  auto* slots = root()->make_child<InstancedMesh>("Slots", mesh, 3);
  for (int i = 0; i < 3; ++i) slots->set_instance_transform(i, Transform3D(Basis(), at[i]));
  const Pixels p = draw();
  EXPECT_EQ(renderer_->stats().instances, 3);
  EXPECT_EQ(renderer_->stats().stand_ins, 2);
  const auto red_at = [&](const glm::vec3& point) {
    const glm::ivec2 px = glm::ivec2(cam->unproject_position(point, {W, H}));
    return p.at(px.x, px.y).x > 200;
  };
  const struct {
    bool mesh, middle;  // what covers the point of each level's own front face
  } drawn[3] = {{true, true}, {false, true}, {false, false}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(red_at(at[i] + glm::vec3(0.8f, 0, 1)), drawn[i].mesh) << "slot " << i;
    EXPECT_EQ(red_at(at[i] + glm::vec3(0.45f, 0, 0.5f)), drawn[i].middle) << "slot " << i;
    EXPECT_TRUE(red_at(at[i] + glm::vec3(0, 0, 0.2f))) << "slot " << i;
  }
}

// A density fade draws every slot up to its start, none beyond its end, and in between fewer
// the farther off; backing off leaves out more of them, and only ones it drew before. Slots
// that are not drawn shade nothing (the count of slots the camera drew tells).
TEST_F(RenderFixture, ADensityFadeThinsOutFarSlots) {
  Camera3D* cam = add_camera({0, 1, 0}, {0, 1, -1}, 60.0f);
  auto mesh = PrimitiveMesh::make(PrimitiveMesh::box({0.2f, 0.2f, 0.2f}), Material::unshaded({1, 0, 0, 1}));
  constexpr int kSlots = 100;  // one a metre, 1 to 100 m ahead
  auto* slots = root()->make_child<InstancedMesh>("Grass", mesh, kSlots);
  for (int i = 0; i < kSlots; ++i)
    slots->set_instance_transform(i, Transform3D(Basis(), {0.0f, 1.0f, -float(i + 1)}));
  draw();
  EXPECT_EQ(renderer_->stats().instances, kSlots);
  slots->set_density_fade(20.0f, 60.0f);
  draw();
  const int faded = renderer_->stats().instances;
  EXPECT_GT(faded, 20 + 10);  // all of the first 20, and some of the 40 in the fade
  EXPECT_LT(faded, 20 + 30);
  cam->set_position({0, 1, 10});  // 10 m back: the first 10 slots are all still drawn
  draw();
  const int backed = renderer_->stats().instances;
  EXPECT_GT(backed, 10);
  EXPECT_LT(backed, faded);
  slots->set_density_fade(0.0f, 0.0f);
  draw();
  EXPECT_EQ(renderer_->stats().instances, kSlots);
}

// As plain instances, slots that no light reaches take the program without the light loop, each
// by its own box.
TEST_F(RenderFixture, InstancedSlotsNoLightReachesSkipTheLightLoop) {
  add_camera({0, 8, 0.01f}, {0, 0, 0}, 70.0f);
  auto mesh = PrimitiveMesh::make(PrimitiveMesh::box({1, 1, 1}), lit_white());
  auto* slots = root()->make_child<InstancedMesh>("Slots", mesh, 2);
  slots->set_instance_transform(0, Transform3D(Basis(), {-3.0f, 0.5f, 0}));
  slots->set_instance_transform(1, Transform3D(Basis(), {1.2f, 0.5f, 0}));
  auto* lamp = root()->make_child<OmniLight3D>("Lamp");
  lamp->set_position({0, 1.5f, 0});
  lamp->range = 1.3f;
  lamp->energy = 3.0f;
  draw();
  EXPECT_EQ(renderer_->stats().instances, 2);
  EXPECT_EQ(renderer_->stats().lit_instances, 1);
}

// As plain casters, instanced ones go into a sun cascade as their stand-in when what it leaves
// out is finer than a texel; the stand-in lies far off to the side, so the shadow under the
// block is there only when the block itself was drawn into the map.
TEST_F(RenderFixture, SunCascadesTakeTheStandInOfInstancedCasters) {
  add_camera({0, 9, 0.01f}, {0, 0, 0}, 60.0f);
  add_box({20, 1, 20}, {0, -0.5f, 0}, lit_white());
  auto mesh = PrimitiveMesh::make(PrimitiveMesh::box({1, 1, 1}), Material::unshaded({1, 0, 0, 1}));
  SurfaceArrays aside = PrimitiveMesh::box({1, 1, 1});
  for (glm::vec3& v : aside.positions) v.x += 30.0f;
  auto* slots = root()->make_child<InstancedMesh>("Casters", mesh, 1);
  slots->set_instance_count(1);
  slots->set_instance_transform(0, Transform3D(Basis(), {0, 3, 0}));
  add_sun({-kHalfPi + 0.3f, 0, 0});
  renderer_->far_cascade_interval = 1;
  Camera3D* cam = world().current_camera();
  const glm::ivec2 s = glm::ivec2(cam->unproject_position({0, 0, -1.2f}, {W, H}));
  mesh->set_coarse(PrimitiveMesh::make(aside), 1.0f);  // a metre: larger than any texel here
  const float shadowed = draw().brightness(s.x, s.y);
  mesh->set_coarse(PrimitiveMesh::make(aside), 0.001f);
  const float open = draw().brightness(s.x, s.y);
  EXPECT_GT(open, shadowed + 60);
}

// A one-sided surface casts only from the faces that are drawn: a closed mesh's faces toward the
// light, all a shadow needs. A two-sided one casts from either face, so an open plane seen by the
// sun from underneath still shades what lies beyond it.
TEST_F(RenderFixture, ShadowsComeFromTheFacesASurfaceDraws) {
  add_camera({0, 9, 0.01f}, {0, 0, 0}, 60.0f);
  add_box({20, 1, 20}, {0, -0.5f, 0}, lit_white());
  add_sun({-kHalfPi + 0.3f, 0, 0});
  renderer_->far_cascade_interval = 1;
  auto plane = [&](CullMode cull) {
    auto m = Material::unshaded({1, 0, 0, 1});
    m->cull = cull;
    // Facing down, away from the sun above it.
    MeshInstance3D* p =
        root()->make_child<MeshInstance3D>("Plane", PrimitiveMesh::make(PrimitiveMesh::plane({1, 1}), m));
    p->set_position({0, 3, 0});
    p->set_rotation({kPi, 0, 0});
    return p;
  };
  Camera3D* cam = world().current_camera();
  const glm::ivec2 s = glm::ivec2(cam->unproject_position({0, 0, -0.95f}, {W, H}));
  const float open = draw().brightness(s.x, s.y);
  MeshInstance3D* two_sided = plane(CullMode::NONE);
  const float shaded = draw().brightness(s.x, s.y);
  root()->remove_child(two_sided).reset();
  plane(CullMode::BACK);
  const float one_sided = draw().brightness(s.x, s.y);
  EXPECT_GT(open, shaded + 60);
  EXPECT_NEAR(one_sided, open, 3);
  add_box({1, 1, 1}, {0, 3, 0}, lit_white());  // closed, one-sided
  EXPECT_GT(open, draw().brightness(s.x, s.y) + 60);
}

// A sun cascade draws the casters whose shadows may reach a pixel that reads it, wherever they
// stand: a box out of sight above the camera still shades the floor in view, and a box out of
// sight behind the camera, whose shadow falls further behind, is left out of the maps.
TEST_F(RenderFixture, SunCascadesDrawOnlyCastersWhoseShadowsMayReachTheView) {
  Camera3D* cam = add_camera({0, 4, 0}, {0, 0, -6}, 60.0f);
  add_box({60, 1, 60}, {0, -0.5f, 0}, lit_white());
  add_sun({-kHalfPi + 0.6f, 0, 0});  // high, the shadows falling toward -Z
  renderer_->far_cascade_interval = 1;
  const glm::ivec2 s = glm::ivec2(cam->unproject_position({0, 0, -5.5f}, {W, H}));
  const float open = draw().brightness(s.x, s.y);
  const int floor_only = renderer_->stats().shadow_casters;
  // Out of sight above and behind the camera; its shadow lands in the middle of the picture.
  MeshInstance3D* above = add_box({1, 1, 1}, {0, 8, 0}, Material::unshaded({1, 0, 0, 1}));
  EXPECT_GT(open, draw().brightness(s.x, s.y) + 60);
  root()->remove_child(above).reset();
  // Out of sight behind the camera on the floor; its shadow falls further behind.
  add_box({1, 1, 1}, {0, 0.5f, 12}, lit_white());
  draw();
  EXPECT_EQ(renderer_->stats().shadow_casters, floor_only);
}

TEST_F(RenderFixture, OmniLightShadowFallsAwayFromTheLight) {
  add_camera({0, 9, 0.01f}, {0, 0, 0}, 70.0f);
  add_box({30, 1, 30}, {0, -0.5f, 0}, lit_white());
  add_box({0.8f, 1.6f, 0.8f}, {1.5f, 0.8f, 0}, lit_white());  // a post beside the lamp
  auto* lamp = root()->make_child<OmniLight3D>("Lamp");
  lamp->set_position({0, 1.0f, 0});
  lamp->range = 6.0f;
  lamp->energy = 4.0f;
  lamp->shadow_enabled = true;
  const Pixels p = draw();
  dump(p, "omni_shadow");
  Camera3D* cam = world().current_camera();
  auto b = [&](const glm::vec3& w) {
    const glm::ivec2 s = glm::ivec2(cam->unproject_position(w, {W, H}));
    return p.brightness(s.x, s.y, 1);
  };
  // Behind the post (at +X, seen from the lamp) against the mirror spot at -X.
  EXPECT_GT(b({-2.4f, 0, 0}), b({2.4f, 0, 0}) + 30);
  EXPECT_GT(b({0, 0, 2.4f}), b({2.4f, 0, 0}) + 30);
}

TEST_F(RenderFixture, RenderPriorityOrdersBlendedSurfacesBeforeDistance) {
  add_camera({0, 0, 5}, {0, 0, 0});
  auto near_glass = blended({1, 0, 0, 0.5f});
  auto far_glass = blended({0, 0, 1, 0.5f});
  far_glass->render_priority = 1;  // drawn last although it is further away
  add_box({2, 2, 0.1f}, {0, 0, 1}, near_glass);
  add_box({2, 2, 0.1f}, {0, 0, 0}, far_glass);
  const glm::ivec4 c = draw().at(W / 2, H / 2);
  EXPECT_GT(c.z, c.x);
}

TEST_F(RenderFixture, CustomShaderReadsAFloatImageUniform) {
  auto heights = std::make_shared<Image>(1, 1, ImageFormat::RF);
  const float h = 0.25f;
  std::memcpy(heights->data(), &h, sizeof h);
  heights->mipmaps = false;
  auto m = Material::unshaded({1, 1, 1, 1});
  m->shader = Shader::from_source(
      "uniform sampler2D heights;\n"
      "void surface(inout Surface s) { s.albedo = vec3(texture(heights, vec2(0.5)).r * 4.0, 0.0, 0.0); }\n",
      "float_image");
  m->set_uniform("heights", heights);
  add_camera({0, 0, 5}, {0, 0, 0});
  add_box({3, 3, 3}, {0, 0, 0}, m);
  EXPECT_EQ(draw().at(W / 2, H / 2).x, 255);  // 0.25 read back as a float, times 4
  const float h2 = 0.125f;
  std::memcpy(heights->data(), &h2, sizeof h2);
  heights->mark_changed();                         // uploaded again on the next frame
  EXPECT_NEAR(draw().at(W / 2, H / 2).x, 188, 2);  // linear 0.5 shown in sRGB
  EXPECT_TRUE(renderer_->shader_errors().empty());
}

// A post stage that paints its result green into the spare target and asks for the swap.
class PaintEffect : public GlPostEffect {
 public:
  bool ran = false;
  void apply(GlPostContext& ctx) override {
    ran = true;
    glBindFramebuffer(GL_FRAMEBUFFER, ctx.spare->framebuffer());
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ctx.swap = true;
  }
};

TEST_F(RenderFixture, PostChainStagesRunBetweenSceneAndToneMapping) {
  add_camera({0, 0, 5}, {0, 0, 0});
  add_box({3, 3, 3}, {0, 0, 0}, Material::unshaded({1, 0, 0, 1}));
  EXPECT_EQ(draw().at(W / 2, H / 2), glm::ivec4(255, 0, 0, 255));
  auto effect = std::make_unique<PaintEffect>();
  PaintEffect* raw = effect.get();
  renderer_->add_post_effect(std::move(effect));
  EXPECT_EQ(draw().at(W / 2, H / 2), glm::ivec4(0, 255, 0, 255));  // the stage's output was shown
  EXPECT_TRUE(raw->ran);
}
