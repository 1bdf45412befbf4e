// Projected decals in the null backend: what headless sessions and tests see of them.
#include "platform/render/projected_decal.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/render/image.h"
#include "platform/render/render_world.h"
#include "platform/scene/scene.h"

// Decals register with their world while in the tree (under a moving parent too); only those
// with a usable size and an RGBA8 texture count as drawable.
TEST(ProjectedDecal, RegistersWhileInTheTreeAndCountsOnlyUsableOnes) {
  Scene scene;
  RenderWorld& world = scene.world().service<RenderWorld>();
  auto image = std::make_shared<Image>(8, 8, ImageFormat::RGBA8);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    glm::vec3 size;
    std::shared_ptr<Image> texture;
    bool drawable;
  } cases[] = {
      {{0.2f, 0.3f, 0.2f}, image, true},
      {{0.0f, 0.3f, 0.2f}, image, false},
      {{0.2f, -0.3f, 0.2f}, image, false},
      {{0.2f, 0.3f, nan}, image, false},
      {{0.2f, 0.3f, 0.2f}, nullptr, false},
      {{0.2f, 0.3f, 0.2f}, std::make_shared<Image>(8, 8, ImageFormat::R8), false},
  };
  Node* body = scene.root()->make_child<SpatialNode>("Body");
  for (const Case& c : cases) {
    auto* d = body->make_child<ProjectedDecal>("Decal");
    d->size = c.size;
    d->texture = c.texture;
    EXPECT_EQ(d->is_drawable(), c.drawable);
  }
  EXPECT_EQ(world.decals().size(), std::size(cases));
  EXPECT_EQ(world.drawable_decal_count(), 1);
  body->free_later();
  scene.step();
  EXPECT_TRUE(world.decals().empty());
  EXPECT_EQ(world.drawable_decal_count(), 0);
}
