// Particle bursts drawn by the GL backend at both feature levels.
#include "platform/math/math_util.h"
#include "platform/random/rng.h"
#include "platform/render/image.h"
#include "platform/render/particle_burst.h"
#include "render_fixture.h"

namespace {
class BurstRender : public RenderFixture, public ::testing::WithParamInterface<FeatureLevel> {
 protected:
  FeatureLevel level() const override { return GetParam(); }

  glm::ivec2 pixel_of(const glm::vec3& w) {
    return glm::ivec2(world().current_camera()->unproject_position(w, {W, H}));
  }
  // A burst whose particles stand still where it starts, for `lifetime` seconds.
  ParticleBurst* add_still_burst(const glm::vec3& at, std::shared_ptr<Material> m, int amount = 5) {
    auto* b = root()->make_child<ParticleBurst>("Burst");
    b->set_position(at);
    b->amount = amount;
    b->lifetime = 1.0f;
    b->quad_size = 1.0f;
    b->speed_min = b->speed_max = 0.0f;
    b->gravity = glm::vec3(0.0f);
    b->material = std::move(m);
    b->start(rng_);
    return b;
  }
  Rng rng_{5};
};

std::string level_name(const ::testing::TestParamInfo<FeatureLevel>& info) {
  return info.param == FeatureLevel::GL33 ? "Compatibility" : "Full";
}

// The soft dot: white, alpha falling from the centre to the rim.
std::shared_ptr<Image> soft_dot() {
  auto img = std::make_shared<Image>(32, 32, ImageFormat::RGBA8);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      uint8_t* p = img->data() + (y * 32 + x) * 4;
      const float d = glm::length(glm::vec2(float(x) + 0.5f, float(y) + 0.5f) - glm::vec2(16.0f));
      p[0] = p[1] = p[2] = 255;
      p[3] = uint8_t(std::lround(std::pow(std::clamp(1.0f - d / 16.0f, 0.0f, 1.0f), 1.5f) * 255.0f));
    }
  img->mipmaps = false;
  return img;
}

std::shared_ptr<Material> mist_material() {
  auto m = Material::unshaded({1, 1, 1, 1});
  m->transparency = Transparency::ALPHA;
  m->vertex_color = true;
  m->albedo_texture = soft_dot();
  return m;
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(Levels, BurstRender, ::testing::Values(FeatureLevel::AUTO, FeatureLevel::GL33),
                         level_name);

// Three mist bursts of one material: one draw for all, soft dots where they stand (blended, so
// strongest at the centre), hidden behind a wall where one is; nothing once they finished.
TEST_P(BurstRender, BurstsOfOneMaterialShareOneDrawAndVanishWhenFinished) {
  add_camera({0, 0, 6}, {0, 0, 0});
  auto mist = mist_material();
  ParticleBurst* bursts[3] = {add_still_burst({-2, 0, 0}, mist), add_still_burst({0, 1, 0}, mist),
                              add_still_burst({2, 0, -2}, mist)};
  for (ParticleBurst* b : bursts) b->color_at_birth = b->color_at_death = {1, 0, 0, 0.9f};
  add_box({1.5f, 1.5f, 0.2f}, {2, 0, -1}, Material::unshaded({0, 0, 1, 1}));
  for (ParticleBurst* b : bursts) b->advance(0.0);
  renderer_->depth_prepass = true;
  Pixels p = draw();
  dump(p, "mist_bursts");
  // The wall is one draw of its own (depth first, then shaded), the particles one more.
  EXPECT_EQ(renderer_->stats().particles, 15);
  const int wall_draws = 2;
  EXPECT_EQ(renderer_->stats().scene_draw_calls, wall_draws + 1);
  const glm::ivec2 a = pixel_of({-2, 0, 0}), b = pixel_of({0, 1, 0}), hidden = pixel_of({2, 0, -2});
  EXPECT_GT(p.at(a.x, a.y).x, 200);
  EXPECT_EQ(p.at(a.x, a.y).y, 0);
  EXPECT_GT(p.at(b.x, b.y).x, 200);
  EXPECT_GT(p.at(a.x, a.y).x, p.at(a.x + 8, a.y).x + 30);  // soft toward the rim
  EXPECT_EQ(p.at(hidden.x, hidden.y), glm::ivec4(0, 0, 255, 255));
  EXPECT_EQ(p.at(W / 2, H - 5), glm::ivec4(0, 0, 0, 255));

  for (ParticleBurst* burst : bursts) burst->advance(1.5);
  p = draw();
  EXPECT_EQ(renderer_->stats().particles, 0);
  EXPECT_EQ(renderer_->stats().scene_draw_calls, wall_draws);
  EXPECT_EQ(p.at(a.x, a.y), glm::ivec4(0, 0, 0, 255));
}

// An opaque unshaded particle shows its material colour exactly, times the ramp only with
// vertex colours, plus emission; and it faces the camera from every side.
TEST_P(BurstRender, ParticleColourFacesTheCameraFromAnySide) {
  struct Case {
    const char* what;
    bool vertex_color;
    glm::vec3 emission;
    glm::ivec3 expected;
  };
  const Case cases[] = {
      {"material colour", false, {0, 0, 0}, {51, 128, 204}},
      {"times the ramp", true, {0, 0, 0}, {51, 0, 204}},
      {"plus emission (added in linear light)", false, {0.2f, 0.2f, 0.2f}, {73, 136, 209}},
  };
  Camera3D* cam = add_camera({0, 0, 5}, {0, 0, 0});
  for (const Case& c : cases) {
    auto m = Material::unshaded({0.2f, 0.5f, 0.8f, 1});
    m->vertex_color = c.vertex_color;
    m->emission = c.emission;
    ParticleBurst* burst = add_still_burst({0, 0, 0}, m, 1);
    burst->color_at_birth = burst->color_at_death = {1, 0, 1, 1};
    burst->advance(0.0);
    for (const glm::vec3 eye : {glm::vec3(0, 0, 5), glm::vec3(5, 0, 0), glm::vec3(0.01f, 5, 0)}) {
      cam->set_position(eye);
      cam->look_at({0, 0, 0});
      const glm::ivec4 px = draw().at(W / 2, H / 2);
      EXPECT_NEAR(px.x, c.expected.x, 2) << c.what;
      EXPECT_NEAR(px.y, c.expected.y, 2) << c.what;
      EXPECT_NEAR(px.z, c.expected.z, 2) << c.what;
      // The square is 1 m wide at 5 m: its edge lies about 0.1 of the view's height off centre.
      EXPECT_EQ(draw().at(W / 2, H / 2 - 20), glm::ivec4(0, 0, 0, 255)) << c.what;
    }
    burst->free_later();
    scene_->step();
  }
}
