// The main loop hands a frame to the rasteriser and shows it one iteration later, after the next
// ticks: what is shown must still be the simulation state the frame was submitted with.
#include <cmath>
#include <vector>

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
    renderer_->draw(&world(), fraction, nullptr, {W, H}, target_->framebuffer());
    submitted.push_back({slider->interpolated_transform(fraction).origin.x, scene_->ticks_done()});
  };
  scene_->present_hook = [&] {
    ASSERT_EQ(size_t(shown) + 1, submitted.size()) << "each frame is shown once, in order";
    const Submitted& s = submitted[size_t(shown++)];
    // The next frame's ticks have run by now, and the slider has moved on.
    EXPECT_GT(scene_->ticks_done(), s.ticks);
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
