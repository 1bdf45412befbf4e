// A world kept still (a paused game under an overlay) is drawn once and then shown from its
// kept picture, until anything the picture shows changes: the next frame must show the change,
// exactly as a frame drawn afresh does.
#include <functional>
#include <memory>
#include <vector>

#include "platform/render/draw_list_2d.h"
#include "platform/render/shader.h"
#include "platform/scene/node.h"
#include "platform/scene/spatial_node.h"
#include "render_fixture.h"

namespace {
// Turns its material blue on every tick the game runs.
class Painter : public Node {
 public:
  explicit Painter(std::shared_ptr<Material> m) : material(std::move(m)) { set_ticking(true); }
  void tick(double) override { material->albedo = {0, 0, 1, 1}; }
  std::shared_ptr<Material> material;
};

// Slides along x by a fixed step every tick, drawn between its last two tick positions.
class Slider : public SpatialNode {
 public:
  Slider() { set_ticking(true); }
  void tick(double) override {
    from = to;
    to.x += 1.0f;
    set_position(to);
  }
  Transform3D interpolated_transform(double fraction) const override {
    return Transform3D(glm::mix(from, to, float(fraction)));
  }
  glm::vec3 from{-1.0f, 0, 0}, to{1.0f, 0, 0};
};

// Mean column of the lit pixels of the middle row.
float lit_column(const Pixels& p) {
  float sum = 0;
  int n = 0;
  for (int x = 0; x < p.size.x; ++x)
    if (p.at(x, p.size.y / 2).x > 128) sum += float(x), ++n;
  return n ? sum / float(n) : -1.0f;
}
}  // namespace

class StillFrame : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    scene_->set_paused(true);
    world().set_still(true);
  }
  // Draws frames until the kept picture is shown; false when it never is.
  bool settle(const DrawList2D* ui = nullptr) {
    for (int i = 0; i < 4; ++i) {
      const uint64_t before = renderer_->still_frames();
      shown_ = draw_at(ui);
      if (renderer_->still_frames() > before) return true;
    }
    return false;
  }
  Pixels draw_at(const DrawList2D* ui = nullptr) {
    renderer_->draw(&world(), fraction_, ui, size_, target_->framebuffer());
    return {{W, H}, target_->read_rgba8()};
  }
  glm::ivec2 size_{W, H};
  double fraction_ = 0.0;
  Pixels shown_;
};

TEST_F(StillFrame, TheKeptPictureStandsUntilSomethingItShowsChanges) {
  Camera3D* cam = add_camera({0, 0, 5}, {0, 0, 0});
  auto red = Material::unshaded({1, 0, 0, 1});
  MeshInstance3D* box = add_box({1, 1, 1}, {0, 0, 0}, red);
  MeshInstance3D* other = nullptr;
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const std::vector<Case> cases = {
      {"the box moves",
       [&] {
         box->set_position({1, 0, 0});
       }},
      {"a box comes",
       [&] {
         other = add_box({1, 1, 1}, {-1, 0, 0}, Material::unshaded({0, 1, 0, 1}));
       }},
      {"the box hides", [&] { box->set_visible(false); }},
      {"the camera moves",
       [&] {
         cam->set_position({0, 0, 3});
       }},
      {"the environment changes in place",
       [&] {
         env_->clear_color = {0, 0, 1};
       }},
      {"the other box gets another material", [&] { other->set_material_override(red); }},
      {"the render scale changes", [&] { renderer_->set_render_scale(0.5f); }},
      {"the window's size changes",
       [&] {
         size_ = {W / 2, H / 2};
       }},
      {"the game runs a tick",
       [&] {
         root()->make_child<Painter>(red);
         scene_->set_paused(false);
         scene_->step();
         scene_->set_paused(true);
       }},
      {"the world is no longer kept still",
       [&] {
         red->albedo = {1, 1, 0, 1};
         world().set_still(false);
       }},
  };
  ASSERT_TRUE(settle());
  EXPECT_EQ(renderer_->stats().scene_draw_calls, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Pixels before = shown_;
    const uint64_t shown = renderer_->still_frames();
    c.change();
    const Pixels changed = draw_at();
    EXPECT_EQ(renderer_->still_frames(), shown) << "drawn afresh";
    EXPECT_FALSE(changed.rgba == before.rgba);
    // Kept still again, the new picture stands, as drawn.
    world().set_still(true);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(shown_.rgba == changed.rgba);
  }
}

// The interface is drawn over the kept picture every frame, and never into it.
TEST_F(StillFrame, TheInterfaceIsDrawnOverThePictureNotKeptInIt) {
  add_camera({0, 0, 5}, {0, 0, 0});
  add_box({1, 1, 1}, {0, 0, 0}, Material::unshaded({1, 0, 0, 1}));
  DrawList2D ui;
  ui.vertices = {{{4, 4}, {0, 0}, {0, 1, 0, 1}},
                 {{24, 4}, {1, 0}, {0, 1, 0, 1}},
                 {{24, 24}, {1, 1}, {0, 1, 0, 1}},
                 {{4, 24}, {0, 1}, {0, 1, 0, 1}}};
  ui.indices = {0, 1, 2, 0, 2, 3};
  DrawCommand2D cmd;
  cmd.index_count = 6;
  ui.commands = {cmd};
  const Pixels drawn = draw_at(&ui);
  ASSERT_TRUE(settle(&ui));
  EXPECT_TRUE(shown_.rgba == drawn.rgba);
  EXPECT_EQ(shown_.at(14, 14), glm::ivec4(0, 255, 0, 255));
  ASSERT_TRUE(settle());
  EXPECT_EQ(shown_.at(14, 14), glm::ivec4(0, 0, 0, 255));
  EXPECT_EQ(shown_.at(W / 2, H / 2), glm::ivec4(255, 0, 0, 255));
}

// What moves on by itself is drawn every frame: a shader that reads the time, a world that is
// not kept still.
TEST_F(StillFrame, AFrameThatMovesOnByItselfIsNeverKept) {
  add_camera({0, 0, 5}, {0, 0, 0});
  auto pulse = Material::unshaded({1, 1, 1, 1});
  pulse->shader =
      Shader::from_source("void surface(inout Surface s) { s.albedo = vec3(fract(TIME)); }\n", "pulse");
  MeshInstance3D* box = add_box({1, 1, 1}, {0, 0, 0}, pulse);
  EXPECT_FALSE(settle());
  box->set_material_override(Material::unshaded({1, 0, 0, 1}));
  world().set_still(false);
  EXPECT_FALSE(settle());
  world().set_still(true);
  EXPECT_TRUE(settle());
  EXPECT_TRUE(renderer_->shader_errors().empty());
}

// A paused game runs on with ticks that move nothing, drawn each at another fraction of a tick:
// the still world is drawn at the fraction of its first still frame, until it ticks again.
TEST_F(StillFrame, APausedWorldStaysAtTheFractionItWasFirstDrawnStillAt) {
  Camera3D* cam = add_camera({0, 0, 5}, {0, 0, 0});
  auto* slider = root()->make_child<Slider>();
  slider->make_child<MeshInstance3D>(
      "Look", PrimitiveMesh::make(PrimitiveMesh::box({0.4f, 0.4f, 0.02f}), Material::unshaded({1, 1, 1, 1})));
  const auto column_of = [&](float x) { return cam->unproject_position({x, 0, 0}, {W, H}).x; };
  fraction_ = 0.25;
  const Pixels first = draw_at();
  EXPECT_NEAR(lit_column(first), column_of(-0.5f), 1.0f);
  for (const double f : {0.5, 0.75, 0.1, 0.9}) {
    fraction_ = f;
    shown_ = draw_at();
    EXPECT_TRUE(shown_.rgba == first.rgba) << f;
  }
  EXPECT_GE(renderer_->still_frames(), 2u);
  // A tick of the running game moves it on, and the fraction with it.
  scene_->set_paused(false);
  scene_->step();
  scene_->set_paused(true);
  fraction_ = 0.5;
  EXPECT_NEAR(lit_column(draw_at()), column_of(1.5f), 1.0f);
}
