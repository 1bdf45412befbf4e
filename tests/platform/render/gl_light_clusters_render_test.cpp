#include <gtest/gtest.h>

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/random/rng.h"
#include "platform/render/gl/gl_light_clusters.h"
#include "platform/render/render_fixture.h"

namespace {
constexpr glm::ivec2 kSize{1280, 720};
constexpr float kNear = 0.05f;

// A camera at the origin looking down -z, as the renderer's own view and projection.
struct View {
  glm::mat4 view = glm::lookAt(glm::vec3(0.0f), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
  glm::mat4 projection =
      glm::perspective(glm::radians(78.0f), float(kSize.x) / float(kSize.y), kNear, 500.0f);

  // Window pixel (y up) and view depth of a world point; false when off the screen.
  bool place(const glm::vec3& world, glm::vec2& pixel, float& depth) const {
    const glm::vec4 clip = projection * view * glm::vec4(world, 1.0f);
    if (clip.w <= kNear) return false;
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    if (glm::any(glm::greaterThan(glm::abs(ndc), glm::vec2(1.0f)))) return false;
    pixel = glm::min((ndc * 0.5f + 0.5f) * glm::vec2(kSize), glm::vec2(kSize) - 0.5f);
    depth = clip.w;
    return true;
  }
};

GlLightClusters::Light omni(const glm::vec3& at, float range) {
  GlLightClusters::Light l;
  l.position = glm::vec4(at, range);
  l.color = glm::vec4(1.0f);
  l.direction = glm::vec4(0, 0, -1, -2.0f);
  l.params = glm::vec4(1.0f, -1.0f, 1.0f, 0.0f);
  return l;
}

bool lists(const std::vector<int>& list, int light) {
  return std::find(list.begin(), list.end(), light) != list.end();
}
}  // namespace

// Every point a light reaches finds the light in its own cluster, wherever the light stands:
// a miss would leave a dark seam on a lit surface along a tile or slice edge.
TEST_F(RenderFixture, EveryPointALightReachesFindsItInItsCluster) {
  const View v;
  GlLightClusters clusters;
  struct Case {
    const char* name;
    glm::vec3 at;
    float range;
  };
  const Case cases[] = {
      {"in front", {0, 0, -6}, 3.0f},
      {"small and near", {0.3f, -0.2f, -0.8f}, 0.5f},
      {"around the eye", {0.5f, 0.4f, 1.0f}, 4.0f},
      {"off to the side", {-9, 2, -10}, 4.0f},
      {"far, across many slices", {3, 1, -40}, 25.0f},
      {"beyond the last slice", {0, 0, -260}, 30.0f},
      {"at a screen corner", {7.5f, 4.2f, -10}, 2.0f},
  };
  for (const Case& c : cases) clusters.add(omni(c.at, c.range));
  clusters.build(v.view, v.projection, kSize, kNear);
  Rng rng(11);
  for (int i = 0; i < int(std::size(cases)); ++i) {
    SCOPED_TRACE(cases[i].name);
    int seen = 0, missed = 0;
    for (int k = 0; k < 4000; ++k) {
      const glm::vec3 d(rng.randf_range(-1, 1), rng.randf_range(-1, 1), rng.randf_range(-1, 1));
      if (glm::length(d) > 1.0f) continue;
      glm::vec2 pixel;
      float depth;
      if (!v.place(cases[i].at + d * (cases[i].range * 0.999f), pixel, depth)) continue;
      ++seen;
      missed += !lists(clusters.lights_at(pixel, depth), i);
    }
    EXPECT_GT(seen, 100);
    EXPECT_EQ(missed, 0);
  }
}

// A cluster under the corner of a sphere's screen rectangle, at the depth of the sphere's front,
// lies outside the sphere: it lists nothing, while the middle of the sphere lists the light.
TEST_F(RenderFixture, AClusterOutsideALightsSphereDoesNotListIt) {
  const View v;
  GlLightClusters clusters;
  const glm::vec3 c{0, 0, -10};
  const float r = 4.0f;
  clusters.add(omni(c, r));
  clusters.build(v.view, v.projection, kSize, kNear);
  glm::vec2 middle, corner;
  float depth;
  ASSERT_TRUE(v.place(c + glm::vec3(0, 0, r * 0.95f), middle, depth));
  // The corner of the rectangle the sphere covers on the screen, seen at its front.
  ASSERT_TRUE(v.place(c + glm::vec3(r, r, r * 0.95f), corner, depth));
  EXPECT_TRUE(lists(clusters.lights_at(middle, depth), 0));
  EXPECT_TRUE(clusters.lights_at(corner, depth).empty());
  EXPECT_TRUE(clusters.lights_at(middle, 40.0f).empty());  // well behind it
}
