/*
 * Drives buttons with synthetic pointer and action events and checks the state they show against
 * the signals they emit. UiScene supplies the scene and the input, make_chip builds a button wired
 * to a Counts record, and the tests compare that record after each step. Layout is updated before
 * the first pointer event, since clicks are aimed at laid-out rectangles. The counts add up
 * through a test, so each expected number includes the earlier steps.
 */
#include "platform/ui/button.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/ui/button_group.h"
#include "platform/ui/hbox_container.h"
#include "ui_test_support.h"

namespace {
// Filled by the connected signals; toggles keeps the order of the states, so a missing or doubled
// signal shows.
struct Counts {
  int pressed = 0;
  std::vector<bool> toggles;
};

// The signal handlers hold counts by reference, so it must outlive any signal the button can emit.
// At 80 by 30, a button laid out at the origin has its centre at {40, 15}, where the tests click.
Button* make_chip(Node* parent, const char* name, Counts& counts) {
  auto* b = parent->make_child<Button>(name, name);
  b->set_custom_minimum_size({80, 30});
  b->pressed.connect([&counts] { ++counts.pressed; });
  b->toggled.connect([&counts](bool on) { counts.toggles.push_back(on); });
  return b;
}
}  // namespace

TEST(UiButton, AClickCountsOnlyWhenReleasedOverTheButton) {
  UiScene s;
  Counts c;
  Button* b = make_chip(s.scene.root(), "B", c);
  s.ui.update_layout();
  s.click({40, 15});
  EXPECT_EQ(c.pressed, 1);
  // Pressed here, released elsewhere: the press is taken back.
  s.send(UiScene::button({40, 15}, true));
  // While the pointer is held, is_pressed follows whether it is over the button.
  EXPECT_TRUE(b->is_pressed());
  s.send(UiScene::motion({400, 300}));
  EXPECT_FALSE(b->is_pressed());
  s.send(UiScene::button({400, 300}, false));
  EXPECT_EQ(c.pressed, 1);
  // The focused button presses on "ui_accept", not on its key repeats.
  b->grab_focus();
  EXPECT_TRUE(s.press({"ui_accept"}));
  InputEvent repeat = UiScene::action({"ui_accept"});
  repeat.echo = true;
  s.send(repeat);
  // One press from the first click and one from the action; the echo adds none.
  EXPECT_EQ(c.pressed, 2);
  // Disabled: neither the pointer nor the keyboard press it.
  b->set_disabled(true);
  s.click({40, 15});
  s.press({"ui_accept"});
  EXPECT_EQ(c.pressed, 2);
  EXPECT_EQ(b->draw_mode(), Button::DrawMode::DISABLED);
}

TEST(UiButton, ToggleButtonsInAGroupKeepOneChosen) {
  UiScene s;
  auto* row = s.add<HBoxContainer>();
  Counts a, b, c;
  auto group = std::make_shared<ButtonGroup>();
  Button* ba = make_chip(row, "A", a);
  Button* bb = make_chip(row, "B", b);
  Button* bc = make_chip(row, "C", c);
  // Joining a group is enough to make these buttons stay down after a click; toggle mode is not
  // set separately.
  for (Button* x : {ba, bb, bc}) x->set_button_group(group);
  Button* last_group_press = nullptr;
  group->pressed.connect([&last_group_press](Button* x) { last_group_press = x; });
  s.ui.update_layout();

  s.click(ba->global_rect().center());
  EXPECT_TRUE(ba->is_pressed());
  EXPECT_EQ(group->pressed_button(), ba);
  s.click(bb->global_rect().center());
  EXPECT_FALSE(ba->is_pressed());
  EXPECT_TRUE(bb->is_pressed());
  // A's true came from its own click, its false from B taking over.
  EXPECT_EQ(a.toggles, (std::vector<bool>{true, false}));
  EXPECT_EQ(b.toggles, (std::vector<bool>{true}));
  EXPECT_EQ(last_group_press, bb);
  // Pressing the chosen one again changes nothing...
  s.click(bb->global_rect().center());
  EXPECT_TRUE(bb->is_pressed());
  EXPECT_EQ(b.toggles.size(), 1u);
  // The click on the chosen button emits no pressed signal either, so the count stays at the first
  // click's 1.
  EXPECT_EQ(b.pressed, 1);
  // ...unless the group allows unpressing.
  group->allow_unpress = true;
  s.click(bb->global_rect().center());
  EXPECT_FALSE(bb->is_pressed());
  EXPECT_EQ(group->pressed_button(), nullptr);
  // Pressing from code releases the others too; the silent form does not touch them.
  bc->set_pressed(true);
  EXPECT_EQ(c.toggles, (std::vector<bool>{true}));
  // This form skips the group as well as the signal: A and C are now both down, and A's list still
  // has its two earlier entries.
  ba->set_pressed_no_signal(true);
  EXPECT_TRUE(bc->is_pressed());
  EXPECT_EQ(a.toggles.size(), 2u);
  // A freed member just leaves the group.
  bc->free_later();
  // free_later takes effect during the step, so bc must not be used after it. Three members less
  // one leaves two.
  s.scene.step();
  EXPECT_EQ(group->buttons().size(), 2u);
}

// Three clicks go down, up, down; pressed fires for each of them, whichever way the state turns.
TEST(UiButton, ALoneToggleStaysDownUntilPressedAgain) {
  UiScene s;
  Counts c;
  Button* chip = make_chip(s.scene.root(), "chip", c);
  chip->set_toggle_mode(true);
  // Without a focus mode a click cannot give the button focus, which the last check confirms.
  chip->set_focus_mode(FocusMode::NONE);
  s.ui.update_layout();
  s.click({40, 15});
  s.click({40, 15});
  s.click({40, 15});
  EXPECT_TRUE(chip->is_pressed());
  EXPECT_EQ(c.toggles, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(c.pressed, 3);
  EXPECT_EQ(s.ui.focused(), nullptr);
}

TEST(UiButton, DrawModesFollowHoverAndPress) {
  UiScene s;
  Counts c;
  Button* b = make_chip(s.scene.root(), "B", c);
  // Toggle mode keeps the button down after the release, so hover and press can be seen apart and
  // together.
  b->set_toggle_mode(true);
  s.ui.update_layout();
  EXPECT_EQ(b->draw_mode(), Button::DrawMode::NORMAL);
  s.move_to({40, 15});
  EXPECT_EQ(b->draw_mode(), Button::DrawMode::HOVER);
  s.click({40, 15});
  EXPECT_EQ(b->draw_mode(), Button::DrawMode::HOVER_PRESSED);
  s.move_to({400, 300});
  EXPECT_EQ(b->draw_mode(), Button::DrawMode::PRESSED);
}
