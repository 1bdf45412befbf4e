// The night rules in a real solo night session on the cemetery.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/sfx.h"
#include "game/core/view_paths.h"
#include "game/health/ragdoll_physiology.h"
#include "game/modes/cemetery.h"
#include "game/modes/halloween_mode.h"
#include "game/player/player.h"
#include "game/player/player_body.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/shell/game_views.h"
#include "game/shell/main.h"
#include "platform/nav/nav_bake_settings.h"
#include "platform/nav/nav_geometry.h"
#include "platform/nav/nav_map.h"
#include "platform/nav/nav_service.h"
#include "platform/scene/scene.h"
#include "platform/scene/world3d.h"

namespace {
using Cause = RagdollPhysiology::DeathCause;
// run() and run_to_start() turn seconds into scene steps with this rate, so the timings checked
// below hold only while the scene steps 120 times a second.
constexpr int kTicksPerSecond = 120;

// One night session started the way the game starts it, with its event lines collected in log. The
// scene owns the view and the rules, so m and mode are plain pointers that live no longer than it.
struct NightScene {
  Scene scene;
  std::vector<std::string> log;
  Main* m = nullptr;
  HalloweenMode* mode = nullptr;

  // The order matters: the services, the log listener, the pumpkin count and the night flag are in
  // place before the view changes, so the new session finds them all. The view is read after one
  // step. If it is not a Main, or has no child "Halloween", mode stays null.
  explicit NightScene(int count) {
    Game::install(scene);
    Sfx::install(scene);
    GameViews::register_all(scene);
    Game::get().logged.connect(&scene, [this](const std::string& line) { log.push_back(line); });
    HalloweenMode::count = count;
    Main::halloween = true;
    scene.change_view(ViewPaths::MAIN);
    scene.step();
    m = dynamic_cast<Main*>(scene.current_view());
    mode = m ? dynamic_cast<HalloweenMode*>(m->find_child("Halloween")) : nullptr;
  }
  // The night flag and the count are static and outlive the scene, so without this the next test
  // in the process would inherit a night session.
  ~NightScene() {
    Main::halloween = false;
    HalloweenMode::init();
  }
  // Steps until the rules have started (at most a second).
  bool run_to_start() {
    // Stops right after the tick in which the rules start, so a caller can check what that very
    // tick did. It reads mode without a check.
    for (int i = 0; i < kTicksPerSecond && !mode->started(); ++i) scene.step();
    return mode->started();
  }
  // The added half rounds to the nearest tick instead of cutting: 3.0 - 2.0 / 120 seconds comes to
  // about 358 ticks even if the product lands a hair below it.
  void run(double s) { scene.step_many(int(s * kTicksPerSecond + 0.5)); }
  // The index goes by the list as it stands now. Dead and freed pumpkins drop out of the list when
  // the scene steps, so take all the pumpkins a test needs before stepping.
  ActiveRagdoll* pumpkin(size_t i) const { return mode->pumpkins()[i].get(); }
  size_t logged(const std::string& line) const { return size_t(std::count(log.begin(), log.end(), line)); }
};
}  // namespace

TEST(NightMode, AllRiseInTheFirstReadyTickWithOneLine) {
  NightScene s(3);
  ASSERT_NE(s.mode, nullptr);
  EXPECT_EQ(s.mode->pumpkins().size(), 0u);
  ASSERT_TRUE(s.run_to_start());
  EXPECT_EQ(s.mode->pumpkins().size(), 3u);  // every one in the tick the rules started
  EXPECT_EQ(s.logged("The dead rise - 3 of them"), 1u);
  const auto line = std::find(s.log.begin(), s.log.end(), "The dead rise - 3 of them");
  // Counts the single rises logged ahead of the summary line, so this checks their order as well
  // as their number.
  EXPECT_EQ(std::count_if(s.log.begin(), line,
                          [](const std::string& l) { return l.ends_with("rises from a grave"); }),
            3);
  // Each faces the player, risen from a grave's mound.
  const auto& graves = dynamic_cast<Cemetery*>(s.m->level)->rise_points;
  for (const auto& h : s.mode->pumpkins()) {
    const glm::vec3 p = h->global_position();
    EXPECT_TRUE(std::any_of(graves.begin(), graves.end(),
                            [&p](const glm::vec3& g) { return glm::distance(g, p) < 1e-3f; }));
  }
}

TEST(NightMode, NothingRisesBeforeTheNavigationIsBaked) {
  NightScene s(2);
  ASSERT_TRUE(s.run_to_start());
  // Rules of this very session, in a world that no bake has reached yet: the cemetery, the player
  // and its body are all there, only the navigation map is missing.
  Node* elsewhere = s.m->make_child<Node>("Elsewhere");
  // A world of its own brings its own navigation service, whose map is still empty, while the
  // session's map is already baked.
  elsewhere->set_own_world(std::make_unique<World3D>());
  auto* waiting = elsewhere->make_child<HalloweenMode>(s.m);
  NavMap& map = elsewhere->world3d()->service<NavService>().map();
  ASSERT_EQ(map.update_count(), 0u);
  // 240 ticks, twice what run_to_start() allows the session's own rules.
  s.run(2.0);
  EXPECT_FALSE(waiting->started());
  EXPECT_TRUE(waiting->pumpkins().empty());
  EXPECT_EQ(s.logged("The dead rise - 2 of them"), 1u);  // only the session's own rules
  NavGeometry floor;
  ASSERT_EQ(floor.add_box(Transform3D(Basis(), {0, -0.5f, 18}), {6, 0.5f, 6}), "");
  NavBakeSettings settings;
  settings.cell_size = settings.cell_height = 0.2f;
  ASSERT_EQ(map.bake(floor, settings), "");
  s.scene.step();
  EXPECT_TRUE(waiting->started());
  EXPECT_EQ(waiting->pumpkins().size(), 2u);  // all of them, in the first tick the map is there
  // Both sets of rules log to the same listener and share the static count of 2, so the second
  // start repeats the same line.
  EXPECT_EQ(s.logged("The dead rise - 2 of them"), 2u);
}

TEST(NightMode, AKillScoresAtOnceAndTheReplacementRisesThreeGameSecondsLater) {
  NightScene s(2);
  ASSERT_TRUE(s.run_to_start());
  s.pumpkin(0)->die_of(Cause::TRAUMA);
  s.scene.step();
  EXPECT_EQ(s.mode->kills(), 1);
  EXPECT_EQ(s.mode->pumpkins().size(), 1u);
  ASSERT_EQ(s.mode->pending().size(), 1u);
  // Four seconds of steps go by under pause, more than the whole countdown, so a wait that ran on
  // through the pause would show here.
  s.scene.set_paused(true);
  s.run(4.0);
  EXPECT_EQ(s.mode->pending().size(), 1u);  // the countdown is game time
  s.scene.set_paused(false);
  // Stops at 358 of the 360 ticks to show that the rise is not early; the two ticks after that
  // complete the three seconds.
  s.run(3.0 - 2.0 / kTicksPerSecond);
  EXPECT_EQ(s.mode->pumpkins().size(), 1u);
  s.run(2.0 / kTicksPerSecond);
  EXPECT_EQ(s.mode->pumpkins().size(), 2u);
  EXPECT_TRUE(s.mode->pending().empty());
  EXPECT_EQ(s.mode->kills(), 1);  // the dead one is not counted twice
}

TEST(NightMode, FreedAliveIsReplacedNotScoredAndOtherRagdollsAreNeither) {
  NightScene s(2);
  ASSERT_TRUE(s.run_to_start());
  // A ragdoll of the same session that the rules did not raise, so its death must neither score
  // nor queue a rise.
  ActiveRagdoll* other = s.m->spawn_npc({5, 0.05f, 10}, 0.0f, false, nlohmann::json::object(), true);
  ASSERT_NE(other, nullptr);
  // Leaves the scene without dying, which has to be told apart from a kill: a replacement is due,
  // but no point.
  s.pumpkin(0)->free_later();
  s.scene.step();
  other->die_of(Cause::TRAUMA);
  s.run(0.1);
  EXPECT_EQ(s.mode->kills(), 0);
  EXPECT_EQ(s.mode->pending().size(), 1u);
  s.run(3.0);
  EXPECT_EQ(s.mode->pumpkins().size(), 2u);
  EXPECT_TRUE(s.mode->pending().empty());
}

TEST(NightMode, TwoDeathsInOneTickQueueTwoRises) {
  NightScene s(3);
  ASSERT_TRUE(s.run_to_start());
  // Both die before the scene steps, so the rules meet two losses in a single tick and must not
  // merge them into one.
  s.pumpkin(0)->die_of(Cause::TRAUMA);
  s.pumpkin(2)->die_of(Cause::TRAUMA);
  s.scene.step();
  EXPECT_EQ(s.mode->kills(), 2);
  EXPECT_EQ(s.mode->pending().size(), 2u);
  s.run(3.0);
  EXPECT_EQ(s.mode->pumpkins().size(), 3u);
}

TEST(NightMode, RiseSpotPrefersFarAndHiddenThenFarThenTheFarthestNear) {
  NightScene s(1);
  ASSERT_TRUE(s.run_to_start());
  auto* cemetery = dynamic_cast<Cemetery*>(s.m->level);
  ASSERT_NE(cemetery, nullptr);
  // The player stands at the gate looking up the path, eye about (0, 1.7, 23).
  const glm::vec3 near_a{3, 0.08f, 20}, near_far{0, 0.08f, 14.5f}, near_b{-4, 0.08f, 21};
  const glm::vec3 far_seen{0, 0.08f, 6};         // straight up the open path
  const glm::vec3 far_hidden{0, 0.08f, -23.5f};  // behind the mausoleum
  struct Case {
    std::vector<glm::vec3> graves;
    glm::vec3 want;
  };
  const Case cases[] = {
      {{near_a, near_far, near_b}, near_far},
      {{near_a, far_seen, near_b}, far_seen},
      {{near_a, far_seen, far_hidden, near_b}, far_hidden},
  };
  const auto saved = cemetery->rise_points;
  for (const Case& c : cases) {
    cemetery->rise_points = c.graves;
    for (int round = 0; round < 5; ++round) {  // whatever the shuffle
      const glm::vec3 got = s.mode->rise_spot();
      EXPECT_LT(glm::distance(got, c.want), 1e-4f) << "got " << got.x << " " << got.z;
    }
  }
  // A grave a pumpkin stands on goes last: a second body raised there would start inside it.
  cemetery->rise_points = {far_hidden};
  // With a single grave on offer the new body has to rise there, which makes far_hidden the
  // occupied one.
  ASSERT_NE(s.mode->rise(), nullptr);
  s.scene.step();
  cemetery->rise_points = {far_hidden, far_seen};
  // Unoccupied, far_hidden would win as in the third case above; the body on it hands the choice
  // to far_seen.
  for (int round = 0; round < 5; ++round) EXPECT_LT(glm::distance(s.mode->rise_spot(), far_seen), 1e-4f);
  cemetery->rise_points = {far_hidden};
  EXPECT_LT(glm::distance(s.mode->rise_spot(), far_hidden), 1e-4f);  // a full cemetery doubles up
  cemetery->rise_points = saved;
}

TEST(NightMode, ThePlayerDyingWithNoPumpkinStandingComesBackAtTheSpawn) {
  NightScene s(2);
  ASSERT_TRUE(s.run_to_start());
  for (size_t i = 0; i < 2; ++i) s.pumpkin(i)->die_of(Cause::TRAUMA);
  s.scene.step();
  ASSERT_TRUE(s.mode->pumpkins().empty());
  Player* player = s.m->player;
  // A point unlike the expected one, so the last check passes only if the rules moved it on the
  // player's death.
  player->set_spawn_point({9, 9, 9});
  ASSERT_NE(player->body(), nullptr);
  player->body()->die_of(Cause::TRAUMA);
  // The body's death may take a few ticks to reach the player, so this waits up to ten.
  for (int i = 0; i < 10 && !player->dead(); ++i) s.scene.step();
  ASSERT_TRUE(player->dead());
  // One more tick gives the rules the chance to answer the death.
  s.scene.step();
  EXPECT_LT(glm::distance(player->spawn_point(), glm::vec3(0, 0.2f, 23)), 1e-5f);
}

TEST(NightMode, TheRespawnPointKeepsAwayFromStandingPumpkins) {
  NightScene s(4);
  ASSERT_TRUE(s.run_to_start());
  const glm::vec3 spot = s.mode->safe_spot();
  EXPECT_LE(spot.y, 0.4f + 1e-4f);
  // Distances are taken on the ground plane, so a difference in height cannot make a spot look
  // farther away than it is.
  float nearest = 1e9f;
  for (const auto& h : s.mode->pumpkins())
    nearest = std::min(nearest, glm::length(glm::vec2(spot.x - h->center().x, spot.z - h->center().z)));
  EXPECT_GT(nearest, 8.0f);
}

TEST(NightMode, TheFirstPumpkinsRiseFarFromThePlayerAtTheGate) {
  NightScene s(6);
  ASSERT_TRUE(s.run_to_start());
  Player* player = s.m->player;
  ASSERT_NE(player, nullptr);
  const glm::vec3 at = player->global_position();
  for (const auto& h : s.mode->pumpkins()) {
    const glm::vec3 p = h->global_position();
    // Measured in the tick of the rise, before the pumpkins have had time to walk towards the
    // player.
    EXPECT_GE(glm::length(glm::vec2(p.x - at.x, p.z - at.z)), HalloweenMode::RISE_CLEAR)
        << "risen at " << p.x << " " << p.z << ", player at " << at.x << " " << at.z;
  }
}
