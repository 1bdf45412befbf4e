/*
 * Drives the touch layout editor with touches, drags, button presses and a cancel, then checks its
 * panel texts, its picked item and what landed in the layout store. Tests share a fixture that
 * owns the scene and interface; they open an editor, send events at it and read the outcome back.
 * Events go through the scene first and reach the widgets only when nothing there handled them.
 * The layout store and the game settings are static, so they are reset around the tests, and item
 * centres are worked out from the store whenever they are asked for.
 */
#include "game/touch/touch_layout_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "game/core/game_settings.h"
#include "game/shell/settings_menu.h"
#include "game/touch/touch_layout.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/scene/scene.h"
#include "platform/ui/button.h"
#include "platform/ui/ui_root.h"
#include "support/temp_dir.h"

namespace {
// An editor at the root of a 1600 x 900 interface on a phone, with no file yet.
struct Editor : ::testing::Test {
  void SetUp() override {
    GameSettings::phone = true;
    GameSettings::mouse_sens = 1.0f;
    TouchLayout::unload();
    ui.set_window_size({1600, 900});
  }
  // mouse_sens is not restored here; SetUp sets it to 1 again before the next test.
  void TearDown() override {
    GameSettings::phone = false;
    TouchLayout::unload();
  }
  // The scene holds the editor and the caller only borrows it: after close() and one frame it has
  // left the tree, so the pointer must not be used past that.
  TouchLayoutEditor* open(const std::string& screen) {
    TouchLayoutEditor* e = TouchLayoutEditor::open_on(scene, screen);
    frame();
    return e;
  }
  // The first layout gives the step current rectangles; the second places whatever the step
  // changed, so tests read fresh positions.
  void frame() {
    ui.update_layout();
    scene.step();
    ui.update_layout();
  }
  void touch(int finger, glm::vec2 at, bool down) {
    InputEvent e;
    e.type = InputEventType::TOUCH;
    e.finger = finger;
    e.position = at;
    e.pressed = down;
    send(e);
  }
  // Only the absolute position is filled in, not `relative`, so the moves and pinches checked
  // below come from positions.
  void drag(int finger, glm::vec2 to) {
    InputEvent e;
    e.type = InputEventType::DRAG;
    e.finger = finger;
    e.position = to;
    send(e);
  }
  // Takes the event by reference because routing marks it handled; without that check a touch used
  // by the editor would reach the widgets a second time.
  void send(InputEvent& e) {
    Input::route(e, scene);
    if (!e.handled) ui.handle_event(e);
  }
  void cancel() {
    InputEvent e;
    e.type = InputEventType::KEY;
    e.pressed = true;
    // The action name is put straight on the event, so the cancel needs no key binding.
    e.actions = {"ui_cancel"};
    send(e);
  }
  void press(TouchLayoutEditor* e, const std::string& text, int times = 1) {
    Button* b = e->button(text);
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_NE(b, nullptr) << text;
    for (int i = 0; i < times; ++i) b->press();
  }
  // The centre of an item as the editor places it.
  glm::vec2 centre_of(TouchLayoutEditor* e, const std::string& id) {
    for (const auto& [key, spec] : e->items())
      if (key == id) return TouchLayout::place(e->screen(), id, spec.spot, e->area(), true)->centre();
    ADD_FAILURE() << "no item " << id;
    return {};
  }
  // Presses a stepper row's "-" (dir -1) or "+" (dir +1).
  void step(TouchLayoutEditor* e, const std::string& row, int dir) {
    Node* r = e->find_child(row, true);
    ASSERT_NE(r, nullptr) << row;
    // Looks at the row's direct children only and returns on the first match, so the child list is
    // not walked further after a press that may change it.
    for (const auto& c : r->children())
      if (auto* b = dynamic_cast<Button*>(c.get()); b && b->text() == (dir < 0 ? "-" : "+"))
        return b->press();
    ADD_FAILURE() << "no stepper button in " << row;
  }
  // The value shown after a stepper's name.
  std::string value_after(TouchLayoutEditor* e, const std::string& name) {
    const std::vector<std::string> t = e->texts();
    const auto it = std::find(t.begin(), t.end(), name);
    // The value is the second text after the name, so at least three entries must remain from the
    // name on. A missing name gives an empty string, which fails the caller's comparison.
    return it != t.end() && std::distance(it, t.end()) > 2 ? *(it + 2) : "";
  }

  // The order matters: `ui` is taken from `scene`, and the directory, built first, is destroyed
  // last.
  TempDir temp;
  Scene scene;
  UiRoot& ui = UiRoot::of(scene);
};
}  // namespace

TEST_F(Editor, OpensOnItsScreenWithThePanelsTexts) {
  TouchLayoutEditor* e = open("lan");
  // "lan" has no layout of its own here: it opens the sandbox one.
  EXPECT_EQ(e->screen(), "sandbox");
  ASSERT_EQ(e->items().size(), 14u);
  const std::vector<std::string> t = e->texts();
  for (const char* text : {"TOUCH LAYOUT", "DRAG A BUTTON TO MOVE IT  \xC2\xB7  PINCH TO RESIZE", "SANDBOX",
                           "ZEMRO VS ZEMRO", "TAP A BUTTON TO PICK IT", "OPTIONS", "RESET ALL", "DONE"})
    EXPECT_NE(std::find(t.begin(), t.end(), text), t.end()) << text;
  EXPECT_EQ(std::find(t.begin(), t.end(), "SIZE"), t.end());  // nothing picked: no item rows
  EXPECT_FALSE(Input::get().back_quits());
  e->close();
  // Closing twice must leave the back request as the first close set it.
  e->close();
  EXPECT_TRUE(Input::get().back_quits());
}

TEST_F(Editor, TapsPickAndClearDragsMoveWithinTheArea) {
  TouchLayoutEditor* e = open("sandbox");
  const glm::vec2 fire = centre_of(e, "fire");
  touch(0, fire, true);
  touch(0, fire, false);
  EXPECT_EQ(e->selected(), "fire");
  EXPECT_EQ(value_after(e, "SIZE"), "100%");
  // A drag on empty canvas keeps the pick; a tap there clears it.
  const glm::vec2 empty{800, 450};
  touch(0, empty, true);
  // Ten pixels of travel are enough to make this a drag and not a tap.
  drag(0, empty + glm::vec2(10, 0));
  touch(0, empty + glm::vec2(10, 0), false);
  EXPECT_EQ(e->selected(), "fire");
  touch(0, empty, true);
  touch(0, empty, false);
  EXPECT_EQ(e->selected(), "");
  // Dragged past the right edge, the item's centre stops at the edge and it draws inside.
  touch(0, fire, true);
  for (float x = fire.x; x < 1800; x += 50) drag(0, {x, fire.y});
  touch(0, {1800, fire.y}, false);
  // The stored centre sits on the right edge, offset 0, while the drawn circle of radius 105 is
  // pushed inside to x = 1495: stored and drawn places differ.
  EXPECT_FLOAT_EQ(TouchLayout::item("sandbox", "fire")["pos"][2].get<float>(), 0.0f);
  EXPECT_FLOAT_EQ(centre_of(e, "fire").x, 1600.0f - 105.0f);
}

TEST_F(Editor, TheOptionsViewGivesWayToAPickedItem) {
  TouchLayoutEditor* e = open("sandbox");
  press(e, "OPTIONS");
  EXPECT_TRUE(e->options_view());
  EXPECT_NE(e->button("BUTTONS"), nullptr);
  EXPECT_NE(e->button("RESET OPTIONS"), nullptr);
  // Only the touch down is sent: the pick and the change of view do not wait for the lift.
  touch(0, centre_of(e, "jump"), true);
  EXPECT_FALSE(e->options_view());
  EXPECT_EQ(e->selected(), "jump");
}

TEST_F(Editor, KeptItemsCannotBeHidden) {
  struct Case {
    const char* screen;
    const char* id;
    bool can_hide;
  };
  for (const Case& c : {Case{"sandbox", "stick", false},
                        {"sandbox", "pause", false},
                        {"sandbox", "grab", true},
                        {"battle", "stick", false},
                        {"battle", "pause", false},
                        {"battle", "stack", false},
                        {"battle", "up", true}}) {
    TouchLayoutEditor* e = open(c.screen);
    touch(0, centre_of(e, c.id), true);
    touch(0, centre_of(e, c.id), false);
    ASSERT_EQ(e->selected(), c.id) << c.screen;
    EXPECT_EQ(!e->button("HIDE")->is_disabled(), c.can_hide) << c.screen << " " << c.id;
    e->close();
    // Lets the closed editor leave the scene before the next one opens.
    frame();
  }
}

TEST_F(Editor, APinchResizesThePickedItemUpToTwice) {
  TouchLayoutEditor* e = open("sandbox");
  const glm::vec2 c = centre_of(e, "aim");
  touch(0, c, true);
  // The fingers start 100 px apart, so 150 px gives 1.5 and 400 px would give 4, held at 2. This
  // finger lands within FIRE's circle, yet AIM must stay the picked item.
  touch(1, c + glm::vec2(100, 0), true);
  EXPECT_FLOAT_EQ(e->panel_alpha(), TouchLayoutEditor::PANEL_FADED);
  drag(1, c + glm::vec2(150, 0));
  EXPECT_NEAR(TouchLayout::item("sandbox", "aim")["scale"].get<double>(), 1.5, 1e-6);
  drag(1, c + glm::vec2(400, 0));
  EXPECT_DOUBLE_EQ(TouchLayout::item("sandbox", "aim")["scale"].get<double>(), 2.0);
  touch(1, c + glm::vec2(400, 0), false);
  touch(0, c, false);
  EXPECT_FLOAT_EQ(e->panel_alpha(), 1.0f);
  EXPECT_EQ(e->selected(), "aim");
}

TEST_F(Editor, SteppersSnapAndStopAtTheirEnds) {
  TouchLayoutEditor* e = open("sandbox");
  TouchLayout::set_item("sandbox", "kick", "scale", 1.95);
  touch(0, centre_of(e, "kick"), true);
  touch(0, centre_of(e, "kick"), false);
  step(e, "SIZE", +1);
  EXPECT_DOUBLE_EQ(TouchLayout::item("sandbox", "kick")["scale"].get<double>(), 2.0);
  // Already at the top, so this press must change nothing.
  step(e, "SIZE", +1);
  EXPECT_DOUBLE_EQ(TouchLayout::item("sandbox", "kick")["scale"].get<double>(), 2.0);
  EXPECT_EQ(value_after(e, "SIZE"), "200%");
  step(e, "OPACITY", -1);
  EXPECT_DOUBLE_EQ(TouchLayout::item("sandbox", "kick")["opacity"].get<double>(), 0.9);
  // The global size at its top, the sensitivity at its bottom.
  press(e, "OPTIONS");
  TouchLayout::set_global("scale", 1.6);
  step(e, "ALL BUTTONS SIZE", +1);
  EXPECT_FLOAT_EQ(TouchLayout::scale(), 1.6f);
  // Set behind the editor's back: the row has to step from the current value, not one remembered
  // from opening.
  GameSettings::mouse_sens = 0.2f;
  step(e, "LOOK SENSITIVITY", -1);
  EXPECT_EQ(value_after(e, "LOOK SENSITIVITY"), "0.20x");
  step(e, "STICK DEAD ZONE", +1);
  EXPECT_EQ(value_after(e, "STICK DEAD ZONE"), "5%");
  press(e, "RESET OPTIONS");
  EXPECT_FLOAT_EQ(TouchLayout::scale(), 1.0f);
  EXPECT_FLOAT_EQ(TouchLayout::dead_zone(), 0.0f);
  // The reset covers the layout's own options; the look sensitivity belongs to the game settings
  // and keeps its value.
  EXPECT_FLOAT_EQ(GameSettings::mouse_sens, 0.2f);
}

TEST_F(Editor, DoneWritesBothFilesAndCancelClosesOnce) {
  TouchLayoutEditor* e = open("sandbox");
  int closed = 0;
  e->closed.connect([&closed] { ++closed; });
  cancel();
  // Sent before a frame runs, while the first cancel's close is still fresh; `closed` must not
  // fire again.
  cancel();
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(std::filesystem::exists(TouchLayout::file_path()));
  EXPECT_TRUE(std::filesystem::exists(GameSettings::file_path()));
  frame();
  EXPECT_EQ(scene.root()->find_child("TouchLayoutEditor"), nullptr);
}

TEST_F(Editor, ThePanelStaysOffThePickedItem) {
  TouchLayoutEditor* e = open("sandbox");
  // An item just under the middle place of the panel: its edge 4 px within the panel's margin.
  const Rect2 middle = e->panel_rect();
  const float r = 55.0f;
  // The item's top is at.y - r, 4 px above the lower end of the margin. The overlap is at most 110
  // x 4 = 440 square px, or 8800 once weighted by twenty.
  const glm::vec2 at{800, middle.end().y + TouchLayoutEditor::PANEL_CLEAR - 4.0f + r};
  TouchLayout::move("sandbox", "grab", at, e->area());
  frame();
  const auto near_item = [&](const Rect2& panel) {
    const Rect2 grown(panel.position - glm::vec2(TouchLayoutEditor::PANEL_CLEAR),
                      panel.size + glm::vec2(2.0f * TouchLayoutEditor::PANEL_CLEAR));
    // The circle counts as its bounding square; merely touching the margin has no area and passes
    // as clear.
    const Rect2 i = grown.intersection(Rect2(at - glm::vec2(r), glm::vec2(2.0f * r)));
    return i.size.x * i.size.y > 0.0f;
  };
  EXPECT_TRUE(near_item(e->panel_rect()));  // a little overlap costs less than moving
  touch(0, at, true);
  touch(0, at, false);
  ASSERT_EQ(e->selected(), "grab");
  frame();
  EXPECT_FALSE(near_item(e->panel_rect()));  // picked, it weighs twenty times as much
}

TEST_F(Editor, CustomizeInTheSettingsOpensTheEditor) {
  Signal<>* done = SettingsMenu::open_touch_editor(scene, "battle");
  ASSERT_NE(done, nullptr);
  auto* e = dynamic_cast<TouchLayoutEditor*>(scene.root()->find_child("TouchLayoutEditor"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->screen(), "battle");
  // Compares addresses: the caller must get this editor's own signal, which is valid only as long
  // as the editor lives.
  EXPECT_EQ(&e->closed, done);
  e->close();
}
