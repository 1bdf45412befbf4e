#include <algorithm>
#include <cmath>
#include <string>

#include "platform/math/math_util.h"
#include "platform/render/color_space.h"
#include "platform/render/font.h"
#include "platform/render/font_utf8.h"
#include "platform/render/image.h"
#include "platform/render/label_3d.h"
#include "render_fixture.h"

namespace {
// A glyph that covers its whole cell, so a known pixel is known to be covered.
constexpr const char* FULL_BLOCK = "\u2588";

struct LabelRect {
  glm::vec2 min{1e9f}, max{-1e9f};
  bool contains(int x, int y, float margin) const {
    const glm::vec2 c(float(x) + 0.5f, float(y) + 0.5f);
    return c.x >= min.x - margin && c.x <= max.x + margin && c.y >= min.y - margin && c.y <= max.y + margin;
  }
};

class LabelRender : public RenderFixture {
 protected:
  Label3D* add_label(const std::string& text, const glm::vec3& pos = {0, 0, 0}) {
    auto* l = root()->make_child<Label3D>(text);
    l->font_size = 32;
    l->pixel_size = 0.01f;
    l->outline_size = 0;
    l->set_position(pos);
    return l;
  }
  // Where a point of the plane of a label at the origin, facing +Z, lands on the screen.
  glm::vec2 on_screen(glm::vec2 plane) {
    return world().current_camera()->unproject_position({plane.x, plane.y, 0}, {W, H});
  }
};

// The box the text should take, from the font's own metrics: the advance widths of the widest
// line by the lines' heights, grown by half the outline on each side, centred on the origin.
glm::vec2 expected_half_extent(const std::string& text, int size, int outline, float pixel_size) {
  Font& f = *Label3D::default_font();
  const glm::vec2 block = f.measure(text, size);
  return (block * 0.5f + float(outline) * 0.5f) * pixel_size;
}

// The ink of the text's filled glyphs in atlas texels: their summed coverage.
float glyph_ink(const std::string& text, int size) {
  Font& f = *Label3D::default_font();
  float ink = 0;
  for (size_t i = 0; i < text.size();) {
    const char32_t cp = FontUtf8::next(text, i);
    const Glyph& g = f.glyph(cp, size);
    const Image* page = f.atlas().page(g.page);
    if (cp == '\n' || !page) continue;
    for (int y = 0; y < g.size.y; ++y)
      for (int x = 0; x < g.size.x; ++x)
        ink += float(page->data()[(g.atlas_pos.y + y) * page->width() + g.atlas_pos.x + x]) / 255.0f;
  }
  return ink;
}
}  // namespace

// Each label is seen head-on (a billboard turns to the camera even when the node is turned
// away); its glyphs light pixels inside the rectangle its text should take and none outside.
TEST_F(LabelRender, LabelDrawsGlyphCoverageInsideItsRectangleAndNothingOutside) {
  struct Case {
    const char* text;
    int outline;
    float node_yaw;  // the node's own turn
    bool billboard;
    bool symmetric;  // ink as far left of the middle as right
  };
  const Case cases[] = {
      {"HI", 0, 0.0f, false, true},
      {"ZEMRO\nSANDBOX", 6, 0.0f, false, true},
      {"HAH", 4, 1.2f, true, true},
      {"\u25b2 12\u00b0 \u221e", 0, 0.0f, false, false},
  };
  add_camera({0, 0, 1.6f}, {0, 0, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Label3D* l = add_label(c.text);
    l->outline_size = c.outline;
    l->outline_modulate = {1, 0, 0, 1};
    l->billboard = c.billboard;
    l->set_rotation({0, c.node_yaw, 0});
    const Pixels p = draw();

    const glm::vec2 half = expected_half_extent(c.text, 32, c.outline, 0.01f);
    EXPECT_NEAR(l->half_extent().x, half.x, 0.011f);
    LabelRect rect;
    for (glm::vec2 corner : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1)}) {
      const glm::vec2 s = on_screen(corner * half);
      rect.min = glm::min(rect.min, s);
      rect.max = glm::max(rect.max, s);
    }
    int inside = 0, lit_inside = 0, lit_outside = 0;
    float ink = 0;  // white on black: each pixel's coverage, back in linear light
    glm::vec2 lit_min(1e9f), lit_max(-1e9f);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const glm::ivec4 px = p.at(x, y);
        const bool lit = px.x + px.y + px.z > 0;
        // Bilinear filtering may spill a fraction of a pixel past a glyph's edge.
        if (!rect.contains(x, y, 1.0f)) {
          lit_outside += lit;
          continue;
        }
        ++inside;
        ink += ColorSpace::to_linear(float(px.x) / 255.0f);
        if (lit) {
          ++lit_inside;
          lit_min = glm::min(lit_min, glm::vec2(x, y));
          lit_max = glm::max(lit_max, glm::vec2(x, y));
        }
      }
    EXPECT_EQ(lit_outside, 0);
    // Glyph shapes, not filled boxes: some of the rectangle, far from all of it.
    EXPECT_GT(lit_inside, inside / 10);
    EXPECT_LT(lit_inside, inside * 8 / 10);
    // The glyphs' own coverage, not filled quads or another letter: as much ink as the atlas
    // holds for the text, scaled to the screen.
    if (c.outline == 0) {
      const float texel_px = on_screen({0.01f, 0}).x - on_screen({0, 0}).x;
      const float expected = glyph_ink(c.text, 32) * texel_px * texel_px;
      EXPECT_NEAR(ink, expected, expected * 0.1f);
    }
    // Centred: the lit pixels reach about as far left as right of the middle.
    if (c.symmetric) {
      EXPECT_NEAR((lit_min.x + lit_max.x + 1) * 0.5f, W * 0.5f, 3.0f);
    }
    root()->remove_child(l);
  }
}

// A filled block with a red ring: the block's middle shows the fill, just outside its edge the
// ring, and the tint comes through at its exact colour.
TEST_F(LabelRender, OutlineLiesUnderTheFillAndTintsShowExactly) {
  add_camera({0, 0, 1.6f}, {0, 0, 0});
  Label3D* l = add_label(FULL_BLOCK);
  l->modulate = {0.2f, 0.5f, 0.8f, 1.0f};
  l->outline_size = 8;
  l->outline_modulate = {1, 0, 0, 1};
  const Pixels p = draw();
  Font& f = *Label3D::default_font();
  const Glyph& block = f.glyph(U'\u2588', 32);
  ASSERT_GE(block.page, 0);
  // The block's right edge on the screen, at the height of its middle.
  const float right_m = (-f.line_width(FULL_BLOCK, 32) * 0.5f + block.offset.x + float(block.size.x)) * 0.01f;
  const float middle_m =
      (f.line_height(32) * 0.5f - (f.ascent(32) + block.offset.y + block.size.y * 0.5f)) * 0.01f;
  const glm::vec2 centre = on_screen({right_m - 0.08f, middle_m});
  const glm::vec2 ring = on_screen({right_m + 0.02f, middle_m});
  const glm::ivec4 fill_px = p.at(int(centre.x), int(centre.y));
  EXPECT_NEAR(fill_px.x, 51, 1);
  EXPECT_NEAR(fill_px.y, 128, 1);
  EXPECT_NEAR(fill_px.z, 204, 1);
  const glm::ivec4 ring_px = p.at(int(ring.x), int(ring.y));
  EXPECT_GT(ring_px.x, 200);
  EXPECT_LT(ring_px.y + ring_px.z, 30);
}

TEST_F(LabelRender, DepthTestedLabelHidesBehindAWallAndOnTopLabelDoesNot) {
  add_camera({0, 0, 2}, {0, 0, 0});
  add_box({2, 2, 0.1f}, {0, 0, 0.5f}, Material::unshaded({0, 0, 1, 1}));
  Label3D* l = add_label(FULL_BLOCK);
  l->modulate = {1, 1, 0, 1};
  EXPECT_EQ(draw().at(W / 2, H / 2), glm::ivec4(0, 0, 255, 255));
  l->no_depth_test = true;
  EXPECT_EQ(draw().at(W / 2, H / 2), glm::ivec4(255, 255, 0, 255));
}

// A two-sided label shows from behind (mirrored); a one-sided, hidden or culled one draws nothing.
TEST_F(LabelRender, LabelsThatDrawNothing) {
  struct Case {
    const char* name;
    bool double_sided;
    bool from_behind;
    bool visible;
    uint32_t layers;
    bool drawn;
  };
  const Case cases[] = {
      {"two-sided from behind", true, true, true, 1, true},
      {"one-sided from the front", false, false, true, 1, true},
      {"one-sided from behind", false, true, true, 1, false},
      {"hidden", true, false, false, 1, false},
      {"on a layer the camera does not see", true, false, true, 1u << 5, false},
  };
  Camera3D* cam = add_camera({0, 0, 2}, {0, 0, 0});
  cam->cull_mask = ~(1u << 5);
  Label3D* l = add_label("HELLO");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cam->set_position({0, 0, c.from_behind ? -2.0f : 2.0f});
    cam->look_at({0, 0, 0});
    l->double_sided = c.double_sided;
    l->set_visible(c.visible);
    l->layers = c.layers;
    const Pixels p = draw();
    int lit = 0;
    for (size_t i = 0; i < p.rgba.size(); i += 4) lit += p.rgba[i] > 0;
    EXPECT_EQ(lit > 0, c.drawn) << lit;
  }
}

// A shaded label is dark without light and lit by a sun; an unshaded one shows its tint anyway.
TEST_F(LabelRender, ShadedLabelTakesTheSceneLight) {
  add_camera({0, 0, 2}, {0, 0, 0});
  Label3D* l = add_label(FULL_BLOCK);
  l->shaded = true;
  EXPECT_LT(draw().brightness(W / 2, H / 2), 3.0f);
  DirectionalLight3D* sun = add_sun({0, 0, 0}, false);  // shines along -Z, onto the label's face
  EXPECT_GT(draw().brightness(W / 2, H / 2), 150.0f);
  root()->remove_child(sun);
  l->shaded = false;
  EXPECT_EQ(draw().at(W / 2, H / 2), glm::ivec4(255, 255, 255, 255));
}

// Glyphs of every label in one font go out in one draw, whatever their count; lighting or
// drawing over everything starts another.
TEST_F(LabelRender, LabelsOfOneFontShareOneDrawCall) {
  add_camera({0, 0, 4}, {0, 0, 0});
  add_label("FIRST LABEL", {0, 1, 0});
  add_label("SECOND ONE", {0, 0, -1});
  Label3D* third = add_label("AND A THIRD", {0, -1, 0});
  third->outline_size = 6;
  draw();
  EXPECT_EQ(renderer_->stats().scene_draw_calls, 1);
  third->no_depth_test = true;
  draw();
  EXPECT_EQ(renderer_->stats().scene_draw_calls, 2);
}

// A billboard keeps facing the camera as the camera circles it.
TEST_F(LabelRender, BillboardFacesTheCameraFromAnySide) {
  Camera3D* cam = add_camera({0, 0, 2}, {0, 0, 0});
  Label3D* l = add_label(FULL_BLOCK);
  l->billboard = true;
  l->double_sided = false;
  for (float angle : {0.0f, 1.0f, kHalfPi, 2.5f, kPi}) {
    SCOPED_TRACE(angle);
    cam->set_position({2 * std::sin(angle), 0, 2 * std::cos(angle)});
    cam->look_at({0, 0, 0});
    EXPECT_EQ(draw().at(W / 2, H / 2 - 2), glm::ivec4(255, 255, 255, 255));
  }
}

// A label drawn as one picture shows what its glyph quads show: the same fills over the same
// rings, nearly every pixel alike, as much ink of each colour. Pixels differ only along the
// glyphs' boxes, where a glyph's quad cuts its own filtering off and the picture does not.
TEST_F(LabelRender, PictureLooksLikeItsGlyphs) {
  for (float distance : {0.8f, 2.4f}) {
    SCOPED_TRACE(distance);
    Camera3D* cam = add_camera({0, 0, distance}, {0, 0, 0});
    Label3D* l = add_label("ZEMRO\nSANDBOX");
    l->outline_size = 6;
    l->modulate = {1.0f, 0.9f, 0.2f, 1.0f};  // yellow: the fill carries the red
    l->outline_modulate = {0.1f, 0.2f, 1.0f, 1.0f};
    const Pixels glyphs = draw();
    l->one_picture = true;
    const Pixels picture = draw();
    int inked = 0, alike = 0;
    glm::vec2 ink_glyphs(0), ink_picture(0);  // red and blue summed
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const glm::ivec4 a = glyphs.at(x, y), b = picture.at(x, y);
        ink_glyphs += glm::vec2(a.x, a.z);
        ink_picture += glm::vec2(b.x, b.z);
        if (a.x + a.y + a.z == 0) continue;
        ++inked;
        const glm::ivec4 d = glm::abs(a - b);
        alike += std::max({d.x, d.y, d.z}) <= 12;
      }
    EXPECT_GT(inked, 400);
    EXPECT_GT(alike, inked * 88 / 100);
    EXPECT_NEAR(ink_picture.x, ink_glyphs.x, ink_glyphs.x * 0.1f);
    EXPECT_NEAR(ink_picture.y, ink_glyphs.y, ink_glyphs.y * 0.1f);
    root()->remove_child(l);
    root()->remove_child(cam);
  }
}
