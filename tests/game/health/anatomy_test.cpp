/*
 * Checks the organ table of a ragdoll, the tracing of shots through it, and the x-ray visuals that
 * show the result. Organs are line segments with a radius, placed in the space of the body part
 * that holds them, and trace() returns those a shot meets in the order it meets them. Paths and
 * labels are nodes hung on the parts, hidden until x-ray is on, and their nodes are reused from
 * hit to hit. build_visuals() must come before the tint checks, which read each organ's material,
 * and update_visuals() changes those materials only while x-ray is on.
 */
#include "game/health/anatomy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/health/ragdoll_physiology.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/label_3d.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/scene/scene.h"

namespace {

using R = RagdollBody;

// Keeps the order of the list, so comparing the result checks the sequence of organs as well as
// which ones were met.
std::vector<std::string> ids(const std::vector<Anatomy::Organ*>& organs) {
  std::vector<std::string> out;
  for (const Anatomy::Organ* o : organs) out.push_back(o->id);
  return out;
}

TEST(Anatomy, ThirtyTwoOrgansEachLeftTwinRightAfterItsSource) {
  Anatomy a;
  ASSERT_EQ(a.organs.size(), 32u);
  for (size_t i = 0; i < a.organs.size(); ++i) {
    const Anatomy::Organ& o = a.organs[i];
    if (!o.id.starts_with("l_")) continue;
    // Relies on the right twin standing directly before the left one, which also means that no l_
    // organ can be first in the table.
    const Anatomy::Organ& r = a.organs[i - 1];
    EXPECT_EQ(r.id, "r_" + o.id.substr(2));
    EXPECT_EQ(o.part, r.part + 1);  // each left part follows its right twin
    // Mirrored across the body's middle plane: only x changes sign. Negation loses no precision,
    // so exact comparison is fine.
    EXPECT_EQ(o.a, glm::vec3(-r.a.x, r.a.y, r.a.z));
    EXPECT_EQ(o.b, glm::vec3(-r.b.x, r.b.y, r.b.z));
    // Dropping six characters removes "RIGHT " with its space: "RIGHT FEMORAL ARTERY" gives
    // "FEMORAL ARTERY", then "LEFT FEMORAL ARTERY".
    EXPECT_EQ(o.label, "LEFT " + r.label.substr(6));
  }
  EXPECT_EQ(a.get_organ("l_femoral")->label, "LEFT FEMORAL ARTERY");
  EXPECT_EQ(a.get_organ("carotid_r")->label, "RIGHT CAROTID");  // torso and head ids stay as written
  // Lookup wants the whole id; a name without its side prefix finds nothing.
  EXPECT_EQ(a.get_organ("humerus"), nullptr);
  size_t listed = 0;
  for (const auto& list : a.by_part) listed += list.size();
  // The lists kept for each part add up to the same number as the table itself.
  EXPECT_EQ(listed, 32u);
  EXPECT_TRUE(a.by_part[R::R_HAND].empty());
}

TEST(Anatomy, ShotsThroughTheChestMeetTheirOrgansNearestFirst) {
  Anatomy a;
  struct Case {
    const char* what;
    glm::vec3 from, to;
    std::vector<std::string> met;
  };
  // The front of the chest is at negative z. The same line shot from behind must give the reverse
  // order, and the last case ends at z = -0.04, short of the lung: a trace covers the segment
  // only, not the endless line through it.
  const Case cases[] = {
      {"front to back at x 0.088, y 0", {0.088f, 0, -0.2f}, {0.088f, 0, 0.2f}, {"lung_r"}},
      {"front to back at x -0.03, y -0.02",
       {-0.03f, -0.02f, -0.2f},
       {-0.03f, -0.02f, 0.2f},
       {"heart", "lung_l"}},
      {"back to front there", {-0.03f, -0.02f, 0.2f}, {-0.03f, -0.02f, -0.2f}, {"lung_l", "heart"}},
      {"stopping inside the heart", {-0.03f, -0.02f, -0.2f}, {-0.03f, -0.02f, -0.04f}, {"heart"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ids(a.trace(R::CHEST, c.from, c.to)), c.met) << c.what;
  // The heart shot passes the aorta 0.018 m off its axis, outside its 0.014 m, and the left lung
  // 0.058 m off, inside its 0.06 m.
  const Anatomy::Organ* aorta = a.get_organ("aorta");
  const Anatomy::Organ* lung = a.get_organ("lung_l");
  const glm::vec3 p(-0.03f, -0.02f, -0.2f), q(-0.03f, -0.02f, 0.2f);
  // The distance is measured to the organ's axis with no radius taken off, so it is the comparison
  // with the radius that decides a hit.
  EXPECT_NEAR(Anatomy::segment_distance(p, q, aorta->a, aorta->b), 0.018f, 1e-4f);
  EXPECT_NEAR(Anatomy::segment_distance(p, q, lung->a, lung->b), 0.058f, 1e-4f);
  EXPECT_TRUE(a.trace(R::R_HAND, p, q).empty());
}

TEST(Anatomy, ArteryBleedsByIdThenByKind) {
  const std::pair<const char*, float> cases[] = {
      {"aorta", 140.0f},    {"abd_aorta", 120.0f}, {"carotid_l", 70.0f}, {"iliac_r", 55.0f},
      {"r_femoral", 45.0f}, {"l_brachial", 25.0f}, {"femoral", 45.0f},   {"l_tibia", 40.0f},
  };
  // The side prefix does not change the rate: "r_femoral" and plain "femoral" both give 45.
  for (const auto& [id, rate] : cases) EXPECT_FLOAT_EQ(RagdollPhysiology::artery_bleed(id), rate) << id;
}

TEST(Anatomy, PathsKeepTheNewestTwentyFourAndStopWhenClosed) {
  Scene scene;
  auto* body = scene.root()->make_child<RigidBody>("Chest");
  Anatomy a;
  a.add_path(body, {0, 0, 0}, {0, 0, 0.004f}, true);  // too short to draw
  EXPECT_TRUE(a.paths.empty());
  std::vector<MeshInstance3D*> made;
  for (int i = 0; i < 25; ++i) {
    // Even steps pass true and odd ones false, so the last call, i = 24, passes true. Each path is
    // at least 0.1 m long, well above the length that is refused.
    a.add_path(body, {0, 0, 0}, {0.1f, 0, 0.01f * float(i + 1)}, i % 2 == 0);
    made.push_back(a.paths.back().get());
  }
  ASSERT_EQ(a.paths.size(), 24u);
  // The 25th path took over the oldest node, so made[0] and made[24] are the same address and the
  // oldest path left is made[1].
  EXPECT_EQ(a.paths.front().get(), made[1]);
  EXPECT_EQ(a.paths.back().get(), made[24]);
  EXPECT_EQ(made[24]->material_override(), a.path_new_mat);
  EXPECT_EQ(made[23]->material_override(), a.path_old_mat);  // the earlier shot went grey
  EXPECT_EQ(made[24]->layers(), Anatomy::XRAY_LAYER);
  EXPECT_FALSE(made[24]->is_visible());  // x-ray is off
  a.clear_paths();
  // This path is long enough to be drawn; it is refused only because clear_paths() has closed the
  // list.
  a.add_path(body, {0, 0, 0}, {0, 0, 0.2f}, true);
  EXPECT_TRUE(a.paths.empty());
}

TEST(Anatomy, LabelsTintAndPulseOnTheParts) {
  Scene scene;
  std::array<RigidBody*, R::PART_COUNT> parts{};
  for (int i = 0; i < R::PART_COUNT; ++i)
    parts[size_t(i)] = scene.root()->make_child<RigidBody>(R::PART_NAMES[size_t(i)]);
  Anatomy a;
  a.build_visuals(parts);
  Anatomy::Organ* heart = a.get_organ("heart");
  Anatomy::Organ* lung = a.get_organ("lung_l");
  a.show_labels(parts, {heart, lung});
  ASSERT_EQ(a.labels.size(), 2u);
  const Label3D* second = a.labels[1].get();
  EXPECT_EQ(second->text, "LEFT LUNG");
  EXPECT_EQ(second->parent(), parts[R::CHEST]);
  // The label sits at the middle of the organ's axis, shifted by a fixed offset in the part's own
  // space.
  EXPECT_EQ(second->position(), (lung->a + lung->b) * 0.5f + glm::vec3(0.12f, 0.03f, 0.0f));
  EXPECT_EQ(second->layers, Anatomy::XRAY_LAYER);
  EXPECT_FALSE(second->is_visible());
  // An empty list of organs takes down the labels of the hit before.
  a.show_labels(parts, {});
  EXPECT_TRUE(a.labels.empty());

  Anatomy::Organ* femur = a.get_organ("r_femur");
  Anatomy::Organ* femoral = a.get_organ("r_femoral");
  const std::vector<std::string_view> bleeding = {"r_femoral"};
  femur->hp = 0.5f;
  heart->hp = -0.3f;  // below 0 tints as fully damaged
  a.update_visuals(1.0f, bleeding);
  EXPECT_EQ(femur->mat->emission, Anatomy::color_of(Anatomy::Kind::BONE) * 0.35f);  // x-ray off: unchanged
  a.set_xray(true);
  a.update_visuals(1.0f, bleeding);
  // Health of 0.5 lies halfway between the two colours: (0.8, 0.425, 0.1).
  const glm::vec3 bone = glm::mix(glm::vec3(1.0f, 0.85f, 0.1f), glm::vec3(0.6f, 0.0f, 0.1f), 0.5f);
  EXPECT_EQ(glm::vec3(femur->mat->albedo), bone);
  // The health of -0.3 is held at 0. Mixing without that limit would run past the darkest colour,
  // 0.45 of the heart's own.
  EXPECT_EQ(glm::vec3(heart->mat->albedo), Anatomy::color_of(Anatomy::Kind::HEART) * 0.45f);
  EXPECT_EQ(femoral->mat->emission, Anatomy::color_of(Anatomy::Kind::ARTERY) * 2.8f);
  // Only the id in the bleeding list lights up. Its left twin keeps the resting 0.35, an eighth of
  // the 2.8 above.
  EXPECT_EQ(a.get_organ("l_femoral")->mat->emission, Anatomy::color_of(Anatomy::Kind::ARTERY) * 0.35f);
}

}  // namespace

// Past the cap the oldest path is laid along the new channel, on the new part, and a label done
// with names the next hit's organ: neither is built again, and a handle to what either showed
// before reads as gone, as if it had been freed.
TEST(Anatomy, ReusedPathsAndLabelsLeaveTheirOldHandlesGone) {
  Scene scene;
  std::array<RigidBody*, R::PART_COUNT> parts{};
  for (int i = 0; i < R::PART_COUNT; ++i)
    parts[size_t(i)] = scene.root()->make_child<RigidBody>(R::PART_NAMES[size_t(i)]);
  Anatomy a;
  RigidBody* chest = parts[R::CHEST];
  RigidBody* head = parts[R::HEAD];
  for (int i = 0; i < Anatomy::MAX_PATHS; ++i)
    a.add_path(chest, {0, 0, 0}, {0.1f, 0, 0.01f * float(i + 1)}, true);
  const Handle<MeshInstance3D> oldest = a.paths.front();
  // The raw pointer is taken now because the handle gives null once the node is reused, although
  // the node itself lives on.
  MeshInstance3D* const oldest_node = oldest.get();
  a.add_path(head, {0, 0, 0}, {0, 0.1f, 0}, true);
  EXPECT_EQ(oldest.get(), nullptr) << "the old channel's handle reads as gone";
  EXPECT_EQ(a.paths.back().get(), oldest_node) << "its node shows the new channel";
  // Reuse also moves the node from the chest to the part that was hit.
  EXPECT_EQ(oldest_node->parent(), head);
  EXPECT_EQ(oldest_node->material_override(), a.path_new_mat);
  EXPECT_EQ(a.paths.size(), size_t(Anatomy::MAX_PATHS));

  a.show_labels(parts, {a.get_organ("heart"), a.get_organ("lung_l")});
  const Handle<Label3D> first = a.labels[0];
  const Label3D* const first_node = first.get();
  const Label3D* const second_node = a.labels[1].get();
  a.show_labels(parts, {a.get_organ("brain")});
  EXPECT_EQ(first.get(), nullptr) << "the last hit's label reads as gone";
  ASSERT_EQ(a.labels.size(), 1u);
  const Label3D* brain = a.labels[0].get();
  EXPECT_EQ(brain->text, "BRAIN");
  EXPECT_EQ(brain->parent(), head);
  // Two labels were free and one was needed; which of them is picked is left open.
  EXPECT_TRUE(brain == first_node || brain == second_node) << "a kept label names the new organ";
  // Many hits later the parts hold no more labels than one hit shows and the kept ones.
  for (int i = 0; i < 40; ++i) a.show_labels(parts, {a.get_organ("heart"), a.get_organ("lung_l")});
  // Nodes marked for later deletion leave their parents during a step, so the count comes after
  // one.
  scene.step();
  size_t under_parts = 0;
  for (RigidBody* p : parts)
    for (const auto& c : p->children()) under_parts += dynamic_cast<Label3D*>(c.get()) != nullptr;
  // Two labels on show plus the spares. Building new ones for each of the 40 hits and keeping them
  // would have left 80.
  EXPECT_LE(under_parts, 2u + Anatomy::SPARE_LABELS);
}
