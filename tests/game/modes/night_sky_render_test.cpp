#include <gtest/gtest.h>

#include <cmath>

#include "game/modes/cemetery.h"
#include "platform/render/environment.h"
#include "platform/render/render_fixture.h"

namespace {
// The night's sky seen toward the moon light and away from it.
class NightSkyTest : public RenderFixture {
 protected:
  struct Look {
    int brightest = -1;
    glm::ivec2 at{0};
    glm::ivec4 away{0};
  };
  Look look(bool phone) {
    Cemetery::night_environment(root());  // the moon light
    env_ = Cemetery::night_sky_environment(phone, false);
    env_->fog_enabled = false;
    env_->glow_enabled = false;
    world().set_environment(env_);
    // The moon light is turned pitch -32 degrees, yaw 155: its light comes from up there.
    const float pitch = glm::radians(32.0f), yaw = glm::radians(155.0f);
    const glm::vec3 toward{std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
    auto* cam = add_camera({0, 0, 0}, toward, 20.0f);
    Look l;
    const Pixels p = draw();
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (p.at(x, y).x > l.brightest) l.brightest = p.at(x, y).x, l.at = {x, y};
    cam->look_at(-toward);
    l.away = draw().at(W / 2, H / 2);
    return l;
  }
  void expect_moon_in_line(const Look& l) {
    EXPECT_TRUE(renderer_->shader_errors().empty()) << renderer_->shader_errors().front();
    EXPECT_GT(l.brightest, 200);
    EXPECT_LT(glm::length(glm::vec2(l.at - glm::ivec2(W / 2, H / 2))), 30.0f);
    EXPECT_LT(l.away.x, 60);
    EXPECT_GE(l.away.z, l.away.x);  // a blue night
  }
};
}  // namespace

TEST_F(NightSkyTest, TheDesktopProgramBuildsAndShowsTheMoonWhereItsLightComesFrom) {
  expect_moon_in_line(look(false));
}

TEST_F(NightSkyTest, ThePhoneProgramToo) {
  expect_moon_in_line(look(true));
}
