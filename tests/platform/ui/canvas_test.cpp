/*
 * Checks what interface drawing puts into a DrawList2D, reading vertices, indices and commands
 * instead of rendered pixels. Some tests build controls in a UiScene and draw the whole tree;
 * others call Canvas directly on an empty list. Text is examined through glyph_quads, which turns
 * the coverage-mask commands back into rectangles with their atlas coordinates, colour and clip.
 * Expected positions are in interface units, also when a content scale is set.
 */
#include "platform/ui/canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/render/draw_list_2d.h"
#include "platform/render/font.h"
#include "platform/render/font_finder.h"
#include "platform/render/image.h"
#include "platform/ui/canvas_layer.h"
#include "platform/ui/color_rect.h"
#include "platform/ui/label.h"
#include "ui_test_support.h"

namespace {
// Loaded on first use and then shared by the text tests, so they measure the same glyphs.
std::shared_ptr<Font> mono() {
  static std::shared_ptr<Font> f = [] {
    auto font = std::make_shared<Font>();
    font->load_system({"DejaVu Sans Mono"});
    return font;
  }();
  return f;
}

// The glyph quads of a draw list: four vertices each, from coverage-mask commands.
struct Quad {
  Rect2 rect;
  glm::vec2 uv0, uv1;
  glm::vec4 color;
  const Image* page;
  glm::vec4 clip;
};

// Each quad is six indices, two triangles, and the corners at offsets 0 and 2 are diagonally
// opposite, so they give the position and size. This needs coverage-mask commands to hold nothing
// but such quads. The order of the result is the drawing order, which the outline test relies on.
std::vector<Quad> glyph_quads(const DrawList2D& list) {
  std::vector<Quad> out;
  for (const DrawCommand2D& c : list.commands) {
    if (!c.coverage_mask) continue;
    for (uint32_t i = c.first_index; i < c.first_index + c.index_count; i += 6) {
      const Vertex2D& a = list.vertices[list.indices[i]];
      const Vertex2D& b = list.vertices[list.indices[i + 2]];
      if (a.uv == GlyphAtlas::solid_uv()) continue;  // a box drawn in the glyph batch
      out.push_back({{a.pos, b.pos - a.pos}, a.uv, b.uv, a.color, c.texture, c.clip});
    }
  }
  return out;
}

// Adds up the atlas bytes under the quad's texture window; 0 means it samples blank space. Texture
// coordinates run from 0 to 1 and both axes are scaled by the width, so the page is taken to be
// square with one byte per pixel.
int coverage_under(const Quad& q) {
  const int w = q.page->width();
  int sum = 0;
  for (int y = int(q.uv0.y * float(w)); y < int(q.uv1.y * float(w)); ++y)
    for (int x = int(q.uv0.x * float(w)); x < int(q.uv1.x * float(w)); ++x) sum += q.page->data()[y * w + x];
  return sum;
}

// Touching edges count as inside.
bool inside(const Rect2& outer, const Rect2& inner) {
  return inner.position.x >= outer.position.x && inner.position.y >= outer.position.y &&
         inner.end().x <= outer.end().x && inner.end().y <= outer.end().y;
}

// The sign follows the winding: (0,0), (2,0), (0,2) gives 2 and the reverse order gives -2.
// Callers that want plain area take the absolute value.
float tri_area(glm::vec2 a, glm::vec2 b, glm::vec2 c) {
  return 0.5f * ((b - a).x * (c - a).y - (b - a).y * (c - a).x);
}
}  // namespace

TEST(UiCanvas, ALabelPutsItsGlyphsInsideItsRectangleOnly) {
  // At 1.5 the glyphs must still land inside the label's unscaled rectangle, so the scale has to
  // travel in the list and not in the positions.
  for (float scale : {1.0f, 1.5f}) {
    SCOPED_TRACE(scale);
    UiScene s;
    s.ui.set_content_scale(scale);
    auto* label = s.add<Label>("SPECIMENS 04 / 40 · ∞");
    label->set_font_override(mono());
    label->set_font_size_override(13);
    label->set_horizontal_alignment(HAlign::CENTER);
    label->set_vertical_alignment(VAlign::CENTER);
    label->set_position({100, 50});
    label->set_custom_minimum_size({300, 40});
    DrawList2D list;
    // No layout update comes before this, so draw has to settle the layout itself.
    s.ui.draw(list);
    EXPECT_EQ(list.scale, scale);
    const std::vector<Quad> quads = glyph_quads(list);
    // Nine letters, two digits, a slash, two digits, a dot and the infinity sign make 16; spaces
    // give no quad.
    EXPECT_EQ(quads.size(), 16u) << "one quad per visible character";
    for (const Quad& q : quads) {
      EXPECT_TRUE(inside(label->global_rect(), q.rect)) << q.rect.position.x << "," << q.rect.position.y;
      EXPECT_GT(coverage_under(q), 0) << "each quad samples a glyph with ink in it";
      EXPECT_EQ(q.color, glm::vec4(1));
    }
  }
}

TEST(UiCanvas, OutlinesDrawUnderTheFillAndWrappingStaysInTheWidth) {
  UiScene s;
  auto* label = s.add<Label>("HEALTH 100");
  label->set_font_override(mono());
  label->set_font_size_override(20);
  label->set_outline(3, {0, 0, 0, 0.8f});
  label->set_font_color({1, 0.3f, 0.25f, 1});
  DrawList2D list;
  s.ui.draw(list);
  std::vector<Quad> q = glyph_quads(list);
  // Nine visible characters, drawn once as outline and once as fill.
  ASSERT_EQ(q.size(), 18u);
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(q[i].color, glm::vec4(0, 0, 0, 0.8f)) << "outline pass first";
    EXPECT_EQ(q[i + 9].color, glm::vec4(1, 0.3f, 0.25f, 1));
    // Entries i and i + 9 are the same character, and the outline's glyph is wider than its fill.
    EXPECT_GT(q[i].rect.size.x, q[i + 9].rect.size.x);
  }

  label->set_text("one two three four five six seven");
  label->set_outline(0, glm::vec4(0));
  label->set_autowrap(true);
  // The width is fixed at 130 and the height left at 0, so the wrapped lines alone decide how tall
  // the label becomes.
  label->set_custom_minimum_size({130, 0});
  s.ui.update_layout();  // the first pass learns the width, the next the wrapped height
  s.ui.draw(list);
  EXPECT_GT(label->line_count(), 2u);
  EXPECT_EQ(label->size().y, label->combined_minimum_size().y);
  for (const Quad& g : glyph_quads(list)) EXPECT_LE(g.rect.end().x, 130.0f + 1e-3f);

  // A clipping label hands its rectangle to the renderer as the clip.
  label->set_autowrap(false);
  label->set_clip_text(true);
  s.ui.draw(list);
  for (const Quad& g : glyph_quads(list)) EXPECT_EQ(g.clip, glm::vec4(0, 0, 130, label->size().y));
}

TEST(UiCanvas, ShapesShareBatchesUntilTextureOrClipChanges) {
  DrawList2D list;
  Canvas c(list);
  Image tex(4, 4, ImageFormat::RGBA8);
  c.rect({0, 0, 10, 10}, {1, 0, 0, 1});
  c.circle({20, 20}, 5, {0, 1, 0, 1});
  c.line({0, 0}, {30, 30}, {0, 0, 1, 1}, 2);
  // None of the three shapes uses a texture or a clip, so they fit one command.
  ASSERT_EQ(list.commands.size(), 1u);
  c.texture(tex, {0, 0, 4, 4});
  c.push_clip({5, 5, 50, 50});
  c.rect({0, 0, 10, 10}, {1, 1, 1, 1});
  c.pop_clip();
  c.rect({0, 0, 10, 10}, {1, 1, 1, 1});
  // The texture starts the second command, dropping it and adding a clip the third, and removing
  // the clip the fourth.
  ASSERT_EQ(list.commands.size(), 4u);
  EXPECT_EQ(list.commands[1].texture, &tex);
  EXPECT_FALSE(list.commands[1].coverage_mask);
  // The clip is stored as position and size; as two corners it would end at 55, 55.
  EXPECT_EQ(list.commands[2].clip, glm::vec4(5, 5, 50, 50));
  EXPECT_EQ(list.commands[3].texture, nullptr);
  // Every index is inside the vertex array and every command's indices follow the last.
  uint32_t next = 0;
  for (const DrawCommand2D& cmd : list.commands) {
    EXPECT_EQ(cmd.first_index, next);
    next += cmd.index_count;
  }
  // The commands together use up the index array, so no index is left undrawn.
  EXPECT_EQ(next, list.indices.size());
  for (uint32_t i : list.indices) EXPECT_LT(i, list.vertices.size());
  // Drawing with a transparent colour adds nothing.
  const size_t n = list.vertices.size();
  c.circle({0, 0}, 10, glm::vec4(0));
  EXPECT_EQ(list.vertices.size(), n);
}

TEST(UiCanvas, FilledPolygonsCoverTheirAreaWithAFeatheredEdge) {
  // An L shape (concave) in both windings: the solid triangles cover its area, less the half
  // pixel the fringe takes along the outline.
  const std::vector<glm::vec2> l_shape = {{0, 0}, {40, 0}, {40, 10}, {10, 10}, {10, 30}, {0, 30}};
  // The area is 400 + 200 = 600 and the outline 140 long, so the solid part should be near 600 -
  // 70 = 530, give or take 14 for the corners.
  const float area = 40 * 10 + 10 * 20, perimeter = 40 + 10 + 30 + 20 + 10 + 30;
  for (bool reversed : {false, true}) {
    std::vector<glm::vec2> pts = l_shape;
    if (reversed) std::reverse(pts.begin(), pts.end());
    DrawList2D list;
    Canvas c(list);
    c.polygon(pts, {1, 1, 1, 1});
    float solid = 0;
    for (size_t i = 0; i < list.indices.size(); i += 3) {
      const Vertex2D &a = list.vertices[list.indices[i]], &b = list.vertices[list.indices[i + 1]],
                     &d = list.vertices[list.indices[i + 2]];
      // A triangle of the feathered edge has at least one corner that is not fully opaque, so this
      // test leaves the fringe out of the sum.
      if (a.color.w == 1 && b.color.w == 1 && d.color.w == 1)
        solid += std::fabs(tri_area(a.pos, b.pos, d.pos));
    }
    EXPECT_NEAR(solid, area - perimeter * 0.5f, perimeter * 0.1f) << (reversed ? "reversed" : "as given");
  }
}

TEST(UiCanvas, StrokesKeepTheirWidthAndFadeOverOnePixel) {
  DrawList2D list;
  Canvas c(list, 2.0f);  // one window pixel is half an interface pixel
  const glm::vec2 pts[] = {{0, 0}, {100, 0}, {100, 50}};
  c.polyline(pts, {1, 1, 1, 1}, 4);
  for (const Vertex2D& v : list.vertices) {
    // Distance to the stroke's centre line (the two segments).
    const float d = v.pos.x <= 100 && std::fabs(v.pos.y) < 5 ? std::fabs(v.pos.y) : std::fabs(v.pos.x - 100);
    // Half of the width 4 is 2, and the fade of half an interface pixel is centred on that edge.
    // Opaque vertices therefore lie at 1.75 and faded ones at 2.25 from the centre line, also at
    // the corner.
    if (v.color.w == 1)
      EXPECT_NEAR(d, 2 - 0.25f, 1e-3f) << v.pos.x << "," << v.pos.y;
    else
      EXPECT_NEAR(d, 2 + 0.25f, 1e-3f) << v.pos.x << "," << v.pos.y;
  }
  // A dashed line is strokes of the dash length with gaps between.
  DrawList2D dashes;
  Canvas d(dashes);
  d.dashed_line({0, 0}, {100, 0}, {1, 1, 1, 1}, 2, 10, 10);
  // A dash and its gap take 20, so 100 holds five dashes. Each has two ends with four vertices
  // across: an opaque and a faded one on either side.
  EXPECT_EQ(dashes.vertices.size(), 5u * 2 * 4);
}

TEST(UiCanvas, GradientsPassThroughTheirStops) {
  DrawList2D list;
  Canvas c(list);
  const Canvas::ColorStop stops[] = {{0, {0, 0, 0, 0.88f}}, {0.35f, {0, 0, 0, 0.78f}}, {1, {0, 0, 0, 0}}};
  c.gradient({0, 0, 900, 100}, stops);
  // Returns the alpha of the first vertex in that column, or -1, which no colour has, so a stop
  // without vertices of its own fails the check.
  auto alpha_at = [&](float x) {
    for (const Vertex2D& v : list.vertices)
      if (std::fabs(v.pos.x - x) < 1e-3f) return v.color.w;
    return -1.0f;
  };
  EXPECT_FLOAT_EQ(alpha_at(0), 0.88f);
  // The middle stop at 0.35 of 900 falls on x = 315 and needs vertices there, or its alpha would
  // be lost in a straight blend between the ends.
  EXPECT_FLOAT_EQ(alpha_at(315), 0.78f);
  EXPECT_FLOAT_EQ(alpha_at(900), 0.0f);
}

TEST(UiCanvas, LayersDrawInOrderAndModulateTintsChildren) {
  UiScene s;
  // The layer with the higher number is added first, so drawing in the order of adding would put
  // blue at the start and fail.
  auto* top = s.add<CanvasLayer>(5);
  auto* bottom = s.add<CanvasLayer>(1);
  auto* blue = top->make_child<ColorRect>(glm::vec4(0, 0, 1, 1));
  blue->set_custom_minimum_size({10, 10});
  auto* red = bottom->make_child<ColorRect>(glm::vec4(1, 0, 0, 1));
  red->set_custom_minimum_size({10, 10});
  auto* faded = red->make_child<ColorRect>(glm::vec4(1, 1, 1, 1));
  // Filling its parent gives this child a size, so it is drawn although it has no minimum size.
  faded->set_anchors_preset(Control::Preset::FULL_RECT);
  red->modulate = {1, 1, 1, 0.5f};
  DrawList2D list;
  s.ui.draw(list);
  // Three rectangles of four vertices: red from 0, its child from 4, blue from 8.
  ASSERT_EQ(list.vertices.size(), 12u);
  EXPECT_EQ(list.vertices[0].color, glm::vec4(1, 0, 0, 0.5f)) << "the lower layer first, though added later";
  EXPECT_EQ(list.vertices[4].color, glm::vec4(1, 1, 1, 0.5f)) << "children take their parent's modulate";
  EXPECT_EQ(list.vertices[8].color, glm::vec4(0, 0, 1, 1));
  top->set_visible(false);
  s.ui.draw(list);
  // Hiding the layer removes blue's four vertices. The list is reused, so 8 also shows that draw
  // starts it afresh instead of appending.
  EXPECT_EQ(list.vertices.size(), 8u);
  (void)faded;
}
