// The katana drawn by the GL backend at both feature levels: its mesh, and the blood overlay
// its shader paints from the blade's bins.
#include <memory>
#include <string>
#include <vector>

#include "game/weapons/melee.h"
#include "platform/render/render_fixture.h"

namespace {
class KatanaRender : public RenderFixture, public ::testing::WithParamInterface<FeatureLevel> {
 protected:
  FeatureLevel level() const override { return GetParam(); }
  void SetUp() override {
    RenderFixture::SetUp();
    env_->ambient_energy = 0.6f;
    add_sun({-0.6f, 1.2f, 0.0f}, false);
    // Seen from its right flat, the blade across the view (the red wrap of the grip out of it).
    add_camera({0.5f, 0.02f, -0.41f}, {0.0f, 0.02f, -0.41f});
    model = root()->add_child(Melee::build_model(0));
  }
  // Pixels much redder than they are green: blood.
  int red_pixels(const char* name) {
    const Pixels p = draw();
    dump(p, name);
    int n = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const glm::ivec4 c = p.at(x, y);
        n += c.x > c.y + 25 && c.x > c.z + 25;
      }
    return n;
  }
  SpatialNode* model = nullptr;
};

std::string level_name(const ::testing::TestParamInfo<FeatureLevel>& info) {
  return info.param == FeatureLevel::GL33 ? "Compatibility" : "Full";
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(Levels, KatanaRender, ::testing::Values(FeatureLevel::AUTO, FeatureLevel::GL33),
                         level_name);

TEST_P(KatanaRender, BloodShowsWhereTheBinsHoldIt) {
  const std::vector<float> none(24, 0.0f), full(24, 1.0f);
  std::shared_ptr<Material> mat = Melee::show_blood_on(model, nullptr, none, none);
  ASSERT_NE(mat, nullptr);
  ASSERT_NE(mat->shader, nullptr);
  const int clean = red_pixels("katana_clean");
  Melee::show_blood_on(model, mat, full, full);
  const int bloody = red_pixels("katana_bloody");
  EXPECT_EQ(clean, 0);
  EXPECT_GT(bloody, 100);
  // Only the tip half: fewer.
  std::vector<float> tip(24, 0.0f);
  for (size_t i = 12; i < tip.size(); ++i) tip[i] = 1.0f;
  Melee::show_blood_on(model, mat, tip, full);
  const int half = red_pixels("katana_tip");
  EXPECT_GT(half, 20);
  EXPECT_LT(half, bloody * 3 / 4);
  EXPECT_TRUE(renderer_->shader_errors().empty());
}
