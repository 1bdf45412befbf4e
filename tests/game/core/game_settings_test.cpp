/*
 * Checks how the settings store saves, loads, clamps and applies its values. The store is static
 * state shared by the whole program, so the fixture resets it around each test and drops the
 * hooks. A test sets fields or writes a settings file, then calls the store; what the store asks
 * of the window, mixer and renderer goes through hooks into a fake that keeps the calls as
 * strings, so both values and order can be compared. A second run of the game is played by calling
 * init() and then load_and_apply(), which reads the file once per run.
 */
#include "game/core/game_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/storage/atomic_file.h"
#include "platform/storage/config_file.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using GS = GameSettings;

namespace {
// The temporary stream closes at the end of the statement, so the text is written out before the
// next call reads the file. The folder must already exist, since a stream does not create one.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

// The result of the read is dropped; callers compare the text itself, so a failed read shows as a
// mismatch there.
std::string read_text(const std::string& path) {
  std::string out;
  AtomicFile::read(path, out);
  return out;
}

std::string str(glm::ivec2 v) {
  return std::to_string(v.x) + "x" + std::to_string(v.y);
}

// A window, view and mixer that record what the store asks of them.
struct FakeWindow {
  bool fullscreen = false;
  glm::ivec2 view{1600, 900};
  glm::ivec2 screen{2560, 1440};
  // Usable 2560x1400 less the 0x30 frame leaves 2560x1370, the room that the window fitting cases
  // further down work with.
  glm::ivec2 usable{2560, 1400};
  glm::ivec2 frame{0, 30};
  int running = GS::RENDERER_FULL;
  std::vector<std::string> calls;
  // Callbacks are kept here and not run, so a test can see that work was put off and then play the
  // end of the frame by calling them itself.
  std::vector<std::function<void()>> frame_end;

  // The hooks hold a pointer to this object, so it must stay alive and in place for as long as the
  // store may call them. software_rasteriser is not set here; the test that needs it adds it after
  // this call.
  void install() {
    auto& h = GS::hooks;
    h.has_display = [] { return true; };
    h.is_fullscreen = [this] { return fullscreen; };
    // Flips the state before logging, so the entry names the new mode. The view keeps its size, so
    // a test that needs the fullscreen size sets it by hand.
    h.toggle_fullscreen = [this] {
      fullscreen = !fullscreen;
      calls.push_back(fullscreen ? "fullscreen" : "windowed");
    };
    h.view_size = [this] { return view; };
    h.window_frame = [this] { return frame; };
    h.screen_usable_size = [this] { return usable; };
    h.screen_size = [this] { return screen; };
    // The new size is stored as well as logged, so scales worked out after a resize see the window
    // as it now is.
    h.resize_window_centred = [this](glm::ivec2 s) {
      view = s;
      calls.push_back("resize " + str(s));
    };
    h.set_interface_scale = [this](float s) { log("ui_scale", s); };
    // The filter is folded into the logged name, so one string checks both the filter and the
    // scale.
    h.set_3d_scale = [this](float s, GS::Upscale u) {
      log(u == GS::Upscale::FSR ? "3d_scale fsr" : "3d_scale bilinear", s);
    };
    h.running_renderer = [this] { return running; };
    h.set_bus_volume_db = [this](const std::string& bus, float db) { log("bus " + bus, db); };
    h.set_vsync = [this](bool on) { calls.push_back(on ? "vsync on" : "vsync off"); };
    h.set_msaa = [this](int m) { log("msaa", m); };
    h.set_ssao = [this](bool on) { calls.push_back(on ? "ssao on" : "ssao off"); };
    h.set_ssil = [this](bool on) { calls.push_back(on ? "ssil on" : "ssil off"); };
    h.at_frame_end = [this](std::function<void()> f) { frame_end.push_back(std::move(f)); };
  }
  // A stream prints six significant digits and drops trailing zeros, so 0.6f widened to double
  // still reads "0.6" and -80 reads "-80". The expected strings rely on this; std::to_string would
  // give "0.600000".
  void log(const std::string& what, double v) {
    std::ostringstream s;
    s << what << " " << v;
    calls.push_back(s.str());
  }
};

// Every test starts from a fresh run: defaults, nothing loaded, no hooks, files in a temp folder.
class GameSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GS::hooks = {};
    GS::init();
  }
  // A test's local FakeWindow is already destroyed here while the hooks still point to it, so they
  // are cleared before init() runs.
  void TearDown() override {
    GS::hooks = {};
    GS::init();
  }
  // As a member it is built before SetUp() and removed after TearDown(), so the folder exists
  // during both resets.
  TempDir tmp_;
};
}  // namespace

TEST_F(GameSettingsTest, EveryKeyRoundTripsThroughTheFile) {
  FakeWindow win;
  // Fullscreen is set on the window and not in the store, so the saved key has to come from the
  // is_fullscreen hook.
  win.fullscreen = true;
  win.install();
  // The volumes, switches and levels below are moved off their defaults, so a key that was not
  // written or not read back would show as its default.
  GS::volume = {{"Master", 0.25f}, {"Music", 0.0f}, {"Sfx", 0.7f}, {"UI", 0.55f}};
  GS::vsync = false;
  GS::resolution = {1366, 768};
  GS::render_scale = 0.65f;
  GS::msaa = 3;
  GS::ssao = false;
  GS::ssil = false;
  GS::blood = 2;
  GS::gore = 0;
  GS::play_as = GS::PLAY_AS_ARMS;
  GS::mouse_sens = 2.35f;
  GS::fov = 97.5f;
  GS::menu_theme = GS::THEME_HALLOWEEN;
  ASSERT_EQ(GS::save(), "");
  EXPECT_FALSE(GS::save_failed());

  const std::string file = GS::file_path();
  EXPECT_EQ(fs::path(file).filename(), "settings.cfg");
  // The file sits in a folder of its own inside the temp folder, so saving here cannot touch a
  // player's real settings.
  EXPECT_EQ(fs::path(file).parent_path().parent_path(), fs::path(tmp_.path()));
  ConfigFile cfg;
  ASSERT_TRUE(cfg.load(file));
  // These lists are compared in order, so they fix the layout of the file as well as which keys it
  // has.
  EXPECT_EQ(cfg.sections(), (std::vector<std::string>{"audio", "video", "game", "controls", "menu"}));
  EXPECT_EQ(cfg.keys("audio"), (std::vector<std::string>{"Master", "Music", "Sfx", "UI"}));
  EXPECT_EQ(cfg.keys("video"), (std::vector<std::string>{"fullscreen", "vsync", "resolution", "render_scale",
                                                         "msaa", "ssao", "ssil", "blood"}));
  EXPECT_EQ(cfg.keys("game"), (std::vector<std::string>{"gore", "play_as"}));
  EXPECT_EQ(cfg.keys("controls"), (std::vector<std::string>{"mouse_sens", "fov"}));
  EXPECT_EQ(cfg.keys("menu"), (std::vector<std::string>{"theme"}));
  // Floats are written as the short decimals the user would expect to read.
  EXPECT_NE(read_text(file).find("Sfx=0.7\n"), std::string::npos) << read_text(file);

  // A new run in a window: everything comes back, and the window is switched to fullscreen.
  GS::init();
  // The window now disagrees with the saved key, so loading has to call the toggle for the check
  // on win.fullscreen to hold.
  win.fullscreen = false;
  win.install();
  GS::load_and_apply();
  EXPECT_EQ(GS::volume,
            (std::map<std::string, float>{{"Master", 0.25f}, {"Music", 0.0f}, {"Sfx", 0.7f}, {"UI", 0.55f}}));
  EXPECT_TRUE(win.fullscreen);
  EXPECT_FALSE(GS::vsync);
  EXPECT_EQ(GS::resolution, glm::ivec2(1366, 768));
  // Exact equality on purpose: the short decimal in the file must be enough to give back the very
  // same float.
  EXPECT_EQ(GS::render_scale, 0.65f);
  EXPECT_EQ(GS::msaa, 3);
  EXPECT_FALSE(GS::ssao);
  EXPECT_FALSE(GS::ssil);
  EXPECT_EQ(GS::blood, 2);
  EXPECT_EQ(GS::gore, 0);
  EXPECT_EQ(GS::play_as, GS::PLAY_AS_ARMS);
  EXPECT_EQ(GS::mouse_sens, 2.35f);
  EXPECT_EQ(GS::fov, 97.5f);
  EXPECT_EQ(GS::menu_theme, GS::THEME_HALLOWEEN);
}

TEST_F(GameSettingsTest, OutOfRangeAndWrongTypedValuesAreClampedOrIgnored) {
  struct Case {
    const char* text;
    // A function rather than a value, because the field has to be read after read_from() has
    // changed it.
    std::function<double()> field;
    double expected;
  };
  // Before each case the current values are off their defaults, so "keeps the current value"
  // and "takes the default" are told apart.
  auto set_current = [] {
    GS::volume["Sfx"] = 0.3f;
    GS::vsync = false;
    GS::render_scale = 0.75f;
    GS::msaa = 1;
    GS::blood = 0;
    GS::fov = 90.0f;
    GS::mouse_sens = 1.5f;
  };
  // A number out of range goes to the nearest bound, so fov=200 gives 110. A value of the wrong
  // type keeps the current one, so fov="wide" stays 90. Whole-number settings do not round:
  // msaa=2.5 is ignored, and so is a number too big for an integer, which is not clamped to 3.
  // Audio differs: once the section is read, a bad or absent volume takes its default, so Sfx goes
  // from 0.3 to 1.0.
  const std::vector<Case> cases = {
      {"[controls]\nfov=200", [] { return GS::fov; }, 110},
      {"[controls]\nfov=10", [] { return GS::fov; }, 60},
      {"[controls]\nfov=\"wide\"", [] { return GS::fov; }, 90},
      {"[controls]\nmouse_sens=0", [] { return GS::mouse_sens; }, GS::SENS_MIN},
      {"[controls]\nmouse_sens=12", [] { return GS::mouse_sens; }, GS::SENS_MAX},
      {"[video]\nmsaa=9", [] { return GS::msaa; }, 3},
      {"[video]\nmsaa=-4", [] { return GS::msaa; }, 0},
      {"[video]\nmsaa=2.5", [] { return GS::msaa; }, 1},
      {"[video]\nmsaa=true", [] { return GS::msaa; }, 1},
      {"[video]\nmsaa=99999999999999999999", [] { return GS::msaa; }, 1},
      {"[video]\nrender_scale=0.1", [] { return GS::render_scale; }, 0.5},
      {"[video]\nrender_scale=4", [] { return GS::render_scale; }, 1.0},
      {"[video]\nblood=5", [] { return GS::blood; }, 2},
      {"[video]\nvsync=1", [] { return GS::vsync; }, 0},
      {"[audio]\nMaster=-1", [] { return GS::volume["Master"]; }, 0},
      {"[audio]\nMusic=7", [] { return GS::volume["Music"]; }, 1},
      {"[audio]\nSfx=\"loud\"", [] { return GS::volume["Sfx"]; }, 1.0},  // audio falls back to defaults
      {"[audio]\nUI=0.5", [] { return GS::volume["Sfx"]; }, 1.0},
      {"[game]\ngore=-1", [] { return GS::gore; }, 0},
      {"[game]\nplay_as=3", [] { return GS::play_as; }, 1},
      {"[menu]\ntheme=9", [] { return GS::menu_theme; }, 1},
      {"[video]\nfov=100", [] { return GS::fov; }, 90},  // a key in the wrong section is no key
  };
  for (const Case& c : cases) {
    // Resetting for each case keeps one case's result from passing as the next one's current
    // value.
    GS::init();
    set_current();
    ConfigFile cfg;
    ASSERT_TRUE(cfg.parse(c.text)) << c.text;
    GS::read_from(cfg);
    EXPECT_FLOAT_EQ(c.field(), c.expected) << c.text;
  }

  struct ResolutionCase {
    const char* value;
    glm::ivec2 expected;
  };
  // Differs from 0x0 and from the sizes in the table, so a kept value cannot be mistaken for a
  // parsed or automatic one.
  const glm::ivec2 current{640, 480};
  // A negative side makes the whole size automatic, 0x0. A value of the wrong shape, or with a
  // side that is not a whole number or is too large, leaves 640x480 in place. 1920.0 counts as
  // whole, 1280.5 does not.
  const std::vector<ResolutionCase> resolutions = {
      {"[-5, 720]", {0, 0}},        {"[1280, -1]", {0, 0}},
      {"[1280, 720]", {1280, 720}}, {"[1920.0, 1080]", {1920, 1080}},
      {"[0, 0]", {0, 0}},           {"[1280]", current},
      {"[1280, 720, 5]", current},  {"\"1280x720\"", current},
      {"[1280.5, 720]", current},   {"[1e12, 720]", current},
      {"[\"1280\", 720]", current},
  };
  for (const ResolutionCase& c : resolutions) {
    GS::init();
    GS::resolution = current;
    ConfigFile cfg;
    ASSERT_TRUE(cfg.parse(std::string("[video]\nresolution=") + c.value));
    GS::read_from(cfg);
    EXPECT_EQ(GS::resolution, c.expected) << c.value;
  }
}

TEST_F(GameSettingsTest, LoadingClampsAFileOfBadValuesOncePerRun) {
  write_text(GS::file_path(),
             "[audio]\nMaster=-1\n[video]\nmsaa=9\nresolution=[-5, 720]\n[controls]\nfov=200\n");
  // No hooks are installed in this test, so loading and applying must also work with all of them
  // empty.
  GS::load_and_apply();
  EXPECT_EQ(GS::fov, 110.0f);
  EXPECT_EQ(GS::msaa, 3);
  EXPECT_EQ(GS::volume["Master"], 0.0f);
  EXPECT_EQ(GS::resolution, glm::ivec2(0, 0));
  // Keys the file does not name keep their defaults.
  EXPECT_EQ(GS::volume["Music"], 0.8f);
  EXPECT_EQ(GS::mouse_sens, 1.0f);

  // Only the first request in a run reads the file.
  write_text(GS::file_path(), "[controls]\nfov=65\n");
  GS::load_and_apply();
  EXPECT_EQ(GS::fov, 110.0f);
}

TEST_F(GameSettingsTest, ADamagedFileKeepsItsReadableKeysAndIsKeptAsBad) {
  const std::string file = GS::file_path();
  // Here wide has no quotes, so it cannot be read at all, unlike the quoted string in the table
  // above, which parses but has the wrong type. The last value is cut off in the middle of its
  // list. mouse_sens, which follows the bad fov line, must still be read.
  const std::string truncated =
      "[audio]\nMaster=0.2\n[controls]\nfov=wide\nmouse_sens=2.5\n[video]\nresolution=[1280, ";
  write_text(file, truncated);
  GS::load_and_apply();
  EXPECT_EQ(GS::volume["Master"], 0.2f);
  EXPECT_EQ(GS::mouse_sens, 2.5f);
  EXPECT_EQ(GS::fov, 78.0f) << "the unreadable value takes its default";
  EXPECT_EQ(GS::resolution, glm::ivec2(0, 0));
  // The copy must match the damaged text exactly, including the parts that could not be read.
  EXPECT_EQ(read_text(file + ".bad"), truncated);
  ConfigFile readable;
  EXPECT_TRUE(readable.load(file)) << "what could be read stands in the file's place";
  EXPECT_EQ(readable.get_number("audio", "Master", 0), 0.2);

  // The next save writes a good file and leaves the user's damaged one alone.
  ASSERT_EQ(GS::save(), "");
  EXPECT_EQ(read_text(file + ".bad"), truncated);
  ConfigFile cfg;
  EXPECT_TRUE(cfg.load(file));
}

TEST_F(GameSettingsTest, AFileWithNothingReadableLeavesTheWindowAlone) {
  write_text(GS::file_path(), "\x01\x02garbage\xff\xfe");
  FakeWindow win;
  win.fullscreen = true;
  win.install();
  GS::load_and_apply();
  // With no key read, the missing fullscreen key does not count as a wish for a window. Compare
  // the test below where one readable key is enough to end fullscreen.
  EXPECT_TRUE(win.fullscreen);
  EXPECT_EQ(GS::volume["Master"], 1.0f);
}

TEST_F(GameSettingsTest, AFailedSaveIsReportedUntilTheNextGoodOne) {
  // A regular file where the folder should be: no write can succeed, not even as root.
  write_text(tmp_.file("blocker"), "");
  // The parent of this path is a regular file, so the folder can be neither created nor written
  // to.
  GS::path = tmp_.file("blocker") + "/settings.cfg";
  const std::string error = GS::save();
  EXPECT_NE(error, "");
  EXPECT_TRUE(GS::save_failed());
  EXPECT_EQ(GS::last_save_error(), error);

  // A good save has to clear the failed state by itself; nothing resets it in between.
  GS::path = tmp_.file("settings.cfg");
  EXPECT_EQ(GS::save(), "");
  EXPECT_FALSE(GS::save_failed());
  EXPECT_TRUE(fs::exists(GS::path));
}

TEST_F(GameSettingsTest, DerivedValues) {
  struct Level {
    int blood;
    bool bleeds_out;
    int gibs;
  };
  for (const Level& l : {Level{0, false, 60}, Level{1, false, 110}, Level{2, true, 160}}) {
    GS::set_blood(l.blood);
    EXPECT_EQ(GS::bleeds_out(), l.bleeds_out) << l.blood;
    EXPECT_EQ(GS::gibs_max(), l.gibs) << l.blood;
  }
  GS::set_gore(0);
  EXPECT_FALSE(GS::full_gore());
  GS::set_gore(1);
  EXPECT_TRUE(GS::full_gore());

  struct Db {
    float v, db;
  };
  // The gain is 20 * log10(v), so 0.5 gives -6.02 and 0.01 gives -40. Very small volumes count as
  // silence: 0.001 would be -60 by the formula but is taken down to the floor of -80, which also
  // avoids the logarithm of zero.
  for (const Db& d :
       {Db{0.0f, -80.0f}, Db{0.001f, -80.0f}, Db{0.01f, -40.0f}, Db{0.5f, -6.0206f}, Db{1.0f, 0.0f}})
    EXPECT_NEAR(GS::volume_db(d.v), d.db, 1e-3) << d.v;

  struct UiScale {
    glm::ivec2 view;
    float scale;
  };
  // The scale is the smaller of width / 1600 and height / 900, and at most 1. 1280x1024 gives
  // min(0.8, 1.14) = 0.8, while 1920x1080 would give 1.2 and is held at 1.
  for (const UiScale& u : {UiScale{{800, 450}, 0.5f}, UiScale{{1920, 1080}, 1.0f},
                           UiScale{{1600, 600}, 600.0f / 900.0f}, UiScale{{1280, 1024}, 0.8f}})
    EXPECT_FLOAT_EQ(GS::interface_scale_for(u.view), u.scale) << str(u.view);

  struct Scale3d {
    float render_scale;
    glm::ivec2 resolution;
    bool fullscreen;
    glm::ivec2 view;
    float scale;
  };
  const Scale3d scales[] = {
      {1.0f, {1280, 720}, true, {2560, 1440}, 0.5f},   // a lower resolution in fullscreen
      {0.8f, {1280, 720}, true, {2560, 1440}, 0.4f},   // times the render scale
      {1.0f, {1280, 720}, false, {1280, 720}, 1.0f},   // a window is already at that size
      {0.7f, {0, 0}, true, {2560, 1440}, 0.7f},        // automatic size
      {1.0f, {3840, 2160}, true, {2560, 1440}, 1.0f},  // never above the render scale
      {1.0f, {1280, 1440}, true, {2560, 1440}, 0.5f},  // the smaller ratio wins
  };
  // In fullscreen the render scale is multiplied by the smaller of the two ratios of resolution to
  // view, capped at 1: 1280 / 2560 * 0.8 = 0.4, and 3840 / 2560 = 1.5 counts as 1.
  for (const Scale3d& s : scales)
    EXPECT_FLOAT_EQ(GS::scale_3d_for(s.render_scale, s.resolution, s.fullscreen, s.view), s.scale);

  // FSR needs a scale below 1, the full renderer and a false third argument; changing any one of
  // these gives bilinear.
  EXPECT_EQ(GS::upscale_for(0.5f, GS::RENDERER_FULL, false), GS::Upscale::FSR);
  EXPECT_EQ(GS::upscale_for(1.0f, GS::RENDERER_FULL, false), GS::Upscale::BILINEAR);
  EXPECT_EQ(GS::upscale_for(0.5f, GS::RENDERER_OPENGL, false), GS::Upscale::BILINEAR);
  EXPECT_EQ(GS::upscale_for(0.5f, GS::RENDERER_FULL, true), GS::Upscale::BILINEAR);
  // A software rasteriser keeps FSR only where the lower scale saves more than FSR costs.
  EXPECT_EQ(GS::upscale_for(0.6f, GS::RENDERER_FULL, false, true), GS::Upscale::FSR);
  EXPECT_EQ(GS::upscale_for(0.8f, GS::RENDERER_FULL, false, true), GS::Upscale::FSR);
  EXPECT_EQ(GS::upscale_for(0.85f, GS::RENDERER_FULL, false, true), GS::Upscale::BILINEAR);

  using Sizes = std::vector<glm::ivec2>;
  // The list starts with 0x0 for automatic, then the standard sizes that fit the screen on both
  // axes, then the screen's own size unless it is already there. On 1024x600 that leaves 960x540
  // and the screen itself; an unknown screen leaves the automatic entry alone.
  EXPECT_EQ(GS::resolutions_for({1920, 1200}),
            (Sizes{{0, 0}, {960, 540}, {1280, 720}, {1366, 768}, {1600, 900}, {1920, 1080}, {1920, 1200}}));
  EXPECT_EQ(GS::resolutions_for({1920, 1080}),
            (Sizes{{0, 0}, {960, 540}, {1280, 720}, {1366, 768}, {1600, 900}, {1920, 1080}}));
  EXPECT_EQ(GS::resolutions_for({1024, 600}), (Sizes{{0, 0}, {960, 540}, {1024, 600}}));
  EXPECT_EQ(GS::resolutions_for({0, 0}), (Sizes{{0, 0}}));

  struct Fit {
    glm::ivec2 resolution, current, room, wanted;
  };
  const Fit fits[] = {
      {{1280, 720}, {1600, 900}, {2560, 1370}, {1280, 720}},
      {{0, 0}, {1600, 900}, {2560, 1370}, {1600, 900}},
      {{2560, 1440}, {1600, 900}, {2560, 1370}, {2560, 1370}},  // limited to the room
      {{0, 0}, {3000, 2000}, {2560, 1370}, {2560, 1370}},
      {{1280, 720}, {1600, 900}, {0, 0}, {1280, 720}},  // room unknown
  };
  // A resolution of 0x0 starts from the current size. Each axis is then limited separately, so
  // 2560x1440 in a room of 2560x1370 loses height but keeps its width. A room of 0x0 sets no
  // limit.
  for (const Fit& f : fits)
    EXPECT_EQ(GS::fitted_window_size(f.resolution, f.current, f.room), f.wanted) << str(f.resolution);

  EXPECT_EQ(GS::render_size_for({1920, 1080}, 0.65f), glm::ivec2(1248, 702));
  EXPECT_EQ(GS::render_size_for({1366, 768}, 0.5f), glm::ivec2(683, 384));
}

TEST_F(GameSettingsTest, ApplyDrivesTheWindowMixerAndRendererInOrder) {
  FakeWindow win;
  win.view = {1280, 720};
  win.install();
  GS::volume["Music"] = 0.0f;
  GS::resolution = {960, 540};
  GS::render_scale = 0.5f;
  GS::apply();
  // The buses come in the sorted order of the volume map. The resize must come before the scales,
  // which depend on the new view: 960 / 1600 and 540 / 900 both give 0.6, where the old 1280x720
  // would have given 0.8.
  EXPECT_EQ(win.calls, (std::vector<std::string>{"bus Master 0", "bus Music -80", "bus Sfx 0", "bus UI 0",
                                                 "vsync on", "msaa 2", "ssao on", "ssil on", "resize 960x540",
                                                 "ui_scale 0.6", "3d_scale fsr 0.5"}));
  EXPECT_EQ(GS::render_size(), glm::ivec2(480, 270));

  // Without a display nothing touches the window, and the screen counts as unknown.
  win.calls.clear();
  GS::hooks.has_display = [] { return false; };
  GS::set_vsync(false);
  GS::set_resolution({1280, 720});
  // The 3D scale is not a property of the window, so it is still sent, while the vsync, resize and
  // interface scale calls are held back.
  EXPECT_EQ(win.calls, (std::vector<std::string>{"3d_scale fsr 0.5"}));
  EXPECT_EQ(GS::resolutions(), (std::vector<glm::ivec2>{{0, 0}}));
}

// A stored size the window could not usefully take is the automatic size: too small to reach
// the settings again, or larger than the screen.
TEST_F(GameSettingsTest, SizesBelowTheListOrAboveTheScreenAreTakenAsAuto) {
  struct Case {
    glm::ivec2 chosen, screen, kept;
  };
  // Both sides must reach 960x540, the smallest listed size, and neither may pass the screen. One
  // pixel off on one side is enough: 959x540 and 2561x1440 both become 0x0.
  const Case cases[] = {
      {{1, 1}, {2560, 1440}, {0, 0}},         {{959, 540}, {2560, 1440}, {0, 0}},
      {{1280, 539}, {2560, 1440}, {0, 0}},    {{1280, 0}, {2560, 1440}, {0, 0}},
      {{960, 540}, {2560, 1440}, {960, 540}}, {{2560, 1440}, {2560, 1440}, {2560, 1440}},
      {{2561, 1440}, {2560, 1440}, {0, 0}},   {{3840, 2160}, {1920, 1080}, {0, 0}},
      {{3840, 2160}, {0, 0}, {3840, 2160}},  // the screen unknown: only the lower bound holds
      {{0, 0}, {1920, 1080}, {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GS::usable_resolution(c.chosen, c.screen), c.kept) << str(c.chosen) << " on " << str(c.screen);

  // Stored as [1, 1]: the start leaves the window as it is and the setting reads AUTO.
  write_text(GS::file_path(), "[video]\nresolution=[1, 1]\n");
  FakeWindow win;
  win.install();
  GS::load_and_apply();
  EXPECT_EQ(GS::resolution, glm::ivec2(0, 0));
  EXPECT_EQ(win.view, glm::ivec2(1600, 900));
  // rfind with position 0 can match at the start of the string and nowhere else, so this is a
  // prefix test.
  for (const std::string& call : win.calls) EXPECT_EQ(call.rfind("resize", 0), std::string::npos) << call;
}

TEST_F(GameSettingsTest, LowerResolutionInFullscreenRendersAtThatResolution) {
  FakeWindow win;
  win.fullscreen = true;
  win.view = {2560, 1440};
  win.install();
  GS::set_resolution({1280, 720});
  // No resize is asked for in fullscreen; the lower resolution is reached through the 3D scale,
  // 1280 / 2560 = 0.5. The interface scale follows the real view of 2560x1440 and is capped at 1.
  EXPECT_EQ(win.calls, (std::vector<std::string>{"ui_scale 1", "3d_scale fsr 0.5"}));
  win.running = GS::RENDERER_OPENGL;
  GS::set_render_scale(0.8f);
  EXPECT_EQ(win.calls.back(), "3d_scale bilinear 0.4");
  // The view times the combined scale of 0.5 * 0.8 = 0.4: 2560 * 0.4 = 1024 and 1440 * 0.4 = 576.
  EXPECT_EQ(GS::render_size(), glm::ivec2(1024, 576));
}

TEST_F(GameSettingsTest, StartingFullscreenWithoutAFullscreenKeyEndsInAWindow) {
  write_text(GS::file_path(), "[controls]\nfov=70\n");
  FakeWindow win;
  win.fullscreen = true;
  win.install();
  GS::load_and_apply();
  // The file was readable but does not name fullscreen, so the key's default, a window, is
  // applied.
  EXPECT_FALSE(win.fullscreen);
  EXPECT_EQ(GS::fov, 70.0f);
}

TEST_F(GameSettingsTest, LeavingFullscreenRestoresTheChosenWindowSizeAtFrameEnd) {
  FakeWindow win;
  win.view = {1280, 720};
  win.install();
  GS::set_resolution({1280, 720});  // the first fit starts the window watch
  win.fullscreen = true;
  win.view = {2560, 1440};
  GS::window_size_changed();
  // Entering fullscreen must not queue a refit, since the chosen size applies to a window.
  EXPECT_TRUE(win.frame_end.empty());

  // The window system hands back a window of its own choosing.
  win.fullscreen = false;
  win.view = {2560, 1370};
  win.calls.clear();
  GS::window_size_changed();
  // The scales follow the new size at once, but the resize waits for the end of the frame, so it
  // is absent here and one callback is queued instead.
  EXPECT_EQ(win.calls, (std::vector<std::string>{"ui_scale 1", "3d_scale bilinear 1"}));
  ASSERT_EQ(win.frame_end.size(), 1u);
  win.calls.clear();
  win.frame_end[0]();
  EXPECT_EQ(win.calls, (std::vector<std::string>{"resize 1280x720"}));
}

TEST_F(GameSettingsTest, ResetLeavesFullscreenAndKeepsThemePlayAsAndRenderer) {
  FakeWindow win;
  win.fullscreen = true;
  win.install();
  GS::volume["UI"] = 0.1f;
  GS::resolution = {1280, 720};
  GS::render_scale = 0.5f;
  GS::msaa = 0;
  GS::ssao = false;
  GS::blood = 2;
  GS::gore = 0;
  GS::mouse_sens = 2.0f;
  GS::fov = 100.0f;
  GS::menu_theme = GS::THEME_HALLOWEEN;
  GS::play_as = GS::PLAY_AS_ARMS;
  GS::renderer = GS::RENDERER_OPENGL;
  GS::reset();
  EXPECT_FALSE(win.fullscreen);
  // Leaving fullscreen has to be the first call, so that the later ones act on a window.
  EXPECT_EQ(win.calls.front(), "windowed");
  EXPECT_EQ(GS::volume["UI"], 1.0f);
  EXPECT_EQ(GS::resolution, glm::ivec2(0, 0));
  EXPECT_EQ(GS::render_scale, 1.0f);
  EXPECT_EQ(GS::msaa, 2);
  EXPECT_TRUE(GS::ssao);
  EXPECT_EQ(GS::blood, 1);
  EXPECT_EQ(GS::gore, 1);
  EXPECT_EQ(GS::mouse_sens, 1.0f);
  EXPECT_EQ(GS::fov, 78.0f);
  EXPECT_EQ(GS::menu_theme, GS::THEME_HALLOWEEN);
  EXPECT_EQ(GS::play_as, GS::PLAY_AS_ARMS);
  EXPECT_EQ(GS::renderer, GS::RENDERER_OPENGL);
  EXPECT_FALSE(fs::exists(GS::file_path())) << "reset writes nothing";
}

// The device decides the video defaults of a first run and of RESET TO DEFAULTS: a software
// rasteriser takes the lighter graphics, a GPU the full ones. Nothing else depends on it, and a
// saved file wins on either.
TEST_F(GameSettingsTest, FirstRunVideoDefaultsFitTheDevice) {
  struct Device {
    bool software;
    float render_scale;
    int msaa;
    bool effects;
    const char* scale_call;
  };
  for (const Device& d : {Device{true, 0.6f, 0, false, "3d_scale fsr 0.6"},
                          Device{false, 1.0f, 2, true, "3d_scale bilinear 1"}}) {
    SCOPED_TRACE(d.software ? "software rasteriser" : "GPU");
    GS::init();
    // init() resets the values in memory but not the disk, so the file saved for the previous
    // device must go for this to be a first run again.
    fs::remove(GS::file_path());
    FakeWindow win;
    win.view = {1280, 720};
    win.install();
    // Has to be set before load_and_apply(), which picks the device's defaults. The captured d
    // outlives its use, because the hook is called within this pass of the loop.
    GS::hooks.software_rasteriser = [&d] { return d.software; };
    GS::load_and_apply();
    EXPECT_EQ(GS::render_scale, d.render_scale);
    EXPECT_EQ(GS::msaa, d.msaa);
    EXPECT_EQ(GS::ssao, d.effects);
    EXPECT_EQ(GS::ssil, d.effects);
    EXPECT_TRUE(GS::vsync);
    EXPECT_EQ(GS::blood, 1);
    EXPECT_EQ(GS::gore, 1);
    EXPECT_EQ(GS::fov, 78.0f);
    EXPECT_EQ(GS::volume["Music"], 0.8f);
    // What was chosen reaches the renderer.
    EXPECT_EQ(win.calls.back(), d.scale_call);

    // The player's choices are saved and read back over the device's defaults in the next run.
    GS::set_msaa(3);
    // Flipped against the device's default, while ssil is left alone, so the next run shows a
    // changed and an unchanged effect read back side by side.
    GS::set_ssao(!d.effects);
    GS::set_render_scale(0.8f);
    ASSERT_EQ(GS::save(), "");
    GS::init();
    win.install();
    GS::hooks.software_rasteriser = [&d] { return d.software; };
    GS::load_and_apply();
    EXPECT_EQ(GS::msaa, 3);
    EXPECT_EQ(GS::ssao, !d.effects);
    EXPECT_EQ(GS::ssil, d.effects);
    EXPECT_EQ(GS::render_scale, 0.8f);

    // RESET TO DEFAULTS goes back to this device's defaults.
    GS::reset();
    EXPECT_EQ(GS::render_scale, d.render_scale);
    EXPECT_EQ(GS::msaa, d.msaa);
    EXPECT_EQ(GS::ssao, d.effects);
    EXPECT_EQ(GS::ssil, d.effects);
  }
}

TEST_F(GameSettingsTest, TheRendererChoiceFile) {
  // Outside a released build the choice is fixed to what runs.
  GS::renderer_path = "";
  FakeWindow win;
  win.running = GS::RENDERER_OPENGL;
  win.install();
  EXPECT_FALSE(GS::can_choose_renderer());
  EXPECT_FALSE(GS::set_renderer(GS::RENDERER_OPENGL));
  EXPECT_EQ(GS::startup_renderer(), GS::RENDERER_FULL);
  GS::load_and_apply();
  // With no choice to make, loading sets the field to the running renderer, although
  // startup_renderer() answers FULL for lack of a file.
  EXPECT_EQ(GS::renderer, GS::RENDERER_OPENGL);
  EXPECT_EQ(GS::running_renderer(), GS::RENDERER_OPENGL);

  GS::renderer_path = tmp_.file("override.cfg");
  ASSERT_TRUE(GS::can_choose_renderer());
  EXPECT_EQ(GS::next_renderer(GS::RENDERER_FULL), GS::RENDERER_OPENGL);
  EXPECT_EQ(GS::next_renderer(GS::RENDERER_OPENGL), GS::RENDERER_FULL);
  EXPECT_STREQ(GS::RENDERER_NAMES[GS::RENDERER_FULL], "OPENGL 4.3");

  EXPECT_TRUE(GS::set_renderer(GS::RENDERER_OPENGL));
  EXPECT_EQ(GS::renderer, GS::RENDERER_OPENGL);
  EXPECT_EQ(read_text(GS::renderer_path).rfind("; Written by the game's settings (RENDERER).", 0), 0u);
  EXPECT_EQ(GS::startup_renderer(), GS::RENDERER_OPENGL);
  EXPECT_FALSE(GS::set_renderer(GS::RENDERER_D3D12)) << "never offered here";
  EXPECT_EQ(GS::renderer, GS::RENDERER_OPENGL);

  EXPECT_TRUE(GS::set_renderer(GS::RENDERER_FULL));
  // FULL is stored as the absence of the file, so choosing it deletes the file, and choosing it
  // again finds nothing to delete and still succeeds.
  EXPECT_FALSE(fs::exists(GS::renderer_path));
  EXPECT_EQ(GS::startup_renderer(), GS::RENDERER_FULL);
  EXPECT_TRUE(GS::set_renderer(GS::RENDERER_FULL)) << "no file to delete is no failure";

  // Only our own key selects the compatibility level.
  for (const char* text :
       {"[rendering]\nlevel=\"full\"\n", "garbage [", "[other]\nlevel=\"compatibility\"\n"}) {
    write_text(GS::renderer_path, text);
    EXPECT_EQ(GS::renderer_in_file(GS::renderer_path), GS::RENDERER_FULL) << text;
  }

  // A file that cannot be written or deleted fails and leaves the choice alone.
  write_text(tmp_.file("blocker"), "");
  GS::renderer_path = tmp_.file("blocker") + "/override.cfg";
  EXPECT_FALSE(GS::set_renderer(GS::RENDERER_OPENGL));
  // A folder with something in it stands where the file should be. An ordinary remove fails on it,
  // whereas an empty folder could be deleted.
  fs::create_directories(tmp_.file("held/override.cfg/inside"));
  GS::renderer_path = tmp_.file("held/override.cfg");
  // Set directly, so the field differs from the value asked for next and a failed call that
  // changed it would be noticed.
  GS::renderer = GS::RENDERER_OPENGL;
  EXPECT_FALSE(GS::set_renderer(GS::RENDERER_FULL));
  EXPECT_EQ(GS::renderer, GS::RENDERER_OPENGL);
}

// A value nested 100,000 deep used to crash every start: now that key keeps its default, the
// rest of the file is read and the damaged file is kept aside.
TEST_F(GameSettingsTest, AValueNestedTooDeepCostsOnlyItsKey) {
  // fov comes after the nested value, so reading 70 shows that the parser finds its way to the
  // next section after giving up on that key.
  write_text(GS::file_path(), "[video]\nresolution=" + std::string(100000, '[') + std::string(100000, ']') +
                                  "\n[controls]\nfov=70\n");
  FakeWindow win;
  win.install();
  GS::load_and_apply();
  EXPECT_EQ(GS::fov, 70.0f);
  EXPECT_EQ(GS::resolution, glm::ivec2(0, 0));
  EXPECT_TRUE(fs::exists(GS::file_path() + ".bad"));
  EXPECT_EQ(GS::save(), "");
}
