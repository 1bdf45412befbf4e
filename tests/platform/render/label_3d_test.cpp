// Text labels without a GPU: registration and the glyph layout the renderer draws from.
#include "platform/render/label_3d.h"

#include <gtest/gtest.h>

#include "platform/render/font.h"
#include "platform/render/render_world.h"
#include "platform/scene/scene.h"

TEST(Label3D, RegistersWithTheRenderWorldWhileInTheTree) {
  Scene scene;
  RenderWorld& world = scene.world().service<RenderWorld>();
  auto* label = scene.root()->make_child<Label3D>("SIGN");
  EXPECT_EQ(world.labels(), std::vector<Label3D*>{label});
  std::unique_ptr<Node> out = scene.root()->remove_child(label);
  EXPECT_TRUE(world.labels().empty());
  scene.root()->add_child(std::move(out));
  EXPECT_EQ(world.labels().size(), 1u);
  label->free_later();
  scene.step();
  EXPECT_TRUE(world.labels().empty());
}

// Lines are centred each and the block on the origin; rings come before every fill; all quads
// lie in the half extent.
TEST(Label3D, LaysOutCentredLinesWithOutlinesFirst) {
  Label3D label("WIDE LINE\nI");
  label.font_size = 40;
  label.pixel_size = 0.01f;
  label.outline_size = 8;
  Font& f = *label.used_font();
  ASSERT_EQ(label.used_font(), Label3D::default_font());
  const std::vector<Label3D::Quad>& quads = label.quads();
  // "WIDE LINE" has eight inked glyphs, "I" one; each has a ring and a fill.
  ASSERT_EQ(quads.size(), 18u);
  for (size_t i = 0; i < quads.size(); ++i) EXPECT_EQ(quads[i].outline, i < 9) << i;
  // The line boxes grown by half the ring, and by a pixel or two where a ring pokes past them.
  const glm::vec2 half = label.half_extent();
  const glm::vec2 boxes = glm::vec2(f.line_width("WIDE LINE", 40) * 0.5f + 4, f.line_height(40) + 4) * 0.01f;
  EXPECT_TRUE(glm::all(glm::greaterThanEqual(half, boxes - 1e-5f)));
  EXPECT_TRUE(glm::all(glm::lessThanEqual(half, boxes + 0.02f)));
  for (const Label3D::Quad& q : quads) {
    EXPECT_TRUE(q.min.x >= -half.x && q.max.x <= half.x && q.min.y >= -half.y && q.max.y <= half.y);
    EXPECT_LT(q.min.x, q.max.x);
    EXPECT_LT(q.min.y, q.max.y);
    EXPECT_LT(q.uv_min.x, q.uv_max.x);
    EXPECT_LT(q.uv_min.y, q.uv_max.y);
  }
  // The short line's fill is the last quad: centred under the long one, in the lower half.
  const Label3D::Quad& i_fill = quads.back();
  EXPECT_NEAR(i_fill.min.x + i_fill.max.x, 0.0f, 0.03f);
  EXPECT_LT(i_fill.max.y, 0.0f + 0.01f);
  EXPECT_GT(quads[9].min.y, 0.0f - 0.01f);  // "W" in the upper half
}

// Unchanged labels keep their quads; any input of the layout lays it out again.
TEST(Label3D, LayoutFollowsItsInputs) {
  Label3D label("AB");
  label.outline_size = 0;
  const Label3D::Quad first = label.quads().front();
  const size_t rasterised = label.used_font()->glyph_count();
  EXPECT_EQ(label.quads().front().max, first.max);
  EXPECT_EQ(label.used_font()->glyph_count(), rasterised);

  label.pixel_size *= 2;
  EXPECT_FLOAT_EQ(label.quads().front().max.x, first.max.x * 2);
  label.text = "ABC";
  EXPECT_EQ(label.quads().size(), 3u);
  label.outline_size = 4;
  EXPECT_EQ(label.quads().size(), 6u);
  label.font_size = 64;
  EXPECT_GT(label.quads().back().max.y - label.quads().back().min.y, 2 * (first.max.y - first.min.y));
  label.font = std::make_shared<Font>();
  ASSERT_EQ(label.font->load_system({"DejaVu Sans"}), "");
  EXPECT_EQ(label.used_font(), label.font);
  label.quads();
  EXPECT_GT(label.font->glyph_count(), 0u);  // laid out in the new face
  label.text.clear();
  EXPECT_TRUE(label.quads().empty());
}
