// The battle's touch controls in a phone battle: where the buttons stand in each phase, taps
// against drags, the fly stick and the climb, looking and pinching, letting go on a pause, the
// way widgets keep their touches, and the hand-over to the first-person controls.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/core/sfx.h"
#include "game/modes/battle.h"
#include "game/player/player.h"
#include "game/shell/game_views.h"
#include "game/shell/input_actions.h"
#include "game/shell/main.h"
#include "game/shell/pause_menu.h"
#include "game/touch/battle_touch.h"
#include "game/touch/touch_controls.h"
#include "game/touch/touch_layout.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"
#include "platform/ui/control.h"
#include "platform/ui/ui_root.h"
#include "support/temp_dir.h"

namespace {

int64_t fake_ms = 0;
int64_t fake_clock() {
  return fake_ms;
}

// A phone battle in a 1600 x 900 interface with the touch layout at its defaults and a clock the
// test turns; fingers go through the whole input handling as the window's loop routes them.
struct PhoneBattle {
  TempDir data;
  Scene scene;
  UiRoot& ui = UiRoot::of(scene);
  std::array<glm::vec2, BattleTouch::FINGERS> last{};

  PhoneBattle() {
    GameSettings::phone = true;
    GameSettings::mouse_sens = 1.0f;
    TouchLayout::unload();
    Battle::init();
    Input& in = Input::get();
    in.release_all();
    in.actions().clear();
    InputActions::bind_interface();
    fake_ms = 1000;
    BattleTouch::clock_ms = fake_clock;
    Game::install(scene);
    Sfx::install(scene);
    GameViews::register_all(scene);
    ui.set_window_size({1600, 900});
    scene.interface_input = [this](InputEvent& e) { UiRoot::of(scene).handle_event(e); };
    Main::battle_mode = true;
    scene.change_view(ViewPaths::MAIN);
    frame(2);
  }
  ~PhoneBattle() {
    Main::battle_mode = false;
    Battle::init();
    Input::get().release_all();
    Input::get().feed_pulses(nullptr);
    BattleTouch::clock_ms = nullptr;
    GameSettings::phone = false;
    TouchLayout::unload();
  }
  Main& main() const { return *dynamic_cast<Main*>(scene.current_view()); }
  Battle& battle() const { return *main().battle; }
  BattleTouch& touch() const { return *main().battle_touch; }

  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      ui.update_layout();
      scene.step();
    }
    ui.update_layout();
  }
  InputEvent event(InputEventType type, int f, glm::vec2 at, bool down) {
    InputEvent e;
    e.type = type;
    e.finger = f;
    e.position = at;
    e.pressed = down;
    return e;
  }
  bool down(int f, glm::vec2 at) {
    InputEvent e = event(InputEventType::TOUCH, f, at, true);
    last[size_t(f)] = at;
    Input::get().dispatch(e, &scene);
    return e.handled;
  }
  void up(int f) {
    InputEvent e = event(InputEventType::TOUCH, f, last[size_t(f)], false);
    Input::get().dispatch(e, &scene);
  }
  void drag(int f, glm::vec2 to, int steps = 1) {
    const glm::vec2 from = last[size_t(f)];
    for (int i = 1; i <= steps; ++i) {
      const glm::vec2 p = from + (to - from) * (float(i) / float(steps));
      InputEvent e = event(InputEventType::DRAG, f, p, true);
      e.relative = p - last[size_t(f)];
      last[size_t(f)] = p;
      Input::get().dispatch(e, &scene);
    }
  }
  void press(const std::string& id, int f = 0) { down(f, at(id)); }
  glm::vec2 at(const std::string& id) {
    touch().place();
    const auto spot = touch().spot_of(id);
    EXPECT_TRUE(spot) << id << " is not placed";
    return spot ? spot->centre() : glm::vec2(-1.0f);
  }
  // The labels of the placed buttons, in order.
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    touch().place();
    for (const BattleTouch::Placed& p : touch().buttons())
      out.emplace_back(BattleTouch::BUTTONS[size_t(p.button)].label);
    return out;
  }
  std::vector<float> rect(const std::string& id) {
    touch().place();
    const auto spot = touch().spot_of(id);
    if (!spot) return {};
    return {spot->rect.position.x, spot->rect.position.y, spot->rect.size.x, spot->rect.size.y};
  }
  // Two placed fighters, one a side, then the fight.
  void start_fight() {
    Battle& b = battle();
    b._try_place({-4, 0, 4});
    b._pick_team(1);
    b._try_place({4, 0, -4});
    b._start_fight();
    frame();
    ASSERT_EQ(b.phase(), Battle::Phase::FIGHT);
  }
  glm::vec3 cam() const { return battle().camera()->global_position(); }
};

// Equal to the figures within float rounding (the stack's slots are cut by division).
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

const glm::vec2 FLOOR_TAP{800, 640};  // in the setup's floating stick zone, over the floor
const glm::vec2 LOOK_AT{1100, 560};   // open screen right of the stick zone

}  // namespace

// ---------------------------------------------------------------- what stands where

TEST(BattleTouch, TheStackFollowsThePhaseAndTheCamera) {
  PhoneBattle s;
  Battle& b = s.battle();
  ASSERT_NE(s.main().battle_touch, nullptr);
  EXPECT_EQ(s.touch().parent(), b.ui()) << "in the battle's interface layer";
  EXPECT_EQ(b.ui()->child(b.ui()->child_count() - 1), &s.touch()) << "over the setup panel and results";

  // Setup: UNDO alone in the bottom slot; the stick 260 px right of the setup panel's edge.
  EXPECT_EQ(s.labels(), (std::vector<std::string>{"II", "SLOW-MO", "X-RAY", "UP", "DOWN", "UNDO"}));
  EXPECT_TRUE(same(s.rect("undo"), {1394, 800, 190, 84}));
  EXPECT_TRUE(same(s.rect("up"), {1394, 300, 190, 84}));
  EXPECT_EQ(s.touch().stick().centre_at, glm::vec2(800, 670));
  EXPECT_FLOAT_EQ(s.touch().margin(), 540.0f);

  // The free camera of the fight: UP and DOWN, FOLLOW in the bottom slot; the stick back at 260.
  s.start_fight();
  EXPECT_EQ(s.labels(), (std::vector<std::string>{"II", "SLOW-MO", "X-RAY", "UP", "DOWN", "FOLLOW"}));
  EXPECT_TRUE(same(s.rect("follow"), {1394, 800, 190, 84}));
  EXPECT_EQ(s.touch().stick().centre_at, glm::vec2(260, 670));
  s.press("follow");
  s.up(0);
  ASSERT_NE(b.follow(), nullptr);
  EXPECT_EQ(b.follow(), b.zemros()[0]) << "FOLLOW follows the first living fighter";

  // Following: UP, DOWN and the stick go; the four buttons fill the stack from the bottom up.
  EXPECT_EQ(s.labels(),
            (std::vector<std::string>{"II", "SLOW-MO", "X-RAY", "NEXT", "PREV", "FREE CAM", "TAKE OVER"}));
  const std::pair<const char*, float> rows[] = {
      {"next", 800}, {"prev", 704}, {"free", 608}, {"control", 512}};
  for (const auto& [id, y] : rows) EXPECT_TRUE(same(s.rect(id), {1394, y, 190, 84})) << id;
  for (const BattleTouch::Drawn& d : s.touch().drawn())
    EXPECT_NE(d.what, BattleTouch::Drawn::What::STICK) << "no stick while following";
  s.press("next", 1);
  s.up(1);
  EXPECT_EQ(b.follow(), b.zemros()[1]);
  s.press("free", 1);
  s.up(1);
  EXPECT_EQ(b.follow(), nullptr);

  // Over, with neither the win plate nor the results showing: END BATTLE joins the stack.
  b._end(0, "test");
  s.frame();
  EXPECT_EQ(s.labels().back(), "FOLLOW") << "the win plate shows";
  b._keep_watching();
  EXPECT_EQ(s.labels().back(), "END BATTLE");
  EXPECT_TRUE(same(s.rect("end"), {1394, 704, 190, 84}));
  s.press("end", 2);
  s.up(2);
  EXPECT_TRUE(b.results()->is_visible());
  EXPECT_EQ(s.labels().back(), "FOLLOW");
}

TEST(BattleTouch, AStackInTheUpperHalfFillsFromTheTop) {
  PhoneBattle s;
  const Rect2 area({0, 0}, {1600, 900});
  TouchLayout::move(BattleTouch::SCREEN, "stack", {1489, 250}, area);
  s.touch().place();
  const std::vector<float> undo = s.rect("undo");
  ASSERT_EQ(undo.size(), 4u);
  EXPECT_FLOAT_EQ(undo[1], 250.0f - 234.0f) << "the first slot at the stack's top";
}

TEST(BattleTouch, ButtonsAreDrawnWithTheirLitStates) {
  PhoneBattle s;
  s.press("slowmo");
  s.up(0);
  s.press("xray", 1);
  EXPECT_TRUE(s.main().slowmo);
  EXPECT_TRUE(Game::get().xray);
  s.press("undo", 2);
  s.up(1);  // X-RAY stays lit by the switch, not by the finger
  for (const BattleTouch::Drawn& d : s.touch().drawn()) {
    if (d.what == BattleTouch::Drawn::What::STICK) continue;
    const std::string_view id = BattleTouch::BUTTONS[size_t(d.button)].id;
    EXPECT_EQ(d.lit, id == "slowmo" || id == "xray" || id == "undo") << id;
    EXPECT_EQ(d.font_size, 26.0f) << id;
  }
  s.press("xray", 1);
  EXPECT_FALSE(Game::get().xray) << "X-RAY flips the switch";
  Game::get().set_xray(false);
}

// ---------------------------------------------------------------- taps, the stick and looking

TEST(BattleTouch, AQuickTouchOnTheFloorPlacesAndAnythingLongerDoesNot) {
  struct Case {
    const char* what;
    float move_px;
    int64_t held_ms;
    size_t placed;
  };
  const Case cases[] = {
      {"a quick tap places", 0, 100, 1},
      {"a little slip is still a tap", 20, 300, 1},
      {"30 px is a drag", 30, 100, 0},
      {"0.5 s is a hold", 0, 500, 0},
  };
  for (const Case& c : cases) {
    PhoneBattle s;
    EXPECT_TRUE(s.down(0, FLOOR_TAP)) << "taken by the controls";
    if (c.move_px > 0) {
      s.drag(0, FLOOR_TAP + glm::vec2(c.move_px * 0.5f, 0));
      s.drag(0, FLOOR_TAP);
    }
    fake_ms += c.held_ms;
    s.up(0);
    EXPECT_EQ(s.battle().specs().size(), c.placed) << c.what;
  }
}

TEST(BattleTouch, ASlowDragInTheStickZoneFliesTheFreeCamera) {
  PhoneBattle s;
  Battle& b = s.battle();
  s.down(0, FLOOR_TAP);
  EXPECT_EQ(b.fly_stick, glm::vec2(0.0f)) << "nothing until the first drag";
  const glm::vec3 before = s.cam();
  s.drag(0, FLOOR_TAP + glm::vec2(0, -200), 10);  // beyond the rim: full forward
  EXPECT_NEAR(b.fly_stick.x, 0.0f, 1e-5f);
  EXPECT_NEAR(b.fly_stick.y, -1.0f, 1e-5f);
  // The floating base was pulled along: the thumb sits on the rim.
  const BattleTouch::Drawn stick = s.touch().drawn()[0];
  EXPECT_EQ(stick.what, BattleTouch::Drawn::What::STICK);
  EXPECT_TRUE(stick.lit);
  EXPECT_EQ(stick.spot.centre_at, FLOOR_TAP + glm::vec2(0, -70));
  s.frame(60);
  EXPECT_GT(glm::distance(s.cam(), before), 1.0f);
  fake_ms += 2000;
  s.up(0);
  EXPECT_EQ(b.fly_stick, glm::vec2(0.0f)) << "the lift stops the flight";
  EXPECT_TRUE(b.specs().empty()) << "and places nobody";
}

TEST(BattleTouch, AStickFingerTurnsIntoALookFingerOnceFollowing) {
  PhoneBattle s;
  s.start_fight();
  Battle& b = s.battle();
  s.down(0, {300, 600});
  s.drag(0, {300, 500});
  ASSERT_NE(b.fly_stick, glm::vec2(0.0f));
  b._follow_next(+1);
  const float dist = b.orbit_dist();
  s.drag(0, {300, 450});
  EXPECT_EQ(b.fly_stick, glm::vec2(0.0f));
  // Now it is one of two look fingers: a pinch.
  s.down(1, {700, 450});
  s.drag(1, {750, 450});
  EXPECT_LT(b.orbit_dist(), dist) << "spreading brings the orbit closer";
}

TEST(BattleTouch, TwoLookFingersPinchAndAThirdTurnsTheView) {
  PhoneBattle s;
  Battle& b = s.battle();
  s.down(0, {1000, 500});
  s.down(1, {1200, 500});
  const glm::vec3 before = s.cam();
  const glm::vec3 forward = -b.camera()->global_transform().basis.z();
  s.drag(0, {996, 500}, 2);
  s.drag(1, {1206, 500}, 3);
  // Five drag events whose zoom amounts add up to +10 px: 0.2 m forward.
  EXPECT_NEAR(glm::dot(s.cam() - before, forward), 10.0f * Battle::PINCH_FLY, 1e-4f);
  const float yaw = b.yaw();
  s.down(2, {1100, 300});
  const glm::vec3 with_three = s.cam();
  s.drag(1, {1216, 500});
  EXPECT_EQ(s.cam(), with_three) << "no pinch with three fingers";
  EXPECT_NEAR(b.yaw(), yaw - 10.0f * 1.3f * Battle::LOOK_SENS, 1e-5f) << "the motion x 1.3 turns the view";
}

TEST(BattleTouch, UpAndDownGiveTheClimbTheyHold) {
  PhoneBattle s;
  Battle& b = s.battle();
  s.press("up", 0);
  EXPECT_EQ(b.fly_rise, 1.0f);
  s.press("down", 1);
  EXPECT_EQ(b.fly_rise, 0.0f) << "both held: no climb";
  s.up(1);
  EXPECT_EQ(b.fly_rise, 1.0f) << "DOWN lifted while UP stays";
  s.up(0);
  EXPECT_EQ(b.fly_rise, 0.0f);
  s.press("down", 3);
  EXPECT_EQ(b.fly_rise, -1.0f);
}

// ---------------------------------------------------------------- letting go and the widgets

TEST(BattleTouch, APauseStopsTheFlightAtOnceAndForgetsTheFingers) {
  PhoneBattle s;
  Battle& b = s.battle();
  s.down(0, FLOOR_TAP);
  s.drag(0, FLOOR_TAP + glm::vec2(150, 0));
  s.press("up", 1);
  ASSERT_NE(b.fly_stick, glm::vec2(0.0f));
  ASSERT_EQ(b.fly_rise, 1.0f);
  s.main().pause_menu->pause();
  s.frame();
  EXPECT_EQ(b.fly_stick, glm::vec2(0.0f));
  EXPECT_EQ(b.fly_rise, 0.0f);
  s.main().pause_menu->resume();
  s.frame();
  s.drag(0, FLOOR_TAP + glm::vec2(0, 150));
  EXPECT_EQ(b.fly_stick, glm::vec2(0.0f)) << "a forgotten finger steers nothing";
  s.up(0);
  s.up(1);
  EXPECT_EQ(b.fly_rise, 0.0f);
}

TEST(BattleTouch, ATouchOnTheSetupPanelBelongsToThePanel) {
  PhoneBattle s;
  Battle& b = s.battle();
  const float yaw = b.yaw();
  s.down(0, {100, 600});
  s.drag(0, {300, 600});
  s.up(0);
  s.down(1, {100, 600});
  s.up(1);
  EXPECT_EQ(b.yaw(), yaw) << "no look";
  EXPECT_TRUE(b.specs().empty()) << "no tap";
}

TEST(BattleTouch, UnknownFingersAreIgnored) {
  PhoneBattle s;
  for (int f : {-1, BattleTouch::FINGERS}) {
    InputEvent e = s.event(InputEventType::TOUCH, f, FLOOR_TAP, true);
    Input::get().dispatch(e, &s.scene);
    EXPECT_FALSE(e.handled);
    e.pressed = false;
    Input::get().dispatch(e, &s.scene);
  }
  s.frame();
  EXPECT_TRUE(s.battle().specs().empty());
}

// ---------------------------------------------------------------- the fighter and the back request

TEST(BattleTouch, TakingOverHandsTheScreenToTheFirstPersonControlsAndBack) {
  PhoneBattle s;
  s.start_fight();
  Battle& b = s.battle();
  EXPECT_FALSE(Input::get().back_quits()) << "the back request never quits a battle";
  EXPECT_EQ(s.main().touch, nullptr) << "no first-person controls before a take-over";
  s.press("follow");
  s.up(0);
  s.press("control");
  s.frame();
  ASSERT_TRUE(b.playing);
  ASSERT_NE(s.main().touch, nullptr);
  EXPECT_FALSE(s.touch().is_visible());
  EXPECT_TRUE(s.main().touch->is_visible_in_tree());
  s.up(0);
  EXPECT_FALSE(s.down(1, LOOK_AT)) << "hidden, it takes no touch";
  s.up(1);

  // One back request: one "ui_cancel" from the binding, no extra pulse; the battle pauses once.
  for (bool pressed : {true, false}) {
    InputEvent key;
    key.type = InputEventType::KEY;
    key.key = Key::AC_BACK;
    key.pressed = pressed;
    Input::get().dispatch(key, &s.scene);
  }
  EXPECT_TRUE(Input::get().pending_pulses().empty());
  s.frame();
  EXPECT_TRUE(b.paused);
  s.main().pause_menu->resume();
  s.frame();

  b._release_control();
  s.frame();
  EXPECT_FALSE(b.playing);
  EXPECT_TRUE(s.touch().is_visible_in_tree()) << "the battle's controls come back";
  EXPECT_FALSE(s.main().touch->is_visible_in_tree());
  EXPECT_TRUE(s.down(1, LOOK_AT));
}
