#include <cmath>
#include <string>

#include "platform/render/color_space.h"
#include "platform/render/font.h"
#include "platform/render/image.h"
#include "platform/render/label_3d.h"
#include "render_fixture.h"

namespace {
constexpr const char* FULL_BLOCK = "\u2588";

class FixedLabelRender : public RenderFixture {
 protected:
  Label3D* add_block(const glm::vec3& pos, const glm::vec4& color) {
    auto* l = root()->make_child<Label3D>(FULL_BLOCK);
    l->font_size = 32;
    l->pixel_size = 0.004f;
    l->outline_size = 0;
    l->modulate = color;
    l->set_position(pos);
    return l;
  }
};

// Pixels of exactly this colour, and their bounding box.
struct Cover {
  int count = 0;
  glm::ivec2 min{1 << 20}, max{-1};
};
Cover cover(const Pixels& p, const glm::ivec4& color) {
  Cover c;
  for (int y = 0; y < p.size.y; ++y)
    for (int x = 0; x < p.size.x; ++x)
      if (p.at(x, y) == color) {
        ++c.count;
        c.min = glm::min(c.min, glm::ivec2(x, y));
        c.max = glm::max(c.max, glm::ivec2(x, y));
      }
  return c;
}
}  // namespace

// A fixed-size label keeps its pixels however far it is; a plain one shrinks with distance.
TEST_F(FixedLabelRender, FixedSizeLabelCoversTheSamePixelsAtFiveAndTwentyMetres) {
  add_camera({0, 0, 0}, {0, 0, -1});
  Label3D* l = add_block({0, 0, -5}, {1, 1, 0, 1});
  const glm::ivec4 yellow(255, 255, 0, 255);
  l->fixed_size = true;
  const Cover near = cover(draw(), yellow);
  l->set_position({0, 0, -20});
  const Cover far = cover(draw(), yellow);
  ASSERT_GT(near.count, 20);
  EXPECT_EQ(far.count, near.count);
  EXPECT_EQ(far.min, near.min);
  EXPECT_EQ(far.max, near.max);

  l->fixed_size = false;
  l->set_position({0, 0, -8});
  const Cover plain_far = cover(draw(), yellow);
  l->set_position({0, 0, -2});
  const Cover plain_near = cover(draw(), yellow);
  EXPECT_GT(plain_near.count, 4);
  EXPECT_GT(plain_near.count, 2 * plain_far.count) << "a plain label shrinks with distance";
}

// Among labels drawn over everything, a higher render priority is drawn later whatever the
// distances; equal priorities go back to front.
TEST_F(FixedLabelRender, RenderPriorityOrdersLabelsOverDistance) {
  add_camera({0, 0, 2}, {0, 0, 0});
  Label3D* near = add_block({0, 0, 0}, {1, 0, 0, 1});
  Label3D* far = add_block({0, 0, -1}, {0, 1, 0, 1});
  far->pixel_size = 0.008f;  // as large on screen as the nearer one, and more
  near->no_depth_test = far->no_depth_test = true;
  EXPECT_EQ(draw().at(W / 2, H / 2), glm::ivec4(255, 0, 0, 255)) << "equal priorities: the nearer on top";
  far->render_priority = 11;
  EXPECT_EQ(draw().at(W / 2, H / 2), glm::ivec4(0, 255, 0, 255)) << "the higher priority on top";
}

// A fixed-size label with a least font height is grown to it on a small view and left alone
// where it is large enough; drawn as one picture it takes the same place.
TEST_F(FixedLabelRender, LeastFontHeightGrowsSmallFixedLabels) {
  Camera3D* cam = add_camera({0, 0, 0}, {0, 0, -1});
  const float px_per_m = float(H) * 0.5f / std::tan(glm::radians(cam->fov_deg) * 0.5f);
  Label3D* l = add_block({0, 0, -5}, {1, 1, 0, 1});
  l->fixed_size = true;
  l->pixel_size = 0.0004f;  // font 32 px: 0.0128 m, some 1.3 px on this view
  const glm::ivec4 yellow(255, 255, 0, 255);
  auto height = [&] {
    const Cover c = cover(draw(), yellow);
    return c.count > 0 ? c.max.y - c.min.y + 1 : 0;
  };
  const int natural = height();
  l->min_screen_font_px = 24.0f;
  const int grown = height();
  // The block glyph stands about a line high: ascent and descent of the font.
  const float expected = float(Label3D::default_font()->glyph(U'\u2588', 32).size.y) * 24.0f / 32.0f;
  EXPECT_LE(natural, 3);
  EXPECT_NEAR(float(grown), expected, 2.5f);
  l->one_picture = true;
  EXPECT_NEAR(float(height()), expected, 2.5f);
  // The least height is in pixels shown: a view drawn at half size and scaled up keeps it.
  renderer_->set_render_scale(0.5f);
  EXPECT_NEAR(float(height()), expected, 3.5f);
  renderer_->set_render_scale(1.0f);
  l->min_screen_font_px = 0.0001f * 32.0f * px_per_m;  // below its own height: no change
  l->one_picture = false;
  l->pixel_size = 0.004f;
  const int large = height();
  l->min_screen_font_px = 0.0f;
  EXPECT_EQ(height(), large);
}

// A fixed-size label drawn as one picture at its own size on screen lays each texel of the
// picture on one pixel, wherever it stands between pixels: the picture's ink comes through
// whole, and its fully covered texels as fully lit pixels.
TEST_F(FixedLabelRender, PictureTexelsLandOnPixels) {
  Camera3D* cam = add_camera({0, 0, 0}, {0, 0, -1});
  const float px_per_m = float(H) * 0.5f / std::tan(glm::radians(cam->fov_deg) * 0.5f);
  auto* l = root()->make_child<Label3D>("HI");
  l->font_size = 32;
  l->pixel_size = 1.0f / px_per_m;  // the font shows 32 px high: its own raster size
  l->outline_size = 0;
  l->fixed_size = l->one_picture = true;
  const Label3D::Picture& pic = l->picture();
  ASSERT_TRUE(pic.image);
  float ink = 0;
  int full = 0;
  for (int i = 0; i < pic.image->width() * pic.image->height(); ++i) {
    ink += float(pic.image->data()[i * 4]) / 255.0f;
    full += pic.image->data()[i * 4] == 255;
  }
  for (const glm::vec3& at :
       {glm::vec3(0, 0, -5), glm::vec3(0.0013f, 0.0021f, -5), glm::vec3(-0.9f, 0.4f, -3)}) {
    SCOPED_TRACE(at.x);
    l->set_position(at);
    const Pixels p = draw();
    float lit = 0;
    int white = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        lit += ColorSpace::to_linear(float(p.at(x, y).x) / 255.0f);
        white += p.at(x, y).x == 255;
      }
    EXPECT_NEAR(lit, ink, ink * 0.01f);
    EXPECT_EQ(white, full);
  }
}
