// The weapon chooser in a solo session: the tiles' texts and looks, selecting a gun or the
// katana, the way to the workbench and back, the sway of the previews, and what it ignores.
#include "game/player/arsenal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/player/player.h"
#include "game/player/player_inspector.h"
#include "game/player/workbench.h"
#include "game/shell/hud.h"
#include "game/shell/input_actions.h"
#include "game/shell/main.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/render/camera_3d.h"
#include "platform/render/render_world.h"
#include "platform/scene/scene.h"
#include "platform/text/text_case.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_root.h"
#include "support/temp_dir.h"
#include "workbench_fixture.h"

namespace {
using enum Gun::Id;
// The end of the catalogue, taken from its count so that it follows when guns are added.
constexpr Gun::Id LAST = Gun::Id(Guns::COUNT - 1);

// Tab as the platform delivers it: named by the bound actions, routed through the scene.
void tab(Scene& scene) {
  // Both halves of the keystroke are sent, so that the next call is a new press and not a key
  // still held down.
  for (const bool down : {true, false}) {
    InputEvent e;
    e.type = InputEventType::KEY;
    e.pressed = down;
    e.key = Key::TAB;
    // Must come before the dispatch: it puts the bound action names on the event, and the scene
    // then receives it with them.
    Input::get().actions().apply(e);
    Input::get().dispatch(e, &scene);
  }
}

// Runs the chooser inside a whole Main, with the player, the HUD and the workbench, so the tests
// see what opening and selecting do to the game around it.
struct ArsenalSession : ::testing::Test {
  // The stored settings and builds are reset and the keys bound before Main is made, so it starts
  // from the same state in each test. The frame after it lets the session come up before its parts
  // are read.
  void SetUp() override {
    WorkbenchFixture::reset_store();
    GameSettings::init();
    InputActions::bind_interface();
    UiRoot::of(scene).set_window_size({1280, 720});
    main = scene.root()->add_child(std::make_unique<Main>());
    scene.step();
    ASSERT_NE(main->arsenal, nullptr);
    arsenal = main->arsenal;
    player = main->player;
    arsenal->closed.connect(arsenal, [this] { ++closes; });
    // Game outlives the fixture and the lambda holds `this`, so the connection is kept for
    // TearDown to cut. Left in place, a later log line would write into a destroyed test.
    log = Game::get().logged.connect([this](const std::string& line) { lines.push_back(line); });
  }
  void TearDown() override {
    Game::get().logged.disconnect(log);
    WorkbenchFixture::reset_store();
  }
  // The chips of every gun tile, by gun index.
  std::vector<std::string> chips() const {
    std::vector<std::string> out;
    for (int i = 0; i < Guns::COUNT; ++i) out.push_back(arsenal->tile(i).chip);
    return out;
  }
  // The gun tiles shown lit and tagged "IN HAND".
  std::vector<int> lit() const {
    std::vector<int> out;
    for (int i = 0; i < Guns::COUNT; ++i) {
      const Arsenal::TileText t = arsenal->tile(i);
      // Checks on the way that the two flags agree on each tile, so callers need to compare only
      // the list of lit ones.
      EXPECT_EQ(t.lit, t.in_hand) << i;
      if (t.lit) out.push_back(i);
    }
    return out;
  }
  // Whether the renderer may show the hall's last picture again in place of drawing it.
  bool hall_still() { return scene.world().service<RenderWorld>().is_still(); }
  // The state after any way out of the chooser: hidden, running, HUD shown, pointer captured, and
  // the hall drawn afresh each frame.
  void expect_in_play() {
    EXPECT_FALSE(hall_still());
    EXPECT_FALSE(arsenal->is_open());
    EXPECT_FALSE(scene.is_paused());
    EXPECT_TRUE(main->hud->is_visible());
    EXPECT_TRUE(Input::get().is_pointer_captured());
  }
  // Holds for the chooser and the workbench alike, so it leaves out which screen is open and
  // whether the hall is still; those differ between the two.
  void expect_held() const {
    EXPECT_TRUE(scene.is_paused());
    EXPECT_FALSE(main->hud->is_visible());
    EXPECT_FALSE(Input::get().is_pointer_captured());
  }

  // Declared before the scene, so it is made first and removed only after the scene is gone.
  TempDir temp;
  Scene scene;
  Main* main = nullptr;
  Arsenal* arsenal = nullptr;
  Player* player = nullptr;
  int closes = 0;
  std::vector<std::string> lines;
  Signal<const std::string&>::Connection log = 0;
};
}  // namespace

TEST_F(ArsenalSession, TabOpensTheTilesAsTheCatalogueHasThemAndTabCloses) {
  // A fitted part should show only as the star after the name. The extended magazine holds 45, so
  // a 30 on the tile proves that the line is read from the catalogue.
  Player::builds[RIFLE] = GunBuild{{"mag", "ext"}};  // a bigger magazine fitted
  tab(scene);
  ASSERT_TRUE(arsenal->is_open());
  expect_held();
  EXPECT_TRUE(hall_still());
  EXPECT_EQ(arsenal->title_text(), "IN HAND: PISTOL");
  EXPECT_EQ(arsenal->tile(PISTOL).name, "PISTOL");
  EXPECT_EQ(arsenal->tile(PISTOL).line, "9MM · SEMI · 12 RDS");
  EXPECT_EQ(arsenal->tile(RIFLE).name, "RIFLE *");
  EXPECT_EQ(arsenal->tile(RIFLE).line, "7.62 · AUTO · 30 RDS")
      << "the catalogue's magazine, not the fitted one";
  EXPECT_EQ(lit(), std::vector<int>{PISTOL});
  EXPECT_EQ(chips(), (std::vector<std::string>{"IN HAND", "SELECT", "SELECT", "SELECT", "SELECT", "SELECT"}));
  const Arsenal::TileText katana = arsenal->melee_tile(0);
  EXPECT_EQ(katana.name, "KATANA");
  EXPECT_EQ(katana.line, "TWO-HANDED · BLADE");
  EXPECT_FALSE(katana.lit || katana.in_hand);
  EXPECT_EQ(katana.chip, "SELECT");
  for (int i = 0; i < Arsenal::PREVIEWS; ++i) EXPECT_NE(arsenal->gun_model(i), nullptr) << i;

  tab(scene);
  expect_in_play();
  EXPECT_EQ(closes, 1);
  // Looking without choosing leaves no line in the log.
  EXPECT_TRUE(lines.empty());
}

TEST_F(ArsenalSession, SelectTakesAnotherGunFullAndLogsButTheGunInHandJustCloses) {
  // One shell left, so the 6 found after taking the gun can only come from a refill.
  PlayerInspector::ammo(*player)[SHOTGUN] = 1;
  arsenal->open();
  arsenal->select_button(SHOTGUN)->press();
  EXPECT_EQ(lines, std::vector<std::string>{"Arsenal: shotgun taken"});
  expect_in_play();
  EXPECT_EQ(player->current(), SHOTGUN);
  EXPECT_EQ(player->ammo()[SHOTGUN], 6);

  // This time the shotgun is already in hand. Were it filled again, opening the chooser would
  // serve as a free reload.
  PlayerInspector::ammo(*player)[SHOTGUN] = 2;
  arsenal->open();
  EXPECT_EQ(chips()[SHOTGUN], "IN HAND");
  arsenal->select(SHOTGUN);
  EXPECT_EQ(lines.size(), 1u) << "no line for the gun in hand";
  EXPECT_EQ(player->ammo()[SHOTGUN], 2) << "and no refill";
  expect_in_play();
  EXPECT_EQ(closes, 2);
}

TEST_F(ArsenalSession, TheClickOnSelectDoesNotFireTheGunItTakes) {
  arsenal->open();
  // The left button goes down and up on the chip while the game stands still.
  for (const bool down : {true, false}) {
    InputEvent e;
    e.type = InputEventType::MOUSE_BUTTON;
    e.button = 1;
    e.pressed = down;
    // Only the action state learns of the click; nothing is dispatched to the scene. This sets up
    // the case where a press made during the pause is still waiting when play resumes.
    Input::get().actions().apply(e);
  }
  arsenal->select(SHOTGUN);
  // Time enough for a remembered press to fire, which would leave 5 of the 6 shells.
  scene.step_many(30);
  EXPECT_EQ(player->ammo()[SHOTGUN], 6);
}

TEST_F(ArsenalSession, WithTheKatanaInHandEveryGunIsTakenAndTheKatanaJustCloses) {
  arsenal->open();
  arsenal->melee_select_button(0)->press();
  EXPECT_EQ(lines, std::vector<std::string>{"Arsenal: katana taken"});
  EXPECT_TRUE(player->melee_on());
  // current() still names the pistol while the katana is out, so what is in hand has to be judged
  // from melee_on() as well.
  EXPECT_EQ(player->current(), PISTOL) << "the gun stays for the way back";
  expect_in_play();

  arsenal->open();
  // No gun tile may be lit here, not even that of the pistol, which is still the current gun.
  EXPECT_TRUE(lit().empty());
  EXPECT_EQ(chips(), std::vector<std::string>(Guns::COUNT, "SELECT"));
  EXPECT_EQ(arsenal->title_text(), "IN HAND: KATANA");
  EXPECT_TRUE(arsenal->melee_tile(0).lit && arsenal->melee_tile(0).in_hand);
  EXPECT_EQ(arsenal->melee_tile(0).chip, "IN HAND");
  arsenal->select_melee(0);
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_TRUE(player->melee_on());

  // The gun that was current before the katana, and the last gun, both come into hand.
  for (const int gun : {PISTOL, LAST}) {
    SCOPED_TRACE(gun);
    player->equip_melee(0);
    // Emptied so that the full magazine expected below shows a refill for both guns.
    PlayerInspector::ammo(*player)[size_t(gun)] = 0;
    arsenal->open();
    arsenal->select(gun);
    EXPECT_EQ(lines.back(), "Arsenal: " + TextCase::lower(Guns::WEAPONS[size_t(gun)].name) + " taken");
    EXPECT_FALSE(player->melee_on());
    EXPECT_EQ(player->current(), gun);
    EXPECT_EQ(player->ammo()[size_t(gun)], Guns::WEAPONS[size_t(gun)].mag);
    expect_in_play();
  }
}

TEST_F(ArsenalSession, ActionsWhileHiddenOrOutOfRangeDoNothing) {
  // Tries the first index outside the range at either end: -1 and the count itself.
  const auto calls = [&](Arsenal& a) {
    for (const int i : {-1, Guns::COUNT}) {
      a.select(i);
      a.modify(i);
    }
    for (const int i : {-1, Arsenal::MELEE_COUNT}) a.select_melee(i);
  };
  // The indices in this group are valid; only the hidden state may stop them. A select that went
  // through would change the gun without the chooser ever being shown.
  arsenal->close();  // hidden: nothing to close
  arsenal->select(SHOTGUN);
  arsenal->select_melee(0);
  arsenal->modify(RIFLE);
  EXPECT_EQ(player->current(), PISTOL);
  EXPECT_FALSE(player->melee_on());
  EXPECT_FALSE(main->workbench->is_open());
  EXPECT_EQ(closes, 0);
  arsenal->open();
  // Now the chooser is open and only the indices are wrong. They must not close it either, as a
  // selection would.
  calls(*arsenal);
  EXPECT_TRUE(arsenal->is_open());
  EXPECT_FALSE(main->workbench->is_open());
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(closes, 0);
}

TEST_F(ArsenalSession, ModifyOpensTheWorkbenchAboveAndComesBackWhenItCloses) {
  PlayerInspector::ammo(*player)[RIFLE] = 4;
  arsenal->open();
  // Kept only to compare addresses later: a different pointer shows that the preview's model was
  // built again for the new parts.
  const SpatialNode* before = arsenal->gun_model(RIFLE);
  arsenal->modify_button(RIFLE)->press();
  Workbench* bench = main->workbench;
  ASSERT_TRUE(bench->is_open());
  EXPECT_EQ(bench->tab, RIFLE);
  EXPECT_FALSE(arsenal->is_open());
  EXPECT_FALSE(arsenal->is_visible());
  expect_held();
  EXPECT_FALSE(hall_still()) << "the workbench's own stage covers it";
  tab(scene);  // the "arsenal" action is inert under the workbench
  EXPECT_TRUE(bench->is_open());
  EXPECT_FALSE(arsenal->is_open());

  bench->pick("mag", "ext");
  // Applying closes the workbench, and that alone must bring the chooser back; nothing here opens
  // it.
  bench->apply();
  ASSERT_TRUE(arsenal->is_open());
  expect_held();
  EXPECT_TRUE(hall_still());
  EXPECT_EQ(arsenal->tile(RIFLE).name, "RIFLE *");
  EXPECT_EQ(arsenal->tile(RIFLE).line, "7.62 · AUTO · 30 RDS");
  EXPECT_NE(arsenal->gun_model(RIFLE), before);
  // The new model is compared by name with one built from the same gun and build, which ties the
  // preview to the parts just fitted.
  EXPECT_EQ(arsenal->gun_model(RIFLE)->name(),
            Guns::build_model(Guns::weapon(RIFLE, Player::builds[RIFLE]))->name());
  // Going to the workbench and back is one visit, so `closed` has not been emitted although the
  // chooser was hidden in between.
  EXPECT_EQ(closes, 0);

  // Cancelled, the same way back with nothing changed.
  arsenal->modify(SHOTGUN);
  // A choice that is still pending when the bench is cancelled; it must not reach Player::builds.
  bench->pick("mag", "ext");
  bench->cancel();
  ASSERT_TRUE(arsenal->is_open());
  expect_held();
  EXPECT_EQ(arsenal->tile(SHOTGUN).name, "SHOTGUN");
  EXPECT_TRUE(Player::builds[SHOTGUN].empty());

  arsenal->select(RIFLE);
  expect_in_play();
  EXPECT_EQ(player->current(), RIFLE);
  // The gun taken has the fitted magazine of 45, while its tile went on showing the catalogue's
  // 30.
  EXPECT_EQ(player->weapon().mag, 45);
  EXPECT_EQ(closes, 1);
}

TEST_F(ArsenalSession, ThePreviewsSwayTogetherOnTheGamesClock) {
  const auto yaw_of = [&](int i) {
    // The pivot holds the model; its forward axis turned about the vertical.
    const auto* pivot = dynamic_cast<const SpatialNode*>(arsenal->gun_model(i)->parent());
    // A turn by a about the vertical takes (0, 0, 1) to (sin a, 0, cos a), so atan2(x, z) gives a
    // back.
    const glm::vec3 z = pivot->global_transform().basis.xform({0, 0, 1});
    return std::atan2(z.x, z.z);
  };
  arsenal->open();
  // The scene is paused while the chooser is open, so this also shows that the sway runs on
  // through the pause.
  scene.iterate(1.0);
  const double t1 = arsenal->_t;
  EXPECT_NEAR(t1, 1.0, 0.02);
  main->slowmo = true;
  // A second at this scale must add 0.25 to the sway's clock: it follows the scene's time and not
  // the wall clock.
  scene.set_time_scale(Main::SLOWMO_SCALE);
  scene.iterate(1.0);
  EXPECT_NEAR(arsenal->_t - t1, 0.25, 0.02) << "a quarter speed in slow motion";
  scene.set_time_scale(1.0);
  arsenal->close();
  // A second spent hidden adds nothing, so the previews go on from the angle at which they were
  // last seen.
  scene.iterate(1.0);
  arsenal->open();
  EXPECT_NEAR(arsenal->_t, t1 + 0.25, 0.02) << "stands still while hidden, never reset";
  // The angle is a function of the clock alone, a sine about a fixed yaw, so one value serves for
  // all previews and none can drift from the others.
  const float want = Arsenal::YAW + float(std::sin(arsenal->_t * Arsenal::SWAY_RATE)) * Arsenal::SWAY;
  for (int i = 0; i < Arsenal::PREVIEWS; ++i) EXPECT_NEAR(yaw_of(i), want, 0.03) << i;
}

TEST(ArsenalPhone, ThePhoneHasABackButtonAndSaysSoInTheHelpLine) {
  // The flag is static, so its value is kept here and put back after both rounds.
  const bool was = GameSettings::phone;
  for (const bool phone : {false, true}) {
    SCOPED_TRACE(phone);
    // Set before the chooser is made, because the help line and the button are looked up straight
    // after construction, without opening it. Each round has its own scene for the same reason.
    GameSettings::phone = phone;
    Scene scene;
    UiRoot::of(scene).set_window_size({1280, 720});
    // Built without a Main and with a null argument: the chooser has to open, pause the scene and
    // close again on its own.
    auto* a = scene.root()->make_child<Arsenal>(nullptr);
    const auto* help = dynamic_cast<const Label*>(a->find_child("HelpLine"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text(),
              std::string(phone ? "BACK" : "TAB / ESC") +
                  "  back to the game      SELECT  take it in hand      MODIFY  build it on the workbench");
    // On the desktop the lookup finds nothing and the cast of null stays null, so one comparison
    // covers both rounds.
    auto* back = dynamic_cast<Button*>(a->find_child("Back"));
    EXPECT_EQ(back != nullptr, phone);
    if (!back) continue;
    a->open();
    EXPECT_TRUE(scene.is_paused());
    back->press();
    EXPECT_FALSE(a->is_open());
    EXPECT_FALSE(scene.is_paused());
  }
  GameSettings::phone = was;
}
