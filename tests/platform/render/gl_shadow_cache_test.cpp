// Planning a sun cascade's map from the casters that stay put and those that move.
#include "platform/render/gl/gl_shadow_cache.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace {
using Plan = GlShadowCache::Plan;
using Keys = std::vector<uint64_t>;
using Kept = std::vector<uint8_t>;

const glm::mat4 kView = glm::ortho(-10.0f, 10.0f, -10.0f, 10.0f, 0.0f, 40.0f);
const glm::mat4 kMovedView = glm::translate(kView, glm::vec3(0.1f, 0.0f, 0.0f));

struct Frame {
  const char* what;
  glm::mat4 view;
  Keys keys;
  uint64_t generation;
  Plan plan;
  Kept kept;
};
}  // namespace

// One cascade over a run of frames: still, then a caster moving, one going, the view moving
// and the maps made anew.
TEST(GlShadowCache, KeepsTheCastersThatStayPutWhileTheViewHoldsStill) {
  const Frame frames[] = {
      {"first frame: nothing known", kView, {1, 2, 3}, 1, Plan::DRAW_ALL, {0, 0, 0}},
      {"still: all go to the kept layer", kView, {1, 2, 3}, 1, Plan::REBUILD, {1, 1, 1}},
      {"still again: the map is the kept layer's copy", kView, {3, 1, 2}, 1, Plan::KEEP, {1, 1, 1}},
      {"a new caster is drawn over a copy", kView, {1, 2, 3, 4}, 1, Plan::REUSE, {1, 1, 1, 0}},
      {"it went: the map needs a copy again", kView, {1, 2, 3}, 1, Plan::REUSE, {1, 1, 1}},
      {"then holds it", kView, {1, 2, 3}, 1, Plan::KEEP, {1, 1, 1}},
      {"it came back", kView, {1, 2, 3, 4}, 1, Plan::REUSE, {1, 1, 1, 0}},
      {"a kept caster moved (3 to 5): rebuilt without it",
       kView,
       {1, 2, 5, 4},
       1,
       Plan::REBUILD,
       {1, 1, 0, 1}},
      {"it moves on: the rest stays kept", kView, {1, 2, 6, 4}, 1, Plan::REUSE, {1, 1, 0, 1}},
      {"a kept caster went", kView, {1, 2, 7}, 1, Plan::REBUILD, {1, 1, 0}},
      {"the view moved", kMovedView, {1, 2, 7}, 1, Plan::DRAW_ALL, {0, 0, 0}},
      {"held still again", kMovedView, {1, 2, 7}, 1, Plan::REBUILD, {1, 1, 1}},
      {"the maps were made anew", kMovedView, {1, 2, 7}, 2, Plan::DRAW_ALL, {0, 0, 0}},
  };
  GlShadowCache cache;
  Kept kept;
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.what);
    EXPECT_EQ(cache.plan(0, f.generation, f.view, f.keys, kept), f.plan);
    EXPECT_EQ(kept, f.kept);
  }
}

// Two casters alike (one mesh twice in one place) are two casters: when one goes, the kept
// layer, which holds both, is no longer what the map needs.
TEST(GlShadowCache, EqualCastersCountOneByOne) {
  GlShadowCache cache;
  Kept kept;
  cache.plan(0, 1, kView, {8, 8, 9}, kept);
  EXPECT_EQ(cache.plan(0, 1, kView, {8, 8, 9}, kept), Plan::REBUILD);
  EXPECT_EQ(cache.plan(0, 1, kView, {8, 9}, kept), Plan::REBUILD);
  EXPECT_EQ(kept, (Kept{1, 1}));
}

// Each cascade is planned alone, and a map that is not a cascade (a local light's) is drawn whole.
TEST(GlShadowCache, LayersAreApartAndLocalMapsAreDrawnWhole) {
  GlShadowCache cache;
  Kept kept;
  cache.plan(0, 1, kView, {1}, kept);
  cache.plan(0, 1, kView, {1}, kept);
  EXPECT_EQ(cache.plan(1, 1, kView, {1}, kept), Plan::DRAW_ALL);
  EXPECT_EQ(cache.plan(0, 1, kView, {1}, kept), Plan::KEEP);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cache.plan(-1, 1, kView, {1}, kept), Plan::DRAW_ALL);
  EXPECT_EQ(kept, (Kept{0}));
}
