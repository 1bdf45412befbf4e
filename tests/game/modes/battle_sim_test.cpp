// The battle in a session: placing and its refusals, the point moved and remembered, the start,
// the rematch, and two reds taking the point from standing fighters.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/sfx.h"
#include "game/modes/battle.h"
#include "game/modes/battle_help.h"
#include "game/modes/battle_setup.h"
#include "game/modes/battle_setup_panel.h"
#include "game/modes/kit_panel.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/shell/game_views.h"
#include "game/shell/main.h"
#include "game/core/game_settings.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/math/basis.h"
#include "platform/render/camera_3d.h"
#include "platform/render/label_3d.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/scene/spatial_node.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui_root.h"

namespace {

struct BattleSession {
  Scene scene;
  std::vector<std::string> log;

  BattleSession() {
    Battle::init();
    Game::install(scene);
    Sfx::install(scene);
    GameViews::register_all(scene);
    Game::get().logged.connect(&scene, [this](const std::string& line) { log.push_back(line); });
    UiRoot::of(scene).set_window_size({1600, 900});
    scene.interface_input = [this](InputEvent& e) { UiRoot::of(scene).handle_event(e); };
    Main::battle_mode = true;
    scene.change_view(ViewPaths::MAIN);
    scene.step();
  }
  ~BattleSession() {
    Main::battle_mode = false;
    Battle::init();
  }
  Battle& battle() const { return *dynamic_cast<Main*>(scene.current_view())->battle; }
  void restart() {
    dynamic_cast<Main*>(scene.current_view())->restart();
    scene.step();
    scene.step();
  }
  bool logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
};

TEST(BattleSession, PlacingFillsATeamOfTwentyAndKeepsFightersApart) {
  BattleSession s;
  Battle& b = s.battle();
  EXPECT_EQ(b.phase(), Battle::Phase::SETUP);
  EXPECT_EQ(b.point(), glm::vec3(1.5f, 0.0f, 0.5f));
  b._try_place({-8, 0, 8});
  s.scene.step();
  ASSERT_EQ(b.specs().size(), 1u);
  const FighterSpec& first = b.specs()[0];
  EXPECT_FLOAT_EQ(first["pos"][1].get<float>(), 0.02f);
  EXPECT_NEAR(first["yaw"].get<float>(), Battle::heading(glm::vec3(9.5f, 0, -7.5f)), 1e-5f);
  EXPECT_EQ(first["team"], 0);
  EXPECT_FALSE(first.contains("ai")) << "the AI switch stays out of a record";
  EXPECT_TRUE(Battle::last_adv.contains("ai"));
  const size_t lines = b.log().lines().size();
  b._try_place({-8.5f, 0, 8.2f});
  EXPECT_EQ(b.specs().size(), 1u) << "within 0.7 m of a chest: nothing";
  EXPECT_EQ(b.log().lines().size(), lines) << "and nothing said";

  b._start_fight();
  EXPECT_EQ(b.phase(), Battle::Phase::SETUP) << "no blue yet";
  for (int i = 1; i < Battle::MAX_TEAM; ++i) b._try_place({-8.0f + float(i % 5) * 1.5f, 0, 8.0f + float(i / 5) * 1.5f});
  EXPECT_EQ(b._team_count(0), 20);
  b._try_place({10, 0, 10});
  EXPECT_EQ(b._team_count(0), 20);
  ASSERT_FALSE(b.log().lines().empty());
  EXPECT_EQ(b.log().lines().back().text, "RED team is full (20 max)");
  EXPECT_FALSE(s.logged("RED team is full (20 max)")) << "the battle log only";

  b._pick_team(1);
  b._try_place({10, 0, 10});
  b._start_fight();
  EXPECT_EQ(b.phase(), Battle::Phase::FIGHT);
  EXPECT_TRUE(s.logged("The battle is on: 20 red against 1 blue"));
  EXPECT_EQ(Battle::last_setup.size(), 21u);
  for (ActiveRagdoll* r : b.zemros()) {
    ASSERT_TRUE(r->objective());
    EXPECT_EQ(*r->objective(), b.point());
  }
}

TEST(BattleSession, ThePointMovesOnlyToWalkableFloorAndOutlivesARestart) {
  BattleSession s;
  s.scene.step_many(5);
  Battle& b = s.battle();
  b.set_placing_point(true);
  b._try_place({0, 5, 0});
  EXPECT_TRUE(b.placing_point()) << "floor in mid-air is not floor they walk on";
  EXPECT_EQ(b.log().lines().back().text, "The Zemros can't get there - the point goes on floor they walk on");
  EXPECT_EQ(b.point(), glm::vec3(1.5f, 0.0f, 0.5f));
  b._try_place({-6, 0, -4});
  EXPECT_FALSE(b.placing_point());
  EXPECT_EQ(b.point(), glm::vec3(-6, 0, -4));
  EXPECT_TRUE(b.specs().empty()) << "the pick moved the point and placed nobody";
  s.restart();
  EXPECT_EQ(s.battle().point(), glm::vec3(-6, 0, -4));
  EXPECT_EQ(s.battle().arena_key(), "hall");
}

TEST(BattleSession, ARematchPlacesTheRecordsOfTheLastStartAndFightsAtOnce) {
  BattleSession s;
  Battle& b = s.battle();
  b._try_place({-5, 0, 6});
  b._try_place({-3, 0, 6});
  b._pick_team(1);
  b._try_place({5, 0, -6});
  b._start_fight();
  const std::vector<FighterSpec> started = Battle::last_setup;
  ASSERT_EQ(started.size(), 3u);
  s.restart();
  Battle& again = s.battle();
  again._try_place({7, 0, 7});  // placed after that start: not part of the rematch
  again._remove(again.zemros()[0]);
  Battle::rematch = true;
  s.restart();
  Battle& rematch = s.battle();
  EXPECT_FALSE(Battle::rematch);
  EXPECT_EQ(rematch.phase(), Battle::Phase::FIGHT);
  EXPECT_EQ(rematch.specs(), started);
  EXPECT_EQ(s.scene.group_size("npc"), 3u);
}

// Standing fighters with their AI parked: two reds on the point and one blue off it give red the
// point after 32 s.
TEST(BattleSession, TwoRedsAloneOnANeutralPointTakeItInThirtyTwoSeconds) {
  BattleSession s;
  Battle& b = s.battle();
  b._try_place(b.point() + glm::vec3(1, 0, 0));
  b._try_place(b.point() + glm::vec3(-1, 0, 0));
  b._pick_team(1);
  b._try_place(b.point() + glm::vec3(0, 0, 8));
  for (ActiveRagdoll* r : b.zemros()) r->ai_enabled = false;
  b._start_fight();
  for (ActiveRagdoll* r : b.zemros()) r->ai_enabled = false;  // the fighters stand
  int ticks = 0;
  while (b.phase() == Battle::Phase::FIGHT && ticks < 120 * 40) {
    s.scene.step();
    ++ticks;
    EXPECT_EQ(b.on_point()[1], 0);
  }
  EXPECT_EQ(b.phase(), Battle::Phase::OVER);
  EXPECT_NEAR(b.fight_t(), 32.0f, 0.05f);
  EXPECT_TRUE(s.logged("RED team wins: took the point"));
  EXPECT_EQ(b.labels()[0], "RED  2 / 2");
  EXPECT_EQ(b.labels()[1], "1 / 1  BLUE");
}

}  // namespace

namespace {

TEST(BattleSession, TheSetupPanelOffersStartOnlyWithBothTeamsAndRepeatOnlyAfterAFight) {
  BattleSession s;
  Battle& b = s.battle();
  BattleSetupPanel* p = b.setup_panel();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->start_button()->is_disabled());
  EXPECT_FALSE(p->repeat_button()->is_visible()) << "no fight yet in this run";
  EXPECT_TRUE(p->team_chip(0)->is_pressed());
  EXPECT_EQ(b.help_line()->text(), std::string(BattleHelp::SETUP_FIRST) + BattleHelp::SETUP_POINT + "\n" +
                                       BattleHelp::SETUP_SECOND);
  p->kit()->chip("SHOTGUN")->press();
  b._try_place({-4, 0, 6});
  EXPECT_EQ(b.specs()[0]["weapon"], 2) << "the kit panel's pick";
  EXPECT_EQ(p->count_line()->text(), "RED  1        BLUE  0");
  EXPECT_TRUE(p->start_button()->is_disabled());
  p->team_chip(1)->press();
  EXPECT_EQ(b.sel_team(), 1);
  b._try_place({4, 0, -6});
  EXPECT_FALSE(p->start_button()->is_disabled());
  p->move_point()->press();
  EXPECT_TRUE(b.placing_point());
  EXPECT_EQ(p->move_point()->text(), "CLICK FLOOR...");
  p->move_point()->press();
  EXPECT_EQ(p->move_point()->text(), "MOVE POINT");
  p->start_button()->press();
  EXPECT_EQ(b.phase(), Battle::Phase::FIGHT);
  EXPECT_FALSE(p->is_visible());
  EXPECT_EQ(b.help_line()->text(), BattleHelp::FIGHT);
  ActiveRagdoll* shotgunner = b.zemros()[0];
  ASSERT_NE(shotgunner->gun.get(), nullptr);
  const int mag = shotgunner->gun->weapon().mag;
  EXPECT_EQ(shotgunner->gun->reserve, mag * (ActiveRagdoll::BATTLE_AMMO - 1));
  s.restart();
  BattleSetupPanel* next = s.battle().setup_panel();
  EXPECT_TRUE(next->repeat_button()->is_visible());
  EXPECT_EQ(next->kit()->weapon(), 1) << "a fresh kit each battle";
  next->repeat_button()->press();
  EXPECT_EQ(s.battle().specs(), Battle::last_setup);
}

TEST(BattleSession, ADeathmatchSetupHasNoPointToMove) {
  BattleSetup::deathmatch = true;
  BattleSession s;
  Battle& b = s.battle();
  EXPECT_EQ(b.setup_panel()->move_point(), nullptr);
  EXPECT_EQ(b.help_line()->text(), std::string(BattleHelp::SETUP_FIRST) + "\n" + BattleHelp::SETUP_SECOND);
  b.set_placing_point(true);
  EXPECT_FALSE(b.placing_point());
  EXPECT_FALSE(b.marker()->is_visible());
  BattleSetup::deathmatch = false;
}

}  // namespace

namespace {

glm::vec2 window(const Scene& scene) {
  const UiRoot* root = UiRoot::find(&scene);
  return root ? root->window_size() : glm::vec2(1.0f);
}

void mouse(Scene& scene, InputEventType type, int button, bool down, glm::vec2 at, glm::vec2 moved = {}) {
  InputEvent e;
  e.type = type;
  e.button = button;
  e.pressed = down;
  e.position = at;
  e.relative = moved;
  Input::get().dispatch(e, &scene);
}

TEST(BattleSession, TheCameraStartsAboveThePointAndFliesInRealTime) {
  BattleSession s;
  Battle& b = s.battle();
  Camera3D* cam = b.camera();
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->name(), "BattleCam");
  EXPECT_TRUE(cam->is_current());
  EXPECT_FLOAT_EQ(cam->fov_deg, 70.0f);
  // The hall's half side is 23 m: 23 - 2 - 0.5 = 20.5.
  EXPECT_NEAR(glm::distance(cam->global_position(), b.point() + glm::vec3(0, 13, 20.5f)), 0.0f, 1e-4f);
  const glm::vec3 forward = -cam->global_transform().basis.z();
  EXPECT_NEAR(glm::dot(forward, glm::normalize(b.point() - cam->global_position())), 1.0f, 1e-5f);

  b.toggle_slowmo();
  EXPECT_DOUBLE_EQ(s.scene.time_scale(), 0.25);
  const glm::vec3 before = cam->global_position();
  b.fly_rise = 1.0f;
  for (int i = 0; i < 30; ++i) s.scene.step();  // a quarter second of game time
  b.fly_rise = 0.0f;
  EXPECT_NEAR(cam->global_position().y - before.y, 8.0f, 0.3f) << "a second of real time at 8 m/s";
  b.fly_rise = 1.0f;
  for (int i = 0; i < 600; ++i) s.scene.step();
  b.fly_rise = 0.0f;
  EXPECT_FLOAT_EQ(cam->global_position().y, 30.0f) << "no higher than 30 m";
  b.toggle_slowmo();
}

TEST(BattleSession, ARightClickRemovesTheFighterUnderItAndADragOnlyTurns) {
  BattleSession s;
  Battle& b = s.battle();
  b._try_place(b.point());
  s.scene.step_many(3);
  ActiveRagdoll* r = b.zemros()[0];
  const glm::vec2 at = b.camera()->unproject_position(r->center(), window(s.scene));
  ASSERT_EQ(b._zemro_at(at), r);
  const float yaw = b.yaw();
  mouse(s.scene, InputEventType::MOUSE_BUTTON, 3, true, at);
  mouse(s.scene, InputEventType::MOUSE_MOTION, 0, false, at + glm::vec2(30, 0), {30, 0});
  mouse(s.scene, InputEventType::MOUSE_BUTTON, 3, false, at + glm::vec2(30, 0));
  EXPECT_EQ(b.specs().size(), 1u) << "a drag of 30 px only looks round";
  EXPECT_NEAR(b.yaw(), yaw - 30 * 0.0035f * GameSettings::mouse_sens, 1e-5f);
  const glm::vec2 again = b.camera()->unproject_position(r->center(), window(s.scene));
  mouse(s.scene, InputEventType::MOUSE_BUTTON, 3, true, again);
  mouse(s.scene, InputEventType::MOUSE_MOTION, 0, false, again + glm::vec2(4, 0), {4, 0});
  mouse(s.scene, InputEventType::MOUSE_BUTTON, 3, false, again + glm::vec2(4, 0));
  EXPECT_TRUE(b.specs().empty()) << "under 6 px is a click";
  // The keys of the setup: TAB switches the team, P the point-moving mode, Z undoes.
  for (Key k : {Key::TAB, Key::P}) {
    InputEvent e;
    e.type = InputEventType::KEY;
    e.key = k;
    e.pressed = true;
    Input::get().dispatch(e, &s.scene);
  }
  EXPECT_EQ(b.sel_team(), 1);
  EXPECT_TRUE(b.placing_point());
  b.set_placing_point(false);
  // A left click on the floor places there, within the pick's precision.
  const glm::vec2 floor = b.camera()->unproject_position(b.point() + glm::vec3(2, 0, 2), window(s.scene));
  mouse(s.scene, InputEventType::MOUSE_BUTTON, 1, true, floor);
  ASSERT_EQ(b.specs().size(), 1u);
  EXPECT_NEAR(b.specs()[0]["pos"][0].get<float>(), b.point().x + 2, 0.05f);
}

}  // namespace

namespace {

TEST(BattleSession, TheMarkerShowsWhoLeadsOnThePoint) {
  BattleSession s;
  Battle& b = s.battle();
  ASSERT_NE(b.marker_label(), nullptr);
  EXPECT_TRUE(b.marker_label()->fixed_size);
  EXPECT_TRUE(b.marker_label()->no_depth_test);
  EXPECT_EQ(b.marker_label()->text, "POINT");
  EXPECT_EQ(b.marker()->global_position(), b.point());
  b.set_control(-0.37f);
  s.scene.step();
  EXPECT_EQ(b.marker_label()->text, "POINT 37%");
  EXPECT_EQ(b.marker_label()->modulate, BattleSetupPanel::ui_color(1));
  b.set_placing_point(true);
  b._try_place({-5, 0, 3});
  EXPECT_EQ(b.marker()->global_position(), glm::vec3(-5, 0, 3)) << "the marker moves with the point";
}

}  // namespace

namespace {

TEST(BattleSession, TheGhostFollowsThePointerOverTheFloorOnlyInTheSetup) {
  BattleSession s;
  Battle& b = s.battle();
  const glm::vec3 spot = b.point() + glm::vec3(3, 0, 3);
  const glm::vec2 at = b.camera()->unproject_position(spot, window(s.scene));
  mouse(s.scene, InputEventType::MOUSE_MOTION, 0, false, at);
  s.scene.step();
  ASSERT_TRUE(b.ghost()->is_visible());
  EXPECT_NEAR(glm::distance(b.ghost()->global_position(), spot + glm::vec3(0, 0.03f, 0)), 0.0f, 0.05f);
  EXPECT_FALSE(b.point_ghost()->is_visible());
  b.set_placing_point(true);
  s.scene.step();
  EXPECT_FALSE(b.ghost()->is_visible());
  EXPECT_TRUE(b.point_ghost()->is_visible());
  mouse(s.scene, InputEventType::MOUSE_MOTION, 0, false, {100, 450});  // over the setup panel
  s.scene.step();
  EXPECT_FALSE(b.point_ghost()->is_visible());
}

}  // namespace
