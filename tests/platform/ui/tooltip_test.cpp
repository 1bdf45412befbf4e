// Tooltips: a control's text shows once the pointer has rested on it, and goes with the pointer.
#include <gtest/gtest.h>

#include "platform/render/draw_list_2d.h"
#include "platform/ui/button.h"
#include "ui_test_support.h"

TEST(UiTooltip, ShowsAfterTheDelayOnTheHoveredControlOnly) {
  UiScene s;
  Button* a = s.add<Button>("A", "A");
  a->set_custom_minimum_size({80, 30});
  a->set_tooltip_text("45 RDS, SUPPRESSOR");
  Button* b = s.add<Button>("B", "B");
  b->set_position({200, 0});
  b->set_custom_minimum_size({80, 30});
  s.ui.update_layout();

  s.send(UiScene::motion({40, 15}));
  EXPECT_EQ(s.ui.tooltip(), "");  // not yet rested
  s.ui.set_tooltip_delay(0);
  EXPECT_EQ(s.ui.tooltip(), "45 RDS, SUPPRESSOR");
  DrawList2D with_tip;
  s.ui.draw(with_tip);
  s.send(UiScene::motion({240, 15}));
  EXPECT_EQ(s.ui.tooltip(), "");  // B has none
  DrawList2D without;
  s.ui.draw(without);
  EXPECT_GT(with_tip.vertices.size(), without.vertices.size());
  s.send(UiScene::motion({40, 15}));
  a->hide();
  EXPECT_EQ(s.ui.tooltip(), "");
}
