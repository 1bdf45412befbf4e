// Cutting bodies: shares, refusals, caps, what moves over, and the clipping of attributes.
#include "game/health/slicer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/primitive_mesh.h"
#include "platform/scene/scene.h"

namespace {

using Plane = Slicer::Plane;

// A bar of 0.1 x 0.4 x 0.1 m on the body layer, its length along its body's y.
struct Fixture : ::testing::Test {
  // The scene is declared first, so it is destroyed after the other members. Nodes made with
  // make_child belong to its tree; the raw pointers below only look at them.
  Scene scene;
  RigidBody* body = nullptr;
  RigidBody* into = nullptr;
  MeshInstance3D* skin = nullptr;
  std::shared_ptr<Material> skin_mat = Material::lit({0.8f, 0.6f, 0.5f, 1.0f});
  std::shared_ptr<Material> flesh = Material::lit({0.45f, 0.04f, 0.05f, 1.0f});
  std::shared_ptr<Material> bone = Material::lit({0.93f, 0.89f, 0.8f, 1.0f});
  // Each call of the net hook adds its kind and arguments here in order, so a test can check both
  // that a cut was announced and that a refused one was not.
  std::vector<std::pair<std::string, nlohmann::json>> fx;

  void SetUp() override {
    Game::get().reset();
    // The hook captures this fixture while Game outlives it, so TearDown must take the hook away
    // before the fixture is gone.
    Game::get().net_hook = [this](const std::string& kind, const nlohmann::json& args) {
      fx.emplace_back(kind, args);
    };
    body = scene.root()->make_child<RigidBody>("Limb");
    // The collider has the same size as the skin. Before a cut it is a box, which is how a test
    // can tell that it was replaced by a hull.
    body->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(0.1f, 0.4f, 0.1f)));
    skin = add_mesh(body, "Skin", {0.1f, 0.4f, 0.1f});
    into = new_into();
  }
  void TearDown() override { Game::get().net_hook = nullptr; }

  MeshInstance3D* add_mesh(RigidBody* b, const std::string& name, const glm::vec3& size,
                           uint32_t layers = 2) {
    auto* m = b->make_child<MeshInstance3D>(name, PrimitiveMesh::make(PrimitiveMesh::box(size)));
    m->set_material_override(skin_mat);
    m->set_layers(layers);
    return m;
  }
  RigidBody* new_into() { return scene.root()->make_child<RigidBody>("Piece"); }

  // Looks at direct children only and keeps their order, which the tests rely on when they index
  // the result. A mesh counts as a cap by having the "cap" entry at all, whatever its value.
  static std::vector<MeshInstance3D*> meshes(const Node* n, bool caps) {
    std::vector<MeshInstance3D*> out;
    for (const auto& c : n->children())
      if (auto* m = dynamic_cast<MeshInstance3D*>(c.get()))
        if (m->has_meta("cap") == caps) out.push_back(m);
    return out;
  }
  // The extents of a body's hull points along an axis of its frame.
  static std::pair<float, float> hull_range(const RigidBody* b, int axis) {
    // The start values lie far outside any body used here, so the first point replaces both. A
    // body without a collider makes at(0) throw rather than return a false range.
    float lo = 1e9f, hi = -1e9f;
    for (const glm::vec3& p : b->colliders().at(0)->shape()->points()) {
      lo = std::min(lo, p[axis]);
      hi = std::max(hi, p[axis]);
    }
    return {lo, hi};
  }
  int count(const std::string& kind) const {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const auto& [k, a] : fx) n += k == kind;
    return n;
  }
};

// The bar spans y from -0.2 to 0.2 m. A cut at -0.1 leaves 0.3 of its 0.4 m above the plane, so
// the kept share is 0.75 or 0.25, depending on the side of the keep point.
TEST_F(Fixture, QuarterCutReturnsTheKeptShareInEveryFrame) {
  struct Case {
    const char* what;
    Transform3D placed;    // of the body
    glm::vec3 local_keep;  // in the body's frame
    float share;
  };
  const Transform3D turned(Basis::from_axis_angle({0, 0, 1}, 1.2f), {1.0f, 2.0f, -3.0f});
  const Case cases[] = {
      {"keep the larger part", Transform3D(), {0, 0.1f, 0}, 0.75f},
      {"keep the smaller part", Transform3D(), {0, -0.15f, 0}, 0.25f},
      {"a body turned and moved", turned, {0, 0.1f, 0}, 0.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs an uncut bar, so the fixture is taken down and set up again by hand. The
    // step in between lets the queued frees happen, and clearing the log keeps the count of
    // announcements at one per case.
    TearDown();
    for (const auto& n : scene.root()->children()) n->free_later();
    scene.step();
    fx.clear();
    SetUp();
    body->set_global_transform(c.placed);
    // The plane a quarter of the way up the bar, given in world space.
    const glm::vec3 n = c.placed.basis.xform(glm::vec3(0, 1, 0));
    const glm::vec3 on = c.placed.xform(glm::vec3(0, -0.1f, 0));
    // The offset is the normal dotted with a point on the plane. For the unplaced body that is (0,
    // 1, 0) with -0.1; the turned body gets other world numbers for the same local cut.
    const Plane plane{n, glm::dot(n, on)};
    const glm::vec3 keep = c.placed.xform(c.local_keep);
    EXPECT_NEAR(Slicer::split(body, plane, keep, into, flesh, bone), c.share, 1e-4f);

    // The new body sits where the old one is; each body collides as the hull of its part.
    EXPECT_TRUE(glm::all(glm::epsilonEqual(into->global_position(), c.placed.origin, 1e-5f)));
    // Hull points are in the body's own frame, so the expected ranges are the same for the turned
    // case.
    const auto [lo, hi] = hull_range(body, 1);
    const auto [ilo, ihi] = hull_range(into, 1);
    const bool kept_top = c.share > 0.5f;
    // The bound that lies on the cut is the lower one if the top was kept, the upper one
    // otherwise. With the top kept, the body spans -0.1 to 0.2 and the new one -0.2 to -0.1.
    EXPECT_NEAR(kept_top ? lo : hi, -0.1f, 1e-3f);
    EXPECT_NEAR(kept_top ? hi : lo, kept_top ? 0.2f : -0.2f, 1e-3f);
    EXPECT_NEAR(kept_top ? ihi : ilo, -0.1f, 1e-3f);
    EXPECT_EQ(body->colliders().size(), 1u);
    EXPECT_EQ(body->colliders()[0]->shape()->kind(), ShapeKind::CONVEX_HULL);

    // Announced once with the arguments as given.
    ASSERT_EQ(count("cut"), 1);
    const nlohmann::json& a = fx.back().second;
    EXPECT_EQ(a[0], Slicer::cut_args(body, plane, keep, into, std::nullopt)[0]);
    // Entry 1 carries the normal and then the offset, entry 2 the keep point, both still in world
    // space. Entry 4 is empty, as this call passed no bone axis.
    EXPECT_FLOAT_EQ(a[1][3].get<float>(), plane.d);
    EXPECT_FLOAT_EQ(a[2][0].get<float>(), keep.x);
    EXPECT_TRUE(a[4].empty());
  }
}

TEST_F(Fixture, HalvesKeepTheMeshNodeLook) {
  auto overlay = Material::unshaded({1, 0, 0, 0.5f});
  skin->set_overlay_material(overlay);
  skin->set_cast_shadow(false);
  // A second layer bit beside the default one shows that the whole mask is carried over.
  skin->set_layers(2 | 8);
  const Transform3D at({}, {0.0f, 0.05f, 0.0f});
  skin->set_transform(at);
  // A wobbling mesh is cut in its undeformed transform.
  skin->set_meta("rest", at);
  // The wobble would squeeze the bar to 0.05 ± 0.12 m, a lower end at -0.07 instead of -0.15. The
  // hull check at the end thus tells which of the two transforms was used for the cut.
  skin->set_transform(Transform3D(Basis::from_scale({1.3f, 0.6f, 1.3f}), at.origin));
  ASSERT_GT(Slicer::split(body, Plane{{0, 1, 0}, 0.0f}, {0, 0.2f, 0}, into, flesh, bone), 0.0f);
  const auto off = meshes(into, false);
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0]->name(), "Skin");
  // The new half starts in the rest transform, not in the wobbled one its source had at the moment
  // of the cut.
  EXPECT_EQ(off[0]->transform(), at);
  EXPECT_EQ(off[0]->get_meta("rest"), MetaValue(at));
  EXPECT_EQ(off[0]->material_override(), skin_mat);
  EXPECT_EQ(off[0]->overlay_material(), overlay);
  EXPECT_EQ(off[0]->layers(), 2u | 8u);
  EXPECT_FALSE(off[0]->cast_shadow());
  // Cut in its rest transform the bar spans -0.15 to 0.25 m, so the far part ends at -0.15.
  EXPECT_NEAR(hull_range(into, 1).first, -0.15f, 1e-3f);
}

// The skin lies wholly above the plane with 0.1 x 0.4 x 0.1 = 0.004 m³. The clothes lie wholly
// below with twice that, 0.008, because of their scale in x. The kept share is 0.004 / 0.012 =
// 1/3; without the scale it would be 1/2.
TEST_F(Fixture, ScaleCountsInTheVolumeAndXrayMeshesAreNotCut) {
  skin->set_transform(Transform3D({0, 0.2f, 0}));
  MeshInstance3D* big = add_mesh(body, "Clothes", {0.1f, 0.4f, 0.1f});
  big->set_transform(Transform3D(Basis::from_scale({2, 1, 1}), {0, -0.2f, 0}));
  // This mesh reaches 0.4 m to both sides of the plane. Had it been counted, the share would be
  // 0.008 / 0.020 = 0.4.
  MeshInstance3D* xray = add_mesh(body, "Organ", {0.1f, 0.8f, 0.1f}, Slicer::XRAY_LAYER);
  const Mesh* xray_mesh = xray->mesh().get();
  EXPECT_NEAR(Slicer::split(body, Plane{{0, 1, 0}, 0.0f}, {0, 0.1f, 0}, into, flesh, bone), 1.0f / 3.0f,
              1e-4f);
  EXPECT_EQ(xray->mesh().get(), xray_mesh);
  EXPECT_EQ(xray->parent(), body);  // its centre lies on the plane
}

TEST_F(Fixture, RefusedCutsChangeNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    Plane plane;
    glm::vec3 keep;
  };
  // The bar ends at y = 0.2, so a plane at 0.188 takes off 0.012 of 0.4 m, which is 3 %. The other
  // rows either miss the bar or have a normal, offset or keep point that defines no usable cut.
  const Case cases[] = {
      {"a 3 % shave", {{0, 1, 0}, 0.188f}, {0, 0, 0}},
      {"the plane misses", {{0, 1, 0}, 0.5f}, {0, 0, 0}},
      {"zero normal", {{0, 0, 0}, 0.0f}, {0, 0.1f, 0}},
      {"tiny normal", {{0, 1e-7f, 0}, 0.0f}, {0, 0.1f, 0}},
      {"NaN normal", {{nan, 1, 0}, 0.0f}, {0, 0.1f, 0}},
      {"infinite offset", {{0, 1, 0}, inf}, {0, 0.1f, 0}},
      {"NaN keep point", {{0, 1, 0}, 0.0f}, {nan, 0.1f, 0}},
  };
  // Addresses are compared later, not contents, so even replacing a mesh or shape with an equal
  // one would be noticed.
  const Mesh* mesh = skin->mesh().get();
  const Shape* shape = body->colliders()[0]->shape().get();
  const size_t children = body->child_count();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Slicer::split(body, c.plane, c.keep, into, flesh, bone), -1.0f);
    EXPECT_EQ(skin->mesh().get(), mesh);
    EXPECT_EQ(body->child_count(), children);
    EXPECT_EQ(body->colliders()[0]->shape().get(), shape);
    // The target must stay empty for the next case too: a target that already holds a mesh is
    // itself a reason to refuse, as shown further down.
    EXPECT_EQ(into->child_count(), 0u);
  }
  // This plane would halve the fixture's bar, so the refusals below come from the bodies and not
  // from the plane.
  const Plane good{{0, 1, 0}, 0.0f};
  // Bodies that cannot take part.
  RigidBody* bare = scene.root()->make_child<RigidBody>("Bare");
  // This body has neither a mesh nor a collider, so there is no volume to share out.
  EXPECT_EQ(Slicer::split(bare, good, {0, 0.1f, 0}, into, flesh, bone), -1.0f);
  // A body on the stack that was never added to the scene tree.
  RigidBody outside;
  EXPECT_EQ(Slicer::split(body, good, {0, 0.1f, 0}, &outside, flesh, bone), -1.0f);
  RigidBody* full = new_into();
  add_mesh(full, "Other", {0.1f, 0.1f, 0.1f});
  EXPECT_EQ(Slicer::split(body, good, {0, 0.1f, 0}, full, flesh, bone), -1.0f);
  // The body to cut cannot also be the one that receives the far part.
  EXPECT_EQ(Slicer::split(body, good, {0, 0.1f, 0}, body, flesh, bone), -1.0f);
  EXPECT_EQ(skin->mesh().get(), mesh);
  EXPECT_EQ(count("cut"), 0);
}

TEST_F(Fixture, CapsCloseBothSidesWithABoneSquareWhereTheBoneCrosses) {
  // The bone runs up the bar 0.02 m off its axis.
  const Slicer::BoneAxis axis{{0.02f, -0.3f, 0.0f}, {0, 2, 0}};
  // The axis is a point and a direction, and the direction need not have unit length. From y =
  // -0.3 with a step of 2 it meets the plane at 0.175 of that step, still at x = 0.02.
  ASSERT_GT(Slicer::split(body, Plane{{0, 1, 0}, 0.05f}, {0, 0.2f, 0}, into, flesh, bone, axis), 0.0f);
  struct Side {
    RigidBody* b;
    // The body keeps the upper part, so its cut face looks down; the new body's face looks up.
    float out;  // the cap's outward normal along y
  };
  for (const Side& side : {Side{body, -1.0f}, Side{into, 1.0f}}) {
    SCOPED_TRACE(side.b->name());
    const auto caps = meshes(side.b, true);
    ASSERT_EQ(caps.size(), 2u);
    // The bone square comes first, lifted twice as far as the flesh.
    const SurfaceArrays& sq = caps[0]->mesh()->surface(0).arrays;
    const SurfaceArrays& fan = caps[1]->mesh()->surface(0).arrays;
    ASSERT_EQ(sq.positions.size(), 6u);
    for (const glm::vec3& p : sq.positions) {
      // Each cap is shifted outward from the plane at 0.05. On the kept body the square is at
      // 0.0488 and the flesh at 0.0494, so the square lies in front of the flesh instead of in the
      // same plane.
      EXPECT_NEAR(p.y, 0.05f + side.out * 0.0012f, 1e-6f);
      // The absolute value lets one check cover all four corners around the bone's crossing point.
      EXPECT_NEAR(std::abs(p.x - 0.02f), Slicer::BONE / 2, 1e-6f);
      EXPECT_NEAR(std::abs(p.z), Slicer::BONE / 2, 1e-6f);
    }
    for (const glm::vec3& p : fan.positions) EXPECT_NEAR(p.y, 0.05f + side.out * 0.0006f, 1e-6f);
    ASSERT_FALSE(fan.normals.empty());
    EXPECT_FLOAT_EQ(fan.normals[0].y, side.out);
    EXPECT_EQ(fan.positions.size(), 6u);  // a square cross-section: two triangles
    for (MeshInstance3D* c : caps) {
      EXPECT_EQ(c->name(), "Cut");
      // Caps are on layer bit 1 while the skin is on bit 2, so the two can be told apart by layer.
      EXPECT_EQ(c->layers(), 1u);
      // Caps carry a rest transform as well, which a later cut uses in place of a wobbled one.
      EXPECT_EQ(c->get_meta("rest"), MetaValue(c->transform()));
    }
    // The materials are compared by address, so both_sides must give the same object each time it
    // is asked for the same material.
    EXPECT_EQ(caps[0]->mesh()->surface_material(0), Slicer::both_sides(bone));
    EXPECT_EQ(caps[1]->mesh()->surface_material(0), Slicer::both_sides(flesh));
  }
  EXPECT_EQ(Slicer::both_sides(flesh)->cull, CullMode::NONE);
  // The material passed in keeps its own culling; the two-sided one is a separate copy with the
  // same colour.
  EXPECT_EQ(flesh->cull, CullMode::BACK);
  EXPECT_EQ(Slicer::both_sides(flesh)->albedo, flesh->albedo);
}

TEST_F(Fixture, ACutAgainCutsTheOldCapsButCapsOnlyBodyMeshes) {
  ASSERT_GT(Slicer::split(body, Plane{{0, 1, 0}, 0.0f}, {0, 0.2f, 0}, into, flesh, bone), 0.0f);
  ASSERT_EQ(meshes(body, true).size(), 1u);
  // The first piece already holds meshes and would be refused as a target, so the second cut needs
  // a fresh body.
  RigidBody* second = new_into();
  // Lengthwise through the kept half and its cap.
  ASSERT_GT(Slicer::split(body, Plane{{1, 0, 0}, 0.01f}, {-0.04f, 0.1f, 0}, second, flesh, bone), 0.0f);
  // The old cap lost its far part to the new body as a plain mesh; one new cap each side.
  const auto old_cap_half = meshes(second, false);
  // The far part of the old cap arrives without the "cap" mark, which is why it is listed here
  // beside the skin's half.
  ASSERT_EQ(old_cap_half.size(), 2u);  // the skin's half and the old cap's half
  EXPECT_EQ(old_cap_half[1]->name(), "Cut");
  for (const glm::vec3& p : old_cap_half[1]->mesh()->surface(0).arrays.positions)
    EXPECT_GE(p.x, 0.01f - 1e-6f);
  // Only the skin's cut gets a cap. If the old cap were closed as well, there would be two here.
  EXPECT_EQ(meshes(second, true).size(), 1u);
  // The kept half of the old cap is still marked, and the new cap joins it. The old one comes
  // first in child order, so index 0 below is the one that was cut at x = 0.01.
  EXPECT_EQ(meshes(body, true).size(), 2u);
  for (const glm::vec3& p : meshes(body, true)[0]->mesh()->surface(0).arrays.positions)
    EXPECT_LE(p.x, 0.01f + 1e-6f);
}

TEST_F(Fixture, MarksOnTheFarSideMoveOverOnesOnThePlaneStay) {
  auto* far = body->make_child<SpatialNode>("Mark");
  // The turn matters: the whole local transform has to survive the move, not just the position.
  // The new body stands where the old one does, so an unchanged local transform also keeps the
  // mark in place in the world.
  far->set_transform(Transform3D(Basis::from_axis_angle({1, 0, 0}, 0.3f), {0.05f, -0.12f, 0}));
  const Transform3D far_at = far->transform();
  auto* on = body->make_child<SpatialNode>("Mark");
  // At y = 0 this mark lies exactly on the plane, and such a tie goes to the kept body.
  on->set_position({-0.05f, 0.0f, 0});
  auto* near = body->make_child<SpatialNode>("Mark");
  near->set_position({0.0f, 0.15f, 0.05f});
  ASSERT_GT(Slicer::split(body, Plane{{0, 1, 0}, 0.0f}, {0, 0.2f, 0}, into, flesh, bone), 0.0f);
  EXPECT_EQ(far->parent(), into);
  EXPECT_EQ(far->transform(), far_at);
  EXPECT_EQ(on->parent(), body);
  EXPECT_EQ(near->parent(), body);
}

TEST_F(Fixture, AReplayOnACopyElsewhereGivesTheSameHalves) {
  // The host's body and a client's copy of it, placed apart: the client gets the plane and keep
  // point in the cut body's frame and brings them back out through its own copy.
  RigidBody* copy = scene.root()->make_child<RigidBody>("Copy");
  copy->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(0.1f, 0.4f, 0.1f)));
  add_mesh(copy, "Skin", {0.1f, 0.4f, 0.1f});
  RigidBody* copy_into = new_into();
  body->set_global_transform(
      Transform3D(Basis::from_axis_angle(glm::normalize(glm::vec3(1, 2, 0)), 0.7f), {3, 1, -2}));
  copy->set_global_transform(Transform3D(Basis::from_axis_angle({0, 1, 0}, -2.0f), {-40, 0.5f, 17}));
  // Only the normal of this plane is used; its offset of 0 is replaced in the next line by one
  // that runs through the bar at local y = 0.05.
  const Plane world{glm::normalize(glm::vec3(0.3f, 1.0f, -0.2f)), 0.0f};
  const Plane on_host{world.normal, glm::dot(world.normal, body->global_transform().xform({0, 0.05f, 0}))};
  const glm::vec3 keep = body->global_transform().xform({0, 0.15f, 0});
  const Plane local = on_host.in_frame_of(body->global_transform());
  const glm::vec3 local_keep = body->global_transform().affine_inverse().xform(keep);
  const Transform3D& there = copy->global_transform();
  // The normal is only turned, while a point of the plane is also moved. The offset must be worked
  // out again from that point, since the local one does not hold in the copy's place.
  const glm::vec3 n = there.basis.xform(local.normal);
  const Plane on_client{n, glm::dot(n, there.xform(local.origin()))};
  const float a = Slicer::split(body, on_host, keep, into, flesh, bone);
  const float b = Slicer::split(copy, on_client, there.xform(local_keep), copy_into, flesh, bone);
  // A refusal returns -1 on both sides and would count as agreement, so one real cut is required
  // first.
  ASSERT_GT(a, 0.0f);
  EXPECT_NEAR(a, b, 1e-4f);
  // Vertices are compared in each mesh's own frame, where the different world placings drop out.
  // Comparing by index also demands the same vertex order in both halves.
  for (auto [x, y] : {std::pair{body, copy}, std::pair{into, copy_into}}) {
    const auto mx = meshes(x, false), my = meshes(y, false);
    ASSERT_EQ(mx.size(), my.size());
    for (size_t i = 0; i < mx.size(); ++i) {
      const auto& px = mx[i]->mesh()->surface(0).arrays.positions;
      const auto& py = my[i]->mesh()->surface(0).arrays.positions;
      ASSERT_EQ(px.size(), py.size());
      for (size_t k = 0; k < px.size(); ++k) EXPECT_LT(glm::distance(px[k], py[k]), 1e-4f);
    }
    EXPECT_EQ(meshes(x, true).size(), meshes(y, true).size());
  }
}

TEST(SlicerClip, AttributesInterpolateAtACrossingAndOnPlaneVerticesGoBothWays) {
  SurfaceArrays tri;
  // The corners are at y = -1, 3 and 0. The plane y = 0 splits the triangle into two smaller ones
  // that share the crossing and the third corner.
  tri.positions = {{0, -1, 0}, {0, 3, 0}, {1, 0, 0}};
  tri.normals = {{0, 0, 1}, {1, 0, 0}, {0, 0, 1}};
  tri.colors = {{1, 0, 0, 1}, {0, 0, 1, 0}, {0, 1, 0, 1}};
  tri.uvs = {{0, 0}, {1, 0}, {0.5f, 1}};
  tri.uv2s = {{0, 4}, {8, 0}, {2, 2}};
  Mesh mesh;
  mesh.add_surface(tri);
  const Slicer::ClipResult r = Slicer::clip(mesh, Plane{{0, 1, 0}, 0.0f});
  ASSERT_TRUE(r.halves[0] && r.halves[1]);
  // Edge 0-1 crosses y = 0 a quarter of the way along; the third corner lies on the plane.
  bool crossing = false;
  for (int side = 0; side < 2; ++side) {
    const SurfaceArrays& a = r.halves[size_t(side)]->surface(0).arrays;
    ASSERT_EQ(a.positions.size(), 3u);
    bool corner = false;
    for (size_t i = 0; i < a.positions.size(); ++i) {
      if (a.positions[i] == glm::vec3(1, 0, 0)) corner = true;
      // An exact comparison works because the crossing comes out as 0.75 * -1 + 0.25 * 3 = 0
      // without rounding.
      if (a.positions[i] != glm::vec3(0, 0, 0)) continue;
      crossing = true;
      // Each attribute is three quarters of corner 0 plus one quarter of corner 1. The second
      // texture coordinate, for example, is 0.75 * (0, 4) + 0.25 * (8, 0) = (2, 3).
      EXPECT_FLOAT_EQ(a.normals[i].x, 0.25f);  // not renormalised
      EXPECT_FLOAT_EQ(a.normals[i].z, 0.75f);
      EXPECT_TRUE(glm::all(glm::epsilonEqual(a.colors[i], glm::vec4(0.75f, 0, 0.25f, 0.75f), 1e-6f)));
      EXPECT_FLOAT_EQ(a.uvs[i].x, 0.25f);
      EXPECT_FLOAT_EQ(a.uv2s[i].x, 2.0f);
      EXPECT_FLOAT_EQ(a.uv2s[i].y, 3.0f);
    }
    EXPECT_TRUE(corner) << "side " << side;
  }
  // Without this check the attribute tests could be skipped for lack of a matching vertex and
  // still pass.
  EXPECT_TRUE(crossing);
}

TEST(SlicerClip, VolumesOfAnIndexedBoxAndItsRing) {
  SurfaceArrays box = PrimitiveMesh::box({0.2f, 0.2f, 0.2f});
  // Makes sure that the box really uses indices, as the triangle above has none.
  ASSERT_FALSE(box.indices.empty());
  Mesh mesh;
  mesh.add_surface(box);
  const Slicer::ClipResult r = Slicer::clip(mesh, Plane{glm::normalize(glm::vec3(1, 1, 0)), 0.0f});
  EXPECT_NEAR(r.vol[0], 0.004f, 1e-6f);
  EXPECT_NEAR(r.vol[1], 0.004f, 1e-6f);
  // A diagonal cut of a cube through two opposite edges: a rectangle, four corners.
  EXPECT_EQ(r.ring.size(), 4u);
  // The plane passes above the box, so the side the normal points to, index 0, has no mesh. Index
  // 1 holds the whole 0.2³ = 0.008 m³.
  const Slicer::ClipResult none = Slicer::clip(mesh, Plane{{0, 1, 0}, 1.0f});
  EXPECT_FALSE(none.halves[0]);
  EXPECT_TRUE(none.ring.empty());
  EXPECT_NEAR(none.vol[1], 0.008f, 1e-6f);
}

}  // namespace
