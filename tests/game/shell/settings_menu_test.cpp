/*
 * Tests the settings panel from the outside: keys and pointer events go into the interface, and
 * the checks read the texts shown, the GameSettings values, the calls made to the window and the
 * file on disk. A change applies at once through the GameSettings hooks, while the file is written
 * when the panel closes. The fixture replaces the window with a few fields, the sound device with
 * an offline mixer and the time with a number, so nothing depends on the machine. GameSettings,
 * the audio server and the touch editor opener are shared by the whole process, so they are set up
 * and put back around each test.
 */
#include "game/shell/settings_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/core/sfx.h"
#include "game/core/ui_style.h"
#include "platform/audio/audio_player.h"
#include "platform/audio/audio_server.h"
#include "platform/input/input_event.h"
#include "platform/scene/scene.h"
#include "platform/system/system.h"
#include "platform/ui/button.h"
#include "platform/ui/h_slider.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_root.h"
#include "platform/ui/vbox_container.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using GS = GameSettings;

namespace {
// The build folder from the environment wins; without it the assets are looked for beside the
// folder that holds the test program.
std::string built_assets() {
  const std::string build = System::env("ZEMRO_BUILD_DIR");
  return (build.empty() ? System::executable_dir() + "/.." : build) + "/assets";
}

// The panel on a scene with a fake window behind the settings' hooks, the real sound service on
// an offline mixer and a clock the test moves by hand.
struct SettingsMenuTest : ::testing::Test {
  // The order counts. The mixer runs before the sound service is made, the settings are at their
  // defaults before the hooks go in, and the asset folder is set before Sfx is constructed. The
  // panel comes last, when all it reads is ready.
  void SetUp() override {
    AudioServer::get().shutdown();
    AudioServer::get().start_offline();
    Game::get().reset();
    GS::init();
    install_window();
    Sfx::asset_dir = built_assets();
    sfx = std::make_unique<Sfx>();
    // The panel reaches its sounds through Sfx::get(), so the voices counted by hovers() mean
    // something only if that is this very object.
    ASSERT_EQ(&Sfx::get(), sfx.get());
    ui.set_window_size(view);
    saved_opener = SettingsMenu::open_touch_editor;
    panel = make_panel();
  }
  // The hooks capture this fixture, so they are dropped before the settings are reset, and the
  // sound service goes before the mixer it plays on.
  void TearDown() override {
    SettingsMenu::open_touch_editor = saved_opener;
    GS::hooks = {};
    GS::init();
    sfx.reset();
    AudioServer::get().shutdown();
  }

  // The queries answer from the fields of the fixture, which a test may change at will, and the
  // setters leave a line in calls for called() to find.
  void install_window() {
    auto& h = GS::hooks;
    h = {};
    h.has_display = [] { return true; };
    h.is_fullscreen = [this] { return fullscreen; };
    // Records the state after the flip, so the line names what the window has become.
    h.toggle_fullscreen = [this] {
      fullscreen = !fullscreen;
      calls.push_back(fullscreen ? "fullscreen" : "windowed");
    };
    h.view_size = [this] { return glm::ivec2(view); };
    h.screen_size = [] { return glm::ivec2(1920, 1080); };
    h.screen_usable_size = [] { return glm::ivec2(1920, 1050); };
    h.window_frame = [] { return glm::ivec2(0, 30); };
    // Takes the size exactly as asked, so the panel's next look at the window sees it.
    h.resize_window_centred = [this](glm::ivec2 s) { view = glm::vec2(s); };
    h.running_renderer = [this] { return running; };
    h.set_bus_volume_db = [this](const std::string& bus, float db) {
      // Decibels are kept as whole hundredths, which makes the text exact to compare: a volume of
      // 0.8 is about -1.938 dB and gives "bus Music -194".
      calls.push_back("bus " + bus + " " + std::to_string(int(std::lround(db * 100))));
    };
    h.set_vsync = [this](bool on) { calls.push_back(on ? "vsync on" : "vsync off"); };
    h.set_msaa = [this](int m) { calls.push_back("msaa " + std::to_string(m)); };
    h.set_ssao = [this](bool on) { calls.push_back(on ? "ssao on" : "ssao off"); };
    h.set_ssil = [this](bool on) { calls.push_back(on ? "ssil on" : "ssil off"); };
  }
  // The panel reads the time through this clock, so it passes only when a test moves now.
  SettingsMenu* make_panel() {
    auto* p = scene.root()->make_child<SettingsMenu>();
    p->clock = [this] { return now; };
    return p;
  }
  // Finds a call wherever it stands in the record; clear calls first if an older one could match.
  bool called(const std::string& what) const {
    return std::find(calls.begin(), calls.end(), what) != calls.end();
  }

  /// Hover sounds since the last call (each starts one voice on the interface player).
  int hovers() {
    // Stopping the player after counting clears its voices, so a new count starts here. Calling
    // this and ignoring the result throws away the sounds heard so far.
    AudioPlayer* p = sfx->ui_player();
    const int n = p->voice_count();
    p->stop();
    return n;
  }
  /// The gunshot previews playing now.
  std::vector<AudioPlayer*> previews() const {
    std::vector<AudioPlayer*> out;
    // The panel adds a preview player as a direct child of its own, so looking one level deep is
    // enough.
    for (const auto& c : panel->children())
      if (auto* p = dynamic_cast<AudioPlayer*>(c.get())) out.push_back(p);
    return out;
  }

  void send(InputEvent e) {
    // Pointer hits and focus moves go by the controls' rectangles, which may be out of date after
    // a row was shown or changed.
    ui.update_layout();
    ui.handle_event(e);
  }
  void press(const char* action) {
    InputEvent e;
    e.type = InputEventType::KEY;
    e.pressed = true;
    e.actions = {action};
    send(e);
  }
  void pointer(glm::vec2 at, int button = 0, bool down = false) {
    InputEvent e;
    // Button 0 stands for a plain motion; with any other number the event is a press or a release,
    // as down says.
    e.type = button ? InputEventType::MOUSE_BUTTON : InputEventType::MOUSE_MOTION;
    e.position = at;
    e.button = button;
    e.pressed = down;
    send(e);
  }
  /// Presses a row's button from the keyboard.
  void press_row(const std::string& row) {
    Button* b = panel->button(row);
    ASSERT_NE(b, nullptr) << row;
    // The focus is given without its hover sound, so that pressing a row does not add to what
    // hovers() counts.
    UiStyle::focus_quietly(b);
    press("ui_accept");
  }
  /// Drags a slider from its left end to the right for `ms`, one motion per 16 ms; returns the
  /// hover sounds heard meanwhile.
  int drag(HSlider* s, int ms) {
    ui.update_layout();
    const Rect2 r = s->global_rect();
    // Two pixels inside the left edge, so that the press surely lands on the slider.
    const glm::vec2 start{r.position.x + 2, r.center().y};
    pointer(start);
    hovers();  // the pointer arriving took focus: that sound is not the drag's
    int heard = 0;
    pointer(start, 1, true);
    heard += hovers();
    // For 1000 ms this makes 62 motions, at 16 to 992 ms. The clock moves before the motion is
    // sent, so the panel sees the time that belongs to it.
    for (int t = 16; t < ms; t += 16) {
      now += 16;
      pointer(start + glm::vec2(float(t) * r.size.x / float(ms), 0));
      heard += hovers();
    }
    pointer(start + glm::vec2(r.size.x, 0), 1, false);
    // A full second of quiet, so the previews of one drag cannot hold back those of the next.
    now += 1000;
    return heard;
  }

  /// Every text the open panel shows, top to bottom (empty notes left out).
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    // The lambda receives itself as an argument in order to recurse. A hidden control ends the
    // walk at once, which leaves out all that lies under it, even children marked visible
    // themselves.
    auto visit = [&out](auto& self, const Node* n) -> void {
      if (auto* c = dynamic_cast<const Control*>(n); c && !c->is_visible()) return;
      if (auto* l = dynamic_cast<const Label*>(n); l && !l->text().empty()) out.push_back(l->text());
      if (auto* b = dynamic_cast<const Button*>(n); b && !b->text().empty()) out.push_back(b->text());
      for (const auto& child : n->children()) self(self, child.get());
    };
    visit(visit, panel);
    return out;
  }
  // Values are looked up by the slider's key, such as "Master", while shown() and note() take the
  // name of the row.
  std::string value(const std::string& key) const { return panel->value_label(key)->text(); }
  std::string shown(const std::string& row) const { return panel->button(row)->text(); }
  std::string note(const std::string& row) const { return panel->note(row)->text(); }

  TempDir dir;
  bool fullscreen = false;
  glm::vec2 view{1600, 900};
  int running = GS::RENDERER_FULL;
  std::vector<std::string> calls;
  std::unique_ptr<Sfx> sfx;
  Scene scene;
  // Bound to the scene, so it has to stay declared after it.
  UiRoot& ui = UiRoot::of(scene);
  SettingsMenu* panel = nullptr;
  SettingsMenu::TouchEditorOpener saved_opener;
  // Milliseconds, moved by drag() alone.
  int64_t now = 100000;
};
}  // namespace

TEST_F(SettingsMenuTest, OpensWithEveryRowShowingItsDefaultAndTheFocusQuietlyOnMasterVolume) {
  EXPECT_FALSE(panel->is_visible());
  panel->open();
  EXPECT_TRUE(panel->is_visible());
  // One list checks the texts, their order and the defaults together. The size in the note is the
  // fake view of 1600x900 at a scale of 100%.
  EXPECT_EQ(texts(), (std::vector<std::string>{
                         "SETTINGS",
                         "A U D I O",
                         "MASTER VOLUME",
                         "100%",
                         "MUSIC",
                         "80%",
                         "EFFECTS",
                         "100%",
                         "INTERFACE",
                         "100%",
                         "V I D E O",
                         "FULLSCREEN",
                         "OFF",
                         "RESOLUTION",
                         "AUTO",
                         "RENDER SCALE",
                         "100%",
                         "3D AT 1600x900",
                         "VSYNC",
                         "ON",
                         "ANTI-ALIASING",
                         "4X",
                         "AMBIENT OCCLUSION",
                         "ON",
                         "INDIRECT LIGHT",
                         "ON",
                         "BLOOD & DECALS",
                         "MEDIUM",
                         "GORE",
                         "FULL",
                         "RENDERER",
                         "OPENGL 4.3",
                         "CHOSEN IN THE EXPORTED GAME ONLY",
                         "C O N T R O L S",
                         "MOUSE SENSITIVITY",
                         "1.00x",
                         "FIELD OF VIEW",
                         "78\xC2\xB0",
                         "RESET TO DEFAULTS",
                         "BACK",
                     }));
  EXPECT_TRUE(panel->slider("Master")->has_focus());
  EXPECT_EQ(panel->row_label("MASTER VOLUME")->color("font_color", {}), UiStyle::WHITE);
  // Opening places the focus by itself, and that must not sound like a step of the player's.
  EXPECT_EQ(hovers(), 0);
  // Not a released build: the renderer is fixed.
  EXPECT_TRUE(panel->button("RENDERER")->is_disabled());
  EXPECT_FALSE(panel->button("AMBIENT OCCLUSION")->is_disabled());
}

TEST_F(SettingsMenuTest, TheKeyboardWalksTheColumnTopToBottomWithOneSoundPerStep) {
  panel->open();
  const std::vector<std::string> rows{
      "MASTER VOLUME",  "MUSIC",          "EFFECTS", "INTERFACE",         "FULLSCREEN",
      "RESOLUTION",     "RENDER SCALE",   "VSYNC",   "ANTI-ALIASING",     "AMBIENT OCCLUSION",
      "INDIRECT LIGHT", "BLOOD & DECALS", "GORE",    "MOUSE SENSITIVITY", "FIELD OF VIEW"};
  // A slider or button sits directly in its row, and the row node carries the name shown on its
  // label.
  auto row_of = [](Control* c) { return c->parent()->name(); };
  std::vector<std::string> walked{row_of(ui.focused())};
  for (size_t i = 1; i < rows.size(); ++i) {
    press("ui_down");
    walked.push_back(row_of(ui.focused()));
    // Reading the count also clears it, so a step with two sounds, or with none, is caught at the
    // row where it happens.
    EXPECT_EQ(hovers(), 1) << walked.back();
    // Only the row with the focus is lit.
    EXPECT_EQ(panel->row_label(walked.back())->color("font_color", {}), UiStyle::WHITE);
    EXPECT_EQ(panel->row_label(walked[i - 1])->color("font_color", {}), SettingsMenu::DIM);
  }
  EXPECT_EQ(walked, rows);  // the disabled RENDERER is passed over
  // Below the last row: the two buttons of the foot row, and BACK closes the panel.
  press("ui_down");
  // Left then settles on the first button of the foot row, whichever of the two Down arrived at.
  press("ui_left");
  EXPECT_EQ(ui.focused(), panel->button("RESET TO DEFAULTS"));
  press("ui_right");
  EXPECT_EQ(ui.focused(), panel->button("BACK"));
  int closed = 0;
  panel->closed.connect([&closed] { ++closed; });
  press("ui_accept");
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(panel->is_visible());
}

TEST_F(SettingsMenuTest, CyclingButtonsApplyAtOnceAndWrap) {
  panel->open();
  struct Case {
    const char* row;
    std::vector<std::string> values;  // after each press
    std::vector<std::string> notes;   // the row's note after each press, when it has one
    const char* applied;              // what the first press asked of the window or renderer
  };
  // The values start with the one after the default and end on the default again. Anti-aliasing,
  // for one, starts at 4X, stored as 2, so the first press asks for level 3 and shows 8X, and the
  // next wraps to OFF.
  const Case cases[] = {
      {"FULLSCREEN", {"ON", "OFF"}, {}, "fullscreen"},
      {"VSYNC", {"OFF", "ON"}, {}, "vsync off"},
      {"ANTI-ALIASING", {"8X", "OFF", "2X", "4X"}, {}, "msaa 3"},
      {"AMBIENT OCCLUSION", {"OFF", "ON"}, {}, "ssao off"},
      {"INDIRECT LIGHT", {"OFF", "ON"}, {}, "ssil off"},
      {"BLOOD & DECALS",
       {"HIGH", "LOW", "MEDIUM"},
       {"THE DEAD AND SEVERED LIMBS BLEED UNTIL EMPTY", "FEWER DROPS AND CHUNKS, STAINS FADE SOONER", ""},
       nullptr},
      {"GORE",
       {"LIMBS", "FULL"},
       {"LIMBS COME OFF WHOLE: NOT BLOWN TO PIECES, NOT TORN IN TWO", ""},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // Forgets the calls of the rows before, so the check below can be met only by this row.
    calls.clear();
    for (size_t i = 0; i < c.values.size(); ++i) {
      press_row(c.row);
      EXPECT_EQ(shown(c.row), c.values[i]);
      if (!c.notes.empty()) {
        EXPECT_EQ(note(c.row), c.notes[i]);
      }
      // Looks at the first press alone, the one that leaves the default.
      if (i == 0 && c.applied) {
        EXPECT_TRUE(called(c.applied));
      }
    }
  }
  EXPECT_EQ(GS::blood, 1);
  EXPECT_TRUE(GS::full_gore());
  // Every cycle came back to where it started; the panel wrote nothing while open.
  EXPECT_TRUE(GS::vsync);
  EXPECT_EQ(GS::msaa, 2);
  EXPECT_FALSE(fullscreen);
  EXPECT_FALSE(fs::exists(GS::file_path()));
}

TEST_F(SettingsMenuTest, ResolutionStepsThroughTheSizesThatFitAndBackToAuto) {
  panel->open();
  std::vector<std::string> seen;
  // Five sizes and then AUTO: six presses make one full round. The largest size offered equals the
  // fake screen's 1920x1080.
  for (int i = 0; i < 6; ++i) {
    press_row("RESOLUTION");
    seen.push_back(shown("RESOLUTION"));
  }
  EXPECT_EQ(seen,
            (std::vector<std::string>{"960x540", "1280x720", "1366x768", "1600x900", "1920x1080", "AUTO"}));
  // The automatic size is stored as zero by zero.
  EXPECT_EQ(GS::resolution, glm::ivec2(0, 0));
  // A stored size this screen does not offer steps to the automatic size.
  GS::resolution = {1000, 1000};
  // The setting was changed behind the panel's back, so it has to read the store again.
  panel->refresh();
  EXPECT_EQ(shown("RESOLUTION"), "1000x1000");
  press_row("RESOLUTION");
  EXPECT_EQ(shown("RESOLUTION"), "AUTO");
}

TEST_F(SettingsMenuTest, RendererChoiceInAReleasedBuild) {
  // Having a path for this file is what marks a released build here and unlocks the row, so it is
  // set before the panel opens.
  GS::renderer_path = dir.file("override.cfg");
  panel->open();
  EXPECT_FALSE(panel->button("RENDERER")->is_disabled());
  EXPECT_EQ(shown("RENDERER"), "OPENGL 4.3");
  EXPECT_EQ(note("RENDERER"), "");

  press_row("RENDERER");
  EXPECT_EQ(shown("RENDERER"), "OPENGL");
  // Choosing the other renderer leaves a file behind for the next start, and choosing the first
  // one again removes it.
  EXPECT_TRUE(fs::exists(GS::renderer_path));
  // The note compares what runs now with what is chosen, and it goes away once the two agree.
  EXPECT_EQ(note("RENDERER"), "NOW OPENGL 4.3. RESTART THE GAME TO APPLY");
  press_row("RENDERER");
  EXPECT_EQ(shown("RENDERER"), "OPENGL 4.3");
  EXPECT_FALSE(fs::exists(GS::renderer_path));
  EXPECT_EQ(note("RENDERER"), "");

  // Running on the compatibility level with it chosen: safe mode, and no screen-space effects.
  running = GS::RENDERER_OPENGL;
  GS::renderer = GS::RENDERER_OPENGL;
  panel->refresh();
  EXPECT_EQ(note("RENDERER"), "SAFE MODE FOR BROKEN GRAPHICS: NO BLOOD ON SURFACES");
  EXPECT_TRUE(panel->button("AMBIENT OCCLUSION")->is_disabled());
  EXPECT_TRUE(panel->button("INDIRECT LIGHT")->is_disabled());

  // A folder the game cannot write to: the choice stays and the note says why.
  std::ofstream(dir.file("blocker")) << "a file, not a folder";
  // The path leads through a plain file as if it were a folder, so writing there fails whatever
  // rights the test runs with.
  GS::renderer_path = dir.file("blocker/override.cfg");
  press_row("RENDERER");
  // The press would have moved on to the other renderer; because the file could not be updated,
  // the old choice is kept.
  EXPECT_EQ(GS::renderer, GS::RENDERER_OPENGL);
  EXPECT_EQ(shown("RENDERER"), "OPENGL");
  EXPECT_EQ(note("RENDERER"), "CAN'T WRITE TO THE GAME'S FOLDER");
}

TEST_F(SettingsMenuTest, SlidersApplyTheirSettingAndRewriteTheirValue) {
  panel->open();
  struct Case {
    const char* key;
    const char* action;
    const char* shows;
  };
  // One key press moves a slider by one step from its default: 1% for the volumes, 5% for the
  // render scale, 0.05 for the sensitivity and one degree for the view.
  const Case cases[] = {
      {"Master", "ui_left", "99%"},
      {"Music", "ui_right", "81%"},
      {SettingsMenu::KEY_SCALE, "ui_left", "95%"},
      {SettingsMenu::KEY_SENS, "ui_right", "1.05x"},
      {SettingsMenu::KEY_FOV, "ui_right", "79\xC2\xB0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    UiStyle::focus_quietly(panel->slider(c.key));
    press(c.action);
    EXPECT_EQ(value(c.key), c.shows);
  }
  EXPECT_FLOAT_EQ(GS::volume["Master"], 0.99f);
  EXPECT_TRUE(called("bus Master -9")) << "20 log10(0.99) dB, in hundredths";
  EXPECT_FLOAT_EQ(GS::volume["Music"], 0.81f);
  EXPECT_FLOAT_EQ(GS::render_scale, 0.95f);
  // The note follows the slider: 1600 by 900 times 0.95 is 1520 by 855.
  EXPECT_EQ(note("RENDER SCALE"), "3D AT 1520x855");
  EXPECT_NEAR(GS::mouse_sens, 1.05f, 1e-5f);
  EXPECT_FLOAT_EQ(GS::fov, 79.0f);

  // Values that are not on a step: degrees are cut to whole ones, sensitivity keeps two decimals.
  GS::fov = 78.7f;
  GS::mouse_sens = 1.5f;
  panel->refresh();
  EXPECT_EQ(value(SettingsMenu::KEY_FOV), "78\xC2\xB0");
  EXPECT_EQ(value(SettingsMenu::KEY_SENS), "1.50x");
  // Setting the sliders from the store is no change: nothing is applied or previewed.
  EXPECT_FLOAT_EQ(GS::fov, 78.7f);
  EXPECT_TRUE(previews().empty());
}

TEST_F(SettingsMenuTest, VolumePreviewsAtMostOneEvery200MsPerBus) {
  panel->open();
  // Moving these two sliders plays neither a hover sound nor a gunshot.
  EXPECT_EQ(drag(panel->slider("Master"), 1000), 0);
  EXPECT_EQ(drag(panel->slider("Music"), 1000), 0);
  EXPECT_TRUE(previews().empty());

  EXPECT_EQ(drag(panel->slider("Sfx"), 1000), 0);
  const std::vector<AudioPlayer*> shots = previews();
  // Motions come every 16 ms, so the first one at least 200 ms after a preview is 208 ms later.
  // The 992 ms of motion therefore hold five, for instance at 16, 224, 432, 640 and 848 ms.
  EXPECT_EQ(shots.size(), 5u);
  for (AudioPlayer* p : shots) {
    EXPECT_TRUE(p->is_playing());
    // The shot plays on the effects bus, so it is heard at the volume being set.
    EXPECT_EQ(p->bus(), Sfx::BUS);
    EXPECT_FLOAT_EQ(p->volume_db(), SettingsMenu::PREVIEW_DB);
    EXPECT_EQ(p->stream(), sfx->streams.at("pistol"));
    EXPECT_EQ(p->effective_process_mode(), ProcessMode::ALWAYS);  // heard over a paused game
  }
  // The interface volume is tried out with the interface's own sound, under the same limit, so it
  // shows up in the hover count and adds no gunshot.
  EXPECT_EQ(drag(panel->slider("UI"), 1000), 5);
  EXPECT_EQ(previews().size(), 5u);
}

TEST_F(SettingsMenuTest, ClosingSavesOnceAndAHiddenPanelIgnoresCloseAndCancel) {
  int closed = 0;
  panel->closed.connect([&closed] { ++closed; });
  panel->close();
  // False tells the owner that the cancel was not used, so it may act on it itself.
  EXPECT_FALSE(panel->handle_cancel());
  EXPECT_EQ(closed, 0);
  EXPECT_FALSE(fs::exists(GS::file_path()));

  panel->open();
  press_row("VSYNC");
  EXPECT_TRUE(panel->handle_cancel());
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(panel->is_visible());
  ASSERT_TRUE(fs::exists(GS::file_path()));
  // Back to the defaults first, where vsync is on, so the OFF found after loading can have come
  // only from the file.
  GS::init();
  GS::load_and_apply();
  EXPECT_FALSE(GS::vsync);
}

TEST_F(SettingsMenuTest, ResetRestoresTheDefaultsLiveAndTheNextCloseWritesThem) {
  // These values are set before the panel opens, so it has to show them first and then replace
  // them.
  GS::set_volume("Music", 0.2f);
  GS::fov = 100;
  GS::blood = 0;
  GS::resolution = {1280, 720};
  fullscreen = true;
  panel->open();
  EXPECT_EQ(value("Music"), "20%");
  press_row("RESET TO DEFAULTS");
  EXPECT_EQ(value("Music"), "80%");
  EXPECT_EQ(value(SettingsMenu::KEY_FOV), "78\xC2\xB0");
  EXPECT_EQ(shown("BLOOD & DECALS"), "MEDIUM");
  EXPECT_EQ(shown("RESOLUTION"), "AUTO");
  EXPECT_EQ(shown("FULLSCREEN"), "OFF");
  // The reset reaches the mixer at once: 0.8 is about -1.94 dB, recorded in hundredths.
  EXPECT_TRUE(called("bus Music -194"));
  // A reset alone does not touch the disk; the file comes with the close that follows.
  EXPECT_FALSE(fs::exists(GS::file_path()));
  panel->close();
  GS::init();
  GS::load_and_apply();
  EXPECT_FLOAT_EQ(GS::volume["Music"], 0.8f);
  EXPECT_FLOAT_EQ(GS::fov, 78.0f);
}

TEST_F(SettingsMenuTest, AFailedSaveIsShownUntilTheNextSaveWorks) {
  std::ofstream(dir.file("blocker")) << "a file, not a folder";
  // The parent of this path is a plain file, so the save has to fail.
  GS::path = dir.file("blocker/settings.cfg");
  panel->open();
  EXPECT_EQ(panel->status_line()->text(), "");
  // Closing says so at once, on stderr and in the event log, not only when the panel reopens.
  std::vector<std::string> log;
  Game::get().logged.connect(&scene, [&](const std::string& line) { log.push_back(line); });
  ::testing::internal::CaptureStderr();
  panel->close();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(GS::save_failed());
  // Counting the line ends makes sure the failure is reported once, in a single line.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find(GS::last_save_error()), std::string::npos) << said;
  ASSERT_EQ(log.size(), 1u);
  // A search from the back that may match only at position 0, which makes it a test for how the
  // line starts.
  EXPECT_EQ(log[0].rfind("Settings could not be saved", 0), 0u) << log[0];
  panel->open();
  EXPECT_EQ(panel->status_line()->text(), "SETTINGS COULD NOT BE SAVED");
  panel->close();  // fails again
  // The path is good from here on, but nothing has been saved since, so the next opening still
  // reports the old failure.
  GS::path = dir.file("settings.cfg");
  panel->open();
  EXPECT_EQ(panel->status_line()->text(), "SETTINGS COULD NOT BE SAVED");
  // A save elsewhere (the menu's theme button) works while the panel is shown: the line goes.
  ASSERT_EQ(GS::save(), "");
  // The open panel looks at the result of the last save as the scene steps, so the line goes
  // without reopening.
  scene.step();
  EXPECT_EQ(panel->status_line()->text(), "");
  panel->close();
  panel->open();
  EXPECT_EQ(panel->status_line()->text(), "");
}

TEST_F(SettingsMenuTest, AWindowChangeWhileOpenUpdatesTheSizeNoteAndFullscreen) {
  panel->open();
  EXPECT_EQ(note("RENDER SCALE"), "3D AT 1600x900");
  // The fake window is changed directly and not through the toggle hook, as when the system
  // changes it without the panel.
  fullscreen = true;
  view = {1920, 1080};
  ui.set_window_size(view);
  GS::set_render_scale(0.5f);  // from somewhere else: the watch still picks it up
  GS::window_size_changed();
  scene.step();
  EXPECT_EQ(shown("FULLSCREEN"), "ON");
  // The new view of 1920 by 1080 at half scale gives 960 by 540.
  EXPECT_EQ(note("RENDER SCALE"), "3D AT 960x540");
  EXPECT_EQ(value(SettingsMenu::KEY_SCALE), "50%");
}

TEST_F(SettingsMenuTest, OwnersCancelTheInnermostPanelFirst) {
  // An owner in the pattern of the menus: its column, and the panel shown in its place.
  auto* column = scene.root()->make_child<VBoxContainer>();
  // The owner swaps its column for the panel, and the closed signal below swaps them back and
  // returns the focus.
  Button* settings = column->add_child(UiStyle::button("SETTINGS", [&] {
    column->hide();
    panel->open();
  }));
  panel->closed.connect([&] {
    column->show();
    UiStyle::focus_quietly(settings);
  });
  std::vector<std::string> acted;
  // What an owner does with a cancel: the panel is asked first, and the owner acts only if the
  // panel had no use for it.
  auto cancel = [&] {
    if (panel->handle_cancel())
      acted.push_back("panel");
    else
      acted.push_back("owner");
  };
  UiStyle::focus_quietly(settings);
  press("ui_accept");
  EXPECT_TRUE(panel->is_visible());
  EXPECT_FALSE(column->is_visible());
  cancel();
  EXPECT_TRUE(column->is_visible());
  EXPECT_TRUE(settings->has_focus());
  // Closing by cancel saves just as closing by BACK does.
  EXPECT_TRUE(fs::exists(GS::file_path()));
  cancel();
  EXPECT_EQ(acted, (std::vector<std::string>{"panel", "owner"}));
  EXPECT_EQ(hovers(), 0);
}

TEST_F(SettingsMenuTest, OnPhonesTheWindowRowsGiveWayToTheTouchLayout) {
  // The phone flag comes before the reset, so the defaults are the phone's, and before
  // make_panel(), so the new panel is built with the phone's rows. The panel made by the fixture
  // is a desktop one and stays hidden.
  GS::phone = true;
  GS::reset();
  SettingsMenu* phone = make_panel();
  phone->touch_screen = "battle";
  Signal<> editor_closed;
  std::string asked;
  // Stands in for the touch editor: it notes which screen was asked for and returns the signal by
  // which the panel learns that the editor has closed.
  SettingsMenu::open_touch_editor = [&](Scene&, const std::string& screen) {
    asked = screen;
    return &editor_closed;
  };
  int closed = 0;
  phone->closed.connect([&closed] { ++closed; });
  phone->open();
  // The rows still exist and can be found by name; they are just not shown.
  for (const char* row : {"FULLSCREEN", "RESOLUTION", "RENDERER"})
    EXPECT_FALSE(phone->button(row)->is_visible_in_tree()) << row;
  EXPECT_EQ(phone->row_label("LOOK SENSITIVITY")->text(), "LOOK SENSITIVITY");
  EXPECT_EQ(phone->value_label(SettingsMenu::KEY_SCALE)->text(), "60%");
  EXPECT_EQ(phone->button("ANTI-ALIASING")->text(), "OFF");
  Button* customize = phone->button("TOUCH CONTROLS");
  ASSERT_NE(customize, nullptr);
  EXPECT_EQ(customize->text(), "CUSTOMIZE");

  UiStyle::focus_quietly(customize);
  press("ui_accept");
  EXPECT_EQ(asked, "battle");
  EXPECT_FALSE(phone->is_visible());
  // Making way for the editor is not a close: an owner told so would bring its own column back
  // under the editor.
  EXPECT_EQ(closed, 0);
  // Drops the sounds made so far, so the count below covers the return from the editor alone.
  hovers();
  GS::mouse_sens = 1.4f;  // the editor changes sensitivity too
  // On its return the panel reads the store again and puts the focus on the button that led to the
  // editor, without a sound.
  editor_closed.emit();
  EXPECT_TRUE(phone->is_visible());
  EXPECT_TRUE(customize->has_focus());
  EXPECT_EQ(phone->value_label(SettingsMenu::KEY_SENS)->text(), "1.40x");
  EXPECT_EQ(hovers(), 0);
  EXPECT_EQ(closed, 0);
}
