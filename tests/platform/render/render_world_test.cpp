// The render world without any GPU: the null backend that headless sessions run with.
#include "platform/render/render_world.h"

#include <gtest/gtest.h>

#include "platform/math/math_util.h"
#include "platform/render/camera_3d.h"
#include "platform/render/directional_light_3d.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/omni_light_3d.h"
#include "platform/render/primitive_mesh.h"
#include "platform/scene/scene.h"

TEST(RenderWorld, VisualNodesRegisterWhileInTheTree) {
  Scene scene;
  RenderWorld& world = scene.world().service<RenderWorld>();
  auto* box =
      scene.root()->make_child<MeshInstance3D>("Box", PrimitiveMesh::make(PrimitiveMesh::box({1, 1, 1})));
  auto* sun = scene.root()->make_child<DirectionalLight3D>("Sun");
  scene.root()->make_child<OmniLight3D>("Lamp");
  EXPECT_EQ(world.instances(), std::vector<MeshInstance3D*>{box});
  EXPECT_EQ(world.lights().size(), 2u);
  EXPECT_EQ(world.lights()[0], sun);
  // The unique_ptr takes ownership, so the box outlives its removal and the same node can register
  // again below.
  std::unique_ptr<Node> out = scene.root()->remove_child(box);
  EXPECT_TRUE(world.instances().empty());
  scene.root()->add_child(std::move(out));
  EXPECT_EQ(world.instances().size(), 1u);
  // `free_later` only queues the node. The step carries it out, and the light then leaves the
  // world's list.
  sun->free_later();
  scene.step();
  EXPECT_EQ(world.lights().size(), 1u);
}

TEST(RenderWorld, NodesOfAnOwnWorldRegisterThere) {
  Scene scene;
  Node* view = scene.root()->make_child<Node>("OffscreenView");
  // The view gets its world before it has children, so the box and camera enter the tree with that
  // world as theirs.
  view->set_own_world(std::make_unique<World3D>());
  view->make_child<MeshInstance3D>("Box", PrimitiveMesh::make(PrimitiveMesh::box({1, 1, 1})));
  view->make_child<Camera3D>("Cam");
  EXPECT_EQ(view->world3d()->service<RenderWorld>().instances().size(), 1u);
  EXPECT_NE(view->world3d()->service<RenderWorld>().current_camera(), nullptr);
  // `find_service` can give null, so the check below accepts both a main world with no RenderWorld
  // and one whose RenderWorld holds no instance and no camera.
  const RenderWorld* main = scene.world().find_service<RenderWorld>();
  EXPECT_TRUE(!main || (main->instances().empty() && !main->current_camera()));
}

TEST(RenderWorld, CurrentCameraIsTheListener) {
  Scene scene;
  RenderWorld& world = scene.world().service<RenderWorld>();
  Transform3D t;
  // With no camera in the world there is no listener. The call reports that by returning false, so
  // callers must test the result before they use `t`.
  EXPECT_FALSE(world.listener_transform(t));
  auto* rig = scene.root()->make_child<SpatialNode>("Rig");
  rig->set_position({0, 1.7f, 0});
  auto* first = rig->make_child<Camera3D>("First");
  first->set_position({0, 0, 2});
  auto* second = scene.root()->make_child<Camera3D>("Second");
  second->set_position({5, 0, 0});
  EXPECT_TRUE(first->is_current());  // the first camera of a world
  ASSERT_TRUE(world.listener_transform(t));
  EXPECT_EQ(t.origin, glm::vec3(0, 1.7f, 2));  // global, through the parent
  second->make_current();
  EXPECT_FALSE(first->is_current());
  ASSERT_TRUE(world.listener_transform(t));
  EXPECT_EQ(t.origin, glm::vec3(5, 0, 0));
  // The current camera leaving hands the view to one that remains.
  second->free_later();
  scene.step();
  EXPECT_TRUE(first->is_current());
  // The camera is still in the tree here. Clearing it does not pick it again, so the world is left
  // without a listener.
  first->clear_current();
  EXPECT_FALSE(world.listener_transform(t));
}

TEST(Camera3D, ProjectsAndUnprojectsThroughTheViewport) {
  Scene scene;
  auto* cam = scene.root()->make_child<Camera3D>("Cam");
  cam->fov_deg = 90.0f;
  cam->set_position({0, 0, 5});
  const glm::vec2 size{200, 100};
  // The camera looks along -Z from z = 5, so the origin is straight ahead and lands in the middle
  // of the 200 x 100 viewport, at (100, 50).
  EXPECT_LT(glm::length(cam->unproject_position({0, 0, 0}, size) - glm::vec2(100, 50)), 1e-3f);
  // 90 degrees vertical: a point 5 m ahead and 5 m up sits on the top edge.
  EXPECT_NEAR(cam->unproject_position({0, 5, 0}, size).y, 0.0f, 1e-3f);
  // From z = 5 facing -Z, z = 0 lies ahead and z = 9 lies 4 m behind.
  EXPECT_FALSE(cam->is_position_behind({0, 0, 0}));
  EXPECT_TRUE(cam->is_position_behind({0, 0, 9}));
  // Pixel y counts down from the top, so (100, 0) is the middle of the top edge. Half of the 90
  // degree field is 45 degrees, which makes the ray rise as much as it goes forward: (0, 1, -1)
  // normalized.
  const glm::vec3 ray = cam->project_ray_normal({100, 0}, size);
  EXPECT_LT(glm::length(ray - glm::normalize(glm::vec3(0, 1, -1))), 1e-4f);
}

TEST(MeshInstance3D, OverrideReplacesEverySurfaceMaterial) {
  auto mesh = std::make_shared<Mesh>();
  auto red = Material::lit({1, 0, 0, 1});
  mesh->add_surface(PrimitiveMesh::box({1, 1, 1}), red);
  mesh->add_surface(PrimitiveMesh::box({2, 1, 1}));
  // The node is never put in a scene, as choosing a material needs only the mesh and the override.
  MeshInstance3D node("Look", mesh);
  EXPECT_EQ(node.material_for_surface(0), red.get());
  EXPECT_EQ(node.material_for_surface(1), nullptr);  // drawn with the default
  auto blue = Material::unshaded({0, 0, 1, 1});
  node.set_material_override(blue);
  EXPECT_EQ(node.material_for_surface(1), blue.get());
  // The mesh's box encloses both surfaces: the second is 2 wide, the first only 1, and both are 1
  // high and deep.
  EXPECT_EQ(mesh->aabb().size, glm::vec3(2, 1, 1));
}

// Every primitive is wound clockwise seen from outside: the normal that winding implies agrees
// with the normal the builder stores, for every triangle.
TEST(PrimitiveMesh, SolidsAreClockwiseFromOutside) {
  const SurfaceArrays solids[] = {PrimitiveMesh::box({1, 2, 3}), PrimitiveMesh::cylinder(0.3f, 0.9f, 12),
                                  PrimitiveMesh::plane({2, 2})};
  for (const SurfaceArrays& a : solids) {
    // The loop reads three indices at a time, so a count that is not a multiple of 3 has to stop
    // the test before it reads past the end.
    ASSERT_EQ(a.indices.size() % 3, 0u);
    for (size_t i = 0; i < a.indices.size(); i += 3) {
      const glm::vec3 p0 = a.positions[a.indices[i]], p1 = a.positions[a.indices[i + 1]],
                      p2 = a.positions[a.indices[i + 2]];
      // The second edge comes first in the cross product. For a clockwise triangle this order
      // points outward, where the usual p1 then p2 order would point inward.
      const glm::vec3 wound = glm::normalize(glm::cross(p2 - p0, p1 - p0));
      const glm::vec3 stored = a.normals[a.indices[i]];
      // Above 0.5 means within 60 degrees, which leaves room for a stored normal that is not
      // exactly the flat face's. A triangle wound the wrong way gives a negative value.
      EXPECT_GT(glm::dot(wound, stored), 0.5f) << "triangle " << i / 3;
    }
  }
}

TEST(Mesh, MissingNormalsComeFromTheClockwiseWinding) {
  SurfaceArrays a;
  // The edges from the first corner are (0, 0, -1) and (1, 0, 0). Crossing the second with the
  // first gives (0, 1, 0), the normal expected below.
  a.positions = {{0, 0, 0}, {0, 0, -1}, {1, 0, 0}};  // clockwise seen from above
  Mesh m;
  m.add_surface(a);
  ASSERT_EQ(m.surface(0).arrays.normals.size(), 3u);
  EXPECT_EQ(m.surface(0).arrays.normals[0], glm::vec3(0, 1, 0));
  const uint64_t v = m.version();
  m.set_surface_material(0, Material::lit({1, 1, 1, 1}));
  EXPECT_EQ(m.version(), v);  // materials are read each frame; the geometry is unchanged
  // Removing surfaces does change the geometry, so the version must rise. Only the increase is
  // checked, not its amount.
  m.clear_surfaces();
  EXPECT_GT(m.version(), v);
}
