// The workbench screen: cards and their rows, pop-ups, tabs, the stage's turn and zoom, the
// hover light, and opening, applying and cancelling in a play session and in the main menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/player/player.h"
#include "game/player/player_inspector.h"
#include "game/player/slot_card.h"
#include "game/player/workbench.h"
#include "game/shell/hud.h"
#include "game/shell/input_actions.h"
#include "game/shell/main.h"
#include "game/shell/pause_menu.h"
#include "game/weapons/gun_parts.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/math/math_util.h"
#include "platform/render/camera_3d.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/render_world.h"
#include "platform/scene/scene.h"
#include "platform/ui/button.h"
#include "platform/ui/line_edit.h"
#include "platform/ui/ui_root.h"
#include "support/temp_dir.h"
#include "workbench_fixture.h"

namespace {
using enum Gun::Id;

InputEvent key(Key k, bool echo = false) {
  InputEvent e;
  e.type = InputEventType::KEY;
  e.pressed = true;
  e.echo = echo;
  e.key = k;
  return e;
}

// A key as the platform delivers it: named by the bound actions, then routed through the scene.
void send(Scene& scene, InputEvent e) {
  Input::get().actions().apply(e);
  Input::get().dispatch(e, &scene);
}

// The captions of a row's cards, left to right.
std::vector<std::string> row(const Workbench& w, bool top) {
  std::vector<std::pair<float, std::string>> cards;
  for (const char* slot : {"barrel", "muzzle", "sight", "stock", "mag"})
    if (SlotCard* c = w.card(slot); c && std::get<bool>(c->get_meta("top")) == top)
      cards.emplace_back(c->position().x, c->caption());
  std::sort(cards.begin(), cards.end());
  std::vector<std::string> out;
  for (const auto& c : cards) out.push_back(c.second);
  return out;
}

// A workbench of the main menu's kind in a bare scene: no session, no HUD, no player.
class WorkbenchScreen : public WorkbenchFixture {
 protected:
  void before_bench() override { UiRoot::of(scene).set_window_size({1280, 720}); }
};
}  // namespace

TEST_F(WorkbenchScreen, CardsSitAboveOrBelowByTheirSlotPoints) {
  struct Case {
    int gun;
    std::vector<std::string> top, bottom;
  };
  const Case cases[] = {
      {RIFLE, {"MUZZLE", "BARREL", "SIGHT"}, {"MAGAZINE", "STOCK"}},
      {PISTOL, {"MUZZLE", "SIGHT"}, {"MAGAZINE"}},
  };
  bench->open_on(PISTOL);
  for (const Case& c : cases) {
    bench->show_tab(c.gun);
    EXPECT_EQ(row(*bench, true), c.top) << c.gun;
    EXPECT_EQ(row(*bench, false), c.bottom) << c.gun;
  }
  // Card content: the slot's caption over the part in it, the stock text when none is fitted.
  bench->show_tab(RIFLE);
  bench->pick("mag", "ext");
  EXPECT_EQ(bench->card("mag")->part(), "45 RDS");
  EXPECT_EQ(bench->card("muzzle")->part(), "NONE");
  EXPECT_EQ(bench->card("muzzle")->position().y, 720 * Workbench::ROW_Y[0]);
  EXPECT_EQ(bench->card("mag")->position().y, 720 * Workbench::ROW_Y[1]);
}

TEST(WorkbenchCardRows, LayoutKeepsCardsApartWithinTheRow) {
  const float W = 1280, x0 = W * 0.05f, x1 = W * 0.69f - 220;
  const std::vector<std::vector<float>> rows = {
      {640},                 // one card: towards its point from the middle
      {-500, 2000},          // points off both edges
      {300, 301, 302},       // three points on top of each other
      {100, 700, 1250},      // spread wide
      {x1 + 400, x1 + 401},  // all beyond the right limit
  };
  for (const auto& sx : rows) {
    const std::vector<float> x = Workbench::row_positions(sx, W);
    ASSERT_EQ(x.size(), sx.size());
    for (size_t k = 0; k < x.size(); ++k) {
      EXPECT_GE(x[k], x0 - 1e-3f) << k;
      EXPECT_LE(x[k], x1 + 1e-3f) << k;
      if (k > 0) {
        EXPECT_GE(x[k] - x[k - 1], 236 - 1e-3f) << k;
      }
    }
  }
  // A single card halfway between the row's middle and its point's place.
  EXPECT_FLOAT_EQ(Workbench::row_positions({640}, W)[0], ((x0 + x1) / 2 + (640 - 110)) / 2);
}

TEST_F(WorkbenchScreen, PopUpRefusesClashingPartsAndClosesOnASecondClick) {
  Player::builds[SHOTGUN] = {{"mag", "ext"}};
  bench->open_on(SHOTGUN);
  SlotCard* barrel = bench->card("barrel");
  ASSERT_NE(barrel, nullptr);
  barrel->press();
  EXPECT_EQ(bench->_pop_slot, "barrel");
  Button* stock = bench->pop_button("");
  Button* shorty = bench->pop_button("short");
  ASSERT_NE(stock, nullptr);
  ASSERT_NE(shorty, nullptr);
  EXPECT_EQ(stock->text(), GunParts::slot("Shotgun", "barrel")->stock + "  (STOCK)");
  EXPECT_FALSE(stock->is_disabled());
  EXPECT_TRUE(stock->is_pressed());
  EXPECT_EQ(shorty->text(), "SHORT  - NOT WITH 8 SHELLS");
  EXPECT_TRUE(shorty->is_disabled());
  EXPECT_EQ(shorty->color("font_disabled_color", {}), glm::vec4(1, 1, 1, 0.3f));
  // Under an upper card, 4 below its bottom edge.
  const Control* pop = dynamic_cast<Control*>(stock->parent()->parent());
  ASSERT_NE(pop, nullptr);
  EXPECT_FLOAT_EQ(pop->position().y, barrel->position().y + Workbench::CARD.y + 4);

  bench->card("mag")->press();  // another card shows its own, over a lower card
  EXPECT_EQ(bench->_pop_slot, "mag");
  EXPECT_TRUE(bench->pop_button("ext")->is_pressed());
  bench->card("mag")->press();
  EXPECT_EQ(bench->_pop_slot, "");
  EXPECT_EQ(bench->pop_button(""), nullptr);

  // Choosing an entry fits it; a right press on a card fits the gun's own part.
  bench->card("mag")->press();
  bench->pop_button("")->press();
  EXPECT_TRUE(bench->builds[SHOTGUN].empty());
  EXPECT_EQ(bench->_pop_slot, "");
  bench->pick("barrel", "short");
  InputEvent right;
  right.type = InputEventType::MOUSE_BUTTON;
  right.button = 3;
  right.pressed = true;
  bench->card("barrel")->gui_input(right);
  EXPECT_TRUE(bench->builds[SHOTGUN].empty());
  bench->pick("barrel", "nothing");
  bench->pick("scope", "");
  EXPECT_TRUE(bench->builds[SHOTGUN].empty());
}

TEST_F(WorkbenchScreen, TabsTitleAndKeys) {
  Player::builds[SHOTGUN] = {{"mag", "ext"}};
  bench->open_on(9);  // clamped
  EXPECT_EQ(bench->tab, 5);
  EXPECT_EQ(bench->title_text(), "M4A1");
  EXPECT_EQ(bench->tab_chip(2)->text(), "3 SHOTGUN *");
  EXPECT_EQ(bench->tab_chip(0)->text(), "1 PISTOL");
  EXPECT_TRUE(bench->tab_chip(5)->is_pressed());

  InputEvent two = key(Key::DIGIT_2);
  bench->input(two);
  EXPECT_TRUE(two.handled);
  EXPECT_EQ(bench->tab, RIFLE);
  EXPECT_TRUE(bench->tab_chip(1)->is_pressed());
  EXPECT_FALSE(bench->tab_chip(5)->is_pressed());
  InputEvent repeat = key(Key::DIGIT_4, true);
  bench->input(repeat);
  EXPECT_EQ(bench->tab, RIFLE);
  bench->tab_chip(3)->press();
  EXPECT_EQ(bench->tab, 3);
  // The name field takes the keys while it has the focus.
  bench->name_edit()->grab_focus();
  InputEvent v = key(Key::V);
  bench->input(v);
  EXPECT_FALSE(v.handled);
  EXPECT_TRUE(bench->is_open());
  bench->name_edit()->release_focus();
  bench->input(v);
  EXPECT_FALSE(bench->is_open());
  bench->open_on(RIFLE);
  InputEvent enter = key(Key::KP_ENTER);
  bench->input(enter);
  EXPECT_FALSE(bench->is_open());
  EXPECT_TRUE(lines.empty());  // nothing changed, nothing logged
}

TEST_F(WorkbenchScreen, DragTurnsAndTiltsWithinLimitsAndTheWheelZooms) {
  bench->open_on(RIFLE);
  const float dist = bench->_dist;
  const auto drag = [&](glm::vec2 d) {
    InputEvent e;
    e.type = InputEventType::MOUSE_MOTION;
    e.relative = d;
    bench->stage_input(e);
  };
  InputEvent press;
  press.type = InputEventType::MOUSE_BUTTON;
  press.button = 1;
  press.pressed = true;
  drag({100, 0});  // not held: nothing
  EXPECT_FLOAT_EQ(bench->_yaw, Workbench::YAW);
  bench->card("mag")->press();
  bench->stage_input(press);
  EXPECT_TRUE(bench->_drag);
  EXPECT_EQ(bench->_pop_slot, "") << "a press on the stage closes the pop-up";
  drag({100, 50});
  EXPECT_NEAR(bench->_yaw, Workbench::YAW + 0.8f, 1e-5f);
  EXPECT_NEAR(bench->_tilt, Workbench::TILT - 0.4f, 1e-5f);
  drag({1000, -2000});
  EXPECT_NEAR(bench->_yaw, float(std::remainder(Workbench::YAW + 8.8, 2 * kPi)), 1e-4f);
  EXPECT_GE(bench->_yaw, -kPi);
  EXPECT_LE(bench->_yaw, kPi);
  EXPECT_FLOAT_EQ(bench->_tilt, 1.2f);
  drag({0, 5000});
  EXPECT_FLOAT_EQ(bench->_tilt, -1.2f);
  InputEvent release = press;
  release.pressed = false;
  bench->stage_input(release);
  EXPECT_FALSE(bench->_drag);

  InputEvent wheel;
  wheel.type = InputEventType::MOUSE_WHEEL;
  wheel.wheel = {0, -2};  // two notches down
  bench->stage_input(wheel);
  EXPECT_NEAR(bench->_zoom, 1.21f, 1e-5f);
  wheel.wheel = {0, -20};
  bench->stage_input(wheel);
  EXPECT_FLOAT_EQ(bench->_zoom, 1.6f);
  wheel.wheel = {0, 30};
  bench->stage_input(wheel);
  EXPECT_FLOAT_EQ(bench->_zoom, 0.55f);
  EXPECT_NEAR(bench->stage_camera()->position().x, -dist * 0.55f, 1e-5f);
  EXPECT_NEAR(bench->stage_camera()->h_offset, dist * 0.55f * 0.09f, 1e-5f);

  // A part changed keeps the view; the number of the shown gun resets it and frames anew.
  bench->pick("barrel", "long");
  EXPECT_FLOAT_EQ(bench->_zoom, 0.55f);
  EXPECT_FLOAT_EQ(bench->_dist, dist);
  InputEvent two = key(Key::DIGIT_2);
  bench->input(two);
  EXPECT_FLOAT_EQ(bench->_zoom, 1.0f);
  EXPECT_FLOAT_EQ(bench->_yaw, Workbench::YAW);
  EXPECT_FLOAT_EQ(bench->_tilt, Workbench::TILT);
  EXPECT_GT(bench->_dist, dist) << "the long barrel frames a longer gun";
  // As it comes: the rifle's boxes run from z -0.61 to 0.25, so 0.86 x 2.15.
  bench->as_it_comes();
  bench->show_tab(RIFLE);
  EXPECT_NEAR(bench->_dist, 0.86f * 2.15f, 1e-4f);
}

TEST_F(WorkbenchScreen, HoverLightsTheSlotsPiecesOnEveryGun) {
  // Every piece of the model that shows the slot, and nothing else.
  const auto tagged = [&](const std::string& slot) {
    std::vector<MeshInstance3D*> out;
    std::vector<Node*> todo{bench->model()};
    while (!todo.empty()) {
      Node* n = todo.back();
      todo.pop_back();
      auto* m = dynamic_cast<MeshInstance3D*>(n);
      if (m && m->has_meta("slot") && std::get<std::string>(m->get_meta("slot")) == slot) out.push_back(m);
      for (const auto& c : n->children()) todo.push_back(c.get());
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  struct Lights {
    int gun;
    const char* slot;
  };
  // Slots that show pieces as the gun comes, the detailed guns included.
  const Lights must_light[] = {{PISTOL, "sight"}, {RIFLE, "mag"}, {RIFLE, "barrel"}, {4, "muzzle"},
                               {4, "mag"},        {4, "stock"},   {5, "muzzle"},     {5, "sight"},
                               {5, "mag"},        {5, "stock"}};
  bench->open_on(PISTOL);
  for (int gun = 0; gun < Guns::COUNT; ++gun) {
    bench->show_tab(gun);
    for (const auto& [slot, rec] : GunParts::slots(Guns::WEAPONS[size_t(gun)].name)) {
      SlotCard* c = bench->card(slot);
      ASSERT_NE(c, nullptr);
      c->mouse_entered.emit();
      std::vector<MeshInstance3D*> lit = bench->lit_meshes();
      std::sort(lit.begin(), lit.end());
      EXPECT_EQ(lit, tagged(slot)) << gun << " " << slot;
      for (const Lights& l : must_light)
        if (l.gun == gun && l.slot == slot) {
          EXPECT_FALSE(lit.empty()) << gun << " " << slot;
        }
      if (gun == PISTOL && slot == "muzzle") {
        EXPECT_TRUE(lit.empty());
      }
      c->mouse_exited.emit();
      EXPECT_TRUE(bench->lit_meshes().empty());
    }
  }
  // The hovered slot stays lit on the model rebuilt after a change.
  bench->show_tab(RIFLE);
  bench->card("muzzle")->mouse_entered.emit();
  EXPECT_TRUE(bench->lit_meshes().empty());
  bench->pick("muzzle", "supp");
  EXPECT_EQ(bench->_hot, "muzzle");
  ASSERT_FALSE(bench->lit_meshes().empty());
  EXPECT_EQ(bench->_hl->albedo, glm::vec4(0.95f, 0.38f, 0.1f, 0.55f));
}

TEST_F(WorkbenchScreen, TheMenusInstancePausesItsBackdropOnly) {
  bench->open_on();
  EXPECT_TRUE(scene.is_paused());
  EXPECT_EQ(bench->tab, PISTOL);
  // Without a pause menu the cancel action first closes an open pop-up, then the screen.
  bench->card("sight")->press();
  InputEvent esc = key(Key::ESCAPE);
  esc.actions.emplace_back("ui_cancel");
  InputEvent again = esc;
  bench->input(esc);
  EXPECT_TRUE(esc.handled);
  EXPECT_EQ(bench->_pop_slot, "");
  EXPECT_TRUE(bench->is_open());
  bench->input(again);
  EXPECT_FALSE(bench->is_open());
  EXPECT_FALSE(scene.is_paused());
  bench->open_on();
  bench->cancel();
  EXPECT_FALSE(scene.is_paused());
  // Over the arsenal the pause stays on closing, and `closed` is raised.
  int closed = 0;
  bench->closed.connect([&] { ++closed; });
  scene.set_paused(true);
  bench->open_on(RIFLE, true);
  EXPECT_TRUE(scene.world().service<RenderWorld>().is_covered()) << "the stage hides the view behind it";
  bench->cancel();
  EXPECT_FALSE(scene.world().service<RenderWorld>().is_covered());
  EXPECT_TRUE(scene.is_paused());
  EXPECT_FALSE(bench->_over);
  EXPECT_EQ(closed, 1);
  // Taken out of the tree while open, it does not leave the view covered.
  bench->open_on(RIFLE);
  scene.root()->remove_child(bench);
  EXPECT_FALSE(scene.world().service<RenderWorld>().is_covered());
}

// ---- in a play session ----------------------------------------------------------------------

namespace {
struct WorkbenchSession : ::testing::Test {
  void SetUp() override {
    WorkbenchFixture::reset_store();
    GameSettings::init();
    InputActions::bind_interface();
    UiRoot::of(scene).set_window_size({1280, 720});
    main = scene.root()->add_child(std::make_unique<Main>());
    scene.step();
    ASSERT_NE(main->workbench, nullptr);
    bench = main->workbench;
    log = Game::get().logged.connect([this](const std::string& line) { lines.push_back(line); });
  }
  void TearDown() override {
    Game::get().logged.disconnect(log);
    WorkbenchFixture::reset_store();
  }
  std::string file() const {
    std::ifstream in(Workbench::path());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  TempDir temp;
  Scene scene;
  Main* main = nullptr;
  Workbench* bench = nullptr;
  std::vector<std::string> lines;
  Signal<const std::string&>::Connection log = 0;
};
}  // namespace

TEST_F(WorkbenchSession, ApplyHandsTheChangedBuildToThePlayerAndStoresIt) {
  Player* p = main->player;
  PlayerInspector::current(*p) = RIFLE;
  PlayerInspector::ammo(*p)[RIFLE] = 3;
  bench->open_on();
  EXPECT_EQ(bench->tab, RIFLE);
  EXPECT_TRUE(scene.is_paused());
  EXPECT_FALSE(main->hud->is_visible());
  EXPECT_FALSE(Input::get().is_pointer_captured());
  bench->pick("mag", "ext");
  send(scene, key(Key::RETURN));
  EXPECT_FALSE(bench->is_open());
  EXPECT_EQ(lines, std::vector<std::string>{"Workbench: rifle (45 rds)"});
  EXPECT_NE(file().find("Rifle={\"mag\":\"ext\"}"), std::string::npos) << file();
  EXPECT_EQ(Player::builds[RIFLE], (GunBuild{{"mag", "ext"}}));
  EXPECT_EQ(p->ammo()[RIFLE], 45);
  EXPECT_EQ(p->weapon().mag, 45);
  EXPECT_FALSE(scene.is_paused());
  EXPECT_TRUE(main->hud->is_visible());
  EXPECT_TRUE(Input::get().is_pointer_captured());
}

TEST_F(WorkbenchSession, NoChangeOrCancelHandsNothingOverAndWritesNothing) {
  bench->open_on(RIFLE);
  bench->pick("mag", "ext");
  bench->pick("mag", "");
  bench->apply();
  bench->open_on(SHOTGUN);
  bench->pick("mag", "ext");
  // In play the pause menu takes the cancel action and cancels the workbench, pop-up or not.
  bench->card("mag")->press();
  send(scene, key(Key::ESCAPE));
  EXPECT_FALSE(bench->is_open());
  EXPECT_FALSE(main->pause_menu->is_shown());
  EXPECT_FALSE(scene.is_paused());
  EXPECT_TRUE(Player::builds[SHOTGUN].empty());
  EXPECT_TRUE(lines.empty());
  EXPECT_FALSE(std::filesystem::exists(Workbench::path()));
}

TEST_F(WorkbenchSession, AnApplyWhoseWriteFailsSaysSoAfterItsOwnLine) {
  // The session made the data folder when it read the arm presets.
  std::filesystem::remove_all(temp.path() + "/zemro-sandbox");
  std::ofstream(temp.path() + "/zemro-sandbox") << "a plain file where the data folder should be";
  bench->open_on(PISTOL);
  bench->pick("sight", "dot");
  bench->show_tab(SHOTGUN);
  bench->as_it_comes();
  bench->pick("mag", "ext");
  bench->apply();
  EXPECT_EQ(lines, (std::vector<std::string>{"Workbench: pistol (red dot), shotgun (8 shells)",
                                             "Workbench: COULD NOT WRITE WORKBENCH.CFG"}));
  EXPECT_EQ(Player::builds[SHOTGUN], (GunBuild{{"mag", "ext"}}));  // handed over all the same
}

TEST_F(WorkbenchSession, TheMenusInstanceLeavesHudAndPointerAlone) {
  auto* own = scene.root()->make_child<Workbench>(main, true);
  Input::get().set_pointer_captured(true);
  own->open_on(RIFLE);
  EXPECT_TRUE(main->hud->is_visible());
  EXPECT_TRUE(Input::get().is_pointer_captured());
  EXPECT_TRUE(scene.is_paused());
  own->cancel();
  EXPECT_TRUE(main->hud->is_visible());
  EXPECT_FALSE(scene.is_paused());
}
