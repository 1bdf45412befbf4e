/*
 * Draws one frame with the overlay on and a danger zone behind a wall, then counts the
 * ring-coloured pixels. `Game` is one shared object, so the fixture resets it before and after the
 * test.
 */
#include <gtest/gtest.h>

#include "game/ai/ai_debug.h"
#include "game/core/game.h"
#include "platform/render/material.h"
#include "platform/render/render_fixture.h"

namespace {

class AiDebugRender : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    Game::get().reset();
  }
  void TearDown() override {
    Game::get().reset();
    RenderFixture::TearDown();
  }
};

// A danger ring drawn through a wall: the strips ignore the depth buffer and take their
// colour from the vertices.
TEST_F(AiDebugRender, ADangerRingShowsThroughAWall) {
  add_camera({0, 6, 6}, {0, 0, 0});
  add_box({20, 0.1f, 20}, {0, -0.05f, 0}, Material::unshaded({0.2f, 0.2f, 0.2f, 1}));
  add_box({4, 4, 0.2f}, {0, 1.0f, 2.5f}, Material::unshaded({0, 0, 1, 1}));
  DangerZone z;
  z.pos = {0, 0, 0};
  z.radius = 1.5f;
  Game::get().danger_zones = {z};
  AiDebug* overlay = root()->make_child<AiDebug>();
  overlay->toggle();
  scene_->step();
  ASSERT_EQ(overlay->rings(), 1);
  const Pixels p = draw();
  int orange = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const glm::ivec4 c = p.at(x, y);
      // Red high, green middling, blue low: the grey floor has equal channels and the blue wall
      // has no red, so neither is counted.
      if (c.x > 200 && c.y > 100 && c.y < 180 && c.z < 80) ++orange;
    }
  EXPECT_GT(orange, 20);
}

}  // namespace
