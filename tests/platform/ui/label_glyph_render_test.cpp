// Interface text as it reaches the screen: drawn by the GL backend and read back.
#include <memory>
#include <string>

#include "platform/render/draw_list_2d.h"
#include "platform/render/font.h"
#include "platform/render/font_utf8.h"
#include "platform/render/image.h"
#include "platform/render/render_fixture.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_root.h"

namespace {
std::shared_ptr<Font> mono() {
  static std::shared_ptr<Font> f = [] {
    auto font = std::make_shared<Font>();
    font->load_system({"DejaVu Sans Mono", "monospace"});
    return font;
  }();
  return f;
}

// The summed coverage of the text's glyphs in the atlas (texels).
float glyph_ink(Font& f, const std::string& text, int size) {
  float ink = 0;
  for (size_t i = 0; i < text.size();) {
    const Glyph& g = f.glyph(FontUtf8::next(text, i), size);
    const Image* page = f.atlas().page(g.page);
    if (!page) continue;
    for (int y = 0; y < g.size.y; ++y)
      for (int x = 0; x < g.size.x; ++x)
        ink += float(page->data()[(g.atlas_pos.y + y) * page->width() + g.atlas_pos.x + x]) / 255.0f;
  }
  return ink;
}
}  // namespace

using LabelGlyphRender = RenderFixture;

// White text on black: every lit pixel lies in the label's rectangle on the window, the text
// has ink there, and a clipping label cuts its text at that rectangle.
TEST_F(LabelGlyphRender, LabelDrawsGlyphCoverageInsideItsRectangleAndNothingOutside) {
  struct Case {
    const char* text;
    float scale;  // interface scale
    bool clip;    // text longer than the rectangle, cut at it
    bool exact;   // drawn 1:1 and whole: the ink on screen is the atlas's
  };
  const Case cases[] = {
      {"SCORE 40", 1.0f, false, true},
      {"\u25b2 12\u00b0 \u2192 \u221e", 1.0f, false, true},
      {"SCORE 40", 1.5f, false, false},
      {"A LINE FAR TOO LONG TO FIT", 1.0f, true, false},
  };
  renderer_->clear_color = {0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    UiRoot& ui = UiRoot::of(*scene_);
    ui.set_window_size({W, H});
    ui.set_content_scale(c.scale);
    auto* label = root()->make_child<Label>(c.text);
    label->set_font_override(mono());
    label->set_font_size_override(16);
    label->set_position({12, 20});
    if (c.clip) {
      label->set_clip_text(true);
      // The edge falls across the middle of the eighth letter.
      label->set_custom_minimum_size({mono()->glyph(U'F', 16).advance * 7.5f, 0});
    }
    DrawList2D list;
    ui.draw(list);
    const Pixels p = draw(&list);

    const Rect2 r = label->global_rect();
    const glm::vec2 lo = r.position * c.scale, hi = r.end() * c.scale;
    int lit_inside = 0, lit_outside = 0;
    float ink = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const int v = p.at(x, y).x;
        const bool inside = x + 1 > lo.x && x < hi.x && y + 1 > lo.y && y < hi.y;
        (inside ? lit_inside : lit_outside) += v > 0;
        ink += float(v) / 255.0f;  // the interface blends as displayed: the value is the coverage
      }
    EXPECT_EQ(lit_outside, 0);
    EXPECT_GT(lit_inside, int((hi.x - lo.x) * (hi.y - lo.y)) / 20);
    if (c.exact) {
      const float expected = glyph_ink(*mono(), c.text, 16);
      EXPECT_NEAR(ink, expected, expected * 0.05f);
    }
    if (c.clip) {
      // The cut letter reaches the rectangle's right edge.
      int lit_at_edge = 0;
      for (int y = 0; y < H; ++y)
        for (int x = int(hi.x) - 3; x < int(hi.x); ++x) lit_at_edge += p.at(x, y).x > 0;
      EXPECT_GT(lit_at_edge, 0);
    }
    root()->remove_child(label);
  }
}
