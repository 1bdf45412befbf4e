// The main menu on a headless scene: start-up, the columns and panels, the cancel chain,
// starting the modes, the theme switch, the map editor round trip and the LAN error page.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <glm/gtc/constants.hpp>
#include <memory>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/core/sfx.h"
#include "game/core/ui_style.h"
#include "game/health/anatomy.h"
#include "game/health/blood.h"
#include "game/lan/lan_menu.h"
#include "game/lan/lan_session.h"
#include "game/modes/battle_setup.h"
#include "game/modes/custom_level.h"
#include "game/modes/halloween_mode.h"
#include "game/modes/halloween_setup.h"
#include "game/modes/kit_panel.h"
#include "game/modes/map_editor.h"
#include "game/modes/map_store.h"
#include "game/modes/sandbox_setup.h"
#include "game/player/arms_bench.h"
#include "game/player/player.h"
#include "game/player/workbench.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "game/shell/game_views.h"
#include "game/shell/hud.h"
#include "game/shell/main.h"
#include "game/shell/menu.h"
#include "game/shell/pause_menu.h"
#include "game/shell/settings_menu.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/audio/audio_player.h"
#include "platform/audio/audio_server.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"
#include "platform/storage/config_file.h"
#include "platform/storage/damaged_files.h"
#include "platform/storage/json_file.h"
#include "platform/storage/user_data.h"
#include "platform/system/system.h"
#include "platform/ui/button.h"
#include "platform/ui/color_rect.h"
#include "platform/ui/h_slider.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_root.h"
#include "platform/ui/vbox_container.h"
#include "support/temp_dir.h"

namespace {
// ZEMRO_BUILD_DIR wins when System::env returns a value. An empty result falls back to the folder
// above the executable, so a test binary in build/tests resolves to build/tests/.., the build
// folder itself. Both the asset folder and the shipped privacy page are looked up from here.
std::string build_dir() {
  const std::string build = System::env("ZEMRO_BUILD_DIR");
  return build.empty() ? System::executable_dir() + "/.." : build;
}

// The texts of a column's labels and buttons, top to bottom.
std::vector<std::string> texts(const VBoxContainer* column) {
  std::vector<std::string> out;
  // Walks direct children only. A control nested in a further container adds no text and other
  // kinds of control are skipped, so the expected lists below are the column's own labels and
  // buttons in child order.
  for (const auto& c : column->children()) {
    if (auto* b = dynamic_cast<Button*>(c.get())) out.push_back(b->text());
    if (auto* l = dynamic_cast<Label*>(c.get())) out.push_back(l->text());
  }
  return out;
}

// Searches one given column, because the modes and the creative column each hold a button with the
// text BACK and a lookup by text over the whole menu could not tell them apart. Null when the
// column has none.
Button* back_of(const VBoxContainer* column) {
  for (const auto& c : column->children())
    if (auto* b = dynamic_cast<Button*>(c.get()); b && b->text() == "BACK") return b;
  return nullptr;
}

// The game's scene with its services and views, the sound on an offline mixer, and the user
// data in a temporary folder.
struct MenuTest : ::testing::Test {
  void SetUp() override {
    // The audio server is one object for the whole process, so whatever ran before is shut down
    // first and the offline mixer starts from a clean state.
    AudioServer::get().shutdown();
    AudioServer::get().start_offline();
    // These four setups live in statics. They are reset before the scene exists so that what a
    // test later finds in them comes from its own files or assignments. The temp member is
    // constructed before SetUp runs, so the temporary folder already stands here.
    GameSettings::init();
    SandboxSetup::init();
    BattleSetup::init();
    HalloweenMode::init();
    Sfx::asset_dir = build_dir() + "/assets";
    // The LAN page listens on a port of the system's choosing, never on one another program holds.
    LanSession::discovery_port = 0;
    scene = std::make_unique<Scene>();
    // The services go in before any view is opened, and the views are registered before open()
    // asks for one by its path.
    Game::install(*scene);
    Sfx::install(*scene);
    GameViews::register_all(*scene);
    // A fixed window size gives the layout checks, such as the band's width, the same ground on
    // each run.
    UiRoot::of(*scene).set_window_size({1280, 720});
    // Counts each view change of the scene, the first menu included, so a test that opens the menu
    // and then starts one game expects 2.
    scene->view_changing.connect(scene.get(), [this] { ++view_changes; });
  }
  void TearDown() override {
    // The scene goes first, so its views are torn down while the statics, the audio server and
    // this fixture's counter still exist. Resetting the statics first would let a dying view run
    // against them.
    scene.reset();
    // Static fields outlive the scene. Without these resets one test's mode would carry over to
    // the next: EachStartWritesItsModeFields, for one, ends with the LAN mode at CLIENT.
    Main::battle_mode = false;
    Main::sandbox_setup = std::nullopt;
    Main::lan_mode = LanMode::SOLO;
    Main::halloween = false;
    Main::menu_night = false;
    Main::custom_map = std::nullopt;
    Menu::_music_at = -1;
    Menu::creative_on_return = false;
    Menu::quit_program = nullptr;
    LanSession::last_error.clear();
    // Undoes the port 0 that SetUp chose for the test.
    LanSession::discovery_port = LanSession::DISCOVERY_PORT;
    MapEditor::testing = false;
    MapEditor::draft.reset();
    GameSettings::init();
    SandboxSetup::init();
    BattleSetup::init();
    HalloweenMode::init();
    AudioServer::get().shutdown();
  }

  /// Opens the menu view as the program does at start and runs its first frame.
  Menu* open() {
    // The change is deferred, hence two steps: the first ends by building the view, the second is
    // the first frame the new menu runs. A second call in one test replaces the view, so pointers
    // taken from the earlier menu must not be used after it.
    scene->change_view(ViewPaths::MENU);
    scene->step();  // the view is built at the end of this frame
    scene->step();
    return menu();
  }
  // Null whenever the current view is something else, such as a running session. Tests that come
  // back to the menu therefore assert on the result before using it.
  Menu* menu() const { return dynamic_cast<Menu*>(scene->current_view()); }
  // Rounds up to whole ticks, so the scene runs at least the time asked for. At 60 ticks a second,
  // 0.01 s would be 0.6 of a tick and runs 1, not 0.
  void seconds(double s) { scene->step_many(int(std::ceil(s * Scene::TICKS_PER_SECOND))); }
  // Emits the button's signal directly instead of sending a click, so the handler runs even if the
  // button's column is hidden. That is what lets tests check that the menu itself refuses input
  // while it is leaving.
  void press(const std::string& text) {
    Button* b = menu()->button(text);
    // A failed ASSERT returns from this helper only; the calling test goes on with its next line.
    ASSERT_NE(b, nullptr) << text;
    b->pressed.emit();
  }
  /// One press of the cancel action; whether something used it.
  bool escape() {
    InputEvent e;
    e.type = InputEventType::KEY;
    e.pressed = true;
    // The action is named in the event itself, so the test does not depend on which key is bound
    // to it.
    e.actions = {"ui_cancel"};
    Input::route(e, *scene);
    return e.handled;
  }
  Control* focused() const { return UiRoot::of(*scene).focused(); }
  // Reads the mute flag of the effects bus, which is separate from the music bus, so the music can
  // play while this is true.
  bool sfx_muted() const { return AudioServer::get().is_bus_mute(Sfx::BUS); }

  // Declared ahead of the scene, so it is destroyed after it: the folder is still there while the
  // scene goes down.
  TempDir temp;
  std::unique_ptr<Scene> scene;
  int view_changes = 0;
};

TEST_F(MenuTest, StartUpClearsTheModeLoadsTheRunAndBuildsAHiddenPassiveBackdrop) {
  // Each field is set to something other than its cleared value, as if a LAN Halloween game had
  // just ended, so the checks below can tell a real reset from a field that was clean anyway.
  Main::lan_mode = LanMode::HOST;
  Main::halloween = true;
  Main::custom_map = MapRecord{.name = "OLD"};
  MapEditor::testing = true;
  LanSession::get_or_create(*scene).game = {{"mode", "pvp"}};
  ConfigFile settings;
  settings.set("menu", "theme", GameSettings::THEME_HALLOWEEN);
  // save() returns an error text, and the empty string means success. The files must be written
  // before open(), because the menu reads them as it starts.
  ASSERT_EQ(settings.save(UserData::file("settings.cfg")), "");
  ConfigFile sandbox;
  sandbox.set("sandbox", "count", 3);
  ASSERT_EQ(sandbox.save(UserData::file("sandbox.cfg")), "");

  Menu* m = open();
  ASSERT_NE(m, nullptr) << "the menu view is a Menu";
  EXPECT_EQ(Main::lan_mode, LanMode::SOLO);
  EXPECT_FALSE(Main::halloween);
  EXPECT_FALSE(Main::custom_map.has_value());
  EXPECT_FALSE(MapEditor::testing);
  // The session object is looked up again and must still exist: it is its game record that is
  // emptied.
  EXPECT_TRUE(LanSession::find(*scene)->game.empty()) << "the LAN session was left";
  EXPECT_EQ(SandboxSetup::count, 3) << "the sandbox setup was read";
  // The settings were read before the theme was taken and the backdrop built from it.
  EXPECT_TRUE(m->night());
  EXPECT_TRUE(Main::menu_night);
  ASSERT_NE(m->main, nullptr);
  EXPECT_TRUE(m->main->spooky) << "the night backdrop is the cemetery";
  EXPECT_EQ(m->title_label()->text(), "ZEMRO SANDBOX");
  EXPECT_EQ(m->foot_line()->text(), "SOMETHING CRAWLS AMONG THE GRAVES");
  EXPECT_EQ(m->theme_name()->text(), "HALLOWEEN");

  // A passive session: no pause menu, no ragdoll but the crawler, its player and HUD out of sight.
  EXPECT_EQ(m->main->pause_menu, nullptr);
  // The single member of the group is the crawler, as the next line confirms, so the backdrop
  // session spawned no ragdolls of its own.
  EXPECT_EQ(scene->group_size("npc"), 1u);
  EXPECT_TRUE(scene->nodes_in_group("npc").front() == m->zemro.get());
  EXPECT_FALSE(m->main->keys_enabled);
  EXPECT_FALSE(m->main->hud->is_visible());
  EXPECT_FALSE(m->main->player->is_visible());
  EXPECT_EQ(m->main->player->global_position(), Menu::PLAYER_PARK);
  EXPECT_TRUE(m->cam->is_current());

  // Effects muted and the cover black until the reveal; the music rises from -40 dB.
  EXPECT_TRUE(sfx_muted());
  EXPECT_EQ(m->cover()->rect_color().w, 1.0f);
  ASSERT_NE(m->music()->stream(), nullptr) << "the menu music is built with the game";
  EXPECT_TRUE(m->music()->is_playing());
  EXPECT_EQ(m->music()->bus(), Sfx::MUSIC_BUS);
  // The half decibel of tolerance leaves room for the rise that may already have begun in the
  // frames open() ran.
  EXPECT_NEAR(m->music()->volume_db(), Menu::MUSIC_LOW_DB, 0.5);
  // Half a second is too early for the crawl, so the cover and the mute must both still hold.
  seconds(0.5);
  EXPECT_FALSE(m->revealed());
  EXPECT_TRUE(sfx_muted());
  while (!m->revealed() && scene->game_time() < 8.5) seconds(0.05);
  // The loop above gives up at 8.5 s of game time, so a crawler that does not get going fails here
  // instead of hanging the test.
  EXPECT_TRUE(m->revealed()) << "once its crawler crawls";
  EXPECT_FALSE(sfx_muted());
  seconds(Menu::FADE + 0.1);
  EXPECT_EQ(m->cover()->rect_color().w, 0.0f);
  // The rise began with the first frame, before the reveal, so a further MUSIC_IN seconds is sure
  // to carry it past its end.
  seconds(Menu::MUSIC_IN);
  EXPECT_NEAR(m->music()->volume_db(), Menu::MUSIC_DB, 1e-3);
  EXPECT_EQ(view_changes, 1) << "the menu stays";
}

// Building the menu can take a long frame on a software renderer; the music's rise is timed
// from the first frame shown, so that frame's time does not jump it ahead.
TEST_F(MenuTest, TheMusicRiseStartsAtTheFirstShownFrame) {
  scene->change_view(ViewPaths::MENU);
  scene->iterate(1.0 / 60.0);  // the view is built at the end of this frame
  Menu* m = menu();
  ASSERT_NE(m, nullptr);
  // iterate() takes the frame's length from the caller, which step() does not, so one 2.5 s frame
  // can be imitated. The volume must still be at its lowest afterwards.
  scene->iterate(2.5);  // the long first frame
  EXPECT_NEAR(m->music()->volume_db(), Menu::MUSIC_LOW_DB, 1e-3);
  scene->iterate(0.2);
  // A quarter sine over MUSIC_IN: nothing at 0, all 34 dB at the end, and steepest at the start.
  // Halfway through it has already risen 34 x 0.707, about 24 dB. A linear rise would give a
  // smaller value at 0.2 s.
  const double rise = 34.0 * std::sin(0.2 / Menu::MUSIC_IN * glm::pi<double>() / 2);
  EXPECT_NEAR(m->music()->volume_db(), Menu::MUSIC_LOW_DB + rise, 0.05) << "0.2 s into the rise";
}

TEST_F(MenuTest, ColumnsCaptionsAndQuietFirstFocus) {
  Menu* m = open();
  EXPECT_EQ(texts(m->main_column()),
            (std::vector<std::string>{"ZEMRO SANDBOX", "A C T I V E   R A G D O L L", "START TEST", "LAN",
                                      "CREATIVE SPACE", "SETTINGS", "QUIT", "PRIVACY POLICY"}));
  // Both tints act on the label, so their product is what has to be plain white; either one alone
  // could hide a tint in the other.
  EXPECT_EQ(m->title_label()->modulate * m->title_label()->self_modulate, glm::vec4(1));
  EXPECT_EQ(texts(m->modes_column()),
            (std::vector<std::string>{
                "START TEST", "C H O O S E   A   M O D E", "SANDBOX", "      you, the guns and the Zemros",
                "ZEMRO VS ZEMRO", "      two teams fight for the point; you watch or join one", "HALLOWEEN",
                "      the cemetery at night: pumpkin heads with katanas", "BACK"}));
  EXPECT_EQ(texts(m->creative_column()),
            (std::vector<std::string>{"CREATIVE SPACE", "M A K E   Y O U R   O W N", "WORKBENCH",
                                      "      your guns, built part by part", "MAP EDITOR",
                                      "      maps for the sandbox, Zemro vs Zemro and LAN", "ARM POSES",
                                      "      how the arms hold the guns (PLAY AS: ARMS)", "BACK"}));
  EXPECT_TRUE(m->main_column()->is_visible());
  EXPECT_FALSE(m->modes_column()->is_visible());
  EXPECT_FALSE(m->creative_column()->is_visible());
  EXPECT_EQ(m->foot_line()->text(), "SPECIMEN UNDER OBSERVATION");
  EXPECT_EQ(m->theme_name()->text(), "STANDARD");
  EXPECT_EQ(m->button("PRIVACY POLICY")->custom_minimum_size(), Menu::PRIVACY_BUTTON);
  // Focus is placed without input so that keys work at once, and the next check makes sure this
  // placement does not count as a move that plays the interface sound.
  EXPECT_EQ(focused(), m->button("START TEST"));
  EXPECT_EQ(Sfx::get().ui_player()->voice_count(), 0) << "the first focus makes no sound";
  EXPECT_FALSE(m->main->spooky);

  // A phone has no LAN.
  GameSettings::phone = true;
  Menu* phone = open();
  EXPECT_EQ(phone->button("LAN"), nullptr);
  EXPECT_NE(phone->button("CREATIVE SPACE"), nullptr);
}

TEST_F(MenuTest, ButtonsOpenTheirScreensAndCancelWalksBack) {
  Menu* m = open();
  // Nothing lies behind the main column, so the event must come back unhandled.
  EXPECT_FALSE(escape()) << "the main column ignores the cancel action";
  EXPECT_TRUE(m->main_column()->is_visible());

  press("START TEST");
  EXPECT_TRUE(m->modes_column()->is_visible());
  EXPECT_EQ(focused(), m->button("SANDBOX"));
  struct Setup {
    const char* button;
    SetupPanel* panel;
    const char* title;
  };
  for (const Setup& s : {Setup{"SANDBOX", m->sandbox_setup(), "SANDBOX"},
                         Setup{"ZEMRO VS ZEMRO", m->battle_setup(), "ZEMRO VS ZEMRO"},
                         Setup{"HALLOWEEN", m->halloween_setup(), "HALLOWEEN"}}) {
    // Each pass needs the modes column open. The escape at the end of the pass returns to it,
    // which is why the loop can press the next button straight away.
    press(s.button);
    EXPECT_FALSE(m->modes_column()->is_visible()) << s.button;
    EXPECT_TRUE(s.panel->is_visible()) << s.button;
    EXPECT_EQ(s.panel->title(), s.title);
    EXPECT_EQ(focused(), s.panel->start_button()) << s.button;
    // The band widens over BAND_TIME, so the test waits it out with a small margin and then has
    // the layout brought up to date before reading the size.
    seconds(Menu::BAND_TIME + 0.05);
    UiRoot::of(*scene).update_layout();
    EXPECT_FLOAT_EQ(m->band()->size().x, Menu::BAND_WIDE) << s.button;
    EXPECT_TRUE(escape());
    EXPECT_FALSE(s.panel->is_visible()) << s.button;
    EXPECT_TRUE(m->modes_column()->is_visible()) << s.button;
    // Focus goes back to the button that opened the panel, not to the first one of the column.
    EXPECT_EQ(focused(), m->button(s.button));
    seconds(Menu::BAND_TIME + 0.05);
    UiRoot::of(*scene).update_layout();
    EXPECT_FLOAT_EQ(m->band()->size().x, Menu::BAND_WIDTH) << s.button;
  }
  // The cancel action was used for the panels; here the BACK button covers the other way out of
  // the column.
  back_of(m->modes_column())->pressed.emit();
  EXPECT_TRUE(m->main_column()->is_visible());
  EXPECT_EQ(focused(), m->button("START TEST"));

  // The LAN page and the settings take the main column's place and the foot line's.
  struct Page {
    const char* button;
    Control* page;
  };
  for (const Page& p : {Page{"LAN", m->lan_menu()}, Page{"SETTINGS", m->settings_menu()}}) {
    press(p.button);
    EXPECT_TRUE(p.page->is_visible()) << p.button;
    EXPECT_FALSE(m->main_column()->is_visible()) << p.button;
    EXPECT_FALSE(m->foot_line()->is_visible()) << p.button;
    EXPECT_TRUE(escape());
    EXPECT_FALSE(p.page->is_visible()) << p.button;
    EXPECT_TRUE(m->main_column()->is_visible()) << p.button;
    EXPECT_TRUE(m->foot_line()->is_visible()) << p.button;
    EXPECT_EQ(focused(), m->button(p.button));
  }

  // The benches open over the creative column and pause the backdrop; each closes on the
  // cancel action first, then the column goes back.
  press("CREATIVE SPACE");
  EXPECT_TRUE(m->creative_column()->is_visible());
  EXPECT_EQ(focused(), m->button("WORKBENCH"));
  struct Bench {
    const char* button;
    ScreenPanel* bench;
  };
  for (const Bench& b : {Bench{"WORKBENCH", m->workbench()}, Bench{"ARM POSES", m->arms_bench()}}) {
    press(b.button);
    // The cancel action below must reach the bench although the scene is paused, and it must close
    // only the bench: the creative column is expected to be visible still.
    EXPECT_TRUE(b.bench->is_open()) << b.button;
    EXPECT_TRUE(scene->is_paused()) << b.button;
    EXPECT_TRUE(escape());
    EXPECT_FALSE(b.bench->is_open()) << b.button;
    EXPECT_FALSE(scene->is_paused()) << b.button;
    EXPECT_TRUE(m->creative_column()->is_visible()) << b.button;
    EXPECT_EQ(focused(), m->button(b.button));
  }
  EXPECT_TRUE(escape());
  EXPECT_TRUE(m->main_column()->is_visible());
  EXPECT_EQ(focused(), m->button("CREATIVE SPACE"));

  std::string opened;
  const auto real = Menu::open_local_page;
  Menu::open_local_page = [&](const std::string& page) {
    opened = page;
    return std::string();
  };
  press("PRIVACY POLICY");
  Menu::open_local_page = real;
  EXPECT_EQ(opened, Menu::PRIVACY_PAGE);
  EXPECT_NE(System::file_url_under(build_dir(), Menu::PRIVACY_PAGE), "") << "the page ships with the build";

  int quits = 0;
  // This function also refers to a local; TearDown clears it so that it cannot be called once the
  // test is over.
  Menu::quit_program = [&] { ++quits; };
  press("QUIT");
  EXPECT_EQ(quits, 1);
}

// A chosen kit set on the SANDBOX panel dresses and arms every ragdoll of the session, and the
// menu shown again afterwards offers the same picks.
TEST_F(MenuTest, AChosenKitReachesEveryRagdollAndIsOfferedAgain) {
  Menu* m = open();
  press("START TEST");
  press("SANDBOX");
  SandboxSetup* panel = m->sandbox_setup();
  panel->loadout_chip(SandboxSetup::Loadout::CHOSEN)->press();
  // The count is set on the slider and the kit on the chips, as a player would do it, so the path
  // from controls to the started session is covered as well as the record.
  panel->count_slider()->set_value(5);
  for (const char* chip : {"SHOTGUN", "VEST", "PADS"}) panel->kit_panel()->chip(chip)->press();
  panel->start_button()->press();
  // The session opens after the music has faded for MUSIC_OUT seconds; the extra 60 percent leaves
  // time for the view to change and the ragdolls to be spawned.
  seconds(Menu::MUSIC_OUT * 1.6);
  ASSERT_NE(dynamic_cast<Main*>(scene->current_view()), nullptr);
  const std::vector<Node*> npcs = scene->nodes_in_group("npc");
  EXPECT_EQ(npcs.size(), 5u);
  // Every ragdoll is checked rather than the first one, since the kit is applied to each of the
  // five separately.
  for (Node* n : npcs) {
    auto* r = dynamic_cast<ActiveRagdoll*>(n);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(KitPanel::wears(r, {{"vest", true}, {"pads", true}})) << r->tag();
    EXPECT_EQ(r->personality(), RagdollBody::Personality::CURIOUS) << r->tag();
    ASSERT_NE(r->gun.get(), nullptr) << r->tag();
    EXPECT_EQ(r->gun->weapon().name, "Shotgun") << r->tag();
  }
  // The way back is a deferred view change, so it takes the same two steps as open(). The earlier
  // menu and panel pointers belong to a view that is gone, and the checks below use the new menu.
  dynamic_cast<Main*>(scene->current_view())->pause_menu->to_main_menu();
  scene->step();
  scene->step();
  Menu* back = menu();
  ASSERT_NE(back, nullptr);
  KitPanel* kit = back->sandbox_setup()->kit_panel();
  EXPECT_TRUE(kit->is_visible());
  EXPECT_TRUE(kit->chip("SHOTGUN")->is_pressed());
  EXPECT_TRUE(kit->chip("VEST")->is_pressed());
  EXPECT_EQ(back->sandbox_setup()->count_text(), "5");
}

TEST_F(MenuTest, SandboxStartWritesItsSetupAndOpensOneSessionAfterTheMusicFade) {
  Menu* m = open();
  // Set after open(), which reads the sandbox setup and could replace the value.
  SandboxSetup::count = 2;
  press("START TEST");
  press("SANDBOX");
  // The blood's clear count runs on across tests, so the check after the start compares with this
  // baseline and not with zero.
  const int clears = Blood::get().clears;
  m->sandbox_setup()->start_button()->pressed.emit();
  ASSERT_TRUE(Main::sandbox_setup.has_value());
  // The record is written at the press, before the fade. With no kit chosen the kit is an empty
  // object, and no map entry appears.
  EXPECT_EQ(Main::sandbox_setup->to_json(),
            (nlohmann::json{{"count", 2}, {"kit", nlohmann::json::object()}}));
  EXPECT_FALSE(Main::battle_mode);
  EXPECT_FALSE(Main::custom_map.has_value()) << "the default map id plays the hall";
  EXPECT_FALSE(m->rules_running());
  // Further starts during the fade change nothing.
  m->sandbox_setup()->start_button()->pressed.emit();
  m->battle_setup()->start_button()->pressed.emit();
  m->lan_menu()->start_match.emit(LanMode::HOST);
  press("THEME");
  EXPECT_FALSE(escape()) << "the setup panel no longer answers the cancel action";
  EXPECT_TRUE(m->sandbox_setup()->is_visible());
  EXPECT_FALSE(Main::battle_mode);
  EXPECT_EQ(Main::lan_mode, LanMode::SOLO);
  EXPECT_EQ(GameSettings::menu_theme, 0);

  // The session must not open while the music is still going down: half the fade leaves the menu
  // in place, and one more whole MUSIC_OUT is past its end.
  seconds(Menu::MUSIC_OUT * 0.5);
  EXPECT_EQ(scene->current_view(), m) << "the music fades first";
  EXPECT_LT(m->music()->volume_db(), Menu::MUSIC_LOW_DB * 0.1f);
  seconds(Menu::MUSIC_OUT);
  auto* session = dynamic_cast<Main*>(scene->current_view());
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(scene->current_view_path(), ViewPaths::MAIN);
  EXPECT_EQ(scene->group_size("npc"), 2u) << "the chosen count";
  EXPECT_NE(session->pause_menu, nullptr);
  EXPECT_FALSE(sfx_muted()) << "leaving the menu unmutes the effects";
  EXPECT_GT(Blood::get().clears, clears);
  EXPECT_FALSE(Blood::get().last_keep_living);
  // Two idle seconds give a second start, had one been queued during the fade, time to show itself
  // as a third view change.
  seconds(2.0);
  EXPECT_EQ(view_changes, 2) << "the menu, then one session";

  // The pause menu's way back opens the main column again.
  session->pause_menu->to_main_menu();
  scene->step();
  scene->step();
  Menu* back = menu();
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->main_column()->is_visible());
  EXPECT_EQ(focused(), back->button("START TEST"));
  EXPECT_TRUE(sfx_muted()) << "muted again until the new backdrop is revealed";
}

TEST_F(MenuTest, EachStartWritesItsModeFields) {
  // A map's id is the path of its file, so this path can be handed directly to the two setups
  // below.
  const std::string map_file = UserData::file(MapStore::DIR, "yard.json");
  ASSERT_EQ(JsonFile::write(map_file,
                            {{"v", 1}, {"name", "YARD"}, {"size", 1}, {"pieces", nlohmann::json::array()}}),
            "");
  // One way of starting a game and the mode fields it must leave behind. The false entries matter
  // as much as the true ones, since a start must also leave the other modes off.
  struct Case {
    const char* name;
    std::function<void(Menu*)> start;
    bool battle;
    LanMode lan;
    bool halloween;
    bool custom_map;
    bool sandbox_record;  ///< the start writes the sandbox's record
  };
  const Case cases[] = {
      {"sandbox on a map",
       [&](Menu* m) {
         // The map is picked inside the start function, after open() has run, so reading the setup
         // on start-up cannot overwrite it.
         SandboxSetup::map_id = map_file;
         m->sandbox_setup()->start.emit();
       },
       false, LanMode::SOLO, false, true, true},
      {"battle on a map",
       [&](Menu* m) {
         BattleSetup::map_id = map_file;
         m->battle_setup()->start.emit();
       },
       true, LanMode::SOLO, false, true, false},
      {"night", [](Menu* m) { m->halloween_setup()->start.emit(); }, false, LanMode::SOLO, true, false, false},
      {"lan client", [](Menu* m) { m->lan_menu()->start_match.emit(LanMode::CLIENT); }, false,
       LanMode::CLIENT, false, false, false},
  };
  constexpr int UNTOUCHED = -1;  // a count no start writes
  for (const Case& c : cases) {
    // Planted before each case so that a start which writes the record can be told from one that
    // leaves it alone.
    Main::sandbox_setup = SandboxSetupRecord{.count = UNTOUCHED};
    Menu* m = open();
    c.start(m);
    // The fields are checked right after the signal, without waiting for the fade: they are set at
    // the start itself. The next open() then replaces the menu that is still fading.
    EXPECT_TRUE(m->starting()) << c.name;
    EXPECT_EQ(Main::battle_mode, c.battle) << c.name;
    EXPECT_EQ(Main::lan_mode, c.lan) << c.name;
    EXPECT_EQ(Main::halloween, c.halloween) << c.name;
    EXPECT_EQ(Main::custom_map.has_value(), c.custom_map) << c.name;
    if (c.custom_map) {
      EXPECT_EQ(Main::custom_map->name, "YARD") << c.name;
    }
    if (!c.sandbox_record) {
      // Goes through value_or so that an empty record is compared by way of a default one instead
      // of being dereferenced.
      EXPECT_EQ(Main::sandbox_setup.value_or(SandboxSetupRecord{}).count, UNTOUCHED) << c.name;
    }
    // Cleared for the next case, as a map left over here could reach a start that expects none.
    SandboxSetup::map_id.clear();
    BattleSetup::map_id.clear();
  }
}

TEST_F(MenuTest, ThemeSwitchSavesTheThemeAndKeepsTheMusicGoing) {
  Menu* m = open();
  // Moves to a position the music could not have reached by itself in two frames, so finding it
  // again after the reload proves it was handed over.
  m->music()->seek(12.5);
  press("THEME");
  EXPECT_EQ(GameSettings::menu_theme, GameSettings::THEME_HALLOWEEN);
  ConfigFile saved;
  // Read back from disk at once: the theme is saved at the press, not when the view is reloaded.
  ASSERT_TRUE(saved.load(UserData::file("settings.cfg")));
  EXPECT_EQ(saved.get_int("menu", "theme", -1), GameSettings::THEME_HALLOWEEN);
  m->sandbox_setup()->start.emit();
  EXPECT_FALSE(Main::sandbox_setup.has_value()) << "a start after the switch is ignored";

  // Halfway through the fade the cover must be clearly darkening while the old view is still up.
  // The second wait below passes the end of the fade and the reload.
  seconds(Menu::FADE * 0.5);
  EXPECT_GT(m->cover()->rect_color().w, 0.2f) << "the backdrop fades to black";
  EXPECT_EQ(view_changes, 1);
  seconds(Menu::FADE);
  EXPECT_EQ(view_changes, 2) << "the menu view was reloaded";
  Menu* again = menu();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->night());
  EXPECT_TRUE(again->main->spooky);
  EXPECT_NEAR(again->music()->playback_position(), 12.5, 0.1) << "the music goes on where it was";
  EXPECT_FLOAT_EQ(again->music()->volume_db(), Menu::MUSIC_DB) << "at its level, without fading in";
  // -1 means no position is waiting. The new menu has used up the stored one, so a later menu
  // would not jump to it.
  EXPECT_EQ(Menu::_music_at, -1);
}

TEST_F(MenuTest, MapEditorRoundTripReturnsToTheCreativeColumn) {
  Menu* m = open();
  press("CREATIVE SPACE");
  press("MAP EDITOR");
  // Set on leaving and read by the next menu, which clears it again. It is how the choice of
  // column survives the destruction of this view.
  EXPECT_TRUE(Menu::creative_on_return);
  press("WORKBENCH");
  EXPECT_FALSE(m->workbench()->is_open()) << "nothing else opens once leaving";
  seconds(Menu::MUSIC_OUT + 0.1);
  auto* editor = dynamic_cast<MapEditor*>(scene->current_view());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(scene->current_view_path(), ViewPaths::MAP_EDITOR);

  editor->exit_to_menu();
  scene->step();
  scene->step();
  Menu* back = menu();
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(Menu::creative_on_return);
  EXPECT_TRUE(back->creative_column()->is_visible());
  EXPECT_FALSE(back->main_column()->is_visible());
  EXPECT_EQ(focused(), back->button("MAP EDITOR"));
}

// TEST in the editor plays a sandbox game on its map whatever mode came before; the pause
// menu's way back opens the editor on the same map.
TEST_F(MenuTest, AnEditorTestPlaysItsMapAndComesBackToIt) {
  // The editor is opened directly, with no menu start-up before it, so any clearing of these
  // fields has to come from the editor's own test().
  Main::battle_mode = true;
  Main::halloween = true;
  Main::lan_mode = LanMode::HOST;
  scene->change_view(ViewPaths::MAP_EDITOR);
  scene->step();
  scene->step();
  auto* editor = dynamic_cast<MapEditor*>(scene->current_view());
  ASSERT_NE(editor, nullptr);
  // The piece kind must be selected before place() is called; the single block gives the map a
  // count of 1 that can be followed through the session and back.
  editor->select("block");
  editor->place({3, 0, 3});
  const int clears = Blood::get().clears;
  editor->test();
  ASSERT_TRUE(Main::custom_map.has_value());
  EXPECT_EQ(Main::custom_map->pieces.size(), 1u);
  EXPECT_FALSE(Main::battle_mode);
  EXPECT_FALSE(Main::halloween);
  EXPECT_EQ(Main::lan_mode, LanMode::SOLO);
  EXPECT_FALSE(Main::sandbox_setup.has_value());
  EXPECT_GT(Blood::get().clears, clears);
  // No music fade comes before this change, so two steps are enough to have the session built and
  // running.
  scene->step();
  scene->step();
  auto* session = dynamic_cast<Main*>(scene->current_view());
  ASSERT_NE(session, nullptr);
  EXPECT_NE(dynamic_cast<CustomLevel*>(session->level), nullptr);
  ASSERT_NE(session->pause_menu, nullptr);
  // This flag tells a test game from an ordinary one on a custom map, and it has to be off again
  // once the editor is back.
  EXPECT_TRUE(MapEditor::testing);
  session->pause_menu->to_editor();
  scene->step();
  scene->step();
  editor = dynamic_cast<MapEditor*>(scene->current_view());
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(MapEditor::testing);
  EXPECT_EQ(editor->map().pieces.size(), 1u);
  EXPECT_FALSE(editor->dirty());
}

TEST_F(MenuTest, ALanErrorOpensTheLanPageWithIt) {
  // Left in a static as a LAN game would leave it, since the view that met the error is gone by
  // the time the menu is built.
  LanSession::last_error = "THE HOST LEFT";
  Menu* m = open();
  EXPECT_TRUE(m->lan_menu()->is_visible());
  EXPECT_FALSE(m->main_column()->is_visible());
  EXPECT_EQ(m->lan_menu()->status_line()->text(), "THE HOST LEFT");
  // Taken over by the page and emptied, so the next menu opens on its main column again.
  EXPECT_EQ(LanSession::last_error, "");
  EXPECT_TRUE(escape());
  EXPECT_EQ(focused(), m->button("LAN"));
}

// The backdrop's events as the menu raises them, with the game time of each.
struct BackdropLog {
  struct Event {
    double t;
    Menu::BackdropEvent e;
    Menu::BackdropWhy why;
  };
  std::vector<Event> events;
  // The handler keeps this object's address, so a log must stay where it was made and outlive the
  // frames in which its menu can raise events.
  BackdropLog(Scene& scene, Menu* m) {
    m->backdrop_event.connect(m, [this, &scene](Menu::BackdropEvent e, Menu::BackdropWhy why) {
      events.push_back({scene.game_time(), e, why});
    });
  }
  // Null when the event has not happened. The pointer leads into the vector and is good only until
  // another event is added, so it is read before the scene is stepped on.
  const Event* first(Menu::BackdropEvent e) const {
    for (const Event& ev : events)
      if (ev.e == e) return &ev;
    return nullptr;
  }
};

TEST_F(MenuTest, TheCrawlerIsShotThroughBothThighsRevealedOnceItCrawlsAndFollowed) {
  Menu* m = open();
  BackdropLog log(*scene, m);
  ActiveRagdoll* z = m->zemro.get();
  ASSERT_NE(z, nullptr);
  // No walk target and no AI: the crawler does not take its orders from the usual ragdoll
  // behaviour.
  EXPECT_FALSE(z->steering().walk_target.get());
  EXPECT_FALSE(z->ai_enabled);
  EXPECT_EQ(z->personality(), RagdollBody::Personality::CURIOUS);
  // The camera jumped to the crawler's side: 4.3 m to the lane's left (+Z), 0.95 m up.
  const glm::vec3 pelvis = z->part(RagdollBody::PELVIS)->global_position();
  EXPECT_NEAR(m->cam->global_position().z, pelvis.z + 4.3f, 0.05f);
  EXPECT_NEAR(m->cam->global_position().y, Menu::LANE_START.y + 0.95f, 1e-3f);

  // Brackets the moment of the shots: none by this point, both done a tenth of a second later.
  // Until then the femur is at its full value of 1.
  seconds(0.25);
  EXPECT_EQ(log.first(Menu::BackdropEvent::SHOT), nullptr);
  EXPECT_EQ(RagdollInspector::anatomy(*z)->get_organ("r_femur")->hp, 1.0f);
  seconds(0.1);
  ASSERT_NE(log.first(Menu::BackdropEvent::SHOT), nullptr);
  for (const char* femur : {"r_femur", "l_femur"})
    EXPECT_LE(RagdollInspector::anatomy(*z)->get_organ(femur)->hp, 0.3f) << femur;
  // Broken femurs and spent legs keep it from standing, so crawling is what remains, while the
  // next check makes sure the wounds did not kill it.
  EXPECT_EQ(z->leg_hp()[Side::L], 0.0f);
  EXPECT_EQ(z->leg_hp()[Side::R], 0.0f);
  EXPECT_FALSE(z->is_dead());
  EXPECT_TRUE(sfx_muted()) << "the shots are not heard";

  while (!m->revealed() && scene->game_time() < 8.2) seconds(0.05);
  ASSERT_TRUE(m->revealed()) << "within 8 s";
  // The reveal has to come from the crawl itself; the reason tells it apart from a cover lifted on
  // any other ground.
  EXPECT_EQ(log.first(Menu::BackdropEvent::REVEAL)->why, Menu::BackdropWhy::CRAWLING);
  EXPECT_TRUE(z->crawling());
  EXPECT_FALSE(sfx_muted());
  seconds(Menu::FADE + 0.05);
  EXPECT_EQ(m->cover()->rect_color().w, 0.0f);

  // It crawls down the lane (toward -X) and the camera keeps at its side.
  const glm::vec3 from = z->center();
  seconds(10);
  EXPECT_LT(z->center().x, from.x - 1.5f);
  // Blood is still near three quarters of the maximum or above after the long crawl, so bleeding
  // does not end the scene early.
  EXPECT_GT(z->blood(), 0.75f * RagdollPhysiology::BLOOD_MAX - 1.0f);
  const glm::vec3 now = z->part(RagdollBody::PELVIS)->global_position();
  // The lane runs toward -X, so subtracting 0.4 m puts the camera slightly ahead of the pelvis.
  // The wide tolerance allows for it trailing the body's uneven pulls.
  EXPECT_NEAR(m->cam->global_position().x, now.x - 0.4f, 0.6f);
  // The height comes from the lane, not from the pelvis, so the picture does not bob with the
  // crawl.
  EXPECT_NEAR(m->cam->global_position().y, Menu::LANE_START.y + 0.95f, 1e-3f);
  EXPECT_EQ(log.first(Menu::BackdropEvent::RESTART), nullptr);
}

// Moves a whole body by `by` (m), keeping its velocities.
void move_body(ActiveRagdoll* z, const glm::vec3& by) {
  // All parts get the same offset, so their positions relative to each other stay as they were and
  // the joints are not pulled. Empty slots in the list are skipped.
  for (RigidBody* p : z->parts())
    if (p) p->set_global_position(p->global_position() + by);
}

TEST_F(MenuTest, ACrawlThatStallsFaintsOrRunsLongRestartsBehindTheCover) {
  struct Case {
    const char* name;
    std::function<void(ActiveRagdoll*, Scene&)> meddle;  // once revealed
    Menu::BackdropWhy why;
    double within;  // s after the reveal
  };
  const Case cases[] = {
      {"held in place",
       [](ActiveRagdoll* z, Scene&) {
         for (RigidBody* p : z->parts())
           if (p) p->set_frozen(true);
       },
       // The check compares the chest every 8 s; the first window may still hold the crawl
       // it made just before being held, so the stall is certain by the second.
       Menu::BackdropWhy::STALLED, 2 * Menu::STALL_T + 0.2},
      {"fainted", [](ActiveRagdoll* z, Scene&) { RagdollInspector::shock(*z) = 1.0f; },
       Menu::BackdropWhy::FAINTED, 0.2},
      {"dead", [](ActiveRagdoll* z, Scene&) { z->_die(); }, Menu::BackdropWhy::DEAD, 0.2},
      // Put back 8 m whenever it is 10 m down the lane, it never reaches the lane's end.
      {"crawling on",
       [](ActiveRagdoll* z, Scene&) {
         const glm::vec3 back = Menu::LANE_START - z->center();
         // The height is dropped from the way back, so the body is moved along the floor and not
         // into it or off it.
         const glm::vec3 flat_back(back.x, 0.0f, back.z);
         // At 10.1 m from the start it is put back to 2.1 m and crawls on. The length is above 10
         // here, so normalizing cannot divide by zero.
         if (glm::length(flat_back) > 10.0f) move_body(z, glm::normalize(flat_back) * 8.0f);
       },
       Menu::BackdropWhy::TIMEOUT, Menu::CRAWL_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Menu* m = open();
    BackdropLog log(*scene, m);
    ActiveRagdoll* z = m->zemro.get();
    while (!m->revealed()) seconds(0.05);
    seconds(Menu::FADE + 0.05);
    // Taken once the cover has cleared, so the allowance in each case counts from here and has the
    // fade's length as slack.
    const double revealed = scene->game_time();
    while (!log.first(Menu::BackdropEvent::RESTART) && scene->game_time() < revealed + c.within) {
      // Applied before every tick, not once: the crawl-on case has to react to the distance each
      // time, and shock set a single time could wear off.
      c.meddle(z, *scene);
      scene->step();
    }
    const BackdropLog::Event* restart = log.first(Menu::BackdropEvent::RESTART);
    ASSERT_NE(restart, nullptr);
    EXPECT_EQ(restart->why, c.why);
    // Black over the fade, then a fresh crawler at the lane's start.
    seconds(Menu::FADE + 0.05);
    EXPECT_EQ(m->cover()->rect_color().w, 1.0f);
    EXPECT_FALSE(m->revealed());
    ActiveRagdoll* next = m->zemro.get();
    ASSERT_NE(next, nullptr);
    // Only the addresses are compared; the old crawler may be freed by now and must not be read.
    EXPECT_NE(next, z);
    EXPECT_LT(glm::distance(next->center(), Menu::LANE_START), 1.5f);
    EXPECT_EQ(scene->group_size("npc"), 1u) << "the old crawler is gone";
    EXPECT_FALSE(sfx_muted()) << "a restart does not mute the effects again";
    scene->change_view(ViewPaths::MENU);  // the next case builds a new menu
    // Replaces the menu while this pass's log is still in scope, since the menu's handler points
    // to it.
    scene->step();
  }
}

TEST_F(MenuTest, ACrawlerFreedByAnythingElseLeavesTheBackdropStandingStill) {
  Menu* m = open();
  BackdropLog log(*scene, m);
  while (!m->revealed()) seconds(0.05);
  seconds(Menu::FADE + 0.05);
  // Freed from outside the menu's own restart, which leaves the menu with an empty handle instead
  // of a crawler.
  m->zemro.get()->free_later();
  seconds(0.1);
  const glm::vec3 cam = m->cam->global_position();
  const size_t events = log.events.size();
  // Long enough for the crawl's time limit to run out, so a timer still counting without a crawler
  // would show up as a new event.
  seconds(Menu::CRAWL_MAX);
  EXPECT_EQ(log.events.size(), events);
  // Compared exactly, with no tolerance: the camera must not be moved at all.
  EXPECT_EQ(m->cam->global_position(), cam);
  EXPECT_EQ(m->cover()->rect_color().w, 0.0f);
}

// With the settings, the workbench store and the sandbox setup all garbage, the game starts on
// their defaults and says so: one line on stderr per file and one notice line per file in the
// menu. The menu after it has nothing more to say.
TEST_F(MenuTest, EachDamagedFileIsSaidOnStderrAndOnceInTheNextMenu) {
  // The store is a static that loads once. Marking it unread and emptying it makes the next menu
  // read the damaged file instead of keeping what an earlier test loaded.
  Workbench::_loaded = false;
  Workbench::presets.clear();
  const char* files[] = {"settings.cfg", "workbench.cfg", "sandbox.cfg"};
  // Two lines of bytes that do not parse, which gives the count of 2 in the expected message. The
  // temporary stream closes at the end of the statement, so the file is complete before the menu
  // reads it.
  for (const char* name : files) std::ofstream(UserData::file(name)) << "\x01\x02 garbage\n\xff\n";
  // Empties the list of reports, so damage noted before this point cannot appear in the notice.
  DamagedFiles::take();
  ::testing::internal::CaptureStderr();
  Menu* m = open();
  const std::string said = ::testing::internal::GetCapturedStderr();
  for (const char* name : files) {
    // Stops before the path of the kept copy, which depends on the temporary folder.
    const std::string line = std::string(name) + " is damaged (2 lines could not be read): kept as ";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_TRUE(std::filesystem::exists(UserData::file(name) + ".bad")) << name;
  }
  EXPECT_EQ(SandboxSetup::count, SandboxSetup::DEFAULT_COUNT);
  ASSERT_NE(m->notice(), nullptr);
  EXPECT_TRUE(m->notice()->is_visible());
  // The lines follow the order in which the files are reported: settings, workbench, then sandbox.
  EXPECT_EQ(m->notice()->text(),
            "SETTINGS.CFG WAS DAMAGED: KEPT AS SETTINGS.CFG.BAD\n"
            "WORKBENCH.CFG WAS DAMAGED: KEPT AS WORKBENCH.CFG.BAD\n"
            "SANDBOX.CFG WAS DAMAGED: KEPT AS SANDBOX.CFG.BAD");

  scene->change_view(ViewPaths::MENU);
  scene->step();
  scene->step();
  ASSERT_NE(menu(), nullptr);
  // Reporting takes the entries off the list, and the damaged files have been moved aside, so the
  // second menu builds no notice at all instead of a hidden one.
  EXPECT_EQ(menu()->notice(), nullptr);
  // Makes the next user of the workbench load its own file and not the defaults this test left in
  // memory.
  Workbench::_loaded = false;
}
}  // namespace
