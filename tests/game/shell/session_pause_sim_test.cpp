// A paused session holds still: the standing ragdolls behind the pause menu neither fall nor
// drift, and stand on when play resumes.
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <vector>

#include "game/core/game.h"
#include "game/core/sfx.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/shell/game_views.h"
#include "game/shell/main.h"
#include "game/shell/pause_menu.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"

TEST(SessionPause, StandingRagdollsHoldStillThroughFiveSecondsOfPause) {
  Scene scene;
  Game::install(scene);
  Sfx::install(scene);
  GameViews::register_all(scene);
  scene.change_view(ViewPaths::MAIN);
  scene.step();
  auto* main = dynamic_cast<Main*>(scene.current_view());
  ASSERT_NE(main, nullptr);
  scene.step_many(2 * Scene::TICKS_PER_SECOND);  // the crowd settles on its feet

  std::vector<ActiveRagdoll*> bodies;
  std::vector<glm::vec3> pelvis;
  for (Node* n : scene.nodes_in_group("npc")) {
    auto* r = dynamic_cast<ActiveRagdoll*>(n);
    if (!r || r->state() != RagdollBody::State::STAND) continue;
    bodies.push_back(r);
    pelvis.push_back(r->part(RagdollBody::PELVIS)->global_position());
  }
  ASSERT_GE(bodies.size(), 3u);

  main->pause_menu->pause();
  ASSERT_TRUE(scene.is_paused());
  scene.step_many(5 * Scene::TICKS_PER_SECOND);
  main->pause_menu->resume();
  ASSERT_FALSE(scene.is_paused());
  for (size_t i = 0; i < bodies.size(); ++i)
    EXPECT_LT(glm::distance(bodies[i]->part(RagdollBody::PELVIS)->global_position(), pelvis[i]), 0.02f)
        << bodies[i]->tag();
  scene.step_many(Scene::TICKS_PER_SECOND / 2);
  // Still on their feet: a wanderer may stagger against another in the normal course of the
  // sandbox, but nobody is thrown down by the resume.
  for (ActiveRagdoll* r : bodies)
    EXPECT_TRUE(r->state() == RagdollBody::State::STAND || r->state() == RagdollBody::State::STAGGER) << r->tag();
}
