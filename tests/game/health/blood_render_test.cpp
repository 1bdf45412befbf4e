// The blood service's marks drawn off-screen and read back: they land where they were put,
// on the layers they belong to, and the newest lies on top.
#include <cstdlib>

#include "game/core/game_settings.h"
#include "game/health/blood.h"
#include "platform/render/instanced_mesh.h"
#include "platform/render/projected_decal.h"
#include "platform/render/render_fixture.h"
#include "platform/render/render_world.h"

namespace {

class BloodRender : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    GameSettings::blood = GameSettings::BLOOD_HIGH;
    Blood::get().clear(false);
    add_camera({0, 7, 4}, {0, 0, 0});
    add_box({12, 1, 12}, {0, -0.5f, 0}, Material::unshaded({1, 1, 1, 1}));
  }
  void TearDown() override {
    Blood::get().clear(false);
    GameSettings::blood = 1;
    RenderFixture::TearDown();
  }
  glm::ivec4 at(const Pixels& p, const glm::vec3& world_point) {
    const glm::ivec2 px = glm::ivec2(world().current_camera()->unproject_position(world_point, {W, H}));
    return p.at(px.x, px.y);
  }
  // Dark blood over the white floor: darker than the floor, red above green and blue.
  static bool reddish(const glm::ivec4& c) { return c.x < 200 && c.x > c.y + 10 && c.x > c.z + 10; }
};

TEST_F(BloodRender, SplatsAndScorchesMarkTheFloorWhereTheyArePut) {
  Blood& blood = Blood::get();
  blood.splat({-1.5f, 0, 0}, {0, 1, 0}, 0.8f);
  blood.scorch({1.5f, 0, 1.0f}, {0, 1, 0}, 1.0f);
  const Pixels p = draw();
  EXPECT_TRUE(reddish(at(p, {-1.5f, 0, 0})));
  const glm::ivec4 scorch = at(p, {1.5f, 0, 1.0f});
  EXPECT_LT(scorch.x, 200);
  EXPECT_LE(std::abs(scorch.x - scorch.y), 20);                     // sooty grey, not red
  EXPECT_EQ(at(p, {0, 0, -3.0f}), glm::ivec4(255, 255, 255, 255));  // untouched floor
}

TEST_F(BloodRender, ANewSplatOverAnOlderScorchLiesOnTop) {
  Blood& blood = Blood::get();
  blood.scorch({0, 0, 0}, {0, 1, 0}, 2.0f);
  blood.splat({0, 0, 0}, {0, 1, 0}, 0.8f);
  EXPECT_TRUE(reddish(at(draw(), {0, 0, 0})));
}

}  // namespace
