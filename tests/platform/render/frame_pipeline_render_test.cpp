// The main loop hands a frame's scene to the rasteriser and finishes and shows it one iteration
// later, after the next ticks: what is shown must still be the simulation state, the view and the
// settings the frame was submitted with, whatever the ticks changed or freed in between.
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "platform/render/draw_list_2d.h"
#include "platform/render/image.h"
#include "platform/scene/spatial_node.h"
#include "render_fixture.h"

namespace {
// Slides along x by a fixed step every tick, drawn between its last two tick positions.
class Slider : public SpatialNode {
 public:
  static constexpr float STEP = 0.25f;
  Slider() { set_ticking(true); }
  void tick(double) override {
    from = to;
    to.x += STEP;
    set_position(to);
  }
  Transform3D interpolated_transform(double fraction) const override {
    return Transform3D(glm::mix(from, to, float(fraction)));
  }
  glm::vec3 from{-2.5f, 0, 0}, to{-2.5f, 0, 0};
};

// Mean column of the lit pixels of the middle row, -1 when there are none.
float lit_column(const Pixels& p) {
  float sum = 0;
  int n = 0;
  for (int x = 0; x < p.size.x; ++x)
    if (p.at(x, p.size.y / 2).x > 128) {
      sum += float(x);
      ++n;
    }
  return n ? sum / float(n) : -1.0f;
}
}  // namespace

TEST_F(RenderFixture, APipelinedFrameShowsTheTickItWasSubmittedWith) {
  Camera3D* cam = add_camera({0, 0, 6}, {0, 0, 0});
  auto* slider = root()->make_child<Slider>();
  slider->make_child<MeshInstance3D>(
      "Look", PrimitiveMesh::make(PrimitiveMesh::box({0.4f, 0.4f, 0.02f}), Material::unshaded({1, 1, 1, 1})));
  auto column_of = [&](float x) { return cam->unproject_position({x, 0, 0}, {W, H}).x; };

  struct Submitted {
    float x;  // where the slider is drawn
    uint64_t ticks;
  };
  std::vector<Submitted> submitted;
  int shown = 0;
  scene_->draw_hook = [&](double fraction) {
    renderer_->submit(&world(), fraction, nullptr, {W, H}, target_->framebuffer());
    submitted.push_back({slider->interpolated_transform(fraction).origin.x, scene_->ticks_done()});
  };
  scene_->present_hook = [&] {
    ASSERT_EQ(size_t(shown) + 1, submitted.size()) << "each frame is shown once, in order";
    const Submitted& s = submitted[size_t(shown++)];
    // The next frame's ticks have run by now, and the slider has moved on.
    EXPECT_GT(scene_->ticks_done(), s.ticks);
    ASSERT_TRUE(renderer_->frame_pending());
    // As the game does: the next frame's shadow maps first, then this frame finished.
    renderer_->begin(&world(), scene_->interpolation_fraction(), {W, H});
    renderer_->finish();
    const Pixels p{{W, H}, target_->read_rgba8()};
    const float seen = lit_column(p);
    EXPECT_NEAR(seen, column_of(s.x), 1.0f) << "frame " << shown;
    EXPECT_GT(std::abs(seen - column_of(slider->to.x)), 3.0f) << "frame " << shown;
  };
  // One and a half ticks a frame: the frames alternate between whole and half ticks.
  for (int i = 0; i < 8; ++i) scene_->iterate(1.5 * Scene::TICK);
  EXPECT_EQ(shown, 7);
  EXPECT_EQ(submitted.size(), 8u);
  EXPECT_GT(submitted[1].x - submitted[0].x, 0.0f);
}

// Whatever happens between submitting a frame and finishing it, the frame comes out as a frame
// drawn at once would have: nothing of it is read from the worlds, cameras, environments or
// interface images after it was submitted.
TEST_F(RenderFixture, AFrameComesOutAsSubmittedWhateverChangesBeforeItIsFinished) {
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  Camera3D* cam = nullptr;
  MeshInstance3D* box = nullptr;
  std::shared_ptr<Image> picture;
  DrawList2D ui;
  const std::vector<Case> cases = {
      {"the box moves",
       [&] {
         box->set_position({1.5f, 0, 0});
       }},
      {"the camera is freed",
       [&] {
         root()->remove_child(cam).reset();
         cam = nullptr;
       }},
      {"the camera blurs its distance",
       [&] {
         cam->dof_blur_far_enabled = true;
         cam->dof_blur_amount = 1.0f;
         cam->dof_blur_far_distance = 0.1f;
       }},
      {"the environment is replaced and freed",
       [&] {
         auto night = std::make_shared<Environment>();
         night->clear_color = {0, 0, 1};
         night->exposure = 4.0f;
         night->glow_enabled = true;
         world().set_environment(night);
         env_.reset();
       }},
      {"the video settings change",
       [&] {
         renderer_->set_render_scale(0.5f, GlRenderer::Upscaler::EDGE_ADAPTIVE);
         renderer_->set_msaa(4);
       }},
      {"the interface and its image are freed",
       [&] {
         ui.clear();
         picture.reset();
       }},
      {"the next frame begins at another size after the camera moved and blurs",
       [&] {
         cam->set_position({0, 2, 3});
         cam->dof_blur_far_enabled = true;
         renderer_->set_render_scale(0.5f);
         renderer_->begin(&world(), 0.0, {W / 2, H / 3});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    renderer_->set_render_scale(1.0f);
    renderer_->set_msaa(0);
    env_ = std::make_shared<Environment>();
    env_->background = Environment::Background::CLEAR_COLOR;
    env_->clear_color = {0.2f, 0.2f, 0.2f};
    env_->ambient_energy = 0.0f;
    world().set_environment(env_);
    cam = add_camera({0, 0, 5}, {0, 0, 0});
    box = add_box({1, 1, 1}, {-1, 0, 0}, Material::unshaded({1, 0, 0, 1}));
    picture = std::make_shared<Image>(1, 1, ImageFormat::RGBA8);
    picture->data()[0] = 0, picture->data()[1] = 255, picture->data()[2] = 0, picture->data()[3] = 255;
    ui.clear();
    ui.vertices = {{{4, 4}, {0, 0}, {1, 1, 1, 1}},
                   {{24, 4}, {1, 0}, {1, 1, 1, 1}},
                   {{24, 24}, {1, 1}, {1, 1, 1, 1}},
                   {{4, 24}, {0, 1}, {1, 1, 1, 1}}};
    ui.indices = {0, 1, 2, 0, 2, 3};
    DrawCommand2D cmd;
    cmd.texture = picture.get();
    cmd.index_count = 6;
    ui.commands = {cmd};

    const Pixels drawn_at_once = draw(&ui);
    ASSERT_EQ(drawn_at_once.at(14, 14), glm::ivec4(0, 255, 0, 255));  // the interface's picture
    renderer_->submit(&world(), 0.0, &ui, {W, H}, target_->framebuffer());
    c.change();
    renderer_->finish();
    EXPECT_FALSE(renderer_->frame_pending());
    const Pixels shown{{W, H}, target_->read_rgba8()};
    EXPECT_EQ(shown.rgba, drawn_at_once.rgba);
    EXPECT_GE(renderer_->stats().canvas_draw_calls, 1);

    renderer_->submit(&world(), 0.0, nullptr, {W, H}, target_->framebuffer());  // what was begun goes
    renderer_->finish();
    if (cam) root()->remove_child(cam).reset();
    root()->remove_child(box).reset();
  }
}

// A frame still pending when the next one is submitted is finished first; one pending when the
// renderer goes (the game's window closing) is dropped.
TEST_F(RenderFixture, PendingFramesAreFinishedInOrderOrDroppedWithTheRenderer) {
  add_camera({0, 0, 5}, {0, 0, 0});
  MeshInstance3D* box = add_box({1, 1, 1}, {0, 0, 0}, Material::unshaded({1, 0, 0, 1}));
  renderer_->submit(&world(), 0.0, nullptr, {W, H}, target_->framebuffer());
  box->set_visible(false);
  renderer_->submit(&world(), 0.0, nullptr, {W / 2, H / 2}, target_->framebuffer());
  ASSERT_TRUE(renderer_->frame_pending());
  renderer_->finish();
  renderer_->finish();  // nothing left to finish
  const Pixels p{{W, H}, target_->read_rgba8()};
  // The second frame fills the lower left quarter, boxless, over the first, whose box shows beyond.
  EXPECT_EQ(p.at(W / 4, 3 * H / 4), glm::ivec4(0, 0, 0, 255));
  EXPECT_EQ(p.at(W / 2 + 4, H / 2 - 4), glm::ivec4(255, 0, 0, 255));
  renderer_->submit(&world(), 0.0, nullptr, {W, H}, target_->framebuffer());
  renderer_.reset();
}

// A frame begun early and then submitted as begun draws what one drawn at once does; one begun
// for another fraction or size is drawn again from the start.
TEST_F(RenderFixture, ABegunFrameDrawsWhatAFrameDrawnAtOnceDoes) {
  add_camera({0, 1, 5}, {0, 0, 0});
  add_sun({-0.9f, 0.4f, 0.0f});
  add_box({6, 0.2f, 6}, {0, -0.6f, 0}, Material::lit({0.8f, 0.8f, 0.8f, 1}));
  add_box({1, 1, 1}, {0, 0, 0}, Material::lit({1, 0, 0, 1}));
  env_->ambient_energy = 0.3f;
  const Pixels at_once = draw();
  struct Case {
    const char* what;
    double fraction;
    glm::ivec2 size;
  };
  for (const Case& c : {Case{"as submitted", 0.0, {W, H}}, Case{"another fraction", 0.5, {W, H}},
                        Case{"another size", 0.0, {W / 2, H / 2}}}) {
    SCOPED_TRACE(c.what);
    renderer_->begin(&world(), c.fraction, c.size);
    renderer_->submit(&world(), 0.0, nullptr, {W, H}, target_->framebuffer());
    renderer_->finish();
    EXPECT_EQ(Pixels({{W, H}, target_->read_rgba8()}).rgba, at_once.rgba);
    EXPECT_GE(renderer_->stats().shadow_maps, 1);
  }
}
