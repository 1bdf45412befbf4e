// The first-person touch controls in a phone session: where everything stands, what touches
// press and for how long, the stick, the MORE panel, letting go, the drawing and the back
// request.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/modes/zemro_spawner.h"
#include "game/player/arsenal.h"
#include "game/player/player_inspector.h"
#include "game/shell/hud.h"
#include "game/shell/pause_menu.h"
#include "touch_fixture.h"

namespace {
using Drawn = TouchControls::Drawn;

// A spot as [x, y, w, h] or [cx, cy, r], for comparing against the tables.
std::vector<float> shape(const std::optional<TouchSpot>& s) {
  if (!s) return {};
  if (s->circle) return {s->centre_at.x, s->centre_at.y, s->radius};
  return {s->rect.position.x, s->rect.position.y, s->rect.size.x, s->rect.size.y};
}

// Equal to the table's figures within float rounding.
::testing::AssertionResult same(const std::vector<float>& got, const std::vector<float>& want) {
  bool ok = got.size() == want.size();
  for (size_t i = 0; ok && i < got.size(); ++i) ok = std::abs(got[i] - want[i]) < 1e-3f;
  if (ok) return ::testing::AssertionSuccess();
  auto text = [](const std::vector<float>& v) {
    std::string t;
    for (float f : v) t += std::to_string(f) + " ";
    return t;
  };
  return ::testing::AssertionFailure() << "got " << text(got) << "want " << text(want);
}

std::vector<float> shape(const Rect2& r) {
  return {r.position.x, r.position.y, r.size.x, r.size.y};
}

const glm::vec2 HOME{260, 670};
constexpr float R = 130.0f;
}  // namespace

// ---------------------------------------------------------------- layout and drawing

TEST(TouchControlsLayout, EverythingStandsWhereTheTablesPutItIn1600x900) {
  TouchSession s;
  ASSERT_NE(s.touch, nullptr);
  EXPECT_EQ(s.touch->area(), Rect2(0, 0, 1600, 900));
  EXPECT_EQ(s.touch->stick_home(), HOME);
  EXPECT_FLOAT_EQ(s.touch->stick_radius(), R);
  struct Case {
    const char* id;
    std::vector<float> spot;
  };
  const Case cases[] = {
      {"fire", {1350, 650, 105}},
      {"aim", {1150, 640, 68}},
      {"sprint", {150, 430, 60}},
      {"pause", {1488, 16, 96, 84}},
      {"more", {1380, 16, 96, 84}},
      {"spawn", {1178, 16, 190, 84}},
      {"arsenal", {976, 16, 190, 84}},
      {"swap", {}},
      // The panel hangs under MORE, its right edge on MORE's, and holds its cells in order.
      {"c4", {1032, 122, 210, 84}},
      {"slowmo", {1254, 122, 210, 84}},
      {"xray", {1032, 218, 210, 84}},
      {"clear", {1254, 218, 210, 84}},
      {"restart", {1032, 314, 210, 84}},
  };
  for (const Case& c : cases) EXPECT_TRUE(same(shape(s.touch->spot_of(c.id)), c.spot)) << c.id;
  EXPECT_EQ(s.touch->more_panel(), Rect2(1020, 110, 456, 300));

  // At rest: the stick at home, then the thirteen buttons outside the panel, labelled and sized.
  const std::span<const Drawn> d = s.touch->drawn();
  ASSERT_EQ(d.size(), 14u);
  EXPECT_EQ(d[0].what, Drawn::What::STICK);
  EXPECT_EQ(d[0].spot.centre_at, HOME);
  EXPECT_FALSE(d[0].lit);
  EXPECT_EQ(s.drawn("fire")->font_size, 30.0f);
  EXPECT_EQ(s.drawn("jump")->font_size, 22.0f);
  EXPECT_EQ(s.drawn("pause")->font_size, 26.0f);
  EXPECT_EQ(s.drawn("grenade")->label, "FRAG");
  EXPECT_EQ(s.drawn("c4"), nullptr);  // the panel is closed
}

TEST(TouchControlsLayout, TheStoreMovesHidesAndResizesAndThePanelFollowsMore) {
  TouchSession s;
  TouchLayout::set_item("sandbox", "more", "scale", 1.5);
  s.frame();  // a changed store lays the controls out again
  // MORE at 1.5: 144 x 126, its centre kept and its top clamped to the area; the panel and
  // its cells grow with it.
  EXPECT_TRUE(same(shape(s.touch->spot_of("more")), {1356, 0, 144, 126}));
  EXPECT_TRUE(same(shape(s.touch->more_panel()), {816, 136, 684, 450}));
  EXPECT_TRUE(same(shape(s.touch->spot_of("c4")), {834, 154, 315, 126}));
  TouchLayout::set_global("scale", 1.2);
  s.frame();
  EXPECT_EQ(s.drawn("fire")->font_size, 36.0f);  // 30 x 1.2
  EXPECT_EQ(s.drawn("jump")->font_size, 26.0f);  // 22 x 1.2, rounded
  EXPECT_EQ(s.drawn("more")->font_size, 47.0f);  // 26 x 1.8, rounded

  // Hidden in the file: the stick and II are drawn all the same; a hidden MORE leaves the
  // panel at its default rectangle's place and can never open it.
  TouchLayout::set_global("scale", 1.0);
  for (const char* id : {"stick", "pause", "more", "jump"})
    TouchLayout::set_item("sandbox", id, "hidden", true);
  s.frame();
  EXPECT_EQ(s.touch->drawn().size(), 12u);
  EXPECT_EQ(s.drawn("jump"), nullptr);
  EXPECT_EQ(s.drawn("more"), nullptr);
  ASSERT_NE(s.drawn("pause"), nullptr);
  EXPECT_EQ(s.stick().spot.centre_at, HOME);
  EXPECT_EQ(s.touch->more_panel(), Rect2(1020, 110, 456, 300));
  s.tap({1428, 58});
  EXPECT_FALSE(s.touch->more_open());

  // The fourteen editable items: the stick and II are kept.
  const TouchItems items = TouchControls::layout_items(Rect2(0, 0, 1600, 900));
  ASSERT_EQ(items.size(), 14u);
  for (const auto& [id, spec] : items) EXPECT_EQ(spec.keep, id == "stick" || id == "pause") << id;
  EXPECT_EQ(items[0].second.label, "MOVE");
  EXPECT_EQ(items[13].second.label, "ARSENAL");
}

TEST(TouchControlsLayout, ALanMatchPutsSwapInArsenalsPlaceAtItsSizeAndOpacity) {
  TouchSession s(LanMode::HOST);
  ASSERT_NE(s.main->lan, nullptr);
  TouchLayout::set_item("sandbox", "arsenal", "scale", 0.8);
  TouchLayout::set_item("sandbox", "arsenal", "opacity", 0.5);
  s.frame();
  EXPECT_FALSE(s.touch->spot_of("arsenal"));
  EXPECT_TRUE(same(shape(s.touch->spot_of("swap")), {995, 24.4f, 152, 67.2f}));
  const Drawn* swap = s.drawn("swap");
  ASSERT_NE(swap, nullptr);
  EXPECT_EQ(swap->label, "SWAP");
  EXPECT_FLOAT_EQ(swap->alpha, 0.5f);

  s.tap(s.at("swap"));
  EXPECT_EQ(s.pulses(), std::vector<std::string>{"weapon_2"});
  s.frame();
  s.player->set_blade_slot(true);
  s.player->take_slot(true);
  ASSERT_TRUE(s.player->melee_on());
  s.tap(s.at("swap"));
  EXPECT_EQ(s.pulses(), std::vector<std::string>{"weapon_1"});
}

TEST(TouchControlsLayout, LitButtonsAndGrabReadingDrop) {
  TouchSession s;
  s.tap(s.at("grab"));
  const Drawn* grab = s.drawn("grab");
  EXPECT_TRUE(grab->lit);
  EXPECT_EQ(grab->label, "DROP");
  EXPECT_TRUE(s.pressed("grab"));
  s.tap(s.at("grab"));
  EXPECT_EQ(s.drawn("grab")->label, "GRAB");

  // A finger lights what it is on; the panel's switches follow the session.
  s.down(0, s.at("reload"));
  EXPECT_TRUE(s.drawn("reload")->lit);
  s.up(0);
  EXPECT_FALSE(s.drawn("reload")->lit);
  s.tap(s.at("more"));
  EXPECT_TRUE(s.drawn("more")->lit);
  EXPECT_FALSE(s.drawn("slowmo")->lit);
  s.main->slowmo = true;
  Game::get().set_xray(true);
  EXPECT_TRUE(s.drawn("slowmo")->lit);
  EXPECT_TRUE(s.drawn("xray")->lit);
  Game::get().set_xray(false);
  // The open panel: the dark sheet and then its five buttons, after the others.
  const std::span<const Drawn> d = s.touch->drawn();
  ASSERT_EQ(d.size(), 20u);
  EXPECT_EQ(d[14].what, Drawn::What::PANEL);
  EXPECT_EQ(d[14].spot.rect, s.touch->more_panel());
  EXPECT_EQ(TouchControls::BUTTONS[size_t(d[19].button)].id, "restart");
  EXPECT_EQ(d[19].font_size, 26.0f);
}

// ---------------------------------------------------------------- presses and releases

TEST(TouchControlsPress, EveryPressLastsOnePhysicsUpdateAtLeastAndSecondFingersKeepIt) {
  TouchSession s;
  TickWatch* w = s.watch({"jump", "fire"});
  // JUMP shorter than a tick: pressed until the next update, released after it.
  s.tap(s.at("jump"));
  EXPECT_TRUE(s.pressed("jump"));
  s.frame(4);
  EXPECT_EQ(w->held_for("jump"), 1);
  EXPECT_FALSE(s.pressed("jump"));

  // A FIRE touch shorter than a tick fires one shot.
  int shots = 0;
  s.player->fired.connect(&s.scene, [&](const WeaponRecord&) { ++shots; });
  s.tap(s.at("fire"));
  s.frame(40);
  EXPECT_EQ(shots, 1);

  // Two fingers on FIRE: lifting one keeps "fire"; lifting both lets go at the next update.
  w->seen.clear();
  s.down(0, s.at("fire"));
  s.down(1, s.at("fire") + glm::vec2(20, 0));
  s.frame(3);
  s.up(0);
  s.frame(3);
  EXPECT_TRUE(s.pressed("fire"));
  s.up(1);
  EXPECT_TRUE(s.pressed("fire"));
  s.frame();
  EXPECT_FALSE(s.pressed("fire"));
  EXPECT_EQ(w->held_for("fire"), 7);
}

TEST(TouchControlsPress, KindsOfButtons) {
  TouchSession s;
  // Toggles flip on each touch; their releases wait for the next update like any other.
  s.tap(s.at("crouch"));
  s.frame(3);
  EXPECT_TRUE(s.pressed("crouch"));
  EXPECT_TRUE(s.touch->is_on("crouch"));
  s.tap(s.at("crouch"));
  EXPECT_TRUE(s.pressed("crouch"));
  s.frame();
  EXPECT_FALSE(s.pressed("crouch"));

  // Taps pulse their action at the end of the frame: nothing is held.
  struct Tap {
    const char* id;
    const char* action;
  };
  for (const Tap& t : {Tap{"reload", "reload"}, Tap{"grenade", "grenade"}, Tap{"kick", "kick"},
                       Tap{"spawn", "spawn"}, Tap{"arsenal", "arsenal"}}) {
    s.tap(s.at(t.id));
    EXPECT_EQ(s.pulses(), std::vector<std::string>{t.action}) << t.id;
    EXPECT_FALSE(s.pressed(t.action)) << t.id;
    s.frame();
    EXPECT_TRUE(s.pulses().empty()) << t.id;
    if (s.main->arsenal->is_open()) s.main->arsenal->close();
    if (s.main->spawner->is_open()) s.main->spawner->cancel();
    s.frame();
  }

  // The katana turns AIM into a hold: each touch presses "aim", each lift releases it.
  s.player->set_blade_slot(true);
  s.player->take_slot(true);
  ASSERT_TRUE(s.player->melee_on());
  for (int i = 0; i < 2; ++i) {
    s.down(0, s.at("aim"));
    s.frame(2);
    EXPECT_TRUE(s.pressed("aim"));
    s.up(0);
    s.frame();
    EXPECT_FALSE(s.pressed("aim"));
    EXPECT_FALSE(s.touch->is_on("aim"));
  }
  s.player->take_slot(false);
  s.tap(s.at("aim"));
  s.frame(2);
  EXPECT_TRUE(s.pressed("aim"));
  EXPECT_TRUE(s.touch->is_on("aim"));
}

TEST(TouchControlsPress, TouchesCountOnlyWhileShownAndLiveAndNeverStopTheWidgets) {
  TouchSession s;
  EXPECT_FALSE(s.down(0, s.at("fire")));  // seen, not consumed
  EXPECT_TRUE(s.pressed("fire"));
  s.up(0);
  s.frame();

  s.main->hud->hide();
  s.frame();
  s.tap(s.at("jump"));
  EXPECT_FALSE(s.pressed("jump"));
  s.main->hud->show();
  s.player->release_mouse();
  s.tap(s.at("jump"));
  EXPECT_FALSE(s.pressed("jump"));
  s.player->capture_mouse();

  // A finger index the platform does not track, and a point that is none, are ignored.
  s.down(TouchControls::FINGERS, s.at("jump"));
  s.down(-1, s.at("jump"));
  s.down(0, {NAN, 600});
  EXPECT_FALSE(s.pressed("jump"));
}

TEST(TouchControlsPress, AKnownFingerLiftsAlsoWhilePlayInputIsTakenAway) {
  TouchSession s;
  // A battle ending under the thumb clears the capture flag but leaves the HUD up: the lift
  // still lets go of "fire", so it is not pressed into the next view.
  s.down(0, s.at("fire"));
  s.frame(2);
  s.player->release_mouse();
  s.up(0);
  s.frame();
  EXPECT_FALSE(s.pressed("fire"));
  // While the flag is clear new touches and drags still do nothing.
  s.down(0, s.at("fire"));
  EXPECT_FALSE(s.pressed("fire"));
}

// ---------------------------------------------------------------- the stick and the look

TEST(TouchControlsStick, FloatingZoneRimAndDeadZone) {
  TouchSession s;
  // Each touch, dragged 65 px up: the stick walks forward at half strength, a look turns the
  // view up instead.
  struct Case {
    glm::vec2 at;
    bool stick;
  };
  const Case cases[] = {
      {{300, 500}, true},  {{300, 131}, true},  {{300, 130}, false},  // the top band
      {{671, 500}, true},  {{673, 500}, false},                       // the 42 % band
      {{900, 500}, false},
  };
  for (const Case& c : cases) {
    const float pitch = s.player->pitch();
    s.down(0, c.at);
    s.drag(0, c.at + glm::vec2(0, -65));
    EXPECT_NEAR(s.strength("move_forward"), c.stick ? 0.5f : 0.0f, 1e-4f) << c.at.x << ", " << c.at.y;
    EXPECT_EQ(s.player->pitch() > pitch, !c.stick) << c.at.x << ", " << c.at.y;
    s.up(0);
    EXPECT_FALSE(s.pressed("move_forward"));
    s.player->set_look(0, 0);
  }

  // A second finger in the band while the stick is held looks.
  s.down(0, {300, 500});
  s.down(1, {400, 600});
  s.drag(1, {400, 535});
  EXPECT_FALSE(s.pressed("move_forward"));
  EXPECT_GT(s.player->pitch(), 0.0f);
  s.up(1);

  // Past the rim the base follows the thumb; the deflection stays 1 and turns with it.
  s.drag(0, {500, 500});
  EXPECT_FLOAT_EQ(s.strength("move_right"), 1.0f);
  EXPECT_EQ(s.stick().spot.centre_at, glm::vec2(370, 500));
  EXPECT_EQ(s.stick().knob, glm::vec2(R, 0));
  EXPECT_TRUE(s.stick().lit);
  s.drag(0, {305, 500});
  EXPECT_FALSE(s.pressed("move_right"));
  EXPECT_NEAR(s.strength("move_left"), 0.5f, 1e-4f);
  EXPECT_EQ(s.stick().spot.centre_at, glm::vec2(370, 500));
  s.up(0);
  EXPECT_FALSE(s.pressed("move_left"));
  EXPECT_EQ(s.stick().spot.centre_at, HOME);

  // Inside the dead zone nothing walks; beyond it the strength starts from 0.
  TouchLayout::set_global("dead_zone", 0.4);
  s.down(0, {300, 500});
  s.drag(0, {300, 500 - 0.3f * R});
  EXPECT_FALSE(s.pressed("move_forward"));
  s.drag(0, {300, 500 - 0.7f * R});
  EXPECT_NEAR(s.strength("move_forward"), 0.5f, 1e-4f);
  s.up(0);
}

TEST(TouchControlsStick, FixedStickReachAndRunEndingWithTheThumb) {
  TouchSession s;
  TouchLayout::set_global("stick_fixed", true);
  s.frame();
  // 1.2 radii from home starts at full deflection at once; 1.5 radii is a look.
  s.down(0, HOME + glm::vec2(1.2f * R, 0));
  EXPECT_FLOAT_EQ(s.strength("move_right"), 1.0f);
  EXPECT_EQ(s.stick().spot.centre_at, HOME);
  s.up(0);
  s.down(0, HOME + glm::vec2(1.5f * R, 0));
  EXPECT_FALSE(s.pressed("move_right"));
  s.drag(0, HOME + glm::vec2(1.5f * R, -50));
  EXPECT_GT(s.player->pitch(), 0.0f);
  s.up(0);

  // RUN on and the thumb lifted: RUN goes off and "sprint" is let go.
  s.tap(s.at("sprint"));
  s.down(0, HOME + glm::vec2(0, -R));
  s.frame(2);
  EXPECT_TRUE(s.pressed("sprint"));
  EXPECT_FLOAT_EQ(s.strength("move_forward"), 1.0f);
  s.up(0);
  s.frame();
  EXPECT_FALSE(s.touch->is_on("sprint"));
  EXPECT_FALSE(s.pressed("sprint"));
  EXPECT_FALSE(s.pressed("move_forward"));
}

TEST(TouchControlsStick, LookDragsTurnTheViewByTheGainAndFireTurnsItToo) {
  TouchSession s;
  s.player->set_look(0, 0);
  s.down(0, {1000, 500});
  s.drag(0, {900, 500});
  EXPECT_NEAR(s.player->yaw(), 100 * 1.3f * 0.0022f, 1e-5f);
  s.up(0);
  s.down(0, s.at("fire"));
  s.drag(0, s.at("fire") + glm::vec2(0, 50));
  EXPECT_NEAR(s.player->pitch(), -50 * 1.3f * 0.0022f, 1e-5f);
  EXPECT_TRUE(s.pressed("fire"));
  s.up(0);
}

// ---------------------------------------------------------------- the MORE panel

TEST(TouchControlsMore, OpensClosesAndOnlyItsButtonsCountInside) {
  TouchSession s;
  // Open, a touch on FIRE: the panel closes, nothing fires, that finger does nothing more.
  s.tap(s.at("more"));
  ASSERT_TRUE(s.touch->more_open());
  const float yaw = s.player->yaw();
  s.down(0, s.at("fire"));
  EXPECT_FALSE(s.touch->more_open());
  EXPECT_FALSE(s.pressed("fire"));
  s.drag(0, s.at("fire") + glm::vec2(-80, 0));
  EXPECT_EQ(s.player->yaw(), yaw);
  s.up(0);
  s.frame();
  EXPECT_FALSE(s.pressed("fire"));

  // C4 inside the panel pulses "c4" and closes it; MORE closes it again.
  s.tap(s.at("more"));
  s.tap(s.at("c4"));
  EXPECT_EQ(s.pulses(), std::vector<std::string>{"c4"});
  EXPECT_FALSE(s.touch->more_open());
  s.frame();
  s.tap(s.at("more"));
  s.tap(s.at("more"));
  EXPECT_FALSE(s.touch->more_open());
  EXPECT_TRUE(s.pulses().empty());

  // Inside the open panel only its buttons count: a touch on KICK's top there closes it.
  s.tap(s.at("more"));
  s.tap({1350, 395});
  EXPECT_TRUE(s.pulses().empty());
  EXPECT_FALSE(s.touch->more_open());
  s.tap({1350, 395});
  EXPECT_EQ(s.pulses(), std::vector<std::string>{"kick"});
  s.frame();

  // X-RAY reaches the session root.
  s.tap(s.at("more"));
  s.tap(s.at("xray"));
  s.frame();
  EXPECT_TRUE(Game::get().xray);
  Game::get().set_xray(false);
}

// ---------------------------------------------------------------- letting go

TEST(TouchControlsLetGo, APauseKeepsRunButNotAim) {
  TouchSession s;
  s.tap(s.at("sprint"));
  s.tap(s.at("aim"));
  s.down(1, s.at("fire"));
  s.tap(s.at("more"), 2);
  s.frame(2);
  s.main->pause_menu->pause();
  s.frame();
  EXPECT_FALSE(s.pressed("fire"));
  EXPECT_FALSE(s.pressed("aim"));
  EXPECT_FALSE(s.touch->more_open());
  s.main->pause_menu->resume();
  s.frame();
  EXPECT_TRUE(s.touch->is_on("sprint"));
  EXPECT_TRUE(s.pressed("sprint"));
  EXPECT_FALSE(s.touch->is_on("aim"));
  EXPECT_FALSE(s.pressed("aim"));
  // The finger that held FIRE through the pause is forgotten: its lift does nothing.
  s.up(1);
  EXPECT_FALSE(s.pressed("fire"));

  // A toggle switched off just before the pause is let go with the pause, not left pressed.
  s.tap(s.at("sprint"));
  s.main->pause_menu->pause();
  s.frame();
  EXPECT_FALSE(s.pressed("sprint"));
  s.main->pause_menu->resume();
}

TEST(TouchControlsLetGo, DeathWithCrouchOnLetsGoOfEverything) {
  TouchSession s;
  s.tap(s.at("crouch"));
  s.tap(s.at("grab"));
  s.down(0, {300, 500});
  s.drag(0, {300, 400});
  s.frame(2);
  ASSERT_TRUE(s.pressed("crouch") && s.pressed("grab") && s.pressed("move_forward"));
  PlayerInspector::no_respawn(*s.player) = true;
  PlayerInspector::dead(*s.player) = true;
  s.frame();
  for (const char* a : {"crouch", "grab", "move_forward", "sprint", "aim"}) EXPECT_FALSE(s.pressed(a)) << a;
  EXPECT_FALSE(s.touch->is_on("crouch"));
  EXPECT_FALSE(s.touch->is_on("grab"));
  EXPECT_FALSE(s.stick().lit);
}

TEST(TouchControlsLetGo, LeavingTheSceneLetsGoAndGivesTheBackRequestBack) {
  TouchSession s;
  EXPECT_FALSE(Input::get().back_quits());
  s.tap(s.at("crouch"));
  s.down(0, s.at("fire"));
  s.frame();
  s.main->free_later();
  s.frame();
  EXPECT_FALSE(s.pressed("crouch"));
  EXPECT_FALSE(s.pressed("fire"));
  EXPECT_TRUE(Input::get().back_quits());
}

// ---------------------------------------------------------------- the back request and II

TEST(TouchControlsBack, OneBackRequestIsOneCancelAndIIPausesToo) {
  TouchSession s;
  const auto back = [&] {
    for (const bool down : {true, false}) {
      InputEvent e;
      e.type = InputEventType::KEY;
      e.key = Key::AC_BACK;
      e.pressed = down;
      Input::get().dispatch(e, &s.scene);
    }
    s.frame();
  };
  // Playing: the back request opens the pause menu, and it stays open.
  back();
  EXPECT_TRUE(s.main->pause_menu->is_shown());
  EXPECT_TRUE(s.scene.is_paused());
  // Paused, the controls hidden with the HUD: the back request closes it again.
  EXPECT_FALSE(s.touch->is_visible_in_tree());
  back();
  EXPECT_FALSE(s.main->pause_menu->is_shown());
  EXPECT_FALSE(s.scene.is_paused());

  // II pulses the same cancel.
  s.tap(s.at("pause"));
  EXPECT_EQ(s.pulses(), std::vector<std::string>{"ui_cancel"});
  s.frame();
  EXPECT_TRUE(s.main->pause_menu->is_shown());
}
