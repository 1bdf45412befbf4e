// Float-array uniforms of custom shaders at both feature levels.
#include <cmath>
#include <vector>

#include "platform/render/shader.h"
#include "render_fixture.h"

namespace {
class UniformArrays : public RenderFixture, public ::testing::WithParamInterface<FeatureLevel> {
 protected:
  FeatureLevel level() const override { return GetParam(); }
};

std::string level_name(const ::testing::TestParamInfo<FeatureLevel>& info) {
  return info.param == FeatureLevel::GL33 ? "Compatibility" : "Full";
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(Levels, UniformArrays, ::testing::Values(FeatureLevel::AUTO, FeatureLevel::GL33),
                         level_name);

TEST_P(UniformArrays, FillAnArrayAndFollowItsChanges) {
  // Four columns across a box, each as red as its entry of the array.
  auto m = Material::unshaded({1, 1, 1, 1});
  m->shader = Shader::from_source(
      "uniform float vals[4];\n"
      "void surface(inout Surface s) {\n"
      "  int i = int(clamp((s.local.x + 1.5) / 3.0 * 4.0, 0.0, 3.0));\n"
      "  s.albedo = vec3(vals[i], 0.0, 0.0);\n"
      "}\n",
      "arrays");
  m->set_uniform("vals", std::vector<float>{1.0f, 0.0f, 1.0f, 0.0f});
  add_camera({0, 0, 5}, {0, 0, 0});
  add_box({3, 3, 3}, {0, 0, 0}, m);
  // The middle of column c on the front face, 3.5 m from the eye: x = -1.125 + 0.75 c.
  const auto column = [](int c) {
    const float half_width = 3.5f * std::tan(glm::radians(30.0f)) * float(W) / float(H);
    return int(float(W) / 2.0f * (1.0f + (-1.125f + 0.75f * float(c)) / half_width));
  };
  Pixels p = draw();
  EXPECT_EQ(p.at(column(0), H / 2).x, 255);
  EXPECT_EQ(p.at(column(1), H / 2).x, 0);
  EXPECT_EQ(p.at(column(2), H / 2).x, 255);
  EXPECT_EQ(p.at(column(3), H / 2).x, 0);
  // A refill is drawn on the next frame; entries beyond the array's length are ignored.
  m->set_uniform("vals", std::vector<float>{0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f});
  p = draw();
  EXPECT_EQ(p.at(column(0), H / 2).x, 0);
  EXPECT_EQ(p.at(column(1), H / 2).x, 255);
  EXPECT_EQ(p.at(column(3), H / 2).x, 255);
  EXPECT_TRUE(renderer_->shader_errors().empty());
}
