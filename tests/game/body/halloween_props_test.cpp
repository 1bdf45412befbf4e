#include "game/body/halloween_props.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/body/ragdoll_body.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace {
std::vector<std::string> finishes(const Mesh& m) {
  std::vector<std::string> out;
  for (int i = 0; i < m.surface_count(); ++i)
    for (const HalloweenProps::Finish& f : HalloweenProps::FINISH)
      if (HalloweenProps::material(f.name) == m.surface_material(i)) out.emplace_back(f.name);
  return out;
}

int triangles(const Mesh& m) {
  int n = 0;
  for (int i = 0; i < m.surface_count(); ++i) n += int(m.surface(i).arrays.positions.size() / 3);
  return n;
}

Aabb box_of(const std::string& name) {
  return HalloweenProps::mesh(name)->aabb();
}
}  // namespace

TEST(HalloweenProps, EveryMeshIsWoundAgainstItsUnitNormalsWithItsFinishesInOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> finishes;
  };
  const std::vector<Case> cases = {
      {"pumpkin", {"matte", "glow"}},
      {"candle_s", {"wax", "matte", "flame"}},
      {"candle_m", {"wax", "matte", "flame"}},
      {"candle_l", {"wax", "matte", "flame"}},
      {"headstone", {"stone"}},
      {"headstone_broken", {"stone"}},
      {"cross", {"stone"}},
      {"cross_broken", {"stone"}},
      {"grass", {"matte"}},
      {"fence_wood", {"wood", "matte", "stone"}},
      {"fence_iron", {"stone", "matte", "iron"}},
      {"gate", {"stone", "iron", "matte"}},
      {"fence_iron_pillar", {"stone", "matte"}},
      {"lamp", {"iron", "flame"}},
      {"tree_0", {"wood"}},
      {"tree_3", {"wood"}},
  };
  for (const Case& c : cases) {
    const std::shared_ptr<Mesh> m = HalloweenProps::mesh(c.name);
    EXPECT_EQ(finishes(*m), c.finishes) << c.name;
    for (int i = 0; i < m->surface_count(); ++i) {
      const SurfaceArrays& a = m->surface(i).arrays;
      ASSERT_EQ(a.positions.size() % 3, 0u) << c.name;
      ASSERT_EQ(a.normals.size(), a.positions.size()) << c.name;
      ASSERT_EQ(a.colors.size(), a.positions.size()) << c.name;
      EXPECT_TRUE(a.indices.empty()) << c.name;
      int wrong = 0, long_normals = 0;
      for (size_t v = 0; v < a.positions.size(); v += 3) {
        const glm::vec3 cr =
            glm::cross(a.positions[v + 1] - a.positions[v], a.positions[v + 2] - a.positions[v]);
        wrong += glm::dot(cr, a.normals[v]) > 0.0f;
        for (size_t k = 0; k < 3; ++k)
          long_normals += std::fabs(glm::length(a.normals[v + k]) - 1.0f) > 1e-4f;
      }
      EXPECT_EQ(wrong, 0) << c.name << " surface " << i;
      EXPECT_EQ(long_normals, 0) << c.name << " surface " << i;
    }
  }
}

TEST(HalloweenProps, MeshesAreBuiltOnceAndUnknownNamesStayEmpty) {
  EXPECT_EQ(HalloweenProps::mesh("pumpkin"), HalloweenProps::mesh("pumpkin"));
  for (const char* name : {"skull", "tree_", "tree_x", "tree_1a", "tree_-1"}) {
    const std::shared_ptr<Mesh> m = HalloweenProps::mesh(name);
    ASSERT_NE(m, nullptr) << name;
    EXPECT_EQ(m->surface_count(), 0) << name;
    EXPECT_EQ(HalloweenProps::mesh(name), m) << name;
  }
  EXPECT_EQ(HalloweenProps::material("no such finish"), HalloweenProps::material("matte"));
  EXPECT_EQ(HalloweenProps::material("glow")->emission, glm::vec3(1.0f, 0.58f, 0.16f));
  EXPECT_FLOAT_EQ(HalloweenProps::material("flame")->emission_energy, 3.2f);
  EXPECT_TRUE(HalloweenProps::material("stone")->vertex_color);
}

TEST(HalloweenProps, ThePumpkinSitsOnItsOriginWithItsFaceToTheFront) {
  const std::shared_ptr<Mesh> pumpkin = HalloweenProps::mesh("pumpkin");
  const Aabb box = pumpkin->aabb();
  EXPECT_NEAR(box.position.y, -0.138f, 1e-4f);
  EXPECT_GT(box.end().y, HalloweenProps::PUMPKIN_TOP_Y);  // the stem rises above the top
  EXPECT_LT(std::max(-box.position.x, box.end().x), 0.19f);
  const SurfaceArrays& glow = pumpkin->surface(1).arrays;
  ASSERT_FALSE(glow.positions.empty());
  for (const glm::vec3& p : glow.positions) EXPECT_LT(p.z, -0.09f);
  // Worn at its offset it covers the head's look on every side.
  const RagdollBody::LookRow* head = RagdollBody::look_row("head");
  ASSERT_NE(head, nullptr);
  const glm::vec3 at = HalloweenProps::PUMPKIN_ON_HEAD - head->offset;
  for (int a = 0; a < 3; ++a) {
    EXPECT_LT(box.position[a] + at[a], -head->size[a] * 0.5f) << a;
    EXPECT_GT(box.end()[a] + at[a], head->size[a] * 0.5f) << a;
  }
}

TEST(HalloweenProps, ModelsKeepTheirHeights) {
  EXPECT_NEAR(box_of("headstone").end().y, 0.91f, 1e-3f);
  const Aabb broken = box_of("headstone_broken");
  EXPECT_LE(broken.end().y, 0.55f + 1e-3f);
  EXPECT_LT(broken.position.z, -0.5f);  // the fallen top lies in front
  EXPECT_NEAR(box_of("cross").end().y, 1.58f, 1e-3f);
  // A candle's flame is centred at h + 0.03.
  const std::shared_ptr<Mesh> candle = HalloweenProps::mesh("candle_m");
  ASSERT_EQ(candle->surface_count(), 3);
  const Aabb flame = candle->surface(2).aabb;
  EXPECT_NEAR((flame.position.y + flame.end().y) * 0.5f, 0.13f + 0.03f, 1e-3f);
}

TEST(HalloweenProps, TheGateIsTheIronPanelWithoutItsPillarAndTreesDiffer) {
  EXPECT_EQ(
      triangles(*HalloweenProps::mesh("gate")),
      triangles(*HalloweenProps::mesh("fence_iron")) - triangles(*HalloweenProps::mesh("fence_iron_pillar")));
  EXPECT_LT(box_of("fence_iron").position.x, -0.15f);  // the pillar at its start
  EXPECT_GT(box_of("gate").position.x, -0.05f);
  std::vector<glm::vec3> ends;
  for (int n = 0; n < 4; ++n) {
    const Aabb b = box_of("tree_" + std::to_string(n));
    EXPECT_GT(b.end().y, 2.5f) << n;
    for (const glm::vec3& e : ends) EXPECT_NE(e, b.end()) << n;
    ends.push_back(b.end());
  }
}

// Far off and in the moon's shadow maps the renderer draws a prop's stand-in: the same model with
// its small chamfers left out, so the same finishes in the same order and the same bounds, but for
// the chamfers' own width at the corners of turned blocks.
TEST(HalloweenProps, StandInsLeaveOutOnlyTheSmallChamfers) {
  for (const char* name : {"fence_iron", "gate", "fence_wood", "headstone", "cross_broken", "candle_m",
                           "lamp", "tree_2", "pumpkin"}) {
    const std::shared_ptr<Mesh> m = HalloweenProps::mesh(name);
    const std::shared_ptr<Mesh>& coarse = m->coarse();
    ASSERT_NE(coarse, nullptr) << name;
    EXPECT_FLOAT_EQ(m->coarse_detail(), HalloweenProps::PHONE_PLAIN_BEVEL) << name;
    EXPECT_EQ(finishes(*coarse), finishes(*m)) << name;
    EXPECT_LT(triangles(*coarse), triangles(*m)) << name;
    const float near = HalloweenProps::PHONE_PLAIN_BEVEL + 1e-4f;
    EXPECT_LT(glm::distance(coarse->aabb().position, m->aabb().position), near) << name;
    EXPECT_LT(glm::distance(coarse->aabb().end(), m->aabb().end()), near) << name;
  }
  // The iron panel, drawn 78 times, sheds most of its spear tips' chamfers.
  EXPECT_LT(3 * triangles(*HalloweenProps::mesh("fence_iron")->coarse()),
            triangles(*HalloweenProps::mesh("fence_iron")));
  EXPECT_EQ(HalloweenProps::mesh("grass")->coarse(), nullptr);  // blades only: nothing to leave out
}

// Farther off, the stand-in has a lighter one of its own: every block plain. It leaves out the
// largest chamfer of the model (the trees' 2 cm, the iron panel's 12 mm plinth and pillar, the
// largest rubble's), keeps the finishes and, but for those chamfers, the bounds.
TEST(HalloweenProps, FarStandInsHaveEveryBlockPlain) {
  struct Case {
    const char* name;
    float detail;  // the largest bevel of the model (m)
  };
  const Case cases[] = {{"fence_iron", 0.012f}, {"fence_wood", 0.012f}, {"tree_2", 0.02f},
                        {"lamp", 0.01f},        {"cross", 0.01f},       {"headstone", 0.15f * 0.07f}};
  for (const Case& c : cases) {
    const std::shared_ptr<Mesh>& near = HalloweenProps::mesh(c.name)->coarse();
    ASSERT_NE(near, nullptr) << c.name;
    const std::shared_ptr<Mesh>& far = near->coarse();
    ASSERT_NE(far, nullptr) << c.name;
    EXPECT_NEAR(near->coarse_detail(), c.detail, 1e-6f) << c.name;
    EXPECT_FLOAT_EQ(near->coarse_pixels(), HalloweenProps::FAR_CHAMFER_PIXELS) << c.name;
    EXPECT_EQ(finishes(*far), finishes(*near)) << c.name;
    EXPECT_LT(triangles(*far), triangles(*near)) << c.name;
    const float reach = c.detail + 1e-4f;
    EXPECT_LT(glm::distance(far->aabb().position, near->aabb().position), reach) << c.name;
    EXPECT_LT(glm::distance(far->aabb().end(), near->aabb().end()), reach) << c.name;
  }
}

// For the moon's far shadow cascade the chain ends in a form without the thin pieces: the iron
// panel keeps its plinth and pillar but not its bars, rails and tips, and every finish keeps its
// surface (empty where all of it went). The view never draws it: it asks for the renderer's own
// tenth of a pixel, which 5 cm covers only some 200 m off at 720 lines.
TEST(HalloweenProps, ShadowStandInsLeaveOutTheThinPieces) {
  const struct {
    const char* name;
    bool halved;  // at least half its triangles go
  } cases[] = {{"fence_iron", true}, {"gate", true}, {"lamp", false}, {"tree_1", false}};
  for (const auto& [name, halved] : cases) {
    const Mesh* level = HalloweenProps::mesh(name).get();
    std::vector<const Mesh*> chain{level};
    while (level->coarse()) chain.push_back(level = level->coarse().get());
    ASSERT_EQ(chain.size(), 4u) << name;
    const Mesh& far = *chain[2];
    const Mesh& bare = *chain[3];
    EXPECT_GT(far.coarse_detail(), 0.02f) << name;  // wider than any chamfer
    EXPECT_LE(far.coarse_detail(), HalloweenProps::SHADOW_THIN) << name;
    EXPECT_EQ(far.coarse_pixels(), 0.0f) << name;
    EXPECT_EQ(finishes(bare), finishes(far)) << name;
    EXPECT_LT((halved ? 2 : 1) * triangles(bare), triangles(far)) << name;
  }
  const Mesh& panel = *HalloweenProps::mesh("fence_iron")->coarse()->coarse()->coarse();
  EXPECT_NEAR(panel.aabb().size.y, 1.59f, 0.01f);  // the pillar's cap, 1.5 + 0.09 m
  EXPECT_EQ(HalloweenProps::mesh("grass")->coarse(), nullptr);
}
