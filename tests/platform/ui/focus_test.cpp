/*
 * Drives focus and pointer handling through a UiScene: controls are added to its scene, events are
 * fed in as presses, clicks, moves or touches, and the outcome is read from has_focus(),
 * focused(), hovered() or a log filled by signal handlers. Positions decide both who is a
 * neighbour and what lies under the pointer, so each test runs update_layout() after building its
 * controls and before sending events. The boolean returned by press() and send() tells whether the
 * interface used the event; false means it is left to the game.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/canvas_layer.h"
#include "platform/ui/color_rect.h"
#include "platform/ui/hbox_container.h"
#include "platform/ui/label.h"
#include "platform/ui/vbox_container.h"
#include "ui_test_support.h"

namespace {
// A column of fixed-size buttons at the top left, 10 px apart.
std::vector<Button*> column_of(Node* parent, int n, glm::vec2 at = {20, 20}) {
  // Once laid out, button i starts at at.y + 50 * i, being 40 high with a gap of 10. With the
  // default origin B1 spans y 70 to 110 and x 20 to 220. Tests rely on these figures when they
  // pick points or expect neighbours, so changing a size here shifts them.
  auto* col = parent->make_child<VBoxContainer>();
  col->set_position(at);
  col->set_separation(10);
  std::vector<Button*> out;
  for (int i = 0; i < n; ++i) {
    const std::string name = std::string("B") + std::to_string(i);
    auto* b = col->make_child<Button>(name, name);
    b->set_custom_minimum_size({200, 40});
    out.push_back(b);
  }
  return out;
}

// Gives interface coordinates taken from the last layout, so call it after update_layout(). They
// equal window pixels only while the content scale is 1.
glm::vec2 center_of(const Control* c) {
  return c->global_rect().center();
}
}  // namespace

TEST(UiFocus, DownMovesThroughAColumnAndSkipsDisabledButtons) {
  UiScene s;
  auto buttons = column_of(s.scene.root(), 4);
  buttons[2]->set_disabled(true);
  s.ui.update_layout();
  buttons[0]->grab_focus();
  EXPECT_TRUE(buttons[0]->has_focus());
  EXPECT_TRUE(s.press({"ui_down"}));
  EXPECT_TRUE(buttons[1]->has_focus());
  s.press({"ui_down"});
  EXPECT_TRUE(buttons[3]->has_focus()) << "the disabled third button is passed over";
  // At the bottom the key is still used (it must not leak into play) and focus stays.
  EXPECT_TRUE(s.press({"ui_down"}));
  EXPECT_TRUE(buttons[3]->has_focus());
  s.press({"ui_up"});
  EXPECT_TRUE(buttons[1]->has_focus());
  // A hidden button is passed over too.
  buttons[0]->hide();
  // Buttons are repacked without the hidden one before the key is sent, so the search upwards from
  // B1 runs on current rectangles and finds nobody.
  s.ui.update_layout();
  s.press({"ui_up"});
  EXPECT_TRUE(buttons[1]->has_focus());
}

TEST(UiFocus, SidewaysPicksTheNeighbourInTheSameRow) {
  UiScene s;
  // Both columns start at y 20 with equal button heights, so left[i] and right[i] form a row; the
  // x ranges 20-220 and 300-500 do not overlap.
  auto left = column_of(s.scene.root(), 3, {20, 20});
  auto right = column_of(s.scene.root(), 3, {300, 20});
  s.ui.update_layout();
  left[1]->grab_focus();
  s.press({"ui_right"});
  EXPECT_TRUE(right[1]->has_focus());
  s.press({"ui_down"});
  EXPECT_TRUE(right[2]->has_focus()) << "down stays in the column rather than jumping across";
  s.press({"ui_left"});
  EXPECT_TRUE(left[2]->has_focus());
}

TEST(UiFocus, SignalsAndModesAndGrabbingFromCode) {
  UiScene s;
  auto b = column_of(s.scene.root(), 2);
  std::vector<std::string> log;
  for (Button* x : b) {
    // Both signals write to one log, so the comparison below also fixes their order: the old
    // holder's exit comes before the new holder's enter.
    x->focus_entered.connect([&log, x] { log.push_back("enter " + x->name()); });
    x->focus_exited.connect([&log, x] { log.push_back("exit " + x->name()); });
  }
  s.ui.update_layout();
  b[0]->grab_focus();
  b[0]->grab_focus();  // has it already: nothing
  b[1]->grab_focus();
  EXPECT_EQ(log, (std::vector<std::string>{"enter B0", "exit B0", "enter B1"}));

  // NONE never takes focus, CLICK takes it from a click but not from the keyboard.
  b[0]->set_focus_mode(FocusMode::NONE);
  b[0]->grab_focus();
  EXPECT_TRUE(b[1]->has_focus());
  s.click(center_of(b[0]));
  EXPECT_TRUE(b[1]->has_focus()) << "clicking a control without focus keeps the focus where it was";
  b[0]->set_focus_mode(FocusMode::CLICK);
  // B0 lies directly above B1 and is the only candidate, so focus staying on B1 shows that key
  // navigation skips CLICK controls.
  s.press({"ui_up"});
  EXPECT_TRUE(b[1]->has_focus());
  s.click(center_of(b[0]));
  EXPECT_TRUE(b[0]->has_focus());

  // Hiding the focused control lets focus go, and keys then reach nothing.
  log.clear();
  b[0]->hide();
  // No layout pass or event comes between hiding and this check: focus is dropped within hide()
  // itself, and it is not handed on to B1.
  EXPECT_EQ(s.ui.focused(), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"exit B0"}));
  EXPECT_FALSE(s.press({"ui_down"}));
}

TEST(UiFocus, NavigationStaysInTheFocusedLayer) {
  UiScene s;
  auto* hud = s.add<CanvasLayer>(1);
  auto* menu = s.add<CanvasLayer>(2);
  // The HUD buttons sit at y 200 and 250, straight below the menu button at y 20. By position
  // alone ui_down would reach them, so only the layer boundary can keep focus in place.
  auto hud_buttons = column_of(hud, 2, {20, 200});
  auto menu_buttons = column_of(menu, 1, {20, 20});
  s.ui.update_layout();
  menu_buttons[0]->grab_focus();
  s.press({"ui_down"});
  EXPECT_TRUE(menu_buttons[0]->has_focus()) << "buttons of a lower layer are not neighbours";
  // Hiding the layer drops the focus inside it.
  menu->set_visible(false);
  EXPECT_EQ(s.ui.focused(), nullptr);
  (void)hud_buttons;
}

TEST(UiPointer, EntryAndExitFollowThePointer) {
  UiScene s;
  auto b = column_of(s.scene.root(), 2);
  std::vector<std::string> log;
  for (Button* x : b) {
    x->mouse_entered.connect([&log, x] { log.push_back("in " + x->name()); });
    x->mouse_exited.connect([&log, x] { log.push_back("out " + x->name()); });
  }
  s.ui.update_layout();
  s.move_to(center_of(b[0]));
  s.move_to(center_of(b[0]) + glm::vec2(5, 0));  // moving within: nothing new
  s.move_to(center_of(b[1]));
  // Both buttons end at x 220 and y 110, so this point is outside them and produces the final "out
  // B1".
  s.move_to({700, 500});  // empty space
  EXPECT_EQ(log, (std::vector<std::string>{"in B0", "out B0", "in B1", "out B1"}));
  EXPECT_EQ(s.ui.hovered(), nullptr);
}

TEST(UiPointer, PointerEntryCanCarryFocusWithIt) {
  // The menus make hover and focus one highlight: entering a button focuses it, and
  // re-entering the focused one changes nothing.
  UiScene s;
  auto b = column_of(s.scene.root(), 2);
  int focus_events = 0;
  for (Button* x : b) {
    // Grabbing from a hover handler needs no guard, because a grab by the control that already has
    // focus emits nothing.
    x->mouse_entered.connect(x, [x] { x->grab_focus(); });
    x->focus_entered.connect([&focus_events] { ++focus_events; });
  }
  s.ui.update_layout();
  b[0]->grab_focus();
  s.move_to(center_of(b[1]));
  EXPECT_TRUE(b[1]->has_focus());
  s.move_to({700, 500});
  s.move_to(center_of(b[1]));
  // One event comes from the explicit grab of B0 and one from entering B1. Leaving for empty space
  // does not clear focus, so entering B1 again adds none.
  EXPECT_EQ(focus_events, 2);
}

TEST(UiPointer, MouseFiltersStopPassOrIgnore) {
  UiScene s;
  auto* back = s.add<Button>("back");
  back->set_custom_minimum_size({400, 400});
  int back_presses = 0;
  back->pressed.connect([&back_presses] { ++back_presses; });
  // Added after the button and covering the same 400 by 400 area, so the cover is on top and is
  // met first by the pointer.
  auto* cover = s.add<ColorRect>(glm::vec4(0, 0, 0, 0.5f));
  cover->set_custom_minimum_size({400, 400});
  s.ui.update_layout();

  cover->set_mouse_filter(MouseFilter::STOP);
  s.click({100, 100});
  EXPECT_EQ(back_presses, 0);
  EXPECT_EQ(s.ui.hovered(), cover);
  // The press counts as used although nothing is connected to the cover: STOP alone keeps it from
  // the game. The release that follows leaves no button held down for the next click.
  EXPECT_TRUE(s.send(UiScene::button({100, 100}, true)));
  s.send(UiScene::button({100, 100}, false));

  cover->set_mouse_filter(MouseFilter::IGNORE);
  s.click({100, 100});
  EXPECT_EQ(back_presses, 1) << "an ignoring cover lets the click through";
  EXPECT_EQ(s.ui.hovered(), back);

  // PASS: a label inside a button lets the press reach the button, and a click on nothing
  // at all is left to the game.
  cover->hide();
  // The count carries on from the IGNORE step, so one more press through the caption makes 2. The
  // label needs a layout pass before its centre can be clicked.
  auto* caption = back->make_child<Label>("caption");
  caption->set_mouse_filter(MouseFilter::PASS);
  s.ui.update_layout();
  s.click(caption->global_rect().center());
  EXPECT_EQ(back_presses, 2);
  EXPECT_FALSE(s.send(UiScene::button({600, 500}, true)));
}

TEST(UiPointer, ScaledInterfaceMapsWindowPixels) {
  UiScene s;
  s.ui.set_content_scale(2);
  // Window pixels are divided by the scale before hit testing: (80, 60) becomes (40, 30), inside
  // the button, while (460, 60) becomes (230, 30), 10 units past its right edge at 220.
  auto b = column_of(s.scene.root(), 1);  // interface rect (20,20)-(220,60)
  s.ui.update_layout();
  s.move_to({40 * 2, 30 * 2});
  EXPECT_EQ(s.ui.hovered(), b[0]);
  s.move_to({230 * 2, 30 * 2});
  EXPECT_EQ(s.ui.hovered(), nullptr);
}

namespace {
// Records the fingers it is given.
class Pad : public Control {
 public:
  std::vector<std::string> log;
  // Accepts whatever event arrives, logged or not, which is what makes send() report a touch on a
  // pad as used.
  void gui_input(InputEvent& e) override {
    if (e.type == InputEventType::TOUCH)
      log.push_back((e.pressed ? "down " : "up ") + std::to_string(e.finger));
    if (e.type == InputEventType::DRAG) log.push_back("drag " + std::to_string(e.finger));
    accept_event(e);
  }
};
}  // namespace

TEST(UiPointer, EachFingerStaysWithTheControlItWentDownOn) {
  UiScene s;
  auto* left = s.add<Pad>();
  left->set_custom_minimum_size({100, 100});
  auto* right = s.add<Pad>();
  right->set_position({200, 0});
  right->set_custom_minimum_size({100, 100});
  s.ui.update_layout();
  // Builds one finger event and passes back what send() returns; `pressed` separates down from up
  // for TOUCH, and the pad ignores it for DRAG.
  auto touch = [&](int finger, glm::vec2 at, InputEventType type, bool pressed) {
    InputEvent e;
    e.type = type;
    e.finger = finger;
    e.position = at;
    e.pressed = pressed;
    return s.send(e);
  };
  EXPECT_TRUE(touch(0, {50, 50}, InputEventType::TOUCH, true));
  touch(1, {250, 50}, InputEventType::TOUCH, true);
  touch(0, {250, 80}, InputEventType::DRAG, false);  // finger 0 slides over the right pad
  // Finger 0 is lifted at a point inside the right pad (x 200-300), yet the left pad must get the
  // "up", or it would go on believing the finger is down.
  touch(0, {250, 80}, InputEventType::TOUCH, false);
  touch(1, {250, 50}, InputEventType::TOUCH, false);
  EXPECT_FALSE(touch(2, {500, 500}, InputEventType::TOUCH, true)) << "a touch on nothing is the game's";
  EXPECT_EQ(left->log, (std::vector<std::string>{"down 0", "drag 0", "up 0"}));
  EXPECT_EQ(right->log, (std::vector<std::string>{"down 1", "up 1"}));
  // Touching the pads, which set no focus mode of their own, leaves the focus empty.
  EXPECT_EQ(s.ui.focused(), nullptr);
}
