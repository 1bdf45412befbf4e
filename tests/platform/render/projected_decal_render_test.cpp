// Projected decals and overlay materials drawn off-screen and read back.
#include <cmath>
#include <limits>

#include "platform/render/gl/gl_decal_clusters.h"
#include "platform/render/image.h"
#include "platform/render/projected_decal.h"
#include "platform/render/shader.h"
#include "render_fixture.h"

namespace {
std::shared_ptr<Image> solid_image(const glm::ivec4& rgba, int size = 4) {
  auto img = std::make_shared<Image>(size, size, ImageFormat::RGBA8);
  for (int i = 0; i < size * size; ++i)
    for (int c = 0; c < 4; ++c) img->data()[i * 4 + c] = uint8_t(rgba[c]);
  return img;
}

// sRGB 8-bit value of a linear share, as the tone mapping writes it.
int srgb8(float linear) {
  const float c = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
  return int(std::lround(c * 255.0f));
}

// A spatial node that blends its placement between two tick states, like a physics body.
class Blended : public SpatialNode {
 public:
  glm::vec3 from{0}, to{0};
  Transform3D interpolated_transform(double fraction) const override {
    return Transform3D(glm::mix(from, to, float(fraction)));
  }
};

class DecalRender : public RenderFixture {
 protected:
  // A white unshaded floor seen from above at an angle, so colours read back exactly.
  void SetUp() override {
    RenderFixture::SetUp();
    add_camera({0, 7, 4}, {0, 0, 0});
  }
  MeshInstance3D* add_floor(uint32_t layers = 1) {
    MeshInstance3D* f = add_box({12, 1, 12}, {0, -0.5f, 0}, Material::unshaded({1, 1, 1, 1}));
    f->set_layers(layers);
    return f;
  }
  ProjectedDecal* add_decal(const glm::vec3& pos, const glm::vec3& size,
                            const glm::ivec4& rgba = {255, 0, 0, 255}, uint32_t mask = 1) {
    auto* d = root()->make_child<ProjectedDecal>("Decal");
    d->set_position(pos);
    d->size = size;
    d->texture = solid_image(rgba);
    d->cull_mask = mask;
    d->upper_fade = d->lower_fade = 0.0f;
    return d;
  }
  glm::ivec4 at(const Pixels& p, const glm::vec3& world_point) {
    const glm::ivec2 px = glm::ivec2(world().current_camera()->unproject_position(world_point, {W, H}));
    return p.at(px.x, px.y);
  }
};

constexpr glm::ivec4 kWhite{255, 255, 255, 255};
constexpr glm::ivec4 kRed{255, 0, 0, 255};
}  // namespace

// A floor decal marks the layers its mask holds and nothing else: a box on layer 2 standing in a
// floor decal's box stays clean, a body decal (mask 2) marks the box and not the floor, and the
// film copies (16) and the x-ray layer (4) take no decal of mask 1 or 2.
TEST_F(DecalRender, DecalLandsOnlyOnTheLayersOfItsMask) {
  struct Case {
    uint32_t floor_layers, mask;
    bool floor_marked, box_marked;
  } cases[] = {
      {1, 1, true, false},  {1, 2, false, true}, {1, 3, true, true},  {16, 1, false, false},
      {16, 2, false, true}, {4, 3, false, true}, {4, 4, true, false},
  };
  MeshInstance3D* floor = add_floor();
  MeshInstance3D* box = add_box({1, 1, 1}, {0, 0.5f, 0}, Material::unshaded({1, 1, 1, 1}));
  box->set_layers(2);
  ProjectedDecal* decal = add_decal({0, 0.5f, 0}, {4, 2.4f, 4});
  for (const Case& c : cases) {
    floor->set_layers(c.floor_layers);
    decal->cull_mask = c.mask;
    const Pixels p = draw();
    const glm::ivec4 on_floor = at(p, {1.5f, 0, 1.5f}), on_top = at(p, {0, 1, 0});
    EXPECT_EQ(on_floor, c.floor_marked ? kRed : kWhite) << "floor " << c.floor_layers << " mask " << c.mask;
    EXPECT_EQ(on_top, c.box_marked ? kRed : kWhite) << "floor " << c.floor_layers << " mask " << c.mask;
    EXPECT_EQ(at(p, {3, 0, 3}), kWhite);  // outside the box
    EXPECT_EQ(renderer_->stats().decals, 1);
  }
}

// With normal fade 0.6 a wall crossing a floor decal's box takes nothing while the floor is
// marked; with 0 both are.
TEST_F(DecalRender, NormalFadeKeepsTheMarkToSurfacesFacingTheDecal) {
  add_floor();
  // A wall facing the camera, standing across the decal's box.
  add_box({4, 2, 0.2f}, {0, 1, -0.5f}, Material::unshaded({1, 1, 1, 1}));
  ProjectedDecal* decal = add_decal({0, 0, 0}, {3, 2, 3});
  for (const float fade : {0.6f, 0.0f}) {
    decal->normal_fade = fade;
    const Pixels p = draw();
    EXPECT_EQ(at(p, {0.8f, 0, 0.8f}), kRed) << fade;
    EXPECT_EQ(at(p, {0.5f, 0.5f, -0.4f}), fade > 0 ? kWhite : kRed) << fade;
  }
}

// Pixels outside the screen rectangle the decals' clusters span skip the look-up, so that
// rectangle has to hold a mark whole wherever it lies in the view: alone far to the left or near
// to the right (a rectangle turned upside down or mirrored would lose it), the mark shows to its
// edges and the floor elsewhere stays clean.
TEST_F(DecalRender, AMarkAwayFromTheMiddleShowsWholeAndTheFloorElsewhereStaysClean) {
  add_floor();
  ProjectedDecal* decal = add_decal({0, 0, 0}, {1.2f, 1, 1.2f});
  for (const glm::vec3 m : {glm::vec3(-3.0f, 0, -3.0f), glm::vec3(2.5f, 0, 2.0f)}) {
    decal->set_position(m);
    const Pixels p = draw();
    for (const glm::vec2 off : {glm::vec2(0), glm::vec2(-0.5f, -0.5f), glm::vec2(0.5f, -0.5f),
                                glm::vec2(-0.5f, 0.5f), glm::vec2(0.5f, 0.5f)})
      EXPECT_EQ(at(p, m + glm::vec3(off.x, 0, off.y)), kRed) << m.x << " " << off.x << " " << off.y;
    for (const glm::vec3 clean : {glm::vec3(0), -m, glm::vec3(m.x, 0, -m.z), glm::vec3(-m.x, 0, m.z)})
      EXPECT_EQ(at(p, clean), kWhite) << m.x << " " << clean.x << " " << clean.z;
  }
}

// A surface no decal box reaches is drawn without the decal lookup, so that test has to be
// conservative: a decal turned 45 degrees reaches a box beside it only with a corner of its box,
// and still marks it there, with few decals in view and with more than the test takes one by one;
// a box out of every decal's reach, and one whose layers the decal does not mark, stay clean.
TEST_F(DecalRender, TurnedDecalMarksABoxItsCornerReaches) {
  add_floor(2);
  add_box({1, 1, 1}, {2, 0.5f, 0}, Material::unshaded({1, 1, 1, 1}));
  add_box({1, 1, 1}, {-3, 0.5f, 0}, Material::unshaded({1, 1, 1, 1}));
  MeshInstance3D* other = add_box({1, 1, 1}, {0, 0.5f, 2}, Material::unshaded({1, 1, 1, 1}));
  other->set_layers(2);
  ProjectedDecal* decal = add_decal({0.4f, 0.5f, 0}, {2, 2, 2});
  decal->normal_fade = 0.0f;
  decal->set_rotation({0, glm::radians(45.0f), 0});
  for (const bool crowded : {false, true}) {
    if (crowded)
      for (int i = 0; i <= GlDecalClusters::MAX_TESTED; ++i)
        add_decal({-1.0f + 0.01f * float(i % 100), 0.0f, 1.0f + 0.01f * float(i / 100)},
                  {0.01f, 0.01f, 0.01f})
            ->texture = decal->texture;
    const Pixels p = draw();
    EXPECT_EQ(at(p, {1.6f, 1.0f, 0.0f}), kRed) << crowded;    // the corner's reach
    EXPECT_EQ(at(p, {1.9f, 1.0f, 0.0f}), kWhite) << crowded;  // past the corner
    EXPECT_EQ(at(p, {-3.0f, 1.0f, 0.0f}), kWhite) << crowded;
    EXPECT_EQ(at(p, {0.0f, 1.0f, 2.0f}), kWhite) << crowded;
  }
}

// The upper and lower fades thin the mark over their share of the half depth toward the box's
// top and bottom faces, and only there.
TEST_F(DecalRender, MarkFadesTowardTheTopAndBottomFaces) {
  struct Case {
    float centre_y;  // the floor then lies at -centre_y in the box's half depth of 1
    float upper, lower;
    float weight;
  } cases[] = {
      {-0.75f, 0.5f, 0.0f, 0.5f},  // floor in the upper half, a quarter from the top
      {0.75f, 0.0f, 0.5f, 0.5f},   // floor in the lower half
      {-0.75f, 0.0f, 0.5f, 1.0f},  // the lower fade leaves the upper half alone
      {0.0f, 0.5f, 0.5f, 1.0f},    // the middle is never faded
      {-0.9f, 0.2f, 0.2f, 0.5f},
  };
  add_floor();
  ProjectedDecal* decal = add_decal({0, 0, 0}, {4, 2, 4});
  for (const Case& c : cases) {
    decal->set_position({0, c.centre_y, 0});
    decal->upper_fade = c.upper;
    decal->lower_fade = c.lower;
    const glm::ivec4 px = at(draw(), {0.5f, 0, 0.5f});
    // Red mixed into white by the weight: green and blue keep 1 - weight of linear white.
    EXPECT_EQ(px.x, 255);
    EXPECT_NEAR(px.y, srgb8(1.0f - c.weight), 3) << c.centre_y << " " << c.upper << " " << c.lower;
  }
}

// Where decals overlap, the higher sort order lies on top; equal orders go by creation.
TEST_F(DecalRender, HigherSortOrderLiesOnTop) {
  struct Case {
    int red, green;
    glm::ivec4 expected;
  } cases[] = {{0, 0, {0, 255, 0, 255}}, {1, 0, kRed}, {0, 1, {0, 255, 0, 255}}, {-3, -5, kRed}};
  add_floor();
  ProjectedDecal* red = add_decal({0, 0, 0}, {3, 1, 3}, kRed);
  ProjectedDecal* green = add_decal({0.5f, 0, 0}, {3, 1, 3}, {0, 255, 0, 255});
  for (const Case& c : cases) {
    red->sort_order = c.red;
    green->sort_order = c.green;
    const Pixels p = draw();
    EXPECT_EQ(at(p, {0.3f, 0, 0}), c.expected) << c.red << " " << c.green;
    EXPECT_EQ(at(p, {-1.2f, 0, 0}), kRed);  // red alone
  }
}

// A decal under a moving body is drawn where the body is drawn: at its interpolated place.
TEST_F(DecalRender, DecalOnAMovingBodyFollowsItsInterpolatedPlace) {
  add_floor();
  auto* body = root()->make_child<Blended>();
  body->from = {-2, 0, 0};
  body->to = {2, 0, 0};
  auto* decal = body->make_child<ProjectedDecal>("Mark");
  decal->size = {1, 1, 1};
  decal->texture = solid_image(kRed);
  for (const double fraction : {0.0, 0.5, 1.0}) {
    renderer_->draw(&world(), fraction, nullptr, {W, H}, target_->framebuffer());
    const Pixels p{{W, H}, target_->read_rgba8()};
    const float x = -2.0f + 4.0f * float(fraction);
    EXPECT_EQ(at(p, {x, 0, 0}), kRed) << fraction;
    EXPECT_EQ(at(p, {x + 1.2f, 0, 0}), kWhite) << fraction;
    EXPECT_EQ(at(p, {x - 1.2f, 0, 0}), kWhite) << fraction;
  }
}

// Bad input draws nothing, is counted nowhere and breaks nothing; a non-finite transform only
// skips the frames it lasts.
TEST_F(DecalRender, UnusableDecalsDrawNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  add_floor();
  ProjectedDecal* bad[] = {add_decal({0, 0, 0}, {0, 1, 1}), add_decal({0, 0, 0}, {1, -1, 1}),
                           add_decal({0, 0, 0}, {1, 1, nan}), add_decal({0, 0, 0}, {inf, 1, 1}),
                           add_decal({0, 0, 0}, {1, 1, 1})};
  bad[4]->texture = nullptr;
  Pixels p = draw();
  EXPECT_EQ(at(p, {0, 0, 0}), kWhite);
  EXPECT_EQ(renderer_->stats().decals, 0);
  EXPECT_EQ(world().drawable_decal_count(), 0);

  ProjectedDecal* good = add_decal({0, 0, 0}, {1, 1, 1});
  Transform3D broken = good->transform();
  broken.origin.x = nan;
  good->set_transform(broken);
  p = draw();
  EXPECT_EQ(at(p, {0, 0, 0}), kWhite);
  EXPECT_EQ(renderer_->stats().decals, 0);
  good->set_transform(Transform3D());
  p = draw();
  EXPECT_EQ(at(p, {0, 0, 0}), kRed);
  EXPECT_EQ(renderer_->stats().decals, 1);
}

// More distinct images than the first image array holds: each decal still shows its own.
TEST_F(DecalRender, ManyImagesEachKeepTheirOwnColours) {
  add_floor();
  constexpr int kCount = 20;
  std::vector<glm::ivec4> colours;
  for (int i = 0; i < kCount; ++i) {
    colours.push_back({(i * 53) % 256, (i * 97 + 40) % 256, (i * 31 + 200) % 256, 255});
    add_decal({float(i % 5) - 2.0f, 0, float(i / 5) - 1.5f}, {0.8f, 1, 0.8f}, colours.back());
  }
  const Pixels p = draw();
  for (int i = 0; i < kCount; ++i) {
    const glm::ivec4 px = at(p, {float(i % 5) - 2.0f, 0, float(i / 5) - 1.5f});
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[c], colours[size_t(i)][c], 1) << i;
  }
}

// A first mark needs no program built in its frame (the one with the decal lookup was drawn
// before), and far off, its image minified, a mark of fine black and white stripes shows their
// mean in linear light: the image's smaller levels are built, each averaging the one above.
TEST_F(DecalRender, FirstMarkTakesAReadyProgramAndFarMarksShowTheirMeanColour) {
  add_floor();
  draw();
  const int programs = renderer_->stats().scene_programs;
  ProjectedDecal* d = add_decal({-1.5f, 0, -1.5f}, {0.3f, 1, 0.3f});
  constexpr int kPx = 256;
  auto stripes = std::make_shared<Image>(kPx, kPx, ImageFormat::RGBA8);
  for (int y = 0; y < kPx; ++y)
    for (int x = 0; x < kPx; ++x)
      for (int c = 0; c < 4; ++c) stripes->data()[(y * kPx + x) * 4 + c] = uint8_t(c == 3 || x % 2 ? 255 : 0);
  d->texture = stripes;
  const Pixels p = draw();
  EXPECT_EQ(renderer_->stats().scene_programs, programs);
  const glm::ivec4 px = at(p, {-1.5f, 0, -1.5f});
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[c], srgb8(0.5f), 8) << c;
}

// The compatibility level draws decals and overlays as the full level does: lit marks with
// fades, a normal fade and a textured image on a lit floor under a sun, and a lit overlay.
TEST_F(DecalRender, CompatibilityLevelDrawsTheSameDecalsAndOverlays) {
  env_->background = Environment::Background::SKY;
  env_->ambient_energy = 0.5f;
  env_->tone_map = Environment::ToneMap::FILMIC;
  add_box({12, 1, 12}, {0, -0.5f, 0}, Material::lit({0.8f, 0.8f, 0.8f, 1}));
  add_box({1, 1, 1}, {1.5f, 0.5f, 0}, Material::lit({0.9f, 0.4f, 0.1f, 1}));
  auto stain = Material::lit({0.5f, 0.05f, 0.05f, 0.6f});
  stain->transparency = Transparency::ALPHA;
  add_box({0.8f, 0.8f, 0.8f}, {-2, 0.4f, 1}, Material::lit({0.3f, 0.5f, 0.8f, 1}))
      ->set_overlay_material(stain);
  add_sun({-0.9f, -0.6f, 0});
  auto gradient = std::make_shared<Image>(32, 32, ImageFormat::RGBA8);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      uint8_t* px = gradient->data() + (y * 32 + x) * 4;
      px[0] = uint8_t(140 + x * 3), px[1] = uint8_t(y * 4), px[2] = 20,
      px[3] = uint8_t(std::min(255, 60 + x * 8));
    }
  ProjectedDecal* a = add_decal({0.5f, 0.3f, 0}, {3, 1.2f, 2});
  a->texture = gradient;
  a->normal_fade = 0.6f;
  a->upper_fade = a->lower_fade = 0.3f;
  ProjectedDecal* b = add_decal({-1, 0, 0.5f}, {1.5f, 1, 1.5f}, {40, 40, 200, 200});
  b->set_rotation({0.3f, 0.7f, 0});
  b->modulate = {1, 0.8f, 0.8f, 0.7f};
  const Pixels full = draw();
  ASSERT_EQ(renderer_->level(), FeatureLevel::GL43);
  ASSERT_EQ(renderer_->stats().decals, 2);

  GlRenderer compat;
  ASSERT_EQ(compat.init(FeatureLevel::GL33), "");
  compat.use_light_filters(false);  // as the fixture draws
  compat.draw(&world(), 0.0, nullptr, {W, H}, target_->framebuffer());
  EXPECT_EQ(compat.stats().decals, 2);
  EXPECT_EQ(compat.stats().overlays, 1);
  const std::vector<uint8_t> old = target_->read_rgba8();
  int differing = 0;
  for (size_t i = 0; i < old.size(); ++i) differing += std::abs(int(old[i]) - int(full.rgba[i])) > 2 ? 1 : 0;
  EXPECT_EQ(differing, 0);
  // And the marks are there at all: the decal's pixels differ from the plain floor's.
  EXPECT_NE(at(full, {0.5f, 0, 0}), at(full, {-3, 0, -3}));
}

// An overlay material covers its own instance only, blended over the mesh's own colour; taking
// it away brings that colour back. A custom overlay program reads the mesh-space position.
TEST_F(DecalRender, OverlayMaterialDrawsOverItsInstanceOnly) {
  auto blue = Material::unshaded({0, 0, 1, 1});
  auto box_mesh = PrimitiveMesh::make(PrimitiveMesh::box({1, 1, 1}), blue);
  auto* stained = root()->make_child<MeshInstance3D>("Stained", box_mesh);
  stained->set_position({1, 0.5f, 0});
  auto* plain = root()->make_child<MeshInstance3D>("Plain", box_mesh);
  plain->set_position({-1, 0.5f, 0});
  auto overlay = Material::unshaded({1, 0, 0, 0.5f});
  overlay->transparency = Transparency::ALPHA;
  stained->set_overlay_material(overlay);
  Pixels p = draw();
  const glm::vec3 stained_top{1, 1, 0}, plain_top{-1, 1, 0};
  glm::ivec4 c = at(p, stained_top);
  EXPECT_NEAR(c.x, srgb8(0.5f), 2);
  EXPECT_NEAR(c.z, srgb8(0.5f), 2);
  EXPECT_EQ(at(p, plain_top), glm::ivec4(0, 0, 255, 255));
  EXPECT_EQ(renderer_->stats().overlays, 1);

  // Mesh space, not world space: the box sits at world x 1, its own x runs -0.5..0.5.
  auto halves = Material::unshaded({1, 1, 1, 1});
  halves->shader = Shader::from_source(
      "void surface(inout Surface s) { s.albedo = s.local.x > 0.0 ? vec3(1, 0, 0) : vec3(0, 1, 0); }",
      "halves");
  stained->set_overlay_material(halves);
  p = draw();
  EXPECT_TRUE(renderer_->shader_errors().empty());
  EXPECT_EQ(at(p, {1.25f, 1, 0}), kRed);
  EXPECT_EQ(at(p, {0.75f, 1, 0}), glm::ivec4(0, 255, 0, 255));

  stained->set_overlay_material(nullptr);
  p = draw();
  EXPECT_EQ(at(p, stained_top), glm::ivec4(0, 0, 255, 255));
  EXPECT_EQ(renderer_->stats().overlays, 0);
}
