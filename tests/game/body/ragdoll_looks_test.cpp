/*
 * Builds ragdolls in a bare scene, never steps it, and checks what hangs on each body part: mesh,
 * material, render layer and placement. The tests find a hung piece by its part and child name
 * through one lookup. Mesh and material comparisons are on identity, so they show what is shared
 * and what is separate rather than what merely looks alike. Every test resets the global game
 * state first, because x-ray lives there and not in the scene. Outfits are set on a body before it
 * enters the scene, and the worn pieces are looked up afterwards.
 */
#include <gtest/gtest.h>

#include "game/body/block_gear.h"
#include "game/body/gear.h"
#include "game/body/halloween_props.h"
#include "game/core/game.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/omni_light_3d.h"
#include "platform/scene/scene.h"

namespace {

using B = RagdollBody;

// Gives null both when the part has no child of that name and when the child is not a mesh
// instance, so callers assert on the result before they dereference it. The tests for gear that
// must be absent rely on the same null.
const MeshInstance3D* look_of(const ActiveRagdoll& body, int part, const char* name = "Look") {
  return dynamic_cast<const MeshInstance3D*>(body.part(part)->find_child(name));
}

// Two bodies are needed here: one alone could not tell a mesh shared by all bodies from one made
// per body.
TEST(RagdollLooks, EachPartWearsItsSharedBlockInItsBodysMaterial) {
  Game::get().reset();
  Scene scene;
  auto* a = scene.root()->make_child<ActiveRagdoll>();
  auto* b = scene.root()->make_child<ActiveRagdoll>();
  for (int i = 0; i < B::PART_COUNT; ++i) {
    const MeshInstance3D* look = look_of(*a, i);
    // This has to be an ASSERT, since the next lines dereference the pointer.
    ASSERT_NE(look, nullptr) << B::PART_NAMES[size_t(i)];
    EXPECT_EQ(look->layers(), B::BODY_RENDER_LAYER);
    EXPECT_EQ(look->mesh(), look_of(*b, i)->mesh());  // one block mesh per kind for every body
    EXPECT_NE(look->material_override(), look_of(*b, i)->material_override());  // materials per body
  }
  EXPECT_EQ(look_of(*a, B::L_SHIN)->mesh(), look_of(*a, B::R_SHIN)->mesh());
  // Chest and upper arm must hold the very material that shirt_mat returns, so that one recolour
  // reaches both.
  EXPECT_EQ(look_of(*a, B::CHEST)->material_override(), RagdollInspector::shirt_mat(*a));
  EXPECT_EQ(look_of(*a, B::R_UPPERARM)->material_override(), RagdollInspector::shirt_mat(*a));
  EXPECT_EQ(look_of(*a, B::HEAD)->material_override(), look_of(*a, B::R_HAND)->material_override());  // skin
  EXPECT_EQ(look_of(*a, B::PELVIS)->material_override(),
            look_of(*a, B::L_THIGH)->material_override());  // trousers
  ASSERT_NE(look_of(*a, B::HEAD, "Neck"), nullptr);
  ASSERT_NE(look_of(*a, B::HEAD, "Visor"), nullptr);
  // Both heights are in the head part's own frame: the neck sits 14 cm below its origin, the head
  // block 7.5 mm below.
  EXPECT_FLOAT_EQ(look_of(*a, B::HEAD, "Neck")->position().y, -0.14f);
  EXPECT_FLOAT_EQ(look_of(*a, B::HEAD)->position().y, -0.0075f);
  EXPECT_EQ(a->materials().size(), 5u);
}

// The shirt's alpha should run 1, XRAY_ALPHA, XRAY_ALPHA after the recolour, then 1 again. The
// scene is not stepped in between, so each switch must reach the materials at once.
TEST(RagdollLooks, XrayFadesTheBodyAndAShirtRecolourKeepsTheFade) {
  Game::get().reset();
  Scene scene;
  auto* body = scene.root()->make_child<ActiveRagdoll>();
  body->set_personality(B::Personality::COWARD);
  EXPECT_EQ(RagdollInspector::shirt_mat(*body)->albedo, glm::vec4(B::PERSONALITY_SHIRTS[0], 1.0f));
  Game::get().set_xray(true);
  for (const auto& m : body->materials()) {
    EXPECT_EQ(m->transparency, Transparency::ALPHA);
    EXPECT_FLOAT_EQ(m->albedo.w, B::XRAY_ALPHA);
  }
  // The recolour takes its RGB from entry 1 but must keep the faded alpha; writing alpha 1 here
  // would leave an opaque shirt on a faded body.
  body->set_personality(B::Personality::AGGRESSIVE);
  EXPECT_EQ(RagdollInspector::shirt_mat(*body)->albedo, glm::vec4(B::PERSONALITY_SHIRTS[1], B::XRAY_ALPHA));
  Game::get().set_xray(false);
  // Leaving x-ray must restore only the alpha. The colour has to be the one chosen during the
  // fade, not the one worn when it began.
  EXPECT_EQ(RagdollInspector::shirt_mat(*body)->albedo, glm::vec4(B::PERSONALITY_SHIRTS[1], 1.0f));
  EXPECT_EQ(RagdollInspector::shirt_mat(*body)->transparency, Transparency::OPAQUE);

  // A body that enters while x-ray is on starts faded.
  Game::get().set_xray(true);
  // No switch follows this body's creation, so it has to pick up the current x-ray state by
  // itself.
  auto* late = scene.root()->make_child<ActiveRagdoll>();
  EXPECT_FLOAT_EQ(late->materials()[0]->albedo.w, B::XRAY_ALPHA);
  Game::get().reset();
}

TEST(RagdollLooks, WornGearSitsOnItsParts) {
  Game::get().reset();
  Scene scene;
  auto dressed = std::make_unique<ActiveRagdoll>();
  Outfit full;
  // The _new flags select the block looks checked below; the same pieces without them give the
  // model looks of the last test.
  full.vest = full.vest_new = full.helmet = full.helmet_new = true;
  full.belt = Belt::LIGHT;
  full.backpack = full.pads = true;
  dressed->set_outfit(full);
  // Ownership moves to the scene here, so the body is reached through the returned raw pointer
  // from now on.
  auto* a = scene.root()->add_child(std::move(dressed));
  auto worn = [&](const ActiveRagdoll& b, int part, const char* name) { return look_of(b, part, name); };
  ASSERT_NE(worn(*a, B::CHEST, "Vest"), nullptr);
  // One vest flag puts on two pieces, with a different mesh for the chest and the abdomen.
  EXPECT_EQ(worn(*a, B::CHEST, "Vest")->mesh(), BlockGear::mesh("vest_chest"));
  EXPECT_EQ(worn(*a, B::ABDOMEN, "Vest")->mesh(), BlockGear::mesh("vest_abdomen"));
  ASSERT_NE(worn(*a, B::HEAD, "Helmet"), nullptr);
  EXPECT_EQ(worn(*a, B::HEAD, "Helmet")->position(), BlockGear::HELMET_AT);
  EXPECT_EQ(worn(*a, B::PELVIS, "Belt")->mesh(), BlockGear::mesh("belt_light"));
  EXPECT_EQ(worn(*a, B::CHEST, "Backpack")->mesh(), BlockGear::mesh("backpack_new"));
  // The pack's place varies with the rest of the outfit: "new" with this full kit, "old" with the
  // model vest and helmet, and "" when it is worn alone.
  EXPECT_EQ(worn(*a, B::CHEST, "Backpack")->position(), BlockGear::backpack_at("new"));
  for (int shin : {B::R_SHIN, B::L_SHIN}) ASSERT_NE(worn(*a, shin, "KneePad"), nullptr);
  const MeshInstance3D* elbow = worn(*a, B::L_FOREARM, "ElbowPad");
  ASSERT_NE(elbow, nullptr);
  // The Z component of the pad's own Z axis in world space is the cosine of its turn: 1 if
  // unturned, -1 at 180 degrees.
  EXPECT_NEAR(elbow->global_transform().basis.z().z, -1.0f, 1e-5f);  // half a turn about the vertical
  for (const char* name : {"Vest", "Helmet", "Belt", "Backpack"}) {
    // Tries every part, skipping those without the piece, so both vest halves are covered without
    // naming where each one sits.
    for (int i = 0; i < B::PART_COUNT; ++i)
      if (const MeshInstance3D* m = worn(*a, i, name)) {
        EXPECT_EQ(m->layers(), B::BODY_RENDER_LAYER);
        EXPECT_EQ(m->material_override(), nullptr);  // the gear keeps its own materials
      }
  }

  auto pack_only = std::make_unique<ActiveRagdoll>();
  Outfit pack;
  pack.backpack = true;
  pack_only->set_outfit(pack);
  auto* b = scene.root()->add_child(std::move(pack_only));
  EXPECT_EQ(worn(*b, B::CHEST, "Backpack")->position(), BlockGear::backpack_at(""));
  EXPECT_EQ(worn(*b, B::CHEST, "Vest"), nullptr);
  EXPECT_EQ(worn(*b, B::PELVIS, "Belt"), nullptr);
}

TEST(RagdollLooks, ModelVestAndHelmetAndPumpkinHeadAreWornOnTheirParts) {
  Game::get().reset();
  Scene scene;
  auto kit = std::make_unique<ActiveRagdoll>();
  Outfit model;
  model.vest = model.helmet = model.backpack = model.pumpkin = true;  // the model looks
  model.belt = Belt(3);                                               // no such belt: none is worn
  kit->set_outfit(model);
  auto* a = scene.root()->add_child(std::move(kit));
  // Asks for the halves by part name and standing position. The checks below expect the body to
  // wear these same mesh objects, not copies.
  const Gear::VestHalves& halves = Gear::vest({{"chest", {0, 1.39f, 0}}, {"abdomen", {0, 1.17f, 0}}});
  ASSERT_EQ(halves.size(), 2u);

  const MeshInstance3D* chest_vest = look_of(*a, B::CHEST, "Vest");
  ASSERT_NE(chest_vest, nullptr);
  EXPECT_EQ(chest_vest->parent(), a->part(B::CHEST));
  EXPECT_EQ(chest_vest->mesh(), halves.at("chest"));
  EXPECT_EQ(chest_vest->transform(), Transform3D());  // the half is already in the chest's frame
  ASSERT_NE(look_of(*a, B::ABDOMEN, "Vest"), nullptr);
  EXPECT_EQ(look_of(*a, B::ABDOMEN, "Vest")->mesh(), halves.at("abdomen"));
  // Standing, the chest half wraps the chest: its box holds the chest part's centre.
  const Aabb box = chest_vest->mesh()->aabb();
  // The vest has an identity transform, so its mesh coordinates are the chest's own. The origin
  // lies inside the box only if the minimum is below zero and the maximum above it on all three
  // axes.
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_LT(box.position[axis], 0.0f) << axis;
    EXPECT_GT(box.end()[axis], 0.0f) << axis;
  }

  const MeshInstance3D* helmet = look_of(*a, B::HEAD, "Helmet");
  ASSERT_NE(helmet, nullptr);
  EXPECT_EQ(helmet->mesh(), Gear::helmet().mesh);
  EXPECT_EQ(helmet->transform(), Gear::helmet().local);
  EXPECT_EQ(look_of(*a, B::CHEST, "Backpack")->position(), BlockGear::backpack_at("old"));
  EXPECT_EQ(look_of(*a, B::PELVIS, "Belt"), nullptr);

  const MeshInstance3D* pumpkin = look_of(*a, B::HEAD, "Pumpkin");
  ASSERT_NE(pumpkin, nullptr);
  EXPECT_EQ(pumpkin->mesh(), HalloweenProps::mesh("pumpkin"));
  EXPECT_EQ(pumpkin->position(), HalloweenProps::PUMPKIN_ON_HEAD);
  // The light is a child of the pumpkin, not of the head, so its position is in the pumpkin's
  // frame, 12 cm along -Z.
  const auto* light = dynamic_cast<const OmniLight3D*>(pumpkin->find_child("PumpkinLight"));
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->position(), glm::vec3(0, 0, -0.12f));
  EXPECT_EQ(light->color, glm::vec3(1.0f, 0.55f, 0.18f));
  EXPECT_FLOAT_EQ(light->range, 3.0f);
  EXPECT_FLOAT_EQ(light->energy, 0.9f);
  EXPECT_FALSE(light->shadow_enabled);
  for (const MeshInstance3D* worn : {chest_vest, helmet, pumpkin}) {
    EXPECT_EQ(worn->layers(), B::BODY_RENDER_LAYER);
    EXPECT_EQ(worn->material_override(), nullptr);
  }
}

}  // namespace
