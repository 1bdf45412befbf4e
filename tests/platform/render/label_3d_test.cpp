// Text labels without a GPU: registration and the glyph layout the renderer draws from.
#include "platform/render/label_3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include "platform/render/font.h"
#include "platform/render/image.h"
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

namespace {
// Summed coverage of one channel of a picture (0..1 a texel).
float channel_ink(const Image& img, int channel) {
  float ink = 0;
  for (int i = 0; i < img.width() * img.height(); ++i) ink += float(img.data()[i * 4 + channel]) / 255.0f;
  return ink;
}
// Summed coverage of the fills of a text's glyphs in the atlas.
float fill_ink(Font& f, std::string_view text, int size) {
  float ink = 0;
  for (char c : text) {
    const Glyph& g = f.glyph(char32_t(c), size);
    const Image* page = f.atlas().page(g.page);
    if (!page) continue;
    for (int y = 0; y < g.size.y; ++y)
      for (int x = 0; x < g.size.x; ++x)
        ink += float(page->data()[(g.atlas_pos.y + y) * page->width() + g.atlas_pos.x + x]) / 255.0f;
  }
  return ink;
}
}  // namespace

// A label put together as one picture: the fills' ink in red, the rings in green under every
// stroke, the whole text inside the picture, which keeps the text's place in the plane; at
// another raster size it is as large in the plane with proportionally fewer texels.
TEST(Label3D, PictureHoldsFillsAndRingsOfTheWholeText) {
  Label3D label("HI\nZEMRO");
  label.font_size = 20;
  label.pixel_size = 0.01f;
  label.outline_size = 6;
  Font& f = *label.used_font();
  const Label3D::Picture& pic = label.picture();
  ASSERT_TRUE(pic.image);
  const Image& img = *pic.image;
  EXPECT_EQ(img.width(), int(std::lround((pic.max.x - pic.min.x) / 0.01f)));
  EXPECT_EQ(img.height(), int(std::lround((pic.max.y - pic.min.y) / 0.01f)));
  for (const Label3D::Quad& q : label.quads()) {
    EXPECT_TRUE(glm::all(glm::greaterThanEqual(q.min, pic.min - 1e-4f)));
    EXPECT_TRUE(glm::all(glm::lessThanEqual(q.max, pic.max + 1e-4f)));
  }
  // Every glyph whole and once: the letters do not touch, so the fills' ink adds up.
  const float ink = fill_ink(f, "HIZEMRO", 20);
  EXPECT_NEAR(channel_ink(img, 0), ink, ink * 0.01f);
  int bare = 0;  // fill with no ring under it
  for (int i = 0; i < img.width() * img.height(); ++i)
    bare += img.data()[i * 4] > 128 && img.data()[i * 4 + 1] < 128;
  EXPECT_EQ(bare, 0);
  EXPECT_GT(channel_ink(img, 1), 1.5f * ink) << "rings reach past the fills";
  for (int x = 0; x < img.width(); ++x) EXPECT_EQ(img.data()[x * 4 + 1], 0) << "an empty border";

  const glm::vec2 min20 = pic.min, max20 = pic.max;
  const int width20 = img.width();
  const Label3D::Picture& half = label.picture(10);
  ASSERT_TRUE(half.image);
  EXPECT_NEAR(float(half.image->width()), width20 * 0.5f, 3.0f);
  // The font's metrics and hinting round to whole pixels at each size: a few texels apart.
  EXPECT_NEAR(half.min.x, min20.x, 0.06f);
  EXPECT_NEAR(half.max.y, max20.y, 0.06f);
}

// The picture follows the text, reusing its image; a label with nothing to draw has none.
TEST(Label3D, PictureFollowsTheText) {
  Label3D label("AB");
  const Image* first = label.picture().image.get();
  ASSERT_NE(first, nullptr);
  const uint64_t version = first->version();
  const int width = first->width();
  label.text = "ABCD";
  const Label3D::Picture& longer = label.picture();
  EXPECT_EQ(longer.image.get(), first);
  EXPECT_GT(longer.image->version(), version);
  EXPECT_GT(longer.image->width(), width);
  label.text = " ";
  EXPECT_FALSE(label.picture().image);
}

// A fixed-size label is drawn as large as at 1 m, grown to its least font height on screen
// when that is larger; other labels keep their scale.
TEST(Label3D, ScreenScaleKeepsTheLeastFontHeight) {
  struct Case {
    const char* name;
    bool fixed;
    float min_px;
    float px_per_m;
    float depth;
    float scale;
  };
  // Font 20 px at 0.0008 m a pixel: 0.016 m high, 7.5 px on a view of 469 px a metre.
  const Case cases[] = {
      {"not fixed", false, 13.0f, 469.0f, 8.0f, 1.0f},
      {"fixed, no least height", true, 0.0f, 469.0f, 8.0f, 8.0f},
      {"fixed, grown to 13 px", true, 13.0f, 469.0f, 8.0f, 8.0f * 13.0f / 7.504f},
      {"fixed, large enough already", true, 5.0f, 469.0f, 8.0f, 8.0f},
      {"fixed, view unknown", true, 13.0f, 0.0f, 8.0f, 8.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Label3D label("X");
    label.font_size = 20;
    label.pixel_size = 0.0008f;
    label.fixed_size = c.fixed;
    label.min_screen_font_px = c.min_px;
    EXPECT_NEAR(label.screen_scale(c.depth, c.px_per_m), c.scale, 0.01f);
  }
}
