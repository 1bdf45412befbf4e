#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/h_slider.h"
#include "platform/ui/hbox_container.h"
#include "platform/ui/vbox_container.h"
#include "ui_test_support.h"

// The game's menus are built on this toolkit in one pattern: pointer entry takes focus, focus
// entry plays the hover sound unless the control carries the "quiet" mark, and chips (toggles
// that never take focus) sound on every entry. These tests hold the toolkit to what that
// pattern needs.
namespace {
struct Menu {
  UiScene s;
  std::vector<std::string> sounds;
  VBoxContainer* column = s.add<VBoxContainer>();
  std::vector<Control*> items;

  void wire(Control* c) {
    c->mouse_entered.connect(c, [c] { c->grab_focus(); });
    c->focus_entered.connect(c, [this, c] {
      if (c->has_meta("quiet")) {
        c->remove_meta("quiet");
        return;
      }
      sounds.push_back("hover " + c->name());
    });
    items.push_back(c);
  }
  void focus_quietly(Control* c) {
    if (c->has_focus()) return;
    c->set_meta("quiet", true);
    c->grab_focus();
  }
  Button* button(const std::string& name) {
    auto* b = column->make_child<Button>(name, name);
    b->set_custom_minimum_size({380, 54});
    wire(b);
    return b;
  }
};
}  // namespace

TEST(UiMenuPattern, QuietFocusThenPointerMovesSoundOnceEach) {
  Menu m;
  Button* start = m.button("START");
  Button* quit = m.button("QUIT");
  m.s.ui.update_layout();
  m.focus_quietly(start);
  EXPECT_TRUE(m.sounds.empty());
  m.s.move_to(quit->global_rect().center());
  m.s.move_to(start->global_rect().center());
  m.s.move_to(start->global_rect().center() + glm::vec2(3, 0));
  m.s.move_to({790, 590});
  m.s.move_to(start->global_rect().center());  // re-entering the focused button: no second sound
  EXPECT_EQ(m.sounds, (std::vector<std::string>{"hover QUIT", "hover START"}));
  // Quiet focus on the focused control leaves no mark, so the next real change still sounds.
  m.focus_quietly(start);
  EXPECT_FALSE(start->has_meta("quiet"));
  m.s.press({"ui_down"});
  m.s.press({"ui_up"});
  EXPECT_EQ(m.sounds.back(), "hover START");
}

TEST(UiMenuPattern, AChipNeverStealsFocusFromTheSlider) {
  Menu m;
  auto* slider = m.column->make_child<HSlider>("VOLUME");
  slider->set_custom_minimum_size({240, 30});
  m.wire(slider);
  auto* row = m.column->make_child<HBoxContainer>();
  auto* chip = row->make_child<Button>("ON", "chip");
  chip->set_toggle_mode(true);
  chip->set_focus_mode(FocusMode::NONE);
  chip->set_custom_minimum_size({0, 38});
  int chip_sounds = 0;
  chip->mouse_entered.connect([&chip_sounds] { ++chip_sounds; });
  m.s.ui.update_layout();
  slider->grab_focus();
  m.s.click(chip->global_rect().center());
  m.s.move_to({790, 590});
  m.s.click(chip->global_rect().center());
  EXPECT_TRUE(slider->has_focus());
  EXPECT_EQ(chip_sounds, 2);
  EXPECT_FALSE(chip->is_pressed());
  // And navigation passes over it.
  m.s.press({"ui_down"});
  EXPECT_TRUE(slider->has_focus());
}

TEST(UiMenuPattern, FreedControlsLeaveNoFocusHoverOrCaptureBehind) {
  Menu m;
  Button* a = m.button("A");
  Button* b = m.button("B");
  m.s.ui.update_layout();
  m.s.move_to(a->global_rect().center());
  m.s.send(UiScene::button(a->global_rect().center(), true));  // held: the pointer is captured
  EXPECT_EQ(m.s.ui.focused(), a);
  a->free_later();
  m.s.scene.step();
  EXPECT_EQ(m.s.ui.focused(), nullptr);
  EXPECT_EQ(m.s.ui.hovered(), nullptr);
  m.s.send(UiScene::button(b->global_rect().center(), false));
  m.s.move_to(b->global_rect().center());
  EXPECT_EQ(m.s.ui.hovered(), b);
  EXPECT_TRUE(b->has_focus());
}
