/*
 * Checks a slider's value rules on a bare control, then its keys, wheel and dragging inside a
 * scene. Whatever the source of a new value, it is snapped to the step and held within the range,
 * and a signal goes out when the stored value really changes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/h_slider.h"
#include "ui_test_support.h"

TEST(UiSlider, ValuesSnapToStepsAndClampToTheRange) {
  struct Case {
    double min, max, step, set, want;
  };
  // Ties are avoided: 12 and 13 fall either side of 12.5, so step 5 gives 10 and 15, and 0.97 is
  // nearer 0.95 than 1.0.
  const Case cases[] = {
      {0, 100, 1, 42.4, 42},      {0, 100, 1, 42.6, 43},        {0, 100, 5, 12, 10},
      {0, 100, 5, 13, 15},        {50, 100, 5, 10, 50},         {50, 100, 5, 140, 100},
      {0.2, 3.0, 0.05, 1.0, 1.0}, {0.2, 3.0, 0.05, 0.97, 0.95}, {60, 110, 1, 200, 110},
      {0, 1, 0, 0.333, 0.333},  // step 0: continuous
  };
  for (const Case& c : cases) {
    HSlider s;
    s.set_range(c.min, c.max);
    s.set_step(c.step);
    s.set_value(c.set);
    // Decimal steps such as 0.05 have no exact binary form, hence the small tolerance.
    EXPECT_NEAR(s.value(), c.want, 1e-9) << c.min << ".." << c.max << " step " << c.step << " set " << c.set;
  }
}

TEST(UiSlider, ChangesSignalOnceAndSilentSetsStaySilent) {
  HSlider s;
  s.set_range(0, 100);
  s.set_step(1);
  std::vector<double> seen;
  s.value_changed.connect([&seen](double v) { seen.push_back(v); });
  s.set_value(30);
  s.set_value(30.2);  // snaps to the same value: no change
  s.set_value_no_signal(70);
  EXPECT_EQ(s.value(), 70);
  s.set_value(500);
  // 500 was already clamped to 100, and 101 clamps to the same value, so this call adds nothing to
  // the list.
  s.set_value(101);
  EXPECT_EQ(seen, (std::vector<double>{30, 100}));
  // Narrowing the range clamps the value silently.
  s.set_range(0, 50);
  EXPECT_EQ(s.value(), 50);
  EXPECT_EQ(seen.size(), 2u);
}

TEST(UiSlider, KeysStepWhileFocusedAndTheEndsHoldThem) {
  UiScene sc;
  auto* s = sc.add<HSlider>();
  s->set_range(0, 10);
  s->set_step(2);
  s->set_custom_minimum_size({240, 30});
  std::vector<double> seen;
  s->value_changed.connect([&seen](double v) { seen.push_back(v); });
  sc.ui.update_layout();
  s->grab_focus();
  sc.press({"ui_right"});
  sc.press({"ui_right"});
  EXPECT_EQ(s->value(), 4);
  // At the low end "ui_left" is still the slider's (focus does not slide out of the row).
  s->set_value_no_signal(0);
  // A true result means the slider used the key although its value could not go lower.
  EXPECT_TRUE(sc.press({"ui_left"}));
  EXPECT_EQ(s->value(), 0);
  EXPECT_TRUE(s->has_focus());
  EXPECT_EQ(seen, (std::vector<double>{2, 4}));
  // The wheel steps too.
  sc.send(UiScene::wheel({120, 15}, 1));
  EXPECT_EQ(s->value(), 2);
}

TEST(UiSlider, DraggingFollowsThePointerAcrossTheTrack) {
  UiScene sc;
  auto* s = sc.add<HSlider>();
  s->set_range(0, 100);
  s->set_step(1);
  s->set_custom_minimum_size({214, 30});  // 200 px of travel for a 14 px grabber
  sc.ui.update_layout();
  bool changed_during_drag = false;
  s->drag_ended.connect([&](bool changed) { changed_during_drag = changed; });
  // Half the grabber is 7 px, so x = 57 is 50 px along the 200 px of travel: 25 of 100.
  sc.send(UiScene::button({7 + 50, 15}, true));
  EXPECT_TRUE(s->has_focus());
  EXPECT_EQ(s->value(), 25);
  EXPECT_TRUE(s->is_dragging());
  sc.send(UiScene::motion({7 + 150, 15}));
  EXPECT_EQ(s->value(), 75);
  sc.send(UiScene::motion({600, 15}));  // past the end, still captured
  EXPECT_EQ(s->value(), 100);
  sc.send(UiScene::button({600, 15}, false));
  EXPECT_FALSE(s->is_dragging());
  EXPECT_TRUE(changed_during_drag);
}
