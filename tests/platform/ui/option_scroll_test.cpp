/*
 * Drives a drop-down button, its popup and a scrolling list through real input events, with no
 * direct calls into their handlers. Each test builds a fresh scene, runs a layout pass so that
 * rectangles are valid, then sends keys, clicks or wheel steps and reads back selection, focus and
 * scroll offset. The drawing test inspects the vertex list instead, where later vertices paint
 * over earlier ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/render/draw_list_2d.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas_layer.h"
#include "platform/ui/color_rect.h"
#include "platform/ui/option_button.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/scroll_container.h"
#include "platform/ui/vbox_container.h"
#include "ui_test_support.h"

TEST(UiOptionButton, PicksFromItsPopupByKeysOrPointer) {
  UiScene s;
  auto* opt = s.add<OptionButton>();
  opt->set_position({20, 20});
  for (const char* item : {"LOW", "MEDIUM", "HIGH"}) opt->add_item(item);
  // With index 1 disabled, the two ends stay selectable, so one "ui_down" from row 0 has to land
  // on 2.
  opt->set_item_disabled(1, true);
  std::vector<int> picked;
  opt->item_selected.connect([&picked](int i) { picked.push_back(i); });
  s.ui.update_layout();
  // Nothing has been picked yet: the first item added is already the selection, and no signal has
  // reported it.
  EXPECT_EQ(opt->selected(), 0);
  EXPECT_EQ(opt->text(), "LOW");

  opt->grab_focus();
  s.press({"ui_accept"});
  ASSERT_EQ(s.ui.popup(), opt->popup());
  EXPECT_TRUE(opt->popup()->has_focus());
  EXPECT_GE(opt->popup()->global_rect().position.y, opt->global_rect().end().y) << "opens below its button";
  s.press({"ui_down"});  // skips the disabled "MEDIUM"
  s.press({"ui_accept"});
  EXPECT_EQ(picked, (std::vector<int>{2}));
  EXPECT_EQ(opt->text(), "HIGH");
  EXPECT_EQ(s.ui.popup(), nullptr);
  EXPECT_TRUE(opt->has_focus()) << "focus comes back to the button";

  // Pointer: open, then click the first row.
  s.click(opt->global_rect().center());
  ASSERT_TRUE(opt->popup()->is_open());
  // The popup has just opened, so a layout pass comes before its rectangle is used to aim at the
  // first row.
  s.ui.update_layout();
  const Rect2 list = opt->popup()->global_rect();
  s.click({list.position.x + 10, list.position.y + 8});
  EXPECT_EQ(opt->selected(), 0);
  EXPECT_EQ(picked.back(), 0);

  // A click outside closes it and is used up, so nothing under it is pressed.
  auto* other = s.add<Button>("OTHER");
  other->set_position({400, 400});
  int other_presses = 0;
  other->pressed.connect([&other_presses] { ++other_presses; });
  s.ui.update_layout();
  s.click(opt->global_rect().center());
  ASSERT_TRUE(opt->popup()->is_open());
  // Press and release go separately here, because the popup must close on the press alone and
  // report that event as handled.
  EXPECT_TRUE(s.send(UiScene::button(other->global_rect().center(), true)));
  EXPECT_FALSE(opt->popup()->is_open());
  s.send(UiScene::button(other->global_rect().center(), false));
  EXPECT_EQ(other_presses, 0);
  EXPECT_EQ(opt->selected(), 0);

  // "ui_cancel" dismisses it too.
  opt->grab_focus();
  s.press({"ui_accept"});
  EXPECT_TRUE(s.press({"ui_cancel"}));
  EXPECT_FALSE(opt->popup()->is_open());
}

TEST(UiOptionButton, ThePopupDrawsAboveHigherLayers) {
  UiScene s;
  auto* low = s.add<CanvasLayer>(1);
  auto* high = s.add<CanvasLayer>(9);
  auto* opt = low->make_child<OptionButton>();
  opt->add_item("A");
  opt->add_item("B");
  auto* cover = high->make_child<ColorRect>(glm::vec4(0, 1, 0, 1));
  cover->set_custom_minimum_size({4, 4});
  cover->set_position({700, 500});
  s.ui.update_layout();
  opt->press();
  DrawList2D list;
  s.ui.draw(list);
  // Both loops keep the last matching vertex, so the check compares where the cover and the
  // popup's corner were last painted.
  size_t cover_at = 0;
  for (size_t i = 0; i < list.vertices.size(); ++i)
    if (list.vertices[i].color == glm::vec4(0, 1, 0, 1)) cover_at = i;
  const glm::vec2 popup_corner = opt->popup()->global_position();
  size_t popup_at = 0;
  for (size_t i = 0; i < list.vertices.size(); ++i)
    if (list.vertices[i].pos == popup_corner) popup_at = i;
  EXPECT_GT(popup_at, cover_at);
}

TEST(UiScroll, FocusMovesScrollTheFocusedControlIntoView) {
  UiScene s;
  auto* scroll = s.add<ScrollContainer>();
  scroll->set_custom_minimum_size({200, 100});
  auto* col = scroll->make_child<VBoxContainer>();
  // Without gaps row i starts at exactly 40 * i, which the offsets below rely on.
  col->set_separation(0);
  std::vector<Button*> rows;
  for (int i = 0; i < 10; ++i) {
    auto* b = col->make_child<Button>(std::to_string(i));
    b->set_custom_minimum_size({0, 40});
    rows.push_back(b);
  }
  s.ui.update_layout();
  // Ten rows of 40 make 400 px of content; less the 100 px window, 300 px are left to scroll.
  EXPECT_EQ(scroll->max_scroll().y, 300);
  EXPECT_LT(rows[0]->size().x, 200) << "the bar takes its width off the content";
  rows[0]->grab_focus();
  for (int i = 0; i < 5; ++i) s.press({"ui_down"});
  EXPECT_TRUE(rows[5]->has_focus());
  // The list scrolls just far enough to show the row's lower edge: 240 - 100 = 140.
  EXPECT_EQ(scroll->scroll().y, 140);  // row 5 spans 200..240 of the content
  const Rect2 view = scroll->global_rect();
  EXPECT_TRUE(view.contains(rows[5]->global_rect().position));
  // Back up to the top row: it scrolls back.
  for (int i = 0; i < 5; ++i) s.press({"ui_up"});
  EXPECT_EQ(scroll->scroll().y, 0);

  // The wheel scrolls and stops at the end; rows scrolled out of the window take no clicks.
  for (int i = 0; i < 10; ++i) s.send(UiScene::wheel({50, 50}, -1));
  EXPECT_EQ(scroll->scroll().y, 300);
  EXPECT_EQ(s.ui.control_at({50, 150}), nullptr);
  // At offset 300 the window's y = 50 is 350 in the content, inside row 8 (320..360).
  EXPECT_EQ(s.ui.control_at({50, 50}), rows[8]);
}
