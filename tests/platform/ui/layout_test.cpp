/*
 * Checks the rectangles that containers and anchors give to controls, against figures worked out
 * by hand. The table test turns each Case into a container through make(), adds its Kids, lays it
 * out directly and compares the visible children in order; no scene is needed for that. The
 * remaining tests cover what a single container cannot show: minimum sizes summed through nesting,
 * anchors against a viewport, interface scale, and controls held by plain nodes. Those that
 * involve the viewport use a UiScene and must call update_layout() before reading rectangles.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/ui/center_container.h"
#include "platform/ui/grid_container.h"
#include "platform/ui/hbox_container.h"
#include "platform/ui/label.h"
#include "platform/ui/margin_container.h"
#include "platform/ui/panel_container.h"
#include "platform/ui/style_box.h"
#include "platform/ui/vbox_container.h"
#include "ui_test_support.h"

namespace {
constexpr int FILL = Control::SIZE_FILL;
constexpr int EXPAND = Control::SIZE_EXPAND_FILL;
constexpr int CENTER = Control::SIZE_SHRINK_CENTER;
constexpr int BEGIN = Control::SIZE_SHRINK_BEGIN;
constexpr int END = Control::SIZE_SHRINK_END;

// Each value stands for a container together with the spacing make() gives it, so a new one needs
// its own case there.
enum class Kind { VBOX, HBOX, VBOX_CENTERED, GRID2, MARGIN, CENTER_BOX, PANEL };

// Describes one child to create. The defaults fill both directions without expanding; `ratio`
// matters only among children that expand along the container's direction.
struct Kid {
  glm::vec2 min;
  int h = FILL, v = FILL;
  float ratio = 1;
  bool hidden = false;
};

// The expected rectangles are relative to the container's own top left corner and already include
// the separations and margins set in make().
struct Case {
  const char* what;
  Kind kind;
  glm::vec2 size;
  std::vector<Kid> kids;
  std::vector<Rect2> want;  // one per visible kid, in order
};

std::unique_ptr<Container> make(Kind kind) {
  switch (kind) {
    case Kind::VBOX: {
      auto b = std::make_unique<VBoxContainer>();
      // Part of the expected figures: in a column 200 high whose second child needs 30, the
      // expanding first child gets 200 - 4 - 30 = 166 and the second starts at 170.
      b->set_separation(4);
      return b;
    }
    case Kind::HBOX: {
      auto b = std::make_unique<HBoxContainer>();
      b->set_separation(4);
      return b;
    }
    case Kind::VBOX_CENTERED: {
      auto b = std::make_unique<VBoxContainer>();
      b->set_separation(0);
      // Alignment shows only when space is left over: two children of 20 in a height of 100 leave
      // 60, so the first starts at 30.
      b->set_alignment(BoxContainer::Alignment::CENTER);
      return b;
    }
    case Kind::GRID2: {
      // Children fill two columns row by row. Widths 10 and 15 share the first column, making it
      // 15 wide, so the second starts at 15 + 2 = 17; the first row is 8 high, so the next starts
      // at 10.
      auto g = std::make_unique<GridContainer>(2);
      g->set_separation(2, 2);
      return g;
    }
    case Kind::MARGIN: {
      auto m = std::make_unique<MarginContainer>();
      // Order is left, top, right, bottom. In a 100 by 100 box the child gets 100 - 10 - 20 = 70
      // by 100 - 5 - 15 = 80, placed at (10, 5). Four different values reveal swapped sides.
      m->set_margins(10, 5, 20, 15);
      return m;
    }
    case Kind::CENTER_BOX:
      return std::make_unique<CenterContainer>();
    case Kind::PANEL: {
      auto p = std::make_unique<PanelContainer>();
      p->set_panel_style(StyleBox::flat({0, 0, 0, 1}, glm::vec4(8)));
      return p;
    }
  }
  // Reached only for a value outside the enumeration, as every case above returns.
  return nullptr;
}
}  // namespace

TEST(UiLayout, ContainersPlaceChildrenBySizesAndFlags) {
  // Separations come off before space is shared. The 1:3 row has 204 - 4 = 200 to split, giving 50
  // and 150. In the row of 104, equal shares of 100 would be 50 each, but the first child needs
  // 80, so it keeps 80 and the other gets the remaining 20.
  const Case cases[] = {
      {"column of two",
       Kind::VBOX,
       {100, 200},
       {{{50, 20}}, {{30, 30}}},
       {{0, 0, 100, 20}, {0, 24, 100, 30}}},
      {"column, first expands",
       Kind::VBOX,
       {100, 200},
       {{{0, 20}, FILL, EXPAND}, {{0, 30}}},
       {{0, 0, 100, 166}, {0, 170, 100, 30}}},
      {"row, expand by ratio 1:3",
       Kind::HBOX,
       {204, 10},
       {{{0, 0}, EXPAND, FILL, 1}, {{0, 0}, EXPAND, FILL, 3}},
       {{0, 0, 50, 10}, {54, 0, 150, 10}}},
      {"row, a share below its minimum keeps the minimum",
       Kind::HBOX,
       {104, 10},
       {{{80, 0}, EXPAND}, {{0, 0}, EXPAND}},
       {{0, 0, 80, 10}, {84, 0, 20, 10}}},
      {"row, children shrink across the line by their flags",
       Kind::HBOX,
       {100, 50},
       {{{10, 10}, FILL, CENTER}, {{10, 10}, FILL, END}, {{10, 10}, BEGIN, BEGIN}},
       {{0, 20, 10, 10}, {14, 40, 10, 10}, {28, 0, 10, 10}}},
      {"row skips hidden children",
       Kind::HBOX,
       {100, 10},
       {{{10, 0}}, {{10, 0}, FILL, FILL, 1, true}, {{10, 0}}},
       {{0, 0, 10, 10}, {14, 0, 10, 10}}},
      {"column centred when nothing expands",
       Kind::VBOX_CENTERED,
       {100, 100},
       {{{0, 20}}, {{0, 20}}},
       {{0, 30, 100, 20}, {0, 50, 100, 20}}},
      {"grid: columns as wide as their widest",
       Kind::GRID2,
       {100, 50},
       {{{10, 5}}, {{20, 8}}, {{15, 4}}},
       {{0, 0, 15, 8}, {17, 0, 20, 8}, {0, 10, 15, 4}}},
      {"grid: an expanding column takes the rest",
       Kind::GRID2,
       {100, 50},
       {{{10, 5}, EXPAND}, {{20, 8}}, {{15, 4}}},
       {{0, 0, 78, 8}, {80, 0, 20, 8}, {0, 10, 78, 4}}},
      {"margins", Kind::MARGIN, {100, 100}, {{{0, 0}}}, {{10, 5, 70, 80}}},
      {"centre", Kind::CENTER_BOX, {100, 50}, {{{20, 10}}}, {{40, 20, 20, 10}}},
      {"panel keeps its style's margins", Kind::PANEL, {100, 100}, {{{0, 0}}}, {{8, 8, 84, 84}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Container> box = make(c.kind);
    std::vector<Control*> shown;
    for (const Kid& k : c.kids) {
      auto* kid = box->make_child<Control>();
      kid->set_custom_minimum_size(k.min);
      kid->set_h_size_flags(k.h);
      kid->set_v_size_flags(k.v);
      kid->set_stretch_ratio(k.ratio);
      kid->set_visible(!k.hidden);
      // Hidden children stay in the container but are left out here, so that shown[i] and want[i]
      // refer to the same child.
      if (!k.hidden) shown.push_back(kid);
    }
    box->layout({{0, 0}, c.size});
    // Stops the test on a mismatch, because the loop below indexes `want` by the number of shown
    // children.
    ASSERT_EQ(shown.size(), c.want.size());
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i]->rect(), c.want[i]) << "child " << i;
  }
}

TEST(UiLayout, MinimumSizesAddUpThroughNestedContainers) {
  auto margin = std::make_unique<MarginContainer>();
  margin->set_margins(10);
  auto* column = margin->make_child<VBoxContainer>();
  column->set_separation(6);
  auto* a = column->make_child<Control>();
  a->set_custom_minimum_size({120, 30});
  auto* row = column->make_child<HBoxContainer>();
  row->set_separation(2);
  row->make_child<Control>()->set_custom_minimum_size({50, 10});
  row->make_child<Control>()->set_custom_minimum_size({80, 12});
  // Along its direction a box adds minimums and separations, 50 + 2 + 80 = 132; across it the
  // largest counts, 12. The column then needs max(120, 132) by 30 + 6 + 12 = 48, and the margins
  // add 20 to each direction.
  EXPECT_EQ(row->combined_minimum_size(), glm::vec2(132, 12));
  EXPECT_EQ(column->combined_minimum_size(), glm::vec2(132, 48));
  EXPECT_EQ(margin->combined_minimum_size(), glm::vec2(152, 68));
  // A custom minimum wins over smaller content.
  margin->set_custom_minimum_size({300, 20});
  // The larger value is taken for each axis separately: 300 beats 152 in width, while the
  // content's 68 beats 20 in height.
  EXPECT_EQ(margin->combined_minimum_size(), glm::vec2(300, 68));
}

TEST(UiLayout, AnchorPresetsPinToTheViewportAndGrowAwayFromTheEdge) {
  UiScene s;
  s.ui.set_window_size({1280, 720});
  auto* corner = s.add<Control>();
  corner->set_custom_minimum_size({100, 20});
  corner->set_anchors_and_offsets_preset(Control::Preset::TOP_RIGHT, 12);
  auto* middle = s.add<Control>();
  middle->set_custom_minimum_size({100, 20});
  middle->set_anchors_and_offsets_preset(Control::Preset::CENTER);
  auto* full = s.add<Control>();
  full->set_anchors_and_offsets_preset(Control::Preset::FULL_RECT, 14);
  s.ui.update_layout();
  // The right edge stays 12 from the viewport's: 1280 - 12 - 100 = 1168. The centred box starts at
  // (1280 - 100) / 2 = 590 and (720 - 20) / 2 = 350, and the full one loses 14 on each side.
  EXPECT_EQ(corner->rect(), Rect2(1168, 12, 100, 20));
  EXPECT_EQ(middle->rect(), Rect2(590, 350, 100, 20));
  EXPECT_EQ(full->rect(), Rect2(14, 14, 1252, 692));
  // Content that grows later pushes the right-pinned box further left, not off the screen.
  corner->set_custom_minimum_size({200, 20});
  // The presets are not applied again; the new minimum sizes and a layout pass are enough. The
  // centred box grows evenly both ways, from x 590 to 540 for 100 more width.
  middle->set_custom_minimum_size({200, 40});
  s.ui.update_layout();
  EXPECT_EQ(corner->rect(), Rect2(1068, 12, 200, 20));
  EXPECT_EQ(middle->rect(), Rect2(540, 340, 200, 40));
}

TEST(UiLayout, InterfaceScaleShrinksTheViewportAndTheSafeArea) {
  UiScene s;
  s.ui.set_window_size({1600, 900});
  s.ui.set_content_scale(2);
  auto* full = s.add<Control>();
  full->set_anchors_preset(Control::Preset::FULL_RECT);
  s.ui.update_layout();
  EXPECT_EQ(full->size(), glm::vec2(800, 450));
  EXPECT_EQ(s.ui.safe_area(), Rect2(0, 0, 800, 450));
  // Set in window pixels but read back in interface units, so every figure is halved at scale 2.
  // Until it is set, the safe area is the whole viewport.
  s.ui.set_safe_area({{80, 0}, {1440, 860}});
  EXPECT_EQ(s.ui.safe_area(), Rect2(40, 0, 720, 430));
}

TEST(UiLayout, ControlsBelowPlainNodesAreLaidOutByTheirControlAncestor) {
  UiScene s;
  auto* column = s.add<VBoxContainer>();
  column->set_anchors_preset(Control::Preset::FULL_RECT);
  // With no separation, the label must start exactly where the 30 high control ends.
  column->set_separation(0);
  // A screen's logic node holding its own widgets, as game code builds them.
  auto* logic = column->make_child<Node>("Logic");
  auto* a = logic->make_child<Control>();
  a->set_custom_minimum_size({0, 30});
  auto* b = column->make_child<Label>("hi");
  s.ui.update_layout();
  EXPECT_EQ(a->rect(), Rect2(0, 0, 800, 30));
  // Only y is compared, since the label's height depends on its font. A value of 30 shows that the
  // control under the plain node takes up room in the column like a direct child.
  EXPECT_EQ(b->position().y, 30);
  EXPECT_EQ(a->parent_control(), column);
}
