// The battle in a session: placing and its refusals, the point moved and remembered, the start,
// the rematch, and two reds taking the point from standing fighters.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "battle_session.h"
#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/core/layers.h"
#include "game/core/sfx.h"
#include "game/modes/battle.h"
#include "game/modes/battle_help.h"
#include "game/modes/battle_setup.h"
#include "game/modes/battle_setup_panel.h"
#include "game/modes/kit_panel.h"
#include "game/player/player.h"
#include "game/player/player_body.h"
#include "game/player/player_inspector.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/shell/game_views.h"
#include "game/shell/hud.h"
#include "game/shell/main.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/math/basis.h"
#include "platform/physics/physics_query.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera_3d.h"
#include "platform/render/label_3d.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/scene/scene.h"
#include "platform/scene/spatial_node.h"
#include "platform/scene/world3d.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_root.h"

namespace {

// One session carries the whole sequence: a first red, a spot too close to him, a start without a
// blue, a full red team and then a real start. The steps build on each other, so their order
// matters.
TEST(BattleSession, PlacingFillsATeamOfTwentyAndKeepsFightersApart) {
  BattleSession s;
  Battle& b = s.battle();
  EXPECT_EQ(b.phase(), Battle::Phase::SETUP);
  EXPECT_EQ(b.point(), glm::vec3(1.5f, 0.0f, 0.5f));
  b._try_place({-8, 0, 8});
  s.scene.step();
  ASSERT_EQ(b.specs().size(), 1u);
  const FighterSpec& first = b.specs()[0];
  // The record keeps a height of 0.02 m although the spot was given at height 0, so a fighter is
  // entered just above the floor.
  EXPECT_FLOAT_EQ(first["pos"][1].get<float>(), 0.02f);
  // A placed fighter faces the point. From (-8, 8) to the point at (1.5, 0.5) the offset is 1.5 +
  // 8 = 9.5 in x and 0.5 - 8 = -7.5 in z, which is the vector given here.
  EXPECT_NEAR(first["yaw"].get<float>(), Battle::heading(glm::vec3(9.5f, 0, -7.5f)), 1e-5f);
  EXPECT_EQ(first["team"], 0);
  EXPECT_FALSE(first.contains("ai")) << "the AI switch stays out of a record";
  EXPECT_TRUE(Battle::last_adv.contains("ai"));
  // The line count is taken before the refused placing, so the check below proves silence whatever
  // was logged earlier.
  const size_t lines = b.log().lines().size();
  // This spot is 0.5 m and 0.2 m off the first one, about 0.54 m in all and so inside the 0.7 m
  // limit.
  b._try_place({-8.5f, 0, 8.2f});
  EXPECT_EQ(b.specs().size(), 1u) << "within 0.7 m of a chest: nothing";
  EXPECT_EQ(b.log().lines().size(), lines) << "and nothing said";

  b._start_fight();
  EXPECT_EQ(b.phase(), Battle::Phase::SETUP) << "no blue yet";
  // Counting from 1 skips the grid cell of the fighter already at (-8, 8). The 19 others stand 1.5
  // m apart in rows of five: i = 7 gives (-5, 9.5), i = 19 gives (-2, 12.5). That clears the 0.7 m
  // limit, so only the team size can refuse a placing.
  for (int i = 1; i < Battle::MAX_TEAM; ++i)
    b._try_place({-8.0f + float(i % 5) * 1.5f, 0, 8.0f + float(i / 5) * 1.5f});
  EXPECT_EQ(b._team_count(0), 20);
  // The spot is far from the whole grid, so this refusal comes from the full team. The same spot
  // is accepted for blue further down, which shows that the limit is counted per team.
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
  // Starting the fight gives the fighters of both teams the point as their objective.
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
  // A successful pick ends the point-moving mode by itself, while the refused one above left it on
  // for another try.
  b._try_place({-6, 0, -4});
  EXPECT_FALSE(b.placing_point());
  EXPECT_EQ(b.point(), glm::vec3(-6, 0, -4));
  EXPECT_TRUE(b.specs().empty()) << "the pick moved the point and placed nobody";
  // The restart brings a new battle, so the code fetches it again through the session and no
  // longer uses the old reference.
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
  // This is a copy. The records of the last start are static and outlive the session's restarts,
  // and the copy keeps the comparison below independent of them.
  const std::vector<FighterSpec> started = Battle::last_setup;
  ASSERT_EQ(started.size(), 3u);
  s.restart();
  Battle& again = s.battle();
  again._try_place({7, 0, 7});  // placed after that start: not part of the rematch
  // Placing and removing change only this battle's own records. The rematch still has to come out
  // as the three fighters of the last start.
  again._remove(again.zemros()[0]);
  // The flag is static, so it survives the restart that acts on it. The new battle clears it,
  // otherwise a later plain restart would turn into a rematch too.
  Battle::rematch = true;
  s.restart();
  Battle& rematch = s.battle();
  EXPECT_FALSE(Battle::rematch);
  EXPECT_EQ(rematch.phase(), Battle::Phase::FIGHT);
  EXPECT_EQ(rematch.specs(), started);
  // This counts the fighters standing in the scene, not the records, so leftovers of the battle
  // before would show up here.
  EXPECT_EQ(s.scene.group_size("npc"), 3u);
}

// Standing fighters with their AI parked: two reds on the point and one blue off it give red the
// point after 32 s.
TEST(BattleSession, TwoRedsAloneOnANeutralPointTakeItInThirtyTwoSeconds) {
  BattleSession s;
  Battle& b = s.battle();
  // The two reds stand 1 m either side of the point and the blue 8 m away from it, so red alone
  // counts as being on it.
  b._try_place(b.point() + glm::vec3(1, 0, 0));
  b._try_place(b.point() + glm::vec3(-1, 0, 0));
  b._pick_team(1);
  b._try_place(b.point() + glm::vec3(0, 0, 8));
  for (ActiveRagdoll* r : b.zemros()) r->ai_enabled = false;
  b._start_fight();
  // The AI is switched off again after the start, so that the fighters stand whatever starting
  // does to that switch.
  for (ActiveRagdoll* r : b.zemros()) r->ai_enabled = false;  // the fighters stand
  int ticks = 0;
  // At 120 ticks a second the capture needs about 3840 ticks. The cap of 4800, or 40 s, ends the
  // loop if the point is never taken, and the phase check below then fails.
  while (b.phase() == Battle::Phase::FIGHT && ticks < 120 * 40) {
    s.scene.step();
    ++ticks;
    EXPECT_EQ(b.on_point()[1], 0);
  }
  EXPECT_EQ(b.phase(), Battle::Phase::OVER);
  // The tolerance of 0.05 s is six ticks.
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
  EXPECT_EQ(b.help_line()->text(),
            std::string(BattleHelp::SETUP_FIRST) + BattleHelp::SETUP_POINT + "\n" + BattleHelp::SETUP_SECOND);
  p->kit()->chip("SHOTGUN")->press();
  b._try_place({-4, 0, 6});
  // The chip has to be pressed before placing, because the record takes the kit chosen at that
  // moment.
  EXPECT_EQ(b.specs()[0]["weapon"], 2) << "the kit panel's pick";
  EXPECT_EQ(p->count_line()->text(), "RED  1        BLUE  0");
  // One red is on the floor now, but the start needs a fighter on each side.
  EXPECT_TRUE(p->start_button()->is_disabled());
  p->team_chip(1)->press();
  EXPECT_EQ(b.sel_team(), 1);
  b._try_place({4, 0, -6});
  EXPECT_FALSE(p->start_button()->is_disabled());
  p->move_point()->press();
  EXPECT_TRUE(b.placing_point());
  EXPECT_EQ(p->move_point()->text(), "CLICK FLOOR...");
  // The button is a toggle: a second press leaves the mode without a floor pick and puts the old
  // caption back.
  p->move_point()->press();
  EXPECT_EQ(p->move_point()->text(), "MOVE POINT");
  p->start_button()->press();
  EXPECT_EQ(b.phase(), Battle::Phase::FIGHT);
  EXPECT_FALSE(p->is_visible());
  EXPECT_EQ(b.help_line()->text(), BattleHelp::FIGHT);
  ActiveRagdoll* shotgunner = b.zemros()[0];
  ASSERT_NE(shotgunner->gun.get(), nullptr);
  const int mag = shotgunner->gun->weapon().mag;
  // The battle's supply is counted in magazines and one of them is already in the gun, so the
  // reserve is one magazine short of BATTLE_AMMO.
  EXPECT_EQ(shotgunner->gun->reserve, mag * (ActiveRagdoll::BATTLE_AMMO - 1));
  s.restart();
  BattleSetupPanel* next = s.battle().setup_panel();
  EXPECT_TRUE(next->repeat_button()->is_visible());
  EXPECT_EQ(next->kit()->weapon(), 1) << "a fresh kit each battle";
  // Pressing repeat places the records of the last start in the new setup, the shotgun among them,
  // although the panel's own kit is back at weapon 1.
  next->repeat_button()->press();
  EXPECT_EQ(s.battle().specs(), Battle::last_setup);
}

TEST(BattleSession, ADeathmatchSetupHasNoPointToMove) {
  // The argument makes the session a deathmatch. The panel then has no button for the point and
  // the help text leaves out its part about it.
  BattleSession s(true);
  Battle& b = s.battle();
  EXPECT_EQ(b.setup_panel()->move_point(), nullptr);
  EXPECT_EQ(b.help_line()->text(), std::string(BattleHelp::SETUP_FIRST) + "\n" + BattleHelp::SETUP_SECOND);
  // The request is ignored rather than failing, so callers need not check the mode first. The
  // marker still exists in a deathmatch but stays hidden.
  b.set_placing_point(true);
  EXPECT_FALSE(b.placing_point());
  EXPECT_FALSE(b.marker()->is_visible());
}

}  // namespace

namespace {

// Projecting a world position to pixels needs the window's size. Without a UI root the size falls
// back to 1 by 1, which avoids a zero size.
glm::vec2 window(const Scene& scene) {
  const UiRoot* root = UiRoot::find(&scene);
  return root ? root->window_size() : glm::vec2(1.0f);
}

// Sends a mouse event through the same dispatch as the other input. Position and relative motion
// are independent fields, so a drag has to pass both: the place it reached and the distance it
// moved. Button 1 is the left one and 3 the right one.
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
  // The camera looks along its negative z axis. A dot product of 1 with the direction to the point
  // means that it looks straight at it.
  const glm::vec3 forward = -cam->global_transform().basis.z();
  EXPECT_NEAR(glm::dot(forward, glm::normalize(b.point() - cam->global_position())), 1.0f, 1e-5f);

  b.toggle_slowmo();
  EXPECT_DOUBLE_EQ(s.scene.time_scale(), 0.25);
  const glm::vec3 before = cam->global_position();
  b.fly_rise = 1.0f;
  for (int i = 0; i < 30; ++i) s.scene.step();  // a quarter second of game time
  b.fly_rise = 0.0f;
  // At a time scale of 0.25 the 30 ticks, 0.25 s of game time, last one real second, so the camera
  // rises 8 m. Moving in game time it would rise only 2 m.
  EXPECT_NEAR(cam->global_position().y - before.y, 8.0f, 0.3f) << "a second of real time at 8 m/s";
  b.fly_rise = 1.0f;
  // These 600 ticks are 5 s of game time and 20 s of real time, enough for 160 m of climb, so it
  // is the limit that stops the camera at 30 m.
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
  // The click position is computed from the fighter's centre through the camera, so the test does
  // not depend on a fixed window size.
  const glm::vec2 at = b.camera()->unproject_position(r->center(), window(s.scene));
  ASSERT_EQ(b._zemro_at(at), r);
  const float yaw = b.yaw();
  mouse(s.scene, InputEventType::MOUSE_BUTTON, 3, true, at);
  mouse(s.scene, InputEventType::MOUSE_MOTION, 0, false, at + glm::vec2(30, 0), {30, 0});
  mouse(s.scene, InputEventType::MOUSE_BUTTON, 3, false, at + glm::vec2(30, 0));
  EXPECT_EQ(b.specs().size(), 1u) << "a drag of 30 px only looks round";
  // Dragging to the right lowers the yaw: 30 px at 0.0035 rad is 0.105 rad, multiplied by the
  // mouse sensitivity.
  EXPECT_NEAR(b.yaw(), yaw - 30 * 0.0035f * GameSettings::mouse_sens, 1e-5f);
  // The drag has turned the camera, so the fighter is at another place on the screen and his pixel
  // position must be worked out again.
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
  // P left the point-moving mode on. Unless it is switched off, the click below would move the
  // point instead of placing a fighter.
  b.set_placing_point(false);
  // A left click on the floor places there, within the pick's precision.
  const glm::vec2 floor = b.camera()->unproject_position(b.point() + glm::vec3(2, 0, 2), window(s.scene));
  // The press alone places the fighter; no release is sent.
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
  // The sign of the control says who leads and its size how far. A value of -0.37 is blue at 37 %,
  // shown without the minus and in blue's colour.
  b.set_control(-0.37f);
  // The label is brought up to date during a step, so it is read only after one.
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
  // The motion event only tells where the pointer is. The ghost is moved there in the next step,
  // 0.03 m above the floor.
  s.scene.step();
  ASSERT_TRUE(b.ghost()->is_visible());
  EXPECT_NEAR(glm::distance(b.ghost()->global_position(), spot + glm::vec3(0, 0.03f, 0)), 0.0f, 0.05f);
  EXPECT_FALSE(b.point_ghost()->is_visible());
  // The two ghosts exclude each other: the point's ghost replaces the fighter's while the point is
  // being moved.
  b.set_placing_point(true);
  s.scene.step();
  EXPECT_FALSE(b.ghost()->is_visible());
  EXPECT_TRUE(b.point_ghost()->is_visible());
  mouse(s.scene, InputEventType::MOUSE_MOTION, 0, false, {100, 450});  // over the setup panel
  s.scene.step();
  EXPECT_FALSE(b.point_ghost()->is_visible());
}

}  // namespace

namespace {

// Sends a full key stroke, press and then release, so the key does not stay held for the next
// call. Shift is carried as a flag on both events.
void key(Scene& scene, Key k, bool shift = false) {
  InputEvent e;
  e.type = InputEventType::KEY;
  e.key = k;
  e.pressed = true;
  e.shift = shift;
  Input::get().dispatch(e, &scene);
  e.pressed = false;
  Input::get().dispatch(e, &scene);
}

// The current view must be a Main. The reference belongs to the view shown at the time of the
// call, so it should be fetched again after a restart.
Main& main_of(BattleSession& s) {
  return *dynamic_cast<Main*>(s.scene.current_view());
}

/// A fight of two reds and one blue, standing, with the first red's slot returned.
void stand_up(BattleSession& s, std::vector<glm::vec3> reds, std::vector<glm::vec3> blues) {
  Battle& b = s.battle();
  // The reds go in first, while team 0 is still selected, so the fighter list holds the reds in
  // the given order and then the blues. Tests pick fighters by that index. The fight is not
  // started here and blue stays selected.
  for (const glm::vec3& at : reds) b._try_place(at);
  b._pick_team(1);
  for (const glm::vec3& at : blues) b._try_place(at);
  s.scene.step_many(3);
}

TEST(BattleSession, ARightDragPutsThePointerBackWhereItWasPressed) {
  BattleSession s;
  // The press captures the pointer for the drag. On release the pointer is warped back to the spot
  // of the press, so it ends at (700, 400) although the last event came from (760, 420).
  mouse(s.scene, InputEventType::MOUSE_BUTTON, 3, true, {700, 400});
  EXPECT_TRUE(Input::get().is_pointer_captured()) << "captured while dragging";
  mouse(s.scene, InputEventType::MOUSE_MOTION, 0, false, {760, 420}, {60, 20});
  mouse(s.scene, InputEventType::MOUSE_BUTTON, 3, false, {760, 420});
  EXPECT_FALSE(Input::get().is_pointer_captured());
  ASSERT_TRUE(Input::get().last_warp());
  EXPECT_EQ(*Input::get().last_warp(), glm::vec2(700, 400));
  EXPECT_EQ(Input::get().pointer_position(), glm::vec2(700, 400));
}

// The wheel scales the orbit within its range and the distance is kept while free; TAB steps
// through the living fighters in list order, wrapping; F frees the camera; F3 flips the AI
// overlay.
TEST(BattleSession, TheFightKeysFollowStepAndFree) {
  BattleSession s;
  Battle& b = s.battle();
  stand_up(s, {{-3, 0, 6}, {3, 0, 6}}, {{0, 0, -6}});
  // Thirty notches outward are enough to reach the far end of the range at 9 m. That gives the
  // next check a known start: one notch inward makes it 9 * 0.88 = 7.92 m.
  for (int i = 0; i < 30; ++i) b.wheel(false);
  EXPECT_FLOAT_EQ(b.orbit_dist(), 9.0f);
  b.wheel(true);
  EXPECT_NEAR(b.orbit_dist(), 9.0f * 0.88f, 1e-4f);
  key(s.scene, Key::TAB);
  EXPECT_EQ(b.follow(), nullptr) << "TAB in the setup switches the team";
  b._start_fight();
  const std::vector<ActiveRagdoll*> z = b.zemros();
  key(s.scene, Key::TAB);
  EXPECT_EQ(b.follow(), z[0]);
  ASSERT_TRUE(b.info_panel()->is_visible());
  // Only the start of the text is compared, as many characters as the tag has, because more may
  // follow it.
  EXPECT_EQ(b.info()->text().substr(0, z[0]->tag().size()), z[0]->tag());
  // From index 0 a step back wraps to the last of the three fighters, index 2, and the plain TAB
  // after it wraps forward to 0 again.
  key(s.scene, Key::TAB, true);
  EXPECT_EQ(b.follow(), z[2]) << "Shift+TAB wraps back";
  key(s.scene, Key::TAB);
  EXPECT_EQ(b.follow(), z[0]);
  // The camera needs a step to move to the followed fighter before its direction is read,
  // otherwise the comparison after F would start from the old view.
  s.scene.step();
  const glm::vec3 forward = -b.camera()->global_transform().basis.z();
  key(s.scene, Key::F);
  EXPECT_EQ(b.follow(), nullptr);
  EXPECT_FALSE(b.info_panel()->is_visible());
  s.scene.step();
  EXPECT_NEAR(glm::dot(-b.camera()->global_transform().basis.z(), forward), 1.0f, 1e-4f) << "no jump";
  EXPECT_NEAR(b.orbit_dist(), 9.0f * 0.88f, 1e-4f);
  // The overlay's state is read first, because the test is about the flip and not about the
  // setting it starts from.
  const bool overlay = main_of(s).ai_debug_shown();
  key(s.scene, Key::F3);
  EXPECT_NE(main_of(s).ai_debug_shown(), overlay);
  // Nobody left alive: TAB does nothing.
  for (ActiveRagdoll* r : z) r->die_of(RagdollPhysiology::DeathCause::OUT_OF_ACTION);
  key(s.scene, Key::TAB);
  EXPECT_EQ(b.follow(), nullptr);
}

TEST(BattleSession, TheFollowCameraStopsShortOfTheWall) {
  BattleSession s;
  Battle& b = s.battle();
  // Facing the point from near the south wall: the camera behind him would be in the wall.
  b._try_place({1.5f, 0, 21.5f});
  s.scene.step_many(3);
  ActiveRagdoll* r = b.zemros()[0];
  b._follow(r);
  // Thirty ticks, a quarter second, give the camera time to come to rest behind him.
  for (int i = 0; i < 30; ++i) s.scene.step();
  const glm::vec3 cam = b.camera()->global_position();
  const glm::vec3 pivot =
      r->part(RagdollBody::PELVIS)->global_position() + glm::vec3(0, Battle::FOLLOW_UP, 0);
  RayQuery q;
  q.from = pivot;
  // The ray runs from the pivot through the camera and 0.5 m beyond it. The camera stands short of
  // the wall, so a ray ending at the camera would hit nothing.
  q.to = cam + glm::normalize(cam - pivot) * 0.5f;
  // Only world geometry counts, so the fighter's own body cannot stop the ray.
  q.mask = Layers::WORLD;
  RayHit hit;
  ASSERT_TRUE(b.world3d()->service<PhysicsWorld>().intersect_ray(q, hit));
  // The camera keeps 0.2 m between itself and the wall.
  EXPECT_NEAR(glm::distance(hit.position, cam), 0.2f, 0.01f);
  EXPECT_LT(glm::distance(pivot, cam), 3.2f);
}

// C takes the followed fighter over, the view goes into his eyes and the HUD shows; C again
// lets him go with his magazine and nine spare ones, and the camera follows him.
TEST(BattleSession, TakingAFighterOverAndLettingHimGo) {
  BattleSession s;
  Battle& b = s.battle();
  stand_up(s, {{-3, 0, 6}}, {{0, 0, -6}});
  b._start_fight();
  ActiveRagdoll* red = b.zemros()[0];
  const std::string tag = red->tag();
  Main& m = main_of(s);
  key(s.scene, Key::C);
  EXPECT_FALSE(b.playing) << "nobody followed: nothing";
  b._follow(red);
  key(s.scene, Key::C);
  ASSERT_TRUE(b.playing);
  EXPECT_TRUE(s.logged("You take over " + tag));
  EXPECT_EQ(b.you_slot(), 0);
  // The player's body is the fighter himself and not a copy, so what happens to one during play
  // happens to the other.
  EXPECT_EQ(static_cast<ActiveRagdoll*>(m.player->body()), red);
  EXPECT_TRUE(m.player->cam()->is_current());
  EXPECT_TRUE(m.hud->is_visible());
  EXPECT_EQ(b.follow(), nullptr);
  EXPECT_EQ(b.help_line()->text(), BattleHelp::PLAY);
  s.scene.step_many(12);
  const int mag = red->gun->weapon().mag;
  // While a fighter is played, the player keeps the count of loaded rounds. Setting it to 3 here
  // and finding 3 in the fighter's gun afterwards shows that letting go writes it back.
  PlayerInspector::ammo(*m.player)[size_t(m.player->current())] = 3;
  key(s.scene, Key::C);
  ASSERT_FALSE(b.playing);
  EXPECT_TRUE(s.logged("You let " + red->tag() + " go"));
  EXPECT_EQ(red->gun->ammo, 3);
  // The reserve is filled up to nine magazines on release, however few rounds were left in the
  // gun.
  EXPECT_EQ(red->gun->reserve, mag * 9);
  EXPECT_EQ(b.follow(), red);
  EXPECT_TRUE(b.camera()->is_current());
  EXPECT_FALSE(m.hud->is_visible());
  EXPECT_EQ(*red->objective(), b.point());
  EXPECT_EQ(b.help_line()->text(), BattleHelp::FIGHT);
}

TEST(BattleSession, CTakesNoDeadFighterAndGivesAKatanaFighterTheKatana) {
  BattleSession s;
  Battle& b = s.battle();
  stand_up(s, {{-3, 0, 6}}, {{0, 0, -6}});
  // A copy of the red's record serves as the template, so the katana fighter is red too. Only his
  // position and his melee weapon differ.
  FighterSpec blade = b.specs()[0];
  blade["pos"] = {3.0, 0.02, 6.0};
  blade["melee"] = 0;
  // The record goes in directly, past the panel's kit and team choice. It is added after the blue,
  // hence index 2 in the fighter list below.
  b._place(blade);
  s.scene.step_many(3);
  b._start_fight();
  ActiveRagdoll* dead = b.zemros()[0];
  dead->die_of(RagdollPhysiology::DeathCause::OUT_OF_ACTION);
  b._follow(dead);
  key(s.scene, Key::C);
  EXPECT_FALSE(b.playing);
  b._follow(b.zemros()[2]);
  key(s.scene, Key::C);
  ASSERT_TRUE(b.playing);
  EXPECT_TRUE(main_of(s).player->melee_on()) << "the katana in the player's hands";
}

// The taken-over fighter killed: 2.5 s in his eyes, then the nearest living team mate is
// followed; without one the camera stays free where the eyes were.
TEST(BattleSession, AfterTheTakenOverFighterDiesTheViewLeavesHisEyes) {
  // Each pass builds its own session, first with a living team mate and then without one.
  for (bool mate : {true, false}) {
    BattleSession s;
    Battle& b = s.battle();
    std::vector<glm::vec3> reds{{-3, 0, 6}};
    if (mate) reds.push_back({-6, 0, 9});
    stand_up(s, reds, {{0, 0, -6}});
    b._start_fight();
    ActiveRagdoll* you = b.zemros()[0];
    b._take_control(you);
    ASSERT_TRUE(b.playing);
    s.scene.step_many(10);
    you->die_of(RagdollPhysiology::DeathCause::OUT_OF_ACTION);
    int ticks = 0;
    glm::vec3 eye{0.0f};
    while (b.playing && ticks < 120 * 4) {
      // The eye position is read before each step, so after the loop it holds the last view from
      // his eyes before the camera left them.
      eye = main_of(s).player->cam()->global_position();
      s.scene.step();
      ++ticks;
    }
    ASSERT_FALSE(b.playing);
    // The 2.5 s are about 300 ticks, well below the loop's cap of 480.
    EXPECT_NEAR(ticks / 120.0f, 2.5f, 0.05f);
    if (mate) {
      // The view goes to the mate unless the enemy's rounds felled him within the 2.5 s (a rare
      // seed does), and then to nobody.
      ActiveRagdoll* m = b.zemros()[1];
      EXPECT_EQ(b.follow(), !m->is_dead() && m->conscious() ? m : nullptr);
    } else {
      EXPECT_EQ(b.follow(), nullptr);
      EXPECT_NEAR(glm::distance(b.camera()->global_position(), eye), 0.0f, 0.3f);
    }
    EXPECT_TRUE(b.camera()->is_current());
  }
}

TEST(BattleSession, PausingInsideAFighterFreesThePointerAndResumingTakesItUnlessThePlateShows) {
  BattleSession s;
  Battle& b = s.battle();
  stand_up(s, {{-3, 0, 6}}, {{0, 0, -6}});
  b._start_fight();
  b._take_control(b.zemros()[0]);
  Main& m = main_of(s);
  b.set_paused(true);
  EXPECT_FALSE(m.hud->is_visible());
  EXPECT_FALSE(m.player->is_mouse_captured());
  EXPECT_FALSE(b.ui()->is_visible());
  b.set_paused(false);
  EXPECT_TRUE(m.hud->is_visible());
  EXPECT_TRUE(m.player->is_mouse_captured());
  // A winner of -1 means that neither team won. The title then says DRAW in white instead of a
  // team's colour, and the reason is shown in capitals.
  b._end(-1, "time ran out");
  // The plate has buttons, so the pointer must be free and play input blocked while it shows.
  // Resuming from a pause must not undo either of them.
  EXPECT_FALSE(m.player->is_mouse_captured());
  EXPECT_TRUE(m.player->inputs_blocked());
  ASSERT_TRUE(b.win_plate()->is_visible());
  EXPECT_EQ(b.win_title()->text(), "DRAW");
  EXPECT_EQ(b.win_title()->color("font_color", {}), glm::vec4(1));
  EXPECT_EQ(b.win_reason()->text(), "TIME RAN OUT");
  b.set_paused(true);
  b.set_paused(false);
  EXPECT_FALSE(m.player->is_mouse_captured());
  EXPECT_TRUE(m.player->inputs_blocked()) << "the plate keeps play input blocked";
  // With the plate gone the player is back in the fighter's hands: the pointer is captured again
  // and input is free.
  b._keep_watching();
  EXPECT_FALSE(b.win_plate()->is_visible());
  EXPECT_EQ(b.won_note()->text(), "DRAW  -  ENTER  END THE BATTLE");
  EXPECT_TRUE(m.player->is_mouse_captured());
  EXPECT_FALSE(m.player->inputs_blocked());
  key(s.scene, Key::RETURN);
  EXPECT_FALSE(b.playing);
  EXPECT_TRUE(b.results()->is_visible());
  // The battle no longer counts as being played, but the fighter is still the player's body.
  // Without the block, keys would move him behind the results.
  EXPECT_TRUE(m.player->inputs_blocked()) << "still in his hands, standing idle";
  EXPECT_EQ(b.help_line()->text(), BattleHelp::RESULTS);
  // The pause menu frees play input as it closes; the fighter left in his hands stays idle.
  b.set_paused(true);
  // Stands in for the pause menu, which frees input as it closes. Resuming the battle has to block
  // it again while the results are up.
  m.player->block_inputs(false);
  b.set_paused(false);
  EXPECT_TRUE(m.player->inputs_blocked());
}

// The end on screen: the winner's title in his colour, END BATTLE, and REMATCH placing the same
// records at once.
TEST(BattleSession, TheResultsOfferARematchOfTheSameFight) {
  BattleSession s;
  Battle& b = s.battle();
  stand_up(s, {{-3, 0, 6}}, {{0, 0, -6}});
  b._start_fight();
  s.scene.step();
  EXPECT_TRUE(b.fight_hud()->is_visible());
  // The fight starts from 7 minutes. One tick later 419.99 s are left, which cuts to 6:59, while
  // rounding would still show 7:00.
  EXPECT_EQ(b.clock()->text(), "6:59") << "one tick in: cut, not rounded";
  EXPECT_EQ(b.status_line()->text(), "POINT NEUTRAL");
  EXPECT_EQ(b.team_label(0)->text(), "RED  1 / 1");
  b._end(0, "took the point");
  EXPECT_EQ(b.win_title()->text(), "RED TEAM WINS");
  EXPECT_EQ(b.win_title()->color("font_color", {}), BattleSetupPanel::ui_color(0));
  EXPECT_EQ(b.help_line()->text(), BattleHelp::OVER);
  b.end_button("END BATTLE")->press();
  EXPECT_TRUE(b.results()->is_visible());
  EXPECT_FALSE(b.win_plate()->is_visible());
  EXPECT_EQ(b.results_title()->text(), "RED TEAM WINS");
  // Copied before the press, because the rematch replaces the battle that owns these records.
  const std::vector<FighterSpec> fought = b.specs();
  b.end_button("REMATCH")->press();
  // The two steps let the new battle come up after the press. It is then fetched through the
  // session, since the old reference belongs to the battle before.
  s.scene.step();
  s.scene.step();
  EXPECT_EQ(s.battle().phase(), Battle::Phase::FIGHT);
  EXPECT_EQ(s.battle().specs(), fought);
}

}  // namespace

namespace {

TEST(BattleSession, RemovingAFighterEndsTheAidOfWhoeverTendedHim) {
  BattleSession s;
  Battle& b = s.battle();
  b._try_place({-3, 0, 6});
  b._try_place({3, 0, 6});
  s.scene.step_many(3);
  ActiveRagdoll* hurt = b.zemros()[0];
  ActiveRagdoll* medic = b.zemros()[1];
  // The aid is set by hand, which spares the test a real wound and the walk to it. The medic is in
  // the middle of dragging when his patient is removed.
  medic->_aid = hurt;
  medic->_aid_phase = RagdollSenses::AidPhase::DRAG;
  b._remove(hurt);
  EXPECT_EQ(medic->_aid.get(), nullptr);
  // Clearing the patient alone would not do: the phase must go back to NONE as well, or the medic
  // would stay in a drag with nobody to pull.
  EXPECT_EQ(medic->_aid_phase, RagdollSenses::AidPhase::NONE);
}

}  // namespace
