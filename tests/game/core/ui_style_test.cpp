#include "game/core/ui_style.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/core/sfx.h"
#include "platform/audio/audio_player.h"
#include "platform/audio/audio_server.h"
#include "platform/input/input_event.h"
#include "platform/render/draw_list_2d.h"
#include "platform/render/font.h"
#include "platform/render/font_finder.h"
#include "platform/scene/scene.h"
#include "platform/system/system.h"
#include "platform/ui/button.h"
#include "platform/ui/h_slider.h"
#include "platform/ui/hbox_container.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_root.h"
#include "platform/ui/vbox_container.h"

namespace {
std::string built_assets() {
  const std::string build = System::env("ZEMRO_BUILD_DIR");
  return (build.empty() ? System::executable_dir() + "/.." : build) + "/assets";
}

// A scene with its interface and the real sound service on an offline mixer. Hover sounds are
// counted off the interface player: each `ui("hover")` starts one voice there.
struct UiStyleTest : ::testing::Test {
  void SetUp() override {
    AudioServer::get().shutdown();
    AudioServer::get().start_offline();
    Game::get().reset();
    GameSettings::init();
    GameSettings::hooks = {};
    Sfx::asset_dir = built_assets();
    sfx = std::make_unique<Sfx>();
    ASSERT_EQ(&Sfx::get(), sfx.get());
    ui.set_window_size({1600, 900});
    column = scene.root()->make_child<VBoxContainer>();
  }
  void TearDown() override {
    GameSettings::hooks = {};
    sfx.reset();
    AudioServer::get().shutdown();
  }

  /// Hover sounds since the last call.
  int hovers() {
    AudioPlayer* p = sfx->ui_player();
    const int n = p->voice_count();
    p->stop();
    return n;
  }
  Button* add_button(const std::string& text) {
    Button* b = column->add_child(UiStyle::button(text, nullptr));
    ui.update_layout();
    return b;
  }
  void move_to(glm::vec2 at) {
    InputEvent e;
    e.type = InputEventType::MOUSE_MOTION;
    e.position = at;
    ui.handle_event(e);
  }
  void mouse(glm::vec2 at, bool down) {
    InputEvent e;
    e.type = InputEventType::MOUSE_BUTTON;
    e.position = at;
    e.pressed = down;
    e.button = 1;
    ui.handle_event(e);
  }
  void click(glm::vec2 at) {
    move_to(at);
    mouse(at, true);
    mouse(at, false);
  }
  void press(const char* action) {
    InputEvent e;
    e.type = InputEventType::KEY;
    e.pressed = true;
    e.actions = {action};
    ui.handle_event(e);
  }

  std::unique_ptr<Sfx> sfx;
  Scene scene;
  UiRoot& ui = UiRoot::of(scene);
  VBoxContainer* column = nullptr;
};

bool same_color(glm::vec4 a, glm::vec4 b) {
  return glm::all(glm::lessThan(glm::abs(a - b), glm::vec4(1e-3f)));
}

// What one frame drew in a colour: how many vertices and their bounding box.
struct Drawn {
  int vertices = 0;
  glm::vec2 lo{1e9f}, hi{-1e9f};
};
Drawn drawn_in(const DrawList2D& list, glm::vec4 color) {
  Drawn d;
  for (const Vertex2D& v : list.vertices) {
    if (!same_color(v.color, color)) continue;
    ++d.vertices;
    d.lo = glm::min(d.lo, v.pos);
    d.hi = glm::max(d.hi, v.pos);
  }
  return d;
}
}  // namespace

TEST_F(UiStyleTest, OpeningQuietlyThenMovingSoundsOncePerRealChange) {
  Button* start = add_button("START");
  Button* quit = add_button("QUIT");
  UiStyle::focus_quietly(start);
  EXPECT_TRUE(start->has_focus());
  EXPECT_FALSE(start->has_meta(UiStyle::QUIET_META));
  EXPECT_EQ(hovers(), 0);

  move_to(quit->global_rect().center());
  EXPECT_TRUE(quit->has_focus());
  EXPECT_EQ(hovers(), 1);
  // Off the buttons and back over the one that has focus: it does not gain focus again.
  move_to({1500, 850});
  move_to(quit->global_rect().center());
  move_to(quit->global_rect().center() + glm::vec2(40, 0));
  EXPECT_EQ(hovers(), 0);

  // Quiet focus on the focused button leaves no mark behind: the next real change still sounds.
  UiStyle::focus_quietly(quit);
  EXPECT_FALSE(quit->has_meta(UiStyle::QUIET_META));
  press("ui_up");
  EXPECT_TRUE(start->has_focus());
  press("ui_down");
  EXPECT_TRUE(quit->has_focus());
  EXPECT_EQ(hovers(), 2);
}

TEST_F(UiStyleTest, ControlsThatCannotTakeFocusStaySilentAndUnmarked) {
  Button* a = add_button("A");
  Button* off = add_button("OFF");
  off->set_disabled(true);
  UiStyle::focus_quietly(a);
  move_to(off->global_rect().center());
  UiStyle::focus_quietly(off);
  EXPECT_TRUE(a->has_focus());
  EXPECT_FALSE(off->has_meta(UiStyle::QUIET_META));
  EXPECT_EQ(hovers(), 0);
  // Enabled again, reaching it is a real change and sounds.
  off->set_disabled(false);
  press("ui_down");
  EXPECT_TRUE(off->has_focus());
  EXPECT_EQ(hovers(), 1);
}

TEST_F(UiStyleTest, ChipsSoundOnEveryEntryAndNeverTakeFocus) {
  HSlider* volume = column->add_child(UiStyle::slider(0, 100, 1));
  auto* row = column->make_child<HBoxContainer>();
  int presses = 0;
  Button* chip = row->add_child(UiStyle::chip("ON", [&presses] { ++presses; }));
  ui.update_layout();
  UiStyle::focus_quietly(volume);

  click(chip->global_rect().center());
  EXPECT_TRUE(chip->is_pressed());
  move_to({1500, 850});
  click(chip->global_rect().center());
  EXPECT_FALSE(chip->is_pressed());
  EXPECT_EQ(presses, 2);
  EXPECT_EQ(hovers(), 2);
  EXPECT_TRUE(volume->has_focus());
  press("ui_down");  // navigation passes over it
  EXPECT_TRUE(volume->has_focus());
  EXPECT_EQ(hovers(), 0);
}

// A lit button shows one faint fill with the accent bar on its left edge, however many of
// hover, focus and press make it lit; its text is dim only when it is not lit. Focus moved
// elsewhere takes the light with it: the row under the pointer is dark until the pointer moves.
TEST_F(UiStyleTest, AButtonLightsOnceWhetherHoveredFocusedOrPressed) {
  Button* a = add_button("ALPHA");
  Button* b = add_button("BETA");
  const glm::vec4 fill{1, 1, 1, 0.08f};
  const glm::vec4 dim{1, 1, 1, 0.72f};
  struct Case {
    const char* what;
    bool hover, focus, hold;
    bool lit;
    glm::vec4 text;
  };
  const Case cases[] = {
      {"idle", false, false, false, false, dim},
      {"focused by keyboard", false, true, false, true, UiStyle::WHITE},
      {"hovered (and so focused)", true, true, false, true, UiStyle::WHITE},
      {"hovered, then focus moved elsewhere", true, false, false, false, dim},
      {"held down", true, true, true, true, UiStyle::ACCENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    move_to({1500, 850});
    UiStyle::focus_quietly(b);
    if (c.hover) move_to(a->global_rect().center());
    if (c.focus) UiStyle::focus_quietly(a);
    if (!c.focus) UiStyle::focus_quietly(b);
    if (c.hold) mouse(a->global_rect().center(), true);
    DrawList2D list;
    ui.draw(list);
    if (c.hold) mouse(a->global_rect().center(), false);
    // Only button a may be lit here (b is lit when it has focus): count a's fill in its rect.
    int fills_in_a = 0;
    const Rect2 ra = a->global_rect();
    for (const Vertex2D& v : list.vertices) {
      const bool inside = glm::all(glm::greaterThanEqual(v.pos, ra.position - 0.5f)) &&
                          glm::all(glm::lessThanEqual(v.pos, ra.end() + 0.5f));
      if (same_color(v.color, fill) && inside) ++fills_in_a;
    }
    EXPECT_EQ(fills_in_a, c.lit ? 4 : 0);
    const Drawn bar = drawn_in(list, UiStyle::ACCENT);
    if (c.lit) {
      ASSERT_GT(bar.vertices, 0);
      EXPECT_FLOAT_EQ(bar.lo.x, ra.position.x);
      EXPECT_FLOAT_EQ(bar.lo.y, ra.position.y);
    }
    EXPECT_GT(drawn_in(list, c.text).vertices, 0);
  }
}

TEST_F(UiStyleTest, ASliderIsLitInAccentWhileItHasFocus) {
  HSlider* s = column->add_child(UiStyle::slider(0, 100, 1));
  Button* other = add_button("OTHER");
  s->set_value(50);
  const glm::vec4 fill{1, 1, 1, 0.7f};
  auto lit = [&] {
    DrawList2D list;
    ui.draw(list);
    return drawn_in(list, UiStyle::ACCENT).vertices > 0 && drawn_in(list, fill).vertices == 0;
  };
  UiStyle::focus_quietly(other);
  EXPECT_FALSE(lit());
  UiStyle::focus_quietly(s);
  EXPECT_TRUE(lit());
  // Left and right change the value while it has focus.
  press("ui_right");
  EXPECT_EQ(s->value(), 51);
  UiStyle::focus_quietly(other);
  EXPECT_FALSE(lit());
}

TEST_F(UiStyleTest, OneMonospaceFontForTheWholeRun) {
  const std::shared_ptr<Font> f = UiStyle::font();
  ASSERT_TRUE(f);
  EXPECT_EQ(UiStyle::font(), f);
  EXPECT_EQ(&UiStyle::label("x", 12)->font(), f.get());
  const std::vector<std::string> families(std::begin(UiStyle::FONT_FAMILIES),
                                          std::end(UiStyle::FONT_FAMILIES));
  const std::string wanted = FontFinder::first_installed(families);
  ASSERT_FALSE(wanted.empty()) << "no monospace face installed";
  EXPECT_EQ(f->file_path(), wanted);
  // Monospace: every letter advances the same.
  EXPECT_FLOAT_EQ(f->line_width("iiii", 20), f->line_width("MMMM", 20));
}

TEST_F(UiStyleTest, FullscreenGoesThroughTheWindowHooks) {
  EXPECT_FALSE(UiStyle::is_fullscreen());
  UiStyle::toggle_fullscreen();  // no window: nothing to switch
  bool full = false;
  GameSettings::hooks.is_fullscreen = [&full] { return full; };
  GameSettings::hooks.toggle_fullscreen = [&full] { full = !full; };
  UiStyle::toggle_fullscreen();
  EXPECT_TRUE(UiStyle::is_fullscreen());
  UiStyle::toggle_fullscreen();
  EXPECT_FALSE(UiStyle::is_fullscreen());
}
