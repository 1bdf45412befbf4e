/*
 * Checks the pause menu by sending it input actions and pressing its buttons, then reading back
 * what it shows and what it did to the scene. One fixture runs a full sandbox session, for how the
 * menu shares the cancel key, the focus and the pointer with the rest of the game. The other puts
 * the menu over a bare Main that is given a LAN controller, a battle or the editor's test flag, to
 * check the rows of that kind of session. Such controllers and flags must be set before the menu
 * is built, and static hooks and flags must be put back afterwards.
 */
#include "game/shell/pause_menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/lan/lan_controller.h"
#include "game/modes/battle.h"
#include "game/modes/map_editor.h"
#include "game/modes/zemro_spawner.h"
#include "game/player/arms_bench.h"
#include "game/player/arsenal.h"
#include "game/player/player.h"
#include "game/player/workbench.h"
#include "game/shell/hud.h"
#include "game/shell/main.h"
#include "game/shell/settings_menu.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/scene/scene.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_root.h"
#include "platform/ui/vbox_container.h"
#include "support/temp_dir.h"

namespace {
// Sends a key press that already carries its action, so the tests do not depend on key bindings.
// No release follows; echo marks the repeat of a held key.
void press(Scene& scene, const char* action, bool echo = false) {
  InputEvent e;
  e.type = InputEventType::KEY;
  e.pressed = true;
  e.echo = echo;
  e.actions = {action};
  Input::route(e, scene);
}

/// The texts of the column's buttons that are shown, top to bottom.
std::vector<std::string> shown_buttons(const PauseMenu& menu) {
  std::vector<std::string> out;
  // The children's order in the column is the order on screen, so comparing this list also checks
  // the order of the rows.
  for (const auto& c : menu.column()->children())
    if (auto* b = dynamic_cast<Button*>(c.get()); b && b->is_visible()) out.push_back(b->text());
  return out;
}

// A headless sandbox session in the hall, as a play session starts it.
struct SessionPause : ::testing::Test {
  // The settings are reset and the window has its size before the session is built; the step then
  // lets Main create its pause menu.
  void SetUp() override {
    GameSettings::init();
    UiRoot::of(scene).set_window_size({1280, 720});
    main = scene.root()->add_child(std::make_unique<Main>());
    scene.step();
    ASSERT_NE(main->pause_menu, nullptr);
    menu = main->pause_menu;
  }
  // Shown and paused are separate states: in a LAN match the menu is shown while the scene runs
  // on.
  bool paused_menu() const { return menu->is_shown() && scene.is_paused(); }

  TempDir temp;
  Scene scene;
  Main* main = nullptr;
  PauseMenu* menu = nullptr;
};

TEST_F(SessionPause, EscapeOpensTheMenuWithItsTextsAndFocusAndClosesItAgain) {
  EXPECT_FALSE(menu->is_shown());
  press(scene, "ui_cancel");
  ASSERT_TRUE(paused_menu());
  EXPECT_EQ(menu->title_label()->text(), "PAUSED");
  EXPECT_EQ(menu->subtitle_label()->text(), "T E S T   O N   H O L D");
  EXPECT_EQ(shown_buttons(*menu), (std::vector<std::string>{"RESUME", "SETTINGS", "PLAY AS: ZEMRO", "RESTART",
                                                            "MAIN MENU", "QUIT"}));
  EXPECT_EQ(UiRoot::of(scene).focused(), menu->button("RESUME"));
  EXPECT_FALSE(main->hud->is_visible());
  EXPECT_TRUE(main->player->inputs_blocked());

  // A held key keeps sending repeats; if they counted, holding it would flip the menu open and
  // shut.
  press(scene, "ui_cancel", true);
  EXPECT_TRUE(paused_menu()) << "a key repeat does nothing";
  press(scene, "ui_cancel");
  EXPECT_FALSE(menu->is_shown());
  EXPECT_FALSE(scene.is_paused());
  EXPECT_TRUE(main->hud->is_visible());
  EXPECT_FALSE(main->player->inputs_blocked());
}

TEST_F(SessionPause, CancelClosesTheInnermostOpenScreenFirst) {
  // Each tool screen closes on the first press; the menu opens only on the second.
  const std::vector<ScreenPanel*> screens = {main->spawner, main->workbench, main->arsenal};
  for (ScreenPanel* screen : screens) {
    ASSERT_NE(screen, nullptr);
    screen->open();
    ASSERT_TRUE(screen->is_open());
    // This one press must be used up by the screen. If it went on to the menu as well, closing a
    // tool would also pause the game.
    press(scene, "ui_cancel");
    EXPECT_FALSE(screen->is_open()) << screen->title();
    EXPECT_FALSE(menu->is_shown()) << screen->title();
    EXPECT_FALSE(scene.is_paused()) << screen->title();
  }

  press(scene, "ui_cancel");
  ASSERT_TRUE(paused_menu());
  menu->button("SETTINGS")->pressed.emit();
  EXPECT_TRUE(menu->settings()->is_visible());
  EXPECT_FALSE(menu->column()->is_visible());
  press(scene, "ui_cancel");
  EXPECT_FALSE(menu->settings()->is_visible()) << "the settings close first";
  EXPECT_TRUE(menu->column()->is_visible());
  EXPECT_TRUE(paused_menu()) << "and the game stays paused";
  // The focus goes back to the row that opened the settings, not to RESUME at the top.
  EXPECT_EQ(UiRoot::of(scene).focused(), menu->button("SETTINGS"));
  press(scene, "ui_cancel");
  EXPECT_FALSE(menu->is_shown());
  EXPECT_FALSE(scene.is_paused());
}

// The pointer rests, hidden by play, where QUIT shows when the menu opens. Opening the menu
// lets it go without lighting QUIT, so Down and Enter act on the row the keys lit; only a real
// move of the pointer takes the light, and a key then takes it back.
TEST_F(SessionPause, AHiddenPointerOverQuitLightsNothingAndEnterActsOnTheLitRow) {
  UiRoot& ui = UiRoot::of(scene);
  // Passes routed events to the interface, so keys and pointer motions reach the buttons as they
  // do in play.
  scene.interface_input = [&ui](InputEvent& e) { ui.handle_event(e); };
  int quits = 0;
  // Stands in for ending the program, so that a QUIT pressed by mistake is counted instead of
  // closing the test run.
  PauseMenu::quit_program = [&quits] { ++quits; };
  auto pointer_at = [&](glm::vec2 at) {
    InputEvent e;
    e.type = InputEventType::MOUSE_MOTION;
    e.position = at;
    Input::route(e, scene);
  };
  // Opened once just to learn where the rows lie, since their places are read from the laid out,
  // open menu; it is closed again before the real check.
  press(scene, "ui_cancel");
  ui.update_layout();
  const glm::vec2 quit_at = menu->button("QUIT")->global_rect().center();
  const glm::vec2 main_menu_at = menu->button("MAIN MENU")->global_rect().center();
  press(scene, "ui_cancel");
  ASSERT_TRUE(main->player->is_mouse_captured());

  pointer_at(quit_at);  // turning the view: the hidden pointer ends over QUIT
  EXPECT_EQ(ui.hovered(), nullptr);
  press(scene, "ui_cancel");
  ASSERT_TRUE(paused_menu());
  EXPECT_FALSE(main->player->is_mouse_captured());
  pointer_at(quit_at);  // the system shows the pointer where it rested
  EXPECT_EQ(ui.hovered(), nullptr);
  EXPECT_EQ(ui.focused(), menu->button("RESUME"));
  // The focus moves on from RESUME, where it stood. Had the resting pointer taken it to QUIT, Down
  // would not land on SETTINGS.
  press(scene, "ui_down");
  EXPECT_EQ(ui.focused(), menu->button("SETTINGS"));
  press(scene, "ui_accept");
  EXPECT_TRUE(menu->settings()->is_visible()) << "Enter pressed the lit row";
  EXPECT_EQ(quits, 0);
  press(scene, "ui_cancel");  // the settings close, the column is back
  ASSERT_TRUE(menu->column()->is_visible());

  pointer_at(main_menu_at);
  EXPECT_EQ(ui.hovered(), menu->button("MAIN MENU"));
  EXPECT_EQ(ui.focused(), menu->button("MAIN MENU")) << "the pointer takes the focus with it";
  press(scene, "ui_up");
  EXPECT_EQ(ui.focused(), menu->button("RESTART"));
  EXPECT_EQ(ui.hovered(), nullptr) << "and a key takes it back: one lit row";
  // Both hooks refer to locals of this test, so they are cleared before those go away.
  PauseMenu::quit_program = nullptr;
  scene.interface_input = nullptr;
}

TEST_F(SessionPause, ArmPosesReturnToTheMenu) {
  press(scene, "ui_cancel");
  menu->open_arm_poses();
  ASSERT_NE(menu->arms_bench, nullptr);
  EXPECT_TRUE(menu->arms_bench->is_open());
  // The menu hides itself while the bench is open but does not resume, so the game is still paused
  // when it returns.
  EXPECT_FALSE(menu->is_visible());
  press(scene, "ui_cancel");
  EXPECT_FALSE(menu->arms_bench->is_open());
  EXPECT_TRUE(paused_menu()) << "the bench closes, the menu comes back";
}

TEST_F(SessionPause, RestartUnpausesAndReloads) {
  // A slowed clock set before the restart must not carry over: the scale has to be back at 1.0.
  scene.set_time_scale(0.25);
  press(scene, "ui_cancel");
  menu->button("RESTART")->pressed.emit();
  EXPECT_FALSE(scene.is_paused());
  EXPECT_EQ(scene.time_scale(), 1.0);
}

// A LAN controller whose respawn wait the test sets.
struct FakeLan : LanController {
  explicit FakeLan(Main* m) : LanController(m) {}
  float respawn_wait() const override { return wait; }
  void request_respawn() override { ++requests; }
  void leave() override { ++leaves; }
  float wait = 0;
  int requests = 0;
  int leaves = 0;
};

// The menu over a root that is not built, with the controllers a test gives it: the column
// depends only on the kind of session.
struct KindPause : ::testing::Test {
  // Call this after main has its controller or the test flag is set, because the menu takes its
  // title and rows from them. Main itself is not in the scene, so the player it would hold is
  // supplied by hand.
  PauseMenu* build() {
    UiRoot::of(scene).set_window_size({1280, 720});
    main.player = scene.root()->make_child<Player>();
    menu = scene.root()->add_child(std::make_unique<PauseMenu>(&main));
    scene.step();
    return menu;
  }
  // The flag is static; clearing it here also covers a test that an ASSERT ended early.
  void TearDown() override { MapEditor::testing = false; }

  Scene scene;
  Main main;
  PauseMenu* menu = nullptr;
};

TEST_F(KindPause, LanPlayKeepsTheMatchGoingAndCountsTheRespawnDown) {
  FakeLan lan(&main);
  main.lan = &lan;
  MapEditor::testing = true;  // a LAN game never offers the editor
  build();
  EXPECT_EQ(menu->title_label()->text(), "MENU");
  EXPECT_EQ(menu->subtitle_label()->text(), "T H E   M A T C H   G O E S   O N");
  // The wait is rounded up to whole seconds, so 2.2 shows as 3 s and the countdown does not reach
  // zero too soon.
  lan.wait = 2.2f;
  press(scene, "ui_cancel");
  EXPECT_TRUE(menu->is_shown());
  EXPECT_FALSE(scene.is_paused()) << "the match goes on";
  EXPECT_EQ(shown_buttons(*menu),
            (std::vector<std::string>{"RESUME", "SETTINGS", "RESPAWN  ·  3 s", "LEAVE THE MATCH", "QUIT"}));
  // The row is found by its fixed name, whatever countdown its text shows at the moment.
  Button* respawn = menu->button("RESPAWN");
  EXPECT_TRUE(respawn->is_disabled());
  // A wait this long is not counted down: the text stays plain, but the button is still disabled.
  lan.wait = 999.0f;
  scene.step();
  EXPECT_EQ(respawn->text(), "RESPAWN");
  EXPECT_TRUE(respawn->is_disabled());
  lan.wait = 0;
  scene.step();
  EXPECT_EQ(respawn->text(), "RESPAWN");
  EXPECT_FALSE(respawn->is_disabled());
  respawn->pressed.emit();
  EXPECT_EQ(lan.requests, 1);
  EXPECT_FALSE(menu->is_shown());
  // The controller is a local of this test and the fixture's main outlives it, so the pointer must
  // not stay behind.
  main.lan = nullptr;
}

TEST_F(KindPause, BattleOffersLetHimGoOnlyWhilePlayingAFighter) {
  Battle battle(&main);
  main.battle = &battle;
  build();
  EXPECT_EQ(menu->title_label()->text(), "PAUSED");
  EXPECT_EQ(menu->subtitle_label()->text(), "B A T T L E   O N   H O L D");
  EXPECT_EQ(menu->settings()->touch_screen, "battle");
  menu->pause();
  EXPECT_TRUE(scene.is_paused());
  // The battle keeps a pause flag of its own, which has to follow the menu both ways.
  EXPECT_TRUE(battle.paused);
  EXPECT_EQ(shown_buttons(*menu),
            (std::vector<std::string>{"RESUME", "SETTINGS", "RESTART", "MAIN MENU", "QUIT"}));
  menu->resume();
  EXPECT_FALSE(battle.paused);
  // Changed while the menu is closed: the row appears at the next opening, without building the
  // menu again.
  battle.playing = true;
  menu->pause();
  EXPECT_EQ(shown_buttons(*menu),
            (std::vector<std::string>{"RESUME", "SETTINGS", "LET HIM GO", "RESTART", "MAIN MENU", "QUIT"}));
  menu->resume();
  main.battle = nullptr;
}

TEST_F(KindPause, ATestRunOffersTheWayBackToTheEditor) {
  MapEditor::testing = true;
  build();
  EXPECT_NE(menu->button("BACK TO EDITOR"), nullptr);
  // Being in the column makes it one of the menu's rows, so the keys reach it like the others.
  EXPECT_EQ(menu->button("BACK TO EDITOR")->parent(), menu->column());
}
}  // namespace
