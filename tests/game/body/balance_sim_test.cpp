#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "game/body/active_ragdoll.h"
#include "game/shell/game.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/scene/scene.h"

namespace {
using S = RagdollBody::State;

struct FloorScene {
  Scene scene;
  explicit FloorScene(int seed) {
    Game::get().reset();
    Game::get().test_seed = seed;
    auto floor = std::make_unique<StaticBody>("Floor");
    floor->set_position({0, -0.5f, 0});
    floor->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(60, 1, 60)));
    scene.root()->add_child(std::move(floor));
  }
  ActiveRagdoll* spawn(const glm::vec3& at, float yaw = 0.0f) {
    auto body = std::make_unique<ActiveRagdoll>();
    body->set_position(at);
    body->set_rotation({0, yaw, 0});
    return scene.root()->add_child(std::move(body));
  }
};
}  // namespace

TEST(BalanceSim, Explore) {
  const char* sc = std::getenv("SCEN");
  if (!sc) GTEST_SKIP();
  const std::string scen = sc;
  for (int seed = 1; seed <= 2; ++seed) {
    FloorScene s(seed);
    ActiveRagdoll* b = s.spawn({0, 0, 0});
    s.scene.step_many(120);
    float speed = std::getenv("SPEED") ? std::atof(std::getenv("SPEED")) : 0.9f;
    float dist = std::getenv("DIST") ? std::atof(std::getenv("DIST")) : 5.0f;
    if (scen == "walk") {
      b->_goal = {0, 0, -dist};
      b->_has_goal = true;
      b->_goal_speed = speed;
    } else if (scen == "turn") {
      b->facing = 1.5708f;
    } else if (scen == "shove") {
      b->shove_off({1, 0, 0});
    } else if (scen == "crawl") {
      b->leg_hp = {0.0f, 0.0f};
    }
    int steps = 0;
    bool was_r = false, was_l = false;
    for (int t = 0; t < 120 * 15; ++t) {
      s.scene.step();
      if (b->_feet.r.stepping && !was_r) steps++;
      if (b->_feet.l.stepping && !was_l) steps++;
      was_r = b->_feet.r.stepping;
      was_l = b->_feet.l.stepping;
      if (t % 30 == 0) {
        glm::vec3 p = b->parts[RagdollBody::PELVIS]->global_position();
        glm::vec3 v = b->parts[RagdollBody::PELVIS]->linear_velocity();
        std::printf("seed %d t %.2f st %d %s p %.3f %.3f %.3f v %.2f %.2f vdes %.2f goal %d steps %d face %.2f up %.2f\n",
                    seed, t / 120.0, int(b->state), b->_getup_phase.c_str(), p.x, p.y, p.z, v.x, v.z, glm::length(b->_v_des),
                    int(b->_has_goal), steps, b->facing,
                    b->parts[RagdollBody::CHEST]->global_transform().basis.y().y);
      }
    }
  }
}

TEST(BalanceSim, ExploreCrawl) {
  if (!std::getenv("CRAWL")) GTEST_SKIP();
  FloorScene s(1);
  ActiveRagdoll* b = s.spawn({0, 0, 0});
  s.scene.step_many(120);
  b->leg_hp = {0.0f, 0.0f};
  for (int t = 0; t < 120 * 12; ++t) {
    s.scene.step();
    if (t > 120 * 4 && t % 6 == 0) {
      const auto& ps = b->_ps;
      glm::vec3 p = ps[RagdollBody::PELVIS].pos;
      glm::vec3 c = ps[RagdollBody::CHEST].pos;
      int hand = b->_crawl_side == 'l' ? RagdollBody::L_HAND : RagdollBody::R_HAND;
      glm::vec3 h = ps[hand].pos;
      glm::vec3 face = -ps[RagdollBody::CHEST].basis.z();
      int ua = hand - 4, fa = hand - 2;
      const auto& data = RagdollBody::build_data();
      for (int i : {ua, fa, hand, (int)RagdollBody::CHEST, (int)RagdollBody::ABDOMEN}) {
        const glm::quat parent = ps[data.parent[i]].rot;
        const glm::quat child = ps[i].rot;
        const glm::vec3 e = RagdollBody::_quat_to_vec(b->targets[i] * glm::inverse(glm::inverse(parent) * child));
        std::printf("   err %s %.2f %.2f %.2f", RagdollBody::PART_NAMES[i], e.x, e.y, e.z);
      }
      std::printf("\n");
      std::printf("   ua y %.3f fa y %.3f hand y %.3f chest y %.3f | local hand %.2f %.2f %.2f\n", ps[ua].pos.y, ps[fa].pos.y, h.y, c.y,
                  ps[RagdollBody::CHEST].basis.xform_inv(h - c).x, ps[RagdollBody::CHEST].basis.xform_inv(h - c).y, ps[RagdollBody::CHEST].basis.xform_inv(h - c).z);
      std::printf("t %.2f crawl %d side %c ph %.2f hold %.2f p %.2f %.2f %.2f c %.2f %.2f %.2f hand %.2f %.2f %.2f plant %.2f %.2f haul %.2f down %.2f str %.2f\n",
                  t / 120.0, int(b->_crawling), b->_crawl_side, b->_crawl_ph, b->_crawl_hold, p.x, p.y, p.z, c.x, c.y, c.z,
                  h.x, h.y, h.z, b->_plant.x, b->_plant.z, b->_haul, -face.y, b->strength);
    }
  }
}
