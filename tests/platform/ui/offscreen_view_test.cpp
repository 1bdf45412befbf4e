// Off-screen views and the compute facility in the null backend: the data exists, nothing
// draws, and there is no compute device.
#include "platform/ui/offscreen_view.h"

#include <gtest/gtest.h>

#include "platform/render/camera_3d.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/primitive_mesh.h"
#include "platform/render/render_world.h"
#include "platform/scene/scene.h"
#include "platform/ui/button.h"
#include "platform/ui/ui_root.h"

// The view's 3D children live in its own world, the pointer goes through it to the button
// beneath, and without a GPU renderer no world offers compute.
TEST(OffscreenView, OwnsItsWorldAndLetsThePointerThrough) {
  Scene scene;
  UiRoot& ui = UiRoot::of(scene);
  ui.set_window_size({400, 300});
  auto* button = scene.root()->make_child<Button>("UNDER");
  button->set_position({0, 0});
  button->set_size({200, 100});
  auto* view = scene.root()->make_child<OffscreenView>("Stage");
  view->set_position({0, 0});
  view->set_size({400, 300});
  view->make_child<MeshInstance3D>("Gun", PrimitiveMesh::make(PrimitiveMesh::box({1, 1, 1})));
  auto* cam = view->make_child<Camera3D>("Camera");
  ui.update_layout();

  EXPECT_EQ(view->render_world().instances().size(), 1u);
  EXPECT_EQ(view->render_world().current_camera(), cam);
  EXPECT_TRUE(scene.world().service<RenderWorld>().instances().empty());
  EXPECT_EQ(ui.control_at({50, 50}), button);
  EXPECT_EQ(ui.control_at({300, 200}), nullptr);
  EXPECT_EQ(view->pixel_size(), glm::ivec2(400, 300));
  EXPECT_EQ(scene.world().service<RenderWorld>().compute(), nullptr);
  EXPECT_EQ(view->render_world().compute(), nullptr);
}
