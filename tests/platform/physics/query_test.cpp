#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "physics_test_scene.h"

namespace {
// A floor (layer 1), a static block A (layer 2) standing on it at the origin and a frozen rigid
// block B (layer 4) three metres along +Z; each 0.5 m cube centred at y = 1.
struct QueryScene {
  PhysicsTestScene t;
  StaticBody* floor = nullptr;
  StaticBody* a = nullptr;
  RigidBody* b = nullptr;

  QueryScene() {
    floor = t.floor();
    a = t.add_body<StaticBody>(std::make_shared<BoxShape>(glm::vec3(0.5f)), Transform3D(glm::vec3(0, 1, 0)));
    a->set_collision_layer(2);
    a->set_meta("part", std::string("a"));
    b = t.box({0, 1, 3});
    b->set_frozen(true);
    b->set_collision_layer(4);
  }
};

std::string name_of(const PhysicsBody* body) {
  return body ? body->name() : "none";
}
}  // namespace

TEST(Query, RayTable) {
  QueryScene s;
  s.floor->set_name("floor");
  s.a->set_name("a");
  s.b->set_name("b");
  const PhysicsBody* only_a[] = {s.a};
  struct Case {
    glm::vec3 from, to;
    uint32_t mask;
    std::span<const PhysicsBody* const> exclude;
    uint32_t kinds;
    std::string hit;
    float y;
  };
  const uint32_t all = PhysicsBody::ALL_KINDS;
  const Case cases[] = {
      {{0, 5, 0}, {0, -5, 0}, 0xFF, {}, all, "a", 1.25f},
      {{0, 5, 0}, {0, -5, 0}, 1, {}, all, "floor", 0.0f},
      {{0, 5, 0}, {0, -5, 0}, 0xFF, only_a, all, "floor", 0.0f},
      {{0, 5, 0}, {0, -5, 0}, 0xFF, {}, PhysicsBody::RIGID, "none", 0.0f},
      {{0, 5, 3}, {0, -5, 3}, 0xFF, {}, PhysicsBody::RIGID, "b", 1.25f},
      {{0, 5, 3}, {0, -5, 3}, 3, {}, all, "floor", 0.0f},
      {{0, 5, 0}, {0, -5, 0}, 0, {}, all, "none", 0.0f},
  };
  for (const Case& c : cases) {
    RayQuery q;
    q.from = c.from;
    q.to = c.to;
    q.mask = c.mask;
    q.exclude = c.exclude;
    q.kinds = c.kinds;
    RayHit hit;
    s.t.world().intersect_ray(q, hit);
    EXPECT_EQ(name_of(hit.body), c.hit) << "mask " << c.mask << " kinds " << c.kinds;
    if (hit) {
      EXPECT_NEAR(hit.position.y, c.y, 1e-3f);
      EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
      EXPECT_EQ(hit.shape, 0);
    }
  }
}

TEST(Query, RayHitCarriesTheNodeAndItsMetadata) {
  QueryScene s;
  RayQuery q;
  q.from = {0, 1, -5};
  q.to = {0, 1, 5};
  RayHit hit;
  ASSERT_TRUE(s.t.world().intersect_ray(q, hit));
  EXPECT_EQ(hit.body, s.a);
  EXPECT_EQ(std::get<std::string>(hit.body->get_meta("part")), "a");
  EXPECT_NEAR(hit.position.z, -0.25f, 1e-3f);
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);
}

// A ray that starts on a surface, or inside the shape, and leaves it does not hit that shape.
TEST(Query, RayLeavingASurfaceDoesNotHitIt) {
  QueryScene s;
  RayHit hit;
  RayQuery up;
  up.from = {0, 1.25f, 0};
  up.to = {0, 4, 0};
  EXPECT_FALSE(s.t.world().intersect_ray(up, hit)) << name_of(hit.body);
  RayQuery out_of_block;
  out_of_block.from = {0, 1, 0};
  out_of_block.to = {0, -1, 0};
  ASSERT_TRUE(s.t.world().intersect_ray(out_of_block, hit));
  EXPECT_EQ(hit.body, s.floor);
}

TEST(Query, RayReportsWhichColliderOfABodyItHit) {
  PhysicsTestScene t;
  auto* body = t.scene.root()->make_child<StaticBody>();
  body->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(0.5f)))->set_position({-1, 0, 0});
  body->make_child<CollisionShape>(std::make_shared<SphereShape>(0.25f))->set_position({1, 0, 0});
  RayQuery q;
  q.from = {1, 5, 0};
  q.to = {1, -5, 0};
  RayHit hit;
  ASSERT_TRUE(t.world().intersect_ray(q, hit));
  EXPECT_EQ(hit.shape, 1);
  EXPECT_EQ(body->collider(hit.shape)->shape()->kind(), ShapeKind::SPHERE);
  EXPECT_NEAR(hit.position.y, 0.25f, 1e-3f);
}

TEST(Query, OverlapTable) {
  QueryScene s;
  const PhysicsBody* only_a[] = {s.a};
  SphereShape small(0.3f), large(1.2f);
  BoxShape slab(glm::vec3(4, 0.2f, 8));
  CapsuleShape capsule(0.2f, 1.0f);
  struct Case {
    const Shape* shape;
    glm::vec3 at;
    uint32_t mask;
    std::span<const PhysicsBody* const> exclude;
    int max;
    int count;
  };
  const Case cases[] = {
      {&small, {0, 1, 0}, 0xFF, {}, 32, 1},       {&small, {0, 1, 0}, 1, {}, 32, 0},
      {&large, {0, 1, 0}, 0xFF, {}, 32, 2},       {&large, {0, 1, 0}, 0xFF, {}, 1, 1},
      {&large, {0, 1, 0}, 0xFF, only_a, 32, 1},   {&slab, {0, 1, 1.5f}, 0xFF, {}, 32, 2},
      {&slab, {0, 1, 1.5f}, 0xFF, only_a, 32, 1}, {&capsule, {0, 2, 3}, 0xFF, {}, 32, 0},
      {&capsule, {0, 1.6f, 3}, 0xFF, {}, 32, 1},
  };
  std::vector<ShapeHit> hits;
  for (const Case& c : cases) {
    ShapeQuery q;
    q.shape = c.shape;
    q.transform = Transform3D(c.at);
    q.mask = c.mask;
    q.exclude = c.exclude;
    q.max_results = c.max;
    EXPECT_EQ(s.t.world().intersect_shape(q, hits), c.count) << int(c.shape->kind()) << " at z " << c.at.z;
    for (const ShapeHit& h : hits) EXPECT_FALSE(h.body == s.a && !c.exclude.empty());
  }
}

TEST(Query, CastTable) {
  QueryScene s;
  const PhysicsBody* only_a[] = {s.a};
  SphereShape ball(0.25f);
  struct Case {
    glm::vec3 from, motion;
    uint32_t mask;
    std::span<const PhysicsBody* const> exclude;
    float unsafe;
  };
  const Case cases[] = {
      {{0, 3, 0}, {0, -4, 0}, 0xFF, {}, 0.375f},  // onto A's top
      {{0, 3, 0}, {0, -4, 0}, 1, {}, 0.6875f},    // A unseen: onto the floor
      {{0, 3, 0}, {0, -4, 0}, 0xFF, only_a, 0.6875f},
      {{0, 3, 0}, {0, 1, 0}, 0xFF, {}, 1.0f},  // away from everything
      {{0, 1, 0}, {0, 2, 0}, 0xFF, {}, 0.0f},  // starts inside A
  };
  for (const Case& c : cases) {
    ShapeQuery q;
    q.shape = &ball;
    q.transform = Transform3D(c.from);
    q.mask = c.mask;
    q.exclude = c.exclude;
    const CastResult r = s.t.world().cast_motion(q, c.motion);
    EXPECT_NEAR(r.unsafe, c.unsafe, 2e-3f) << c.from.y << " mask " << c.mask;
    EXPECT_LE(r.safe, r.unsafe);
    if (c.unsafe > 0 && c.unsafe < 1) {
      EXPECT_GT(r.safe, c.unsafe - 0.01f);
      EXPECT_NEAR(r.normal.y, 1.0f, 1e-3f);
    }
  }
}

TEST(Query, StaticCollidersListEveryStaticShapeWithItsPlace) {
  QueryScene s;
  std::vector<StaticCollider> list;
  s.t.world().static_colliders(list);
  ASSERT_EQ(list.size(), 2u);  // the floor and A, not the rigid B
  const StaticCollider& a = list[1].body == s.a ? list[1] : list[0];
  EXPECT_EQ(a.kind, ShapeKind::BOX);
  EXPECT_EQ(a.size, glm::vec3(0.5f));
  EXPECT_EQ(a.transform.origin, glm::vec3(0, 1, 0));
  EXPECT_EQ(a.layer, 2u);
}

// Rays that look for no crowd layer search a tree without the crowd's bodies. Whatever moves,
// changes layer or leaves, they must find what a search of the whole world finds with the crowd
// excluded: bounds follow falling props, a block moved by code and a body's new layer.
TEST(Query, RaysPastTheCrowdFindWhatTheWholeWorldFinds) {
  constexpr uint32_t WORLD = 1, CROWD = 8, PROPS = 16;
  PhysicsTestScene t;
  t.floor();
  std::vector<const PhysicsBody*> crowd;
  std::vector<RigidBody*> crowd_boxes;
  for (int i = 0; i < 24; ++i) {
    RigidBody* b = t.box({float(i % 6) - 2.5f, 0.3f + 0.6f * float(i / 6), 0.0f});
    b->set_frozen(true);
    b->set_collision_layer(CROWD);
    crowd_boxes.push_back(b);
    crowd.push_back(b);
  }
  t.world().add_crowd_layers(CROWD);
  std::vector<RigidBody*> props;
  for (int i = 0; i < 6; ++i) {
    RigidBody* p = t.box({float(i) - 2.5f, 3.0f + 0.4f * float(i), 0.2f * float(i % 3)}, glm::vec3(0.3f));
    p->set_collision_layer(PROPS);
    p->set_collision_mask(WORLD | PROPS);
    props.push_back(p);
  }
  StaticBody* block = t.add_body<StaticBody>(std::make_shared<BoxShape>(glm::vec3(0.5f)),
                                             Transform3D(glm::vec3(4, 0.25f, 0)));
  RigidBody* mixed = t.box({-4, 0.25f, 0});
  mixed->set_frozen(true);
  mixed->set_collision_layer(CROWD | WORLD);

  auto compare = [&](int tick) {
    for (float x = -4.5f; x <= 4.5f; x += 0.25f)
      for (float z = -0.5f; z <= 0.75f; z += 0.25f) {
        RayQuery q;
        q.from = {x, 6.0f, z};
        q.to = {x, -1.0f, z};
        q.mask = WORLD | PROPS;
        RayHit past;
        t.world().intersect_ray(q, past);
        q.mask |= CROWD;
        q.exclude = crowd;
        RayHit whole;
        t.world().intersect_ray(q, whole);
        ASSERT_EQ(past.body, whole.body) << "tick " << tick << " at " << x << ", " << z;
        if (past) EXPECT_NEAR(past.position.y, whole.position.y, 1e-5f);
      }
  };
  for (int tick = 0; tick < 240; ++tick) {
    if (tick == 60) block->set_position({2.0f, 1.5f, 0.0f});  // moved by code between ticks
    if (tick == 90) {
      // A crowd box taken out of the crowd is seen from now on.
      crowd_boxes[3]->set_collision_layer(PROPS);
      std::erase(crowd, crowd_boxes[3]);
    }
    if (tick == 120) props[2]->free_later();  // gone after this tick: never hit again
    compare(tick);
    if (::testing::Test::HasFatalFailure()) return;
    t.scene.step();
  }
  RayQuery down;
  down.from = {-4, 6, 0};
  down.to = {-4, -1, 0};
  down.mask = WORLD;
  RayHit hit;
  ASSERT_TRUE(t.world().intersect_ray(down, hit));
  EXPECT_EQ(hit.body, mixed);  // a body on a crowd layer and another is still seen through the other
}
