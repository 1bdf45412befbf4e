// The driven body's locomotion and posture at the 120 Hz tick, in the default hall: walking,
// running, crouching and backing on the floor and up the wide ramp, the jump, the request to get
// up, lying on the side the look asks for, rolling over, crawling, the head's look, the take-over
// and the undriven body that is a plain ragdoll.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "game/core/game.h"
#include "game/modes/level.h"
#include "game/player/player_body.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/scene/scene.h"

namespace {

using R = RagdollBody;
using S = RagdollBody::State;
using W = PlayerBody::LieWish;

// A clear lane of the hall's floor along z = 16 (walked toward -x), and the wide ramp by the
// platform: its foot at z = 5.6 and its top 2.5 m up at z = 13, 5 m wide, rising toward +z.
const glm::vec3 FLOOR_START(2.0f, 0.02f, 16.0f);
constexpr float FLOOR_YAW = kHalfPi;  // faces -x
const glm::vec3 RAMP_START(-17.5f, 0.02f, 5.0f);
constexpr float RAMP_YAW = kPi;  // faces +z, up the ramp

// A plain new body (the player's role), placed and turned.
std::unique_ptr<PlayerBody> make_driven(const glm::vec3& at, float yaw) {
  auto made = std::make_unique<PlayerBody>();
  made->set_position(at);
  made->set_rotation({0.0f, yaw, 0.0f});
  made->view_yaw = yaw;
  return made;
}

// The default hall with one driven body in it; the test writes the body's controls, as a driver
// would, before the ticks it steps.
struct Hall {
  Scene scene;
  PlayerBody* b = nullptr;

  explicit Hall(const glm::vec3& at = FLOOR_START, float yaw = FLOOR_YAW, int seed = 1) {
    Game::get().reset();
    Game::get().test_seed = seed;
    scene.root()->add_child(std::make_unique<Level>());
    b = add(make_driven(at, yaw));
    run(0.5);  // standing
  }
  PlayerBody* add(std::unique_ptr<PlayerBody> body) { return scene.root()->add_child(std::move(body)); }
  void run(double s) { scene.step_many(int(std::lround(s * Scene::TICKS_PER_SECOND))); }
  glm::vec3 pelvis() const { return b->part(R::PELVIS)->global_position(); }
  // The chest's face direction.
  glm::vec3 face() const { return -b->part(R::CHEST)->global_transform().basis.z(); }
  void fall_down() {
    b->_fall();
    run(2.5);
  }
};

float heading(const glm::vec3& d) {
  return std::atan2(-d.x, -d.z);
}

// The speed of each gait along the input, on the flat and up the ramp. The backward part never
// exceeds 0.9 m/s; "sprint" runs only with a forward part; a longer input is clamped to 1.
TEST(PlayerBodyMotion, EachGaitWalksAlongTheInputAtItsSpeedOnTheFloorAndUpTheRamp) {
  struct Case {
    const char* name;
    glm::vec2 move;
    bool sprint, crouch;
    float view;  // yaw, rad, against the way walked
    float speed;
    float within = 0.15f;  // share of the speed
  };
  // The way walked is the lane's (or the ramp's) heading; `view` turns the view from it so that
  // the input points that way.
  const float d = 0.70710678f;
  const Case cases[] = {
      {"walk", {0, -1}, false, false, 0.0f, 1.3f},
      {"run", {0, -1}, true, false, 0.0f, 2.4f},
      {"crouch", {0, -1}, false, true, 0.0f, 0.6f},
      {"back", {0, 1}, false, false, kPi, 0.9f},
      {"crouched back", {0, 1}, false, true, kPi, 0.6f},
      {"sprint back", {0, 1}, true, false, kPi, 0.9f},
      {"sprint sideways", {1, 0}, true, false, kHalfPi, 1.3f},
      // The running gait loses a little more when the body does not face its way (2.0-2.1 m/s).
      {"sprint forward diagonal", {d, -d}, true, false, 0.25f * kPi, 2.4f, 0.2f},
      {"input too long", {0, -3}, false, false, 0.0f, 1.3f},
  };
  for (const bool ramp : {false, true}) {
    for (const Case& c : cases) {
      const float way = ramp ? RAMP_YAW : FLOOR_YAW;
      Hall h(ramp ? RAMP_START : FLOOR_START, way + c.view);
      h.b->move = c.move;
      h.b->sprint = c.sprint;
      h.b->crouch = c.crouch;
      h.run(1.5);
      const glm::vec3 a = h.pelvis();
      h.run(2.0);
      const glm::vec3 gone = horizontal(h.pelvis() - a);
      const std::string what = std::string(ramp ? "ramp: " : "floor: ") + c.name;
      std::printf("[figures] %s %.2f m/s\n", what.c_str(), double(glm::length(gone) / 2.0f));
      EXPECT_NEAR(glm::length(gone) / 2.0f, c.speed, c.within * c.speed) << what;
      EXPECT_LT(std::fabs(wrap_angle(heading(gone) - way)), 0.2f) << what;
      EXPECT_EQ(h.b->state(), S::STAND) << what;
      if (ramp) {
        EXPECT_GT(h.pelvis().y - a.y, 0.3f * c.speed) << what << ": up the ramp";
      }
    }
  }
}

// Down the platform's ramp from its 2.5 m top, walking, running and crouched: walking and
// running keep their speed on the slope (within 15 %, and 20 % running), and every gait reaches
// the foot standing all the way. Crouched, the slope carries the body faster than its 0.6 m/s
// (about 0.74): its speed is only shown.
TEST(PlayerBodyMotion, EachGaitWalksDownTheRampOnItsFeet) {
  struct Case {
    const char* name;
    bool sprint, crouch;
    float speed;
    float within;  // share of the speed; 0: not checked
  };
  const Case cases[] = {
      {"walk", false, false, 1.3f, 0.15f},
      {"run", true, false, 2.4f, 0.2f},
      {"crouch", false, true, 0.6f, 0.0f},
  };
  // The platform's top edge is at z = 13, the ramp's foot at z = 5.6; yaw 0 faces -z, down.
  const glm::vec3 top(-17.5f, 2.52f, 14.0f);
  for (const Case& c : cases) {
    Hall h(top, 0.0f);
    h.b->move = {0, -1};
    h.b->sprint = c.sprint;
    h.b->crouch = c.crouch;
    int ticks = 0;
    while (h.pelvis().z > 12.0f && ticks < 10 * Scene::TICKS_PER_SECOND) {
      h.scene.step();
      ++ticks;
    }
    const glm::vec3 a = h.pelvis();
    // A stretch of the slope itself, short of its foot for the slowest gait.
    const double t = std::min(2.0, 5.0 / c.speed);
    h.run(t);
    const glm::vec3 gone = horizontal(h.pelvis() - a);
    const std::string what = std::string("down the ramp: ") + c.name;
    std::printf("[figures] %s %.2f m/s\n", what.c_str(), double(glm::length(gone) / float(t)));
    if (c.within > 0.0f) EXPECT_NEAR(glm::length(gone) / float(t), c.speed, c.within * c.speed) << what;
    EXPECT_LT(h.pelvis().y - a.y, -0.25f * c.speed * float(t)) << what << ": down the slope";
    EXPECT_EQ(h.b->state(), S::STAND) << what;
    while (h.pelvis().z > 4.5f && ticks < 30 * Scene::TICKS_PER_SECOND) {
      h.scene.step();
      ++ticks;
      ASSERT_EQ(h.b->state(), S::STAND) << what << " at z " << h.pelvis().z;
    }
    EXPECT_EQ(h.b->state(), S::STAND) << what << ": at the foot";
    EXPECT_LT(h.pelvis().y, 1.2f) << what << ": on the floor";
  }
}

// A control a remote's record can fill with anything: no number changes neither the heading nor
// the walk, and the body stays whole.
TEST(PlayerBodyMotion, ControlsThatAreNoNumberChangeNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Hall h;
  h.b->move = {0, -1};
  h.run(1.0);
  const float facing = h.b->facing();
  h.b->move = {nan, -1};
  h.b->view_yaw = nan;
  h.run(1.0);
  EXPECT_EQ(h.b->facing(), facing);
  EXPECT_TRUE(is_finite(h.b->walk_velocity()));
  EXPECT_TRUE(is_finite(h.pelvis()));
  EXPECT_EQ(h.b->state(), S::STAND);
  h.b->view_yaw = FLOOR_YAW;
  h.b->view_pitch = nan;
  h.run(0.5);
  EXPECT_EQ(h.b->facing(), facing);
  EXPECT_EQ(h.b->look_goal(), glm::vec2(0.0f));
}

// A jump lifts the pelvis about 3.2^2 / 19.6 = 0.52 m and ends on the feet 0.15 to 0.9 s later.
TEST(PlayerBodyMotion, AJumpLiftsThePelvisAndLandsOnTheFeet) {
  for (const bool ramp : {false, true}) {
    Hall h(ramp ? RAMP_START + glm::vec3(0, 0.9f, 3.0f) : FLOOR_START, ramp ? RAMP_YAW : FLOOR_YAW);
    h.run(1.0);
    const float y0 = h.pelvis().y;
    EXPECT_EQ(h.b->jump(), "");
    EXPECT_FLOAT_EQ(h.b->air_time(), PlayerBody::JUMP_AIR);
    float top = y0, air = 0.0f;
    while (h.b->air_time() > 0.0f && air < 2.0f) {
      h.scene.step();
      air += 1.0f / 120.0f;
      top = std::max(top, h.pelvis().y);
      ASSERT_EQ(h.b->state(), S::STAND) << "the air phase is neither a fall nor a stagger";
    }
    std::printf("[figures] %s jump: rise %.3f m, air %.2f s\n", ramp ? "ramp" : "floor", double(top - y0),
                double(air));
    EXPECT_NEAR(top - y0, 0.52f, 0.15f) << ramp;
    EXPECT_GE(air, 0.15f) << ramp;
    EXPECT_LE(air, 0.9f + 1.0f / 120.0f + 1e-3f) << ramp;  // counted up to the tick that ends it
    for (int i = 0; i < 120; ++i) {
      h.scene.step();
      ASSERT_EQ(h.b->state(), S::STAND) << ramp << ": landed on its feet";
    }
  }
}

// No jump crouched, within the cooldown, staggering or with no ground under the pelvis: "" and
// nothing changes.
TEST(PlayerBodyMotion, AJumpIsRefusedSilentlyWhenTheBodyCannotSpring) {
  struct Case {
    const char* name;
    void (*set)(Hall&);
  };
  const Case cases[] = {
      {"crouched",
       [](Hall& h) {
         h.b->crouch = true;
         h.run(0.5);
       }},
      {"within the cooldown",
       [](Hall& h) {
         h.b->jump();
         h.run(1.0 / 120.0 * 40);  // landed? not yet: 0.33 s
       }},
      {"staggering", [](Hall& h) { RagdollInspector::state(*h.b) = S::STAGGER; }},
  };
  for (const Case& c : cases) {
    Hall h;
    c.set(h);
    const float air = h.b->air_time(), cd = h.b->jump_cooldown();
    const float vy = h.b->part(R::PELVIS)->linear_velocity().y;
    EXPECT_EQ(h.b->jump(), "") << c.name;
    EXPECT_EQ(h.b->air_time(), air) << c.name;
    EXPECT_EQ(h.b->jump_cooldown(), cd) << c.name;
    EXPECT_EQ(h.b->part(R::PELVIS)->linear_velocity().y, vy) << c.name;
  }
  // Built 3 m over the floor: nothing within the 1.6 m ground ray.
  Hall h;
  PlayerBody* high = h.add(make_driven(FLOOR_START + glm::vec3(-4, 3, 0), FLOOR_YAW));
  h.scene.step();
  RagdollInspector::state(*high) = S::STAND;  // not fallen yet
  ASSERT_FALSE(high->grounded());
  EXPECT_EQ(high->jump(), "");
  EXPECT_EQ(high->air_time(), 0.0f);
}

// Down, "jump" asks to get up: refused with a dead leg, pending but too weak at 15 % health,
// and at once (in the same tick) when able. Without a request the body stays down.
TEST(PlayerBodyMotion, DownAJumpAsksToGetUpOrSaysWhyNot) {
  Hall h;
  h.fall_down();
  ASSERT_EQ(h.b->state(), S::DOWN);
  h.run(4.0);
  EXPECT_EQ(h.b->state(), S::DOWN) << "a driven body rises only when asked";

  RagdollInspector::leg_hp(*h.b) = {0.0f, 1.0f};
  EXPECT_EQ(h.b->jump(), "his legs won't hold him");
  EXPECT_EQ(h.b->up_asked(), 0.0f);
  RagdollInspector::leg_hp(*h.b) = {1.0f, 1.0f};

  h.b->set_health(0.15f * h.b->max_health());
  EXPECT_EQ(h.b->jump(), "too weak to get up");
  EXPECT_EQ(h.b->up_asked(), PlayerBody::UP_ASK_T);
  h.run(1.6);
  EXPECT_EQ(h.b->state(), S::DOWN);
  EXPECT_EQ(h.b->up_asked(), 0.0f) << "the request lapsed";

  h.b->set_health(h.b->max_health());
  EXPECT_EQ(h.b->jump(), "");
  h.scene.step();
  EXPECT_EQ(h.b->state(), S::GETUP);
  EXPECT_EQ(h.b->up_asked(), 0.0f) << "cleared off the ground";
  h.run(4.0);
  EXPECT_EQ(h.b->state(), S::STAND);
}

// Looking up lies the body on its back; looking 0.5 rad down then rolls it onto its front, and the
// roll goes on until the face points 0.6 down.
TEST(PlayerBodyMotion, TheLookChoosesTheSideToLieOnAndTheRollGoesOnToIt) {
  for (const bool ramp : {false, true}) {
    Hall h(ramp ? RAMP_START + glm::vec3(0, 0.9f, 3.0f) : FLOOR_START, ramp ? RAMP_YAW : FLOOR_YAW);
    h.fall_down();
    ASSERT_EQ(h.b->state(), S::DOWN);
    h.b->view_pitch = 0.5f;
    h.run(3.0);
    EXPECT_EQ(h.b->lie_want(), W::BACK);
    EXPECT_GT(glm::dot(h.face(), glm::vec3(0, 1, 0)), 0.3f) << ramp << ": on the back";
    h.b->view_pitch = -0.5f;
    float t = 0.0f;
    bool rolled = false;
    while (t < 2.5f && !(rolled && h.b->roll_sign() == 0)) {
      h.scene.step();
      t += 1.0f / 120.0f;
      rolled = rolled || h.b->roll_sign() != 0;
    }
    std::printf("[figures] %s back to front: %.2f s\n", ramp ? "ramp" : "floor", double(t));
    EXPECT_TRUE(rolled) << ramp;
    EXPECT_LT(t, 2.5f) << ramp;
    EXPECT_GE(glm::dot(h.face(), glm::vec3(0, -1, 0)), PlayerBody::ROLLED - 0.1f) << ramp;
    EXPECT_EQ(h.b->lie_want(), W::FRONT);
    h.run(1.0);
    EXPECT_EQ(h.b->roll_sign(), 0) << ramp << ": it stays on the front";
    EXPECT_EQ(h.b->state(), S::DOWN);
  }
}

// Face down and asked for the back, the face turns toward the side the player looks to.
TEST(PlayerBodyMotion, FaceDownTheRollToTheBackGoesTowardTheLook) {
  for (const float side : {1.0f, -1.0f}) {
    Hall h;
    h.fall_down();
    h.b->view_pitch = -0.5f;
    h.run(3.0);
    ASSERT_LT(glm::dot(h.face(), glm::vec3(0, -1, 0)), -0.0f + 1.0f);
    ASSERT_GT(glm::dot(h.face(), glm::vec3(0, -1, 0)), 0.6f) << "face down";
    // Look up and off to one side of the body's spine.
    const glm::vec3 spine = horizontal(h.b->part(R::CHEST)->global_position() - h.pelvis());
    const glm::vec3 across = glm::normalize(glm::cross(spine, glm::vec3(0, 1, 0))) * side;
    h.b->view_yaw = heading(across);
    h.b->view_pitch = 0.5f;
    float toward = 0.0f;
    for (int i = 0; i < 300 && glm::dot(h.face(), glm::vec3(0, 1, 0)) < 0.6f; ++i) {
      h.scene.step();
      if (std::fabs(h.face().y) < 0.3f) toward = glm::dot(horizontal(h.face()), across);
    }
    EXPECT_GT(toward, 0.5f) << side << ": the face passed the look's side";
    EXPECT_GT(glm::dot(h.face(), glm::vec3(0, 1, 0)), 0.5f) << side;
  }
}

// Movement input crawls (the wish turns to "front") unless the wish is "back".
TEST(PlayerBodyMotion, MovementCrawlsUnlessTheWishIsTheBack) {
  struct Case {
    const char* name;
    float pitch;  // held before the input
    bool crawls;
  };
  const Case cases[] = {{"no wish", 0.0f, true}, {"front", -0.5f, true}, {"back", 0.5f, false}};
  for (const Case& c : cases) {
    Hall h;
    RagdollInspector::leg_hp(*h.b) = {0.0f, 0.0f};  // legs gone: it stays down
    h.fall_down();
    h.b->view_pitch = c.pitch;
    h.run(1.5);
    h.b->view_pitch = 0.0f;
    h.b->view_yaw = FLOOR_YAW;
    h.b->move = {0, -1};
    const glm::vec3 a = h.pelvis();
    bool crawled = false;
    for (int i = 0; i < 6 * 120; ++i) {
      h.scene.step();
      crawled = crawled || h.b->crawling();
    }
    const glm::vec3 gone = horizontal(h.pelvis() - a);
    EXPECT_EQ(crawled, c.crawls) << c.name;
    EXPECT_EQ(h.b->lie_want(), c.crawls ? W::FRONT : W::BACK) << c.name;
    if (c.crawls) {
      EXPECT_GT(glm::length(gone), 0.5f) << c.name;
      EXPECT_LT(std::fabs(wrap_angle(heading(gone) - FLOOR_YAW)), 0.6f) << c.name;
    }
  }
}

// The head turns with the view before the body does (within 1.1 rad of the chest, the pitch
// within 0.6), and not while falling; the body then turns to the view.
TEST(PlayerBodyMotion, TheHeadFollowsTheViewBeforeTheBody) {
  Hall h;
  const float start = h.b->facing();
  h.b->view_yaw = start + 2.0f;
  h.b->view_pitch = 1.0f;
  h.scene.step();
  EXPECT_NEAR(h.b->look_goal().x, PlayerBody::LOOK_YAW_MAX, 1e-4f);
  EXPECT_NEAR(h.b->look_goal().y, PlayerBody::LOOK_PITCH_MAX, 1e-4f);
  EXPECT_FLOAT_EQ(h.b->balancing().twist_max(), R::TORSO_TWIST);
  h.run(3.0);
  const float chest = heading(-h.b->part(R::CHEST)->global_transform().basis.z());
  EXPECT_LT(std::fabs(wrap_angle(chest - h.b->view_yaw)), 0.2f);
  EXPECT_LT(std::fabs(h.b->look_goal().x), 0.2f);
  h.b->_fall();
  h.scene.step();
  EXPECT_EQ(h.b->look_goal(), glm::vec2(0.0f));
}

// Taken over and handed back: mind and level of detail follow, the head is hidden and shown,
// and the controls come back neutral.
TEST(PlayerBodyMotion, TakeOverAndBackLeavesTheBodyToItsMind) {
  Hall h;
  auto made = PlayerBody::as_zemro();
  made->set_position(FLOOR_START + glm::vec3(-3, 0, 0));
  made->set_team(0);
  PlayerBody* f = h.add(std::move(made));
  h.run(0.3);
  EXPECT_FALSE(f->driven);
  EXPECT_TRUE(f->lod_enabled());
  EXPECT_EQ(f->tag().rfind("RED Zemro #", 0), 0u) << f->tag();
  f->take_over(true);
  EXPECT_TRUE(f->driven);
  EXPECT_FALSE(f->ai_enabled);
  EXPECT_FALSE(f->lod_enabled());
  EXPECT_EQ(f->physics_lod(), 0);
  EXPECT_TRUE(f->head_hidden());
  EXPECT_EQ(f->view_yaw, f->facing());
  EXPECT_EQ(f->tag(), "YOU (RED)");
  f->move = {0, -1};
  f->crouch = f->sprint = true;
  f->melee_grip = {glm::vec3(0.0f), glm::vec3(0.0f)};
  f->want_hand.l = true;
  f->ads = 1.0f;
  h.run(0.5);
  f->take_over(false);
  EXPECT_FALSE(f->driven);
  EXPECT_TRUE(f->ai_enabled);
  EXPECT_TRUE(f->lod_enabled());
  EXPECT_FALSE(f->head_hidden());
  EXPECT_EQ(f->move, glm::vec2(0.0f));
  EXPECT_FALSE(f->crouch || f->sprint || f->want_hand.l || f->aim_down || f->raise_lying || f->lowered);
  EXPECT_TRUE(f->melee_grip.empty());
  EXPECT_EQ(f->ads, 0.0f);
  EXPECT_EQ(f->air_time(), 0.0f);
  EXPECT_EQ(f->_idle_t, PlayerBody::HANDED_BACK_IDLE);
  EXPECT_EQ(f->tag().rfind("RED Zemro #", 0), 0u);
}

// Hiding twice and showing once gives every look back what it had before the first hiding.
TEST(PlayerBodyMotion, HidingTwiceAndShowingOnceRestoresTheLooks) {
  Scene scene;
  Node* root = scene.root()->add_child(std::make_unique<Node>());
  auto* a = root->make_child<MeshInstance3D>();
  auto* b = a->make_child<MeshInstance3D>();
  a->set_layers(1 | 2);
  b->set_layers(8);
  b->set_cast_shadow(false);
  std::vector<HiddenLook> kept;
  PlayerBody::hide_looks(root, kept);
  PlayerBody::hide_looks(root, kept);
  EXPECT_EQ(a->layers(), PlayerBody::HIDE_LAYER);
  EXPECT_EQ(b->layers(), PlayerBody::HIDE_LAYER);
  PlayerBody::show_looks(kept);
  EXPECT_EQ(a->layers(), 1u | 2u);
  EXPECT_TRUE(a->cast_shadow());
  EXPECT_EQ(b->layers(), 8u);
  EXPECT_FALSE(b->cast_shadow());
  EXPECT_TRUE(kept.empty());
}

// Not driven, a body of the player's kind is a ragdoll of the mind: its controls are ignored,
// it rises by itself after a fall, and its head is drawn.
TEST(PlayerBodyMotion, AnUndrivenBodyIsAnOrdinaryRagdoll) {
  Hall h;
  auto made = PlayerBody::as_zemro();
  made->set_position(FLOOR_START + glm::vec3(-4, 0, 0));
  made->set_rotation({0.0f, FLOOR_YAW, 0.0f});
  PlayerBody* f = h.add(std::move(made));
  h.run(0.5);
  f->view_yaw = FLOOR_YAW + 1.5f;
  f->move = {0, -1};
  f->crouch = true;
  h.run(1.0);
  EXPECT_GT(std::fabs(wrap_angle(f->facing() - f->view_yaw)), 0.1f) << "the view is not its heading";
  EXPECT_EQ(f->crouch_weight(), 0.0f);
  EXPECT_FALSE(f->head_hidden());
  f->_fall();
  bool rose = false;
  for (int i = 0; i < 10 * 120 && !rose; ++i) {
    h.scene.step();
    rose = f->state() == S::GETUP;
  }
  EXPECT_TRUE(rose) << "it gets up without being asked";
}

}  // namespace
