// The HUD's body chart over a whole body standing on a flat floor: its size, colours,
// outlines, follow and flash on real time, and what it draws.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/core/game.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "game/shell/body_chart.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/static_body.h"
#include "platform/render/draw_list_2d.h"
#include "platform/scene/scene.h"
#include "platform/ui/canvas.h"
#include "support/floor_slab.h"

namespace {

using R = RagdollBody;

struct ChartFloor {
  Scene scene;
  ActiveRagdoll* body = nullptr;
  BodyChart* chart = nullptr;
  ChartFloor() {
    Game::get().reset();
    Game::get().test_seed = 1;
    add_floor_slab(*scene.root(), {40, 40});
    body = scene.root()->add_child(std::make_unique<ActiveRagdoll>());
    chart = scene.root()->add_child(std::make_unique<BodyChart>());
    chart->set_body(body);
    for (int i = 0; i < 30; ++i) scene.step();
  }
  // Vertices the chart draws now.
  size_t drawn() {
    DrawList2D list;
    Canvas canvas(list);
    chart->draw(canvas);
    return list.vertices.size();
  }
};

TEST(BodyChartSim, SizeColoursAndOutlines) {
  const glm::vec2 size = BodyChart::chart_size();
  EXPECT_NEAR(size.x, 93.8f, 0.05f);
  EXPECT_EQ(size.y, 214.0f);
  ChartFloor f;
  EXPECT_EQ(f.chart->custom_minimum_size(), size);

  struct Stop {
    float k;
    glm::vec3 rgb;
  };
  for (const Stop& s :
       {Stop{-1.0f, {0.55f, 0.02f, 0.02f}}, Stop{0.0f, {0.55f, 0.02f, 0.02f}},
        Stop{0.5f, {1.0f, 0.52f + 0.34f / 6.0f, 0.12f + 0.18f / 6.0f}}, Stop{1.0f, {0.82f, 0.92f, 0.87f}}}) {
    SCOPED_TRACE(s.k);
    const glm::vec3 c = BodyChart::colour(s.k);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(c[i], s.rgb[i], 1e-5f);
  }

  // The right side on the chart's right, the left its mirror; the arms swing outward, so a
  // hand's outer edge lies farther out than the upper arm's.
  const auto& o = BodyChart::outlines();
  for (int i = 0; i < 8; ++i) {
    EXPECT_GT(o[R::R_HAND][size_t(i)].x, 0.2f);
    EXPECT_EQ(o[R::L_HAND][size_t(i)].x, -o[R::R_HAND][size_t(i)].x);
    EXPECT_EQ(o[R::L_HAND][size_t(i)].y, o[R::R_HAND][size_t(i)].y);
  }
  EXPECT_GT(o[R::R_HAND][3].x, o[R::R_UPPERARM][2].x);
  EXPECT_NEAR(o[R::CHEST][0].x, -o[R::CHEST][1].x, 1e-6f) << "the trunk is not turned";
}

TEST(BodyChartSim, ALostPartIsAGhostAtOnce) {
  ChartFloor f;
  EXPECT_FALSE(f.chart->look(R::R_HAND).ghost);
  f.body->_sever(R::R_HAND, RagdollPhysiology::DeathCause::NONE, true);
  f.scene.step();
  EXPECT_EQ(f.chart->shown(R::R_HAND), -1.0f) << "no fade toward a lost part";
  EXPECT_TRUE(f.chart->look(R::R_HAND).ghost);
  EXPECT_FALSE(f.chart->look(R::R_FOREARM).ghost);
}

// The flash lasts 1 / FLASH_FADE (0.455 s) of real time, and the follow runs on real time too,
// whatever the time scale.
TEST(BodyChartSim, AWorseningFlashesAndFadesOnRealTime) {
  for (double scale : {1.0, 0.25}) {
    SCOPED_TRACE(scale);
    ChartFloor f;
    f.scene.set_time_scale(scale);
    const int per_real_s = int(std::lround(120.0 * scale));
    RagdollInspector::part_dmg(*f.body)[R::CHEST] = 0.01f * 110.0f;  // 0.99: too small a drop to flash
    f.scene.step();
    EXPECT_EQ(f.chart->flash(R::CHEST), 0.0f);
    for (int i = 0; i < per_real_s; ++i) f.scene.step();
    EXPECT_NEAR(f.chart->shown(R::CHEST), 0.99f, 1e-4f);

    RagdollInspector::part_dmg(*f.body)[R::CHEST] = 0.031f * 110.0f;  // 0.969: just over the flash's drop
    f.scene.step();
    EXPECT_GT(f.chart->flash(R::CHEST), 0.9f);
    EXPECT_GT(f.chart->look(R::CHEST).glow_width, BodyChart::GLOW_WIDTH + 2.5f);
    EXPECT_GT(f.chart->look(R::CHEST).line.z, BodyChart::colour(0.969f).z) << "flashed toward white";
    for (int i = 0; i < int(0.4 * per_real_s); ++i) f.scene.step();
    EXPECT_GT(f.chart->flash(R::CHEST), 0.0f) << "still fading at 0.4 s";
    EXPECT_NEAR(f.chart->shown(R::CHEST), 0.969f, 0.001f) << "the shown value has caught up";
    for (int i = 0; i < int(0.07 * per_real_s) + 1; ++i) f.scene.step();
    EXPECT_EQ(f.chart->flash(R::CHEST), 0.0f) << "gone after 0.455 s";
    EXPECT_EQ(f.chart->flash(R::ABDOMEN), 0.0f);
  }
}

TEST(BodyChartSim, TheHeartBeatGlowsOnlyOnHurtPartsOfALivingBody) {
  ChartFloor f;
  RagdollInspector::part_dmg(*f.body)[R::CHEST] = 55.0f;
  for (int i = 0; i < 120; ++i) f.chart->follow(1.0);  // caught up, flash gone
  RagdollInspector::vitals(*f.body).pulse = 1.0f;
  EXPECT_NEAR(f.chart->look(R::CHEST).glow.w, 0.46f, 1e-5f);
  EXPECT_NEAR(f.chart->look(R::HEAD).glow.w, 0.16f, 1e-5f) << "a whole part does not pulse";
  const BodyChart::PartLook whole = f.chart->look(R::HEAD);
  EXPECT_EQ(glm::vec3(whole.line), BodyChart::STOPS.back().rgb);
  EXPECT_EQ(whole.fill, BodyChart::FILL);

  f.body->_die();
  f.chart->follow(1.0);
  RagdollInspector::vitals(*f.body).pulse = 1.0f;
  EXPECT_NEAR(f.chart->look(R::CHEST).glow.w, 0.16f, 1e-5f) << "a dead body has no beat";
  EXPECT_NEAR(f.chart->look(R::HEAD).line.x, BodyChart::STOPS.back().rgb.x * 0.65f, 1e-5f) << "darkened";
}

TEST(BodyChartSim, WithoutABodyNothingIsDrawnOrKept) {
  ChartFloor f;
  EXPECT_GT(f.drawn(), 0u);
  RagdollInspector::part_dmg(*f.body)[R::CHEST] = 55.0f;
  f.scene.step();
  f.body->free_later();
  f.scene.step();
  EXPECT_EQ(f.chart->body(), nullptr);
  EXPECT_FALSE(f.chart->has_shown());
  EXPECT_EQ(f.chart->flash(R::CHEST), 0.0f);
  EXPECT_EQ(f.drawn(), 0u);

  // The next body starts from its own values, without a flash carried over.
  ActiveRagdoll* next = f.scene.root()->add_child(std::make_unique<ActiveRagdoll>());
  f.chart->set_body(next);
  f.scene.step();
  EXPECT_EQ(f.chart->shown(R::CHEST), 1.0f);
  EXPECT_EQ(f.chart->flash(R::CHEST), 0.0f);
}

}  // namespace
