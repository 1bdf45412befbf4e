// Instanced meshes without any GPU: slots, visible counts and interpolation between ticks.
#include "platform/render/instanced_mesh.h"

#include <gtest/gtest.h>

#include "platform/render/primitive_mesh.h"
#include "platform/render/render_world.h"
#include "platform/scene/scene.h"

namespace {
std::shared_ptr<Mesh> drop_mesh() {
  return PrimitiveMesh::make(PrimitiveMesh::sphere(0.5f, 6, 3));
}

// Writes slots from inside the physics tick, as the game's effects do.
class SlotWriter : public Node {
 public:
  explicit SlotWriter(InstancedMesh* target) : Node("Writer"), target_(target) { set_ticking(true); }
  std::function<void(InstancedMesh&)> on_tick;

 protected:
  void tick(double) override {
    if (on_tick) on_tick(*target_);
  }

 private:
  InstancedMesh* target_;
};
}  // namespace

TEST(InstancedMesh, RegistersWithTheRenderWorldWhileInTheTree) {
  Scene scene;
  RenderWorld& world = scene.world().service<RenderWorld>();
  auto* drops = scene.root()->make_child<InstancedMesh>("Drops", drop_mesh(), 1200);
  EXPECT_EQ(world.instanced_meshes(), std::vector<InstancedMesh*>{drops});
  std::unique_ptr<Node> out = scene.root()->remove_child(drops);
  EXPECT_TRUE(world.instanced_meshes().empty());
}

TEST(InstancedMesh, VisibleCountIsClampedToTheSlots) {
  InstancedMesh drops("Drops", drop_mesh(), 1200);
  struct Case {
    int set, expected;
  };
  for (const Case c : {Case{-1, 1200}, Case{0, 0}, Case{37, 37}, Case{1200, 1200}, Case{5000, 1200}}) {
    drops.set_visible_count(c.set);
    EXPECT_EQ(drops.visible_count(), c.expected) << c.set;
  }
  drops.set_visible_count(900);
  drops.set_instance_count(300);
  EXPECT_EQ(drops.visible_count(), 300);
  // Slots out of range are neither written nor read.
  drops.set_instance_transform(300, Transform3D(glm::vec3(1, 2, 3)));
  drops.set_instance_transform(-1, Transform3D(glm::vec3(1, 2, 3)));
  drops.set_instance_color(300, {1, 0, 0, 1});
  EXPECT_EQ(drops.instance_transform(300), Transform3D());
  EXPECT_EQ(drops.instance_color(300), glm::vec4(1.0f));
  EXPECT_EQ(drops.instance_transform(299), Transform3D());
}

// A slot moved in the last tick is drawn between its two places; one moved earlier stands at
// its place; a reset slot jumps; the first placement of a slot never slides from the origin.
TEST(InstancedMesh, SlotsBlendBetweenTheirLastTwoTicks) {
  Scene scene;
  auto* drops = scene.root()->make_child<InstancedMesh>("Drops", drop_mesh(), 3);
  auto* writer = scene.root()->make_child<SlotWriter>(drops);
  writer->on_tick = [](InstancedMesh& m) {
    for (int i = 0; i < 3; ++i) m.set_instance_transform(i, Transform3D(glm::vec3(0, float(i), 0)));
  };
  scene.step();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(drops->interpolated_instance_transform(i, 0.5).origin, glm::vec3(0, float(i), 0));
  writer->on_tick = [](InstancedMesh& m) {
    m.set_instance_transform(0, Transform3D(Basis::from_scale({3, 1, 1}), {10, 0, 0}));
    m.set_instance_transform(1, Transform3D(glm::vec3(10, 1, 0)));
    m.reset_interpolation(1);
  };
  scene.step();
  const Transform3D half = drops->interpolated_instance_transform(0, 0.5);
  EXPECT_EQ(half.origin, glm::vec3(5, 0, 0));
  EXPECT_FLOAT_EQ(half.basis.m[0][0], 2.0f);  // stretch blends too
  EXPECT_EQ(drops->interpolated_instance_transform(1, 0.5).origin, glm::vec3(10, 1, 0));
  writer->on_tick = nullptr;
  scene.step();
  EXPECT_EQ(drops->interpolated_instance_transform(0, 0.5).origin, glm::vec3(10, 0, 0));
  EXPECT_EQ(drops->interpolated_instance_transform(2, 0.5).origin, glm::vec3(0, 2, 0));
}
