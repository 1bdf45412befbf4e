/*
 * Checks that the pumpkin mesh is cached, that its surfaces glow where the material table says so,
 * and that it is big enough to hide a ragdoll's head.
 */
#include "game/modes/halloween_props.h"

#include <gtest/gtest.h>

#include "game/body/ragdoll_body.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

TEST(HalloweenProps, PumpkinHeadHasOneSurfacePerMaterialAndEnclosesTheHead) {
  const auto pumpkin = HalloweenProps::mesh("pumpkin");
  ASSERT_NE(pumpkin, nullptr);
  EXPECT_EQ(HalloweenProps::mesh("pumpkin"), pumpkin);  // cached
  // An unknown name gives null.
  EXPECT_EQ(HalloweenProps::mesh("skull"), nullptr);
  ASSERT_EQ(pumpkin->surface_count(), int(PumpkinHead::MATERIALS.size()));
  for (int i = 0; i < pumpkin->surface_count(); ++i) {
    const Material& m = *pumpkin->surface_material(i);
    const bool glows = PumpkinHead::MATERIALS[size_t(i)].emission_energy > 0.0f;
    EXPECT_EQ(m.emission != glm::vec3(0.0f), glows) << i;
  }
  // Worn at its offset it covers the head's look on every side.
  const RagdollBody::LookRow* head = RagdollBody::look_row("head");
  ASSERT_NE(head, nullptr);
  const Aabb box = pumpkin->aabb();
  // Moves the mesh's box into a frame centred on the head's look. For a look 0.2 wide, the box
  // must then reach below -0.1 and above 0.1.
  const glm::vec3 at = HalloweenProps::PUMPKIN_ON_HEAD - head->offset;
  for (int a = 0; a < 3; ++a) {
    EXPECT_LT(box.position[a] + at[a], -head->size[a] * 0.5f) << a;
    EXPECT_GT(box.end()[a] + at[a], head->size[a] * 0.5f) << a;
  }
}
