#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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
// The sixteen-part body: the central and right rows, mirrored into left ones.
struct PartRow {
  const char* name;
  const char* parent;
  char kind;  // b box, c capsule, s sphere
  glm::vec3 size;
  glm::vec3 centre;
  glm::vec3 anchor;
  float mass;
  glm::vec3 lo, hi;
  const char* group;
  float omega;
};

const PartRow kRows[] = {
    {"pelvis",
     "",
     'b',
     {0.3f, 0.18f, 0.18f},
     {0, 0.98f, 0},
     {0, 0, 0},
     11.0f,
     {0, 0, 0},
     {0, 0, 0},
     "core",
     0},
    {"abdomen",
     "pelvis",
     'b',
     {0.28f, 0.18f, 0.17f},
     {0, 1.17f, 0},
     {0, 1.07f, 0},
     8.0f,
     {-0.7f, -0.5f, -0.4f},
     {0.4f, 0.5f, 0.4f},
     "core",
     14},
    {"chest",
     "abdomen",
     'b',
     {0.34f, 0.26f, 0.2f},
     {0, 1.39f, 0},
     {0, 1.26f, 0},
     13.0f,
     {-0.5f, -0.5f, -0.35f},
     {0.35f, 0.5f, 0.35f},
     "core",
     14},
    {"head",
     "chest",
     's',
     {0.105f, 0, 0},
     {0, 1.66f, 0},
     {0, 1.53f, 0},
     5.0f,
     {-0.8f, -1.1f, -0.5f},
     {0.6f, 1.1f, 0.5f},
     "core",
     11},
    {"r_upperarm",
     "chest",
     'c',
     {0.05f, 0.3f, 0},
     {0.245f, 1.38f, 0},
     {0.245f, 1.5f, 0},
     2.0f,
     {-1.0f, -1.2f, -0.3f},
     {2.4f, 1.2f, 1.5f},
     "r_arm",
     10},
    {"r_forearm",
     "r_upperarm",
     'c',
     {0.045f, 0.28f, 0},
     {0.245f, 1.1f, 0},
     {0.245f, 1.235f, 0},
     1.5f,
     {-0.05f, -1.2f, -0.1f},
     {2.5f, 1.2f, 0.1f},
     "r_arm",
     9},
    {"r_hand",
     "r_forearm",
     'b',
     {0.06f, 0.15f, 0.09f},
     {0.245f, 0.89f, 0},
     {0.245f, 0.965f, 0},
     0.5f,
     {-0.8f, -0.3f, -0.4f},
     {0.8f, 0.3f, 0.4f},
     "r_arm",
     6},
    {"r_thigh",
     "pelvis",
     'c',
     {0.07f, 0.44f, 0},
     {0.1f, 0.7f, 0},
     {0.1f, 0.92f, 0},
     8.0f,
     {-0.5f, -0.6f, -0.3f},
     {1.9f, 0.6f, 0.8f},
     "r_leg",
     17},
    {"r_shin",
     "r_thigh",
     'c',
     {0.055f, 0.42f, 0},
     {0.1f, 0.27f, 0},
     {0.1f, 0.48f, 0},
     4.0f,
     {-2.4f, -0.2f, -0.05f},
     {0.05f, 0.2f, 0.05f},
     "r_leg",
     17},
    {"r_foot",
     "r_shin",
     'b',
     {0.09f, 0.06f, 0.24f},
     {0.1f, 0.03f, -0.05f},
     {0.1f, 0.07f, 0},
     1.2f,
     {-0.6f, -0.2f, -0.3f},
     {0.6f, 0.2f, 0.3f},
     "r_leg",
     12},
};

// Standing pose targets (x / z Euler angles) of the central and right parts.
struct PoseEntry {
  const char* part;
  float x, z;
};
const PoseEntry kStand[] = {{"abdomen", -0.03f, 0}, {"chest", 0.02f, 0}, {"r_upperarm", 0.05f, 0.12f},
                            {"r_forearm", 0.3f, 0}, {"r_hand", 0, 0},    {"r_thigh", 0.12f, 0.03f},
                            {"r_shin", -0.25f, 0},  {"r_foot", 0.13f, 0}};

std::string mirrored(const std::string& s) {
  return s.rfind("r_", 0) == 0 ? "l_" + s.substr(2) : s;
}

std::vector<PartRow> body_rows(std::vector<std::string>& names) {
  std::vector<PartRow> rows;
  names.reserve(64);
  for (const PartRow& r : kRows) {
    rows.push_back(r);
    if (std::strncmp(r.name, "r_", 2) != 0) continue;
    PartRow l = r;
    names.push_back(mirrored(r.name));
    l.name = names.back().c_str();
    names.push_back(mirrored(r.parent));
    l.parent = names.back().c_str();
    names.push_back(mirrored(r.group));
    l.group = names.back().c_str();
    l.centre.x = -r.centre.x;
    l.anchor.x = -r.anchor.x;
    l.lo = {r.lo.x, -r.hi.y, -r.hi.z};
    l.hi = {r.hi.x, -r.lo.y, -r.lo.z};
    rows.push_back(l);
  }
  return rows;
}

glm::quat pose_target(const std::string& part) {
  const bool left = part.rfind("l_", 0) == 0;
  const std::string key = left ? "r_" + part.substr(2) : part;
  for (const PoseEntry& e : kStand)
    if (key == e.part) return Basis::from_euler({e.x, 0, left ? -e.z : e.z}, EulerOrder::XYZ).quat();
  return glm::quat(1, 0, 0, 0);
}

// One body of sixteen parts and fifteen motorised joints, its pelvis held kinematic at standing
// height; every tick its muscles servo each joint toward the standing pose.
class ChainBody : public SpatialNode {
 public:
  static constexpr uint32_t L_WORLD = 1, L_PLAYER = 2, L_RAGDOLL = 4, L_PROPS = 8;

  explicit ChainBody(const glm::vec3& at) : SpatialNode("body") {
    set_position(at);
    set_ticking(true);
  }

  int exceptions = 0;

 protected:
  void ready() override {
    std::vector<std::string> names;
    const std::vector<PartRow> rows = body_rows(names);
    std::vector<RigidBody*> parts;
    for (const PartRow& r : rows) {
      auto* b = make_child<RigidBody>(r.name);
      b->set_position(r.centre);
      std::shared_ptr<Shape> shape;
      if (r.kind == 'b') shape = std::make_shared<BoxShape>(r.size);
      if (r.kind == 'c') shape = std::make_shared<CapsuleShape>(r.size.x, r.size.y);
      if (r.kind == 's') shape = std::make_shared<SphereShape>(r.size.x);
      b->make_child<CollisionShape>(shape);
      b->set_mass(r.mass);
      b->set_collision_layer(L_RAGDOLL);
      b->set_collision_mask(L_WORLD | L_PLAYER | L_RAGDOLL | L_PROPS);
      b->set_linear_damping(0.05f);
      b->set_angular_damping(0.4f);
      b->set_can_sleep(false);
      b->set_friction(std::strstr(r.name, "foot") ? 1.2f : 0.7f);
      parts.push_back(b);
    }
    parts[0]->set_frozen(true);
    auto index_of = [&](const std::string& n) {
      for (size_t i = 0; i < rows.size(); ++i)
        if (n == rows[i].name) return int(i);
      return -1;
    };
    for (size_t i = 1; i < rows.size(); ++i) {
      const PartRow& r = rows[i];
      const int p = index_of(r.parent);
      auto* j = make_child<Joint6DOF>(std::string("J_") + r.name);
      j->set_position(r.anchor);
      j->set_bodies(parts[size_t(p)], parts[i]);
      j->set_angular_limits(-r.hi, -r.lo);
      for (int a = 0; a < 3; ++a) j->set_motor_enabled(a, true);
      // Torque limit from the mass the joint carries.
      float moment = 0.0f;
      for (size_t k = i; k < rows.size(); ++k) {
        bool below = k == i;
        for (int q = index_of(rows[k].parent); q > 0 && !below; q = index_of(rows[size_t(q)].parent))
          below = size_t(q) == i;
        if (below) moment += rows[k].mass * glm::length(rows[k].centre - r.anchor);
      }
      j->set_motor_max_torque(glm::vec3(9.8f * moment * 3.0f + 4.0f));
      muscles_.push_back({j, parts[size_t(p)], parts[i], pose_target(r.name), r.omega});
    }
    // No collisions inside a group, between core and legs, or between parent and child.
    auto leg = [](const std::string& g) { return g == "r_leg" || g == "l_leg"; };
    for (size_t a = 0; a < rows.size(); ++a) {
      for (size_t b = a + 1; b < rows.size(); ++b) {
        const std::string ga = rows[a].group, gb = rows[b].group;
        const bool skip = ga == gb || (ga == "core" && leg(gb)) || (gb == "core" && leg(ga)) ||
                          rows[a].parent == std::string(rows[b].name) ||
                          rows[b].parent == std::string(rows[a].name);
        if (!skip) continue;
        parts[a]->add_collision_exception_with(parts[b]);
        ++exceptions;
      }
    }
  }

  void tick(double) override {
    for (Muscle& m : muscles_) {
      const glm::quat q = m.parent->global_transform().basis.quat();
      const glm::quat wanted = q * m.target;
      const glm::vec3 e = rotation_vector(wanted * glm::inverse(m.child->global_transform().basis.quat()));
      glm::vec3 w = m.omega * (glm::inverse(q) * e);
      const float len = glm::length(w);
      if (len > 12.0f) w *= 12.0f / len;
      m.joint->set_motor_target_velocity(-w);
    }
  }

 private:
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
    if (ms.size() < ms.capacity()) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::nth_element(ms.begin(), ms.begin() + long(ms.size() / 2), ms.end());
  state.counters["median_ms"] = ms.empty() ? 0.0 : ms[ms.size() / 2];
  state.counters["exceptions_per_body"] = double(exceptions) / count;
  state.counters["constraints"] = scene.world().service<PhysicsWorld>().constraint_count();
}
BENCHMARK(BM_PhysicsRagdollChains)->Arg(40)->Arg(100)->Unit(benchmark::kMillisecond)->MinTime(3.0);
