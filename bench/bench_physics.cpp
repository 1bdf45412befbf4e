/*
 * Times one physics tick of a crowd of jointed bodies and reports the median beside the library's
 * own mean. Each body assembles itself from the game's ragdoll build data when it enters the
 * scene, then drives its joint motors again on every tick. The benchmark lays the bodies out on a
 * grid, lets them settle, and times each scene step with its own clock. The timed step therefore
 * covers the muscle code as well as the solver.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "game/body/ragdoll_body.h"
#include "platform/math/math_util.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/capsule_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/joint_6dof.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/sphere_shape.h"
#include "platform/physics/static_body.h"
#include "platform/scene/scene.h"

namespace {
using B = RagdollBody;

// The standing pose target of a part relative to its parent.
glm::quat pose_target(int part) {
  const B::BodyRow& row = B::build_data().rows[size_t(part)];
  return PoseComposer::pose_quat(B::POSE_STAND.at(B::TISSUE_OF[size_t(part)]), row.name.starts_with("l_"));
}

// One body of sixteen parts and fifteen motorised joints, its pelvis held kinematic at standing
// height; every tick its muscles servo each joint toward the standing pose.
class ChainBody : public SpatialNode {
 public:
  explicit ChainBody(const glm::vec3& at) : SpatialNode("body") {
    set_position(at);
    set_ticking(true);
  }

  // Counted in ready(), so it reads 0 until the body has entered a scene.
  int exceptions = 0;

 protected:
  void ready() override {
    // The game's body as built: its rows, torque limits and collision exceptions.
    const B::BuildData& data = B::build_data();
    // Filled in row order, so a part's number indexes parts, rows, parent and max_torque alike.
    std::vector<RigidBody*> parts;
    for (const B::BodyRow& r : data.rows) {
      auto* b = make_child<RigidBody>(r.name);
      b->set_position(r.centre);
      std::shared_ptr<Shape> shape;
      if (r.kind == B::PartShape::BOX) shape = std::make_shared<BoxShape>(r.size);
      if (r.kind == B::PartShape::CAPSULE) shape = std::make_shared<CapsuleShape>(r.size.x, r.size.y);
      if (r.kind == B::PartShape::SPHERE) shape = std::make_shared<SphereShape>(r.size.x);
      b->make_child<CollisionShape>(shape);
      b->set_mass(r.mass);
      b->set_collision_layer(B::L_RAGDOLL);
      b->set_collision_mask(B::PART_MASK);
      b->set_linear_damping(0.05f);
      b->set_angular_damping(0.4f);
      // A sleeping part would drop out of the step and make a settled crowd look cheaper than a
      // moving one.
      b->set_can_sleep(false);
      b->set_friction(r.name.find("foot") != std::string::npos ? 1.2f : 0.7f);
      parts.push_back(b);
    }
    parts[size_t(B::PELVIS)]->set_frozen(true);
    for (int i = 0; i < B::PART_COUNT; ++i) {
      const int p = data.parent[size_t(i)];
      // The root part has no parent, hence no joint and no muscle.
      if (p < 0) continue;
      const B::BodyRow& r = data.rows[size_t(i)];
      auto* j = make_child<Joint6DOF>("J_" + r.name);
      j->set_position(r.joint);
      // Parent first, child second: tick() relies on this order for the sign of its motor target.
      j->set_bodies(parts[size_t(p)], parts[size_t(i)]);
      const auto [lower, upper] = B::joint_limits(i);
      j->set_angular_limits(lower, upper);
      for (int a = 0; a < 3; ++a) j->set_motor_enabled(a, true);
      j->set_motor_max_torque(glm::vec3(data.max_torque[size_t(i)]));
      muscles_.push_back({j, parts[size_t(p)], parts[size_t(i)], pose_target(i), r.omega});
    }
    for (const auto& [a, b] : data.exceptions) {
      parts[size_t(a)]->add_collision_exception_with(parts[size_t(b)]);
      ++exceptions;
    }
  }

  void tick(double) override {
    for (Muscle& m : muscles_) {
      const glm::quat q = m.parent->global_transform().basis.quat();
      const glm::quat wanted = q * m.target;
      // The world-space rotation still missing between the child and its target, as axis times
      // angle.
      const glm::vec3 e = rotation_vector(wanted * glm::inverse(m.child->global_transform().basis.quat()));
      // Turned into the parent's frame and scaled by omega, so the speed shrinks with the error:
      // at omega 10, 0.5 rad asks for 5 rad/s.
      glm::vec3 w = m.omega * (glm::inverse(q) * e);
      const float len = glm::length(w);
      // Caps the speed but keeps the axis: 20 rad/s is scaled by 0.6 to 12.
      if (len > 12.0f) w *= 12.0f / len;
      m.joint->set_motor_target_velocity(-w);
    }
  }

 private:
  // The pointers are to children of this body, so they must not outlive it.
  struct Muscle {
    Joint6DOF* joint;
    RigidBody* parent;
    RigidBody* child;
    glm::quat target;
    float omega;
  };
  std::vector<Muscle> muscles_;
};
}  // namespace

// One 120 Hz tick of N sixteen-part bodies standing on a floor, pelvis held, muscles on.
static void BM_PhysicsRagdollChains(benchmark::State& state) {
  Scene scene;
  const int count = int(state.range(0));
  auto* floor = scene.root()->make_child<StaticBody>("floor");
  floor->set_position({0, -0.5f, 0});
  floor->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(100, 1, 100)));
  // The smallest square grid that holds them all: 40 bodies give a side of 7, so body 39 stands in
  // column 4, row 5, at x = 8, z = 10.
  const int side = int(std::ceil(std::sqrt(double(count))));
  int exceptions = 0;
  for (int i = 0; i < count; ++i) {
    auto* b = scene.root()->make_child<ChainBody>(glm::vec3((i % side) * 2.0f, 0, (i / side) * 2.0f));
    exceptions += b->exceptions;
  }
  scene.step_many(120);  // settle
  std::vector<double> ms;
  ms.reserve(1 << 16);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    scene.step();
    const auto t1 = std::chrono::steady_clock::now();
    // Samples past the reserved capacity are dropped, so the vector never reallocates during the
    // run.
    if (ms.size() < ms.capacity()) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  // Puts just the middle element in place, without a full sort; for an even count that is the
  // upper of the two middle samples.
  std::nth_element(ms.begin(), ms.begin() + long(ms.size() / 2), ms.end());
  state.counters["median_ms"] = ms.empty() ? 0.0 : ms[ms.size() / 2];
  state.counters["exceptions_per_body"] = double(exceptions) / count;
  state.counters["constraints"] = scene.world().service<PhysicsWorld>().constraint_count();
}
BENCHMARK(BM_PhysicsRagdollChains)->Arg(40)->Arg(100)->Unit(benchmark::kMillisecond)->MinTime(3.0);
