// The player's body aiming from the ground at the 120 Hz tick, in the default hall, driven by the
// player's controller: sitting up to fire on the back, the raised gun swivelling the lying body
// toward the view, the prone arm brought out and swept round the shoulder, the face-down body
// rolling over to sit, the raise that outlasts the controls, and the trigger gate of a lying shot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/modes/level.h"
#include "game/player/player.h"
#include "game/player/player_body.h"
#include "game/shell/input_actions.h"
#include "game/weapons/guns.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"

namespace {

using R = RagdollBody;
using S = RagdollBody::State;
using L = RagdollBody::LieSide;
using enum Gun::Id;

// A clear lane of the hall's floor along z = 16, the player facing -x along it.
const glm::vec3 LANE(2.0f, 0.02f, 16.0f);
constexpr float LANE_YAW = kHalfPi;
constexpr float TICK = 1.0f / 120.0f;

float heading(const glm::vec3& d) {
  return std::atan2(-d.x, -d.z);
}

glm::vec3 ahead(float yaw) {
  return {-std::sin(yaw), 0.0f, -std::cos(yaw)};
}

// The default hall with the player in its body on the lane, holding `gun`; the controls go
// through the input actions as a player's keys and buttons would.
struct Ground {
  Scene scene;
  Player* p = nullptr;
  std::vector<uint64_t> shot_ticks;

  explicit Ground(int gun) {
    Game::get().reset();
    GameSettings::init();
    Input& in = Input::get();
    in.release_all();
    in.forget_pointer_report();
    in.actions().clear();
    InputActions::bind(false);
    scene.root()->add_child(std::make_unique<Level>());
    auto player = std::make_unique<Player>();
    player->start_as_arms(false);
    p = scene.root()->add_child(std::move(player));
    p->place_at(LANE);
    p->set_look(LANE_YAW, 0.0f);
    p->equip(gun);
    p->fired.connect(&scene, [this](const WeaponRecord&) { shot_ticks.push_back(scene.ticks_done()); });
    run(0.5);  // standing
  }
  ~Ground() {
    Input::get().release_all();
    Input::get().set_pointer_captured(false);
  }
  PlayerBody& b() const { return *p->body(); }
  void run(double s) { scene.step_many(int(std::lround(s * Scene::TICKS_PER_SECOND))); }
  static void hold(const std::string& action) { Input::get().actions().press(action); }
  static void let_go(const std::string& action) { Input::get().actions().release(action); }
  glm::vec3 at(int part) const { return b().part(part)->global_position(); }
  // The horizontal direction from the chest toward the feet, and from the pelvis toward the head.
  glm::vec3 feet() const {
    return safe_normalized(horizontal(at(R::PELVIS) - at(R::CHEST)), glm::vec3(0, 0, 1));
  }
  float chest_h() const { return at(R::CHEST).y - b().ground_y(); }
  // Knocks the body flat and lets the look lay it on its back (pitch above 0.3) or front (below
  // -0.3); the look then comes level, which keeps the side.
  void lay(float pitch) {
    b()._fall();
    run(2.0);
    p->set_look(p->yaw(), pitch);
    run(3.0);
    p->set_look(p->yaw(), 0.0f);
    run(0.3);
  }
  // Looks along the heading `yaw` at pitch `pitch`.
  void look(float yaw, float pitch = 0.0f) { p->set_look(yaw, pitch); }
  // A key pressed and let go, routed as the window's loop routes it.
  void key(Key k) {
    for (const bool down : {true, false}) {
      InputEvent e;
      e.type = InputEventType::KEY;
      e.key = k;
      e.pressed = down;
      Input::get().dispatch(e, &scene);
    }
  }
  // Turns the whole body (and its gun) by `turn` about a pivot, as one rigid piece.
  void turn_body(const glm::quat& turn, const glm::vec3& pivot) {
    auto place = [&](PhysicsBody* body) {
      Transform3D xf = body->global_transform();
      xf.basis = Basis(glm::mat3_cast(turn) * xf.basis.m);
      xf.origin = pivot + turn * (xf.origin - pivot);
      body->set_global_transform(xf);
    };
    for (RigidBody* part : b().parts())
      if (part) {
        place(part);
        part->set_linear_velocity(glm::vec3(0.0f));
        part->set_angular_velocity(glm::vec3(0.0f));
        part->reset_interpolation();
      }
    if (WeaponPickup* gun = b().gun.get()) place(gun);
  }
};

// Holding "aim" on the back sits the body up facing along its legs: the chest is at 0.5 m by
// 0.6 s; the heading turns toward the view at 3 rad/s and stays there; the trigger works at once.
TEST(PlayerBodyGroundAim, OnTheBackAimSitsUpTurnsToTheViewAndTheTriggerWorksAtOnce) {
  Ground g(RIFLE);
  g.lay(0.5f);
  ASSERT_EQ(g.b().state(), S::DOWN);
  ASSERT_EQ(g.b().lie_side(), L::BACK);
  const float legs = heading(g.feet());
  const float view = wrap_angle(legs + 1.2f);
  g.look(view);
  Ground::hold("aim");
  Ground::hold("fire");
  g.scene.step();
  ASSERT_TRUE(g.b().sitting_to_fire());
  EXPECT_NEAR(angle_difference(legs, g.b().sit_yaw()), 3.0f * TICK, 0.05f) << "starts along the legs";
  float last = g.b().sit_yaw();
  g.scene.step();
  EXPECT_FALSE(g.shot_ticks.empty()) << "the trigger works at once";
  Ground::let_go("fire");
  g.look(view);  // the shot's kick moved the view
  last = g.b().sit_yaw();
  for (int i = 2; i < 72; ++i) {
    g.scene.step();
    ASSERT_TRUE(g.b().sitting_to_fire()) << i;
    const float turned = angle_difference(last, g.b().sit_yaw());
    const float left = std::fabs(angle_difference(last, view));
    EXPECT_NEAR(turned, std::min(left, 3.0f * TICK), 1e-4f) << "tick " << i;
    EXPECT_NEAR(g.b().facing(), g.b().sit_yaw(), 1e-5f);
    last = g.b().sit_yaw();
  }
  std::printf("[figures] sitting up: chest %.3f m after 0.6 s\n", double(g.chest_h()));
  EXPECT_NEAR(g.chest_h(), 0.5f, 0.1f);
  EXPECT_NEAR(angle_difference(g.b().sit_yaw(), view), 0.0f, 1e-4f);
  EXPECT_FALSE(g.b().gun_raised()) << "sitting up is no lying raise";
}

// On the back with "fire" alone the body stays down and swivels until its feet point along the
// view; no shot goes before the trigger gate opens (the aim full for 1 s, or the barrel within
// 0.35 rad of the aim point), and the first goes as it opens.
TEST(PlayerBodyGroundAim, OnTheBackFireAloneSwivelsTheFeetToTheViewAndShootsOnceTheGateOpens) {
  Ground g(RIFLE);
  g.lay(0.5f);
  ASSERT_EQ(g.b().lie_side(), L::BACK);
  const float view = wrap_angle(heading(g.feet()) + 1.5f);
  g.look(view, 0.05f);
  Ground::hold("fire");
  int opened = -1;
  int first = -1;
  for (int i = 0; i < 8 * 120 && first < 0; ++i) {
    const bool open = g.b().lying_aimed();
    if (open && opened < 0) opened = i;
    g.scene.step();
    ASSERT_FALSE(g.b().sitting_to_fire());
    ASSERT_EQ(g.b().state(), S::DOWN);
    if (!g.shot_ticks.empty()) {
      first = i;
      EXPECT_TRUE(open) << "no lying shot before the gate opens";
    }
  }
  ASSERT_GE(first, 0) << "a lying shot within 8 s";
  std::printf("[figures] fire alone on the back: first shot %.2f s\n", double(first) * TICK);
  EXPECT_EQ(first, opened) << "the shot goes as the gate opens";
  EXPECT_LT(g.b().lie_off(), PlayerBody::LIE_AIM_OFF);
  EXPECT_GT(glm::dot(g.feet(), ahead(view)), std::cos(PlayerBody::LIE_AIM_OFF)) << "feet toward the view";
  EXPECT_GT(g.b().up_time(), 0.0f);
}

// On the front "aim" does not sit the body up: the gun arm is first brought out from under the
// body (prepared within 1.5 s of the raise), then swept round the shoulder to the front; no shot
// goes before the arm is prepared and the lying aim is on.
TEST(PlayerBodyGroundAim, OnTheFrontTheArmComesOutThenSweepsAndOnlyThenTheTriggerWorks) {
  Ground g(RIFLE);
  g.lay(-0.5f);
  ASSERT_EQ(g.b().lie_side(), L::FRONT);
  const glm::vec3 head = -g.feet();
  const float view = wrap_angle(heading(head) + 0.4f);
  g.look(view, -0.05f);
  Ground::hold("aim");
  Ground::hold("fire");
  float prepped_at = -1.0f;
  int first = -1;
  for (int i = 0; i < 8 * 120 && first < 0; ++i) {
    const bool aiming = g.b().lying_aim_on();
    const bool open = g.b().lying_aimed();
    g.scene.step();
    ASSERT_FALSE(g.b().sitting_to_fire()) << "no sitting up from the front";
    if (g.b().prepped() && prepped_at < 0.0f) prepped_at = g.b().raise_time();
    if (!g.shot_ticks.empty()) {
      first = i;
      EXPECT_TRUE(open && aiming) << "the trigger works only with the lying aim on";
    }
  }
  ASSERT_GE(prepped_at, 0.0f);
  EXPECT_LE(prepped_at, PlayerBody::LIE_PREP_T + 1.5f * TICK) << "the arm comes out within 1.5 s";
  ASSERT_GE(first, 0) << "a prone shot within 8 s";
  std::printf("[figures] prone: prepared at %.2f s of the raise, first shot %.2f s\n", double(prepped_at),
              double(first) * TICK);
  // The swept hand has come round ahead of its shoulder, toward the head.
  const RigidBody* chest = g.b().part(R::CHEST);
  const glm::mat3 c = chest->global_transform().basis.orthonormalized().m;
  const glm::vec3 hand = glm::transpose(c) * (g.at(R::R_HAND) - chest->global_position());
  EXPECT_GT(hand.y - RagdollGun::SHOULDER.y, PlayerBody::LIE_SWEEP_AHEAD)
      << "the hand is ahead of the shoulder";
}

// Let go, the raise lasts 2.5 s; any movement input, a reload or a gun lost from the hand (dropped
// or freed) lowers it in that tick, and with it the lying aim.
TEST(PlayerBodyGroundAim, TheRaiseOutlastsTheControlsAndEndsAtOnceWhenMovedReloadedOrDisarmed) {
  struct Case {
    const char* name;
    void (*act)(Ground&);
    float keeps;  // s the raise lasts after the act
  };
  const Case cases[] = {
      {"let go", [](Ground&) { Ground::let_go("fire"); }, PlayerBody::RAISED_T},
      {"moved", [](Ground&) { Ground::hold("move_left"); }, 0.0f},
      {"reloaded",
       [](Ground& g) {
         Ground::let_go("fire");
         g.key(Key::R);
       },
       0.0f},
      {"dropped", [](Ground& g) { g.b()._drop_gun(); }, 0.0f},
      {"freed", [](Ground& g) { g.b().gun->free_later(); }, 0.0f},
  };
  for (const Case& c : cases) {
    Ground g(RIFLE);
    g.lay(0.5f);
    g.look(heading(g.feet()), 0.05f);
    Ground::hold("fire");
    for (int i = 0; i < 6 * 120 && g.shot_ticks.empty(); ++i) g.scene.step();
    ASSERT_FALSE(g.shot_ticks.empty()) << c.name;
    ASSERT_TRUE(g.b().gun_raised() && g.b().lying_aim_on()) << c.name;
    c.act(g);
    int lasted = 0;
    while (lasted < 4 * 120) {
      g.scene.step();
      if (!g.b().gun_raised()) break;
      ++lasted;
    }
    EXPECT_NEAR(float(lasted) * TICK, c.keeps, 1.5f * TICK) << c.name;
    EXPECT_FALSE(g.b().lying_aim_on()) << c.name;
    EXPECT_FALSE(g.b().lying_aimed()) << c.name;
    EXPECT_FLOAT_EQ(g.b().lie_off(), kPi) << c.name;
    EXPECT_FALSE(g.b().prepped()) << c.name;
    Ground::let_go("move_left");
  }
}

// A body held so that it cannot swivel within 0.7 rad of the view never takes the lying aim and
// never fires lying, however long "fire" is held.
TEST(PlayerBodyGroundAim, ABodyThatCannotSwivelToTheViewNeverFiresLying) {
  Ground g(RIFLE);
  g.lay(0.5f);
  g.b().part(R::PELVIS)->set_frozen(true);
  g.b().part(R::CHEST)->set_frozen(true);
  g.look(wrap_angle(heading(g.feet()) + 1.6f), 0.05f);
  Ground::hold("fire");
  bool aimed = false;
  for (int i = 0; i < 5 * 120; ++i) {
    g.scene.step();
    ASSERT_TRUE(g.b().gun_raised());
    aimed = aimed || g.b().lying_aim_on() || g.b().lying_aimed();
  }
  EXPECT_GT(g.b().lie_off(), PlayerBody::LIE_AIM_OFF);
  EXPECT_FALSE(aimed);
  EXPECT_TRUE(g.shot_ticks.empty());
}

// A prepared prone aim whose barrel is held more than 1.2 rad off the aim point (the gun fixed
// pointing back along the body) gives up after 1 s: the preparation starts again.
TEST(PlayerBodyGroundAim, AProneAimStuckFarOffStartsItsPreparationAgainAfterASecond) {
  Ground g(RIFLE);
  g.lay(-0.5f);
  ASSERT_EQ(g.b().lie_side(), L::FRONT);
  g.look(heading(-g.feet()), -0.05f);
  Ground::hold("fire");
  for (int i = 0; i < 6 * 120 && !g.b().lying_aim_on(); ++i) g.scene.step();
  ASSERT_TRUE(g.b().lying_aim_on() && g.b().prepped());
  // The gun turned about the hand to point along the feet, and held there.
  WeaponPickup* gun = g.b().gun.get();
  const glm::vec3 hand = g.at(R::R_HAND);
  const glm::vec3 axis = glm::normalize(glm::cross(gun->barrel(), g.feet()) + glm::vec3(0, 1e-4f, 0));
  const float angle = std::acos(std::clamp(glm::dot(gun->barrel(), g.feet()), -1.0f, 1.0f));
  const glm::quat turn = glm::angleAxis(angle, axis);
  Transform3D xf = gun->global_transform();
  xf.basis = Basis(glm::mat3_cast(turn) * xf.basis.m);
  xf.origin = hand + turn * (xf.origin - hand);
  gun->set_global_transform(xf);
  gun->set_frozen(true);
  float stuck_for = 0.0f;
  bool restarted = false;
  for (int i = 0; i < 3 * 120 && !restarted; ++i) {
    const float before = g.b().lie_stuck_time();
    g.scene.step();
    if (g.b().lie_stuck_time() > 0.0f) stuck_for = g.b().lie_stuck_time();
    restarted = before > 0.0f && !g.b().prepped();
  }
  ASSERT_TRUE(restarted);
  EXPECT_NEAR(stuck_for, PlayerBody::LIE_STUCK_T, 1.5f * TICK);
  EXPECT_NEAR(g.b().raise_time(), TICK, 1e-5f) << "the preparation starts from its first tick";
  EXPECT_FLOAT_EQ(g.b().lie_stuck_time(), 0.0f);
}

// A body lying on its back that is turned face down as "aim" is pressed sits up to fire all the
// same (it last lay on its back), but rolls over onto its back first, then sits up facing along
// its legs.
TEST(PlayerBodyGroundAim, FaceDownTheSittingBodyRollsOntoItsBackFirst) {
  Ground g(PISTOL);
  g.lay(0.5f);
  ASSERT_EQ(g.b().lie_side(), L::BACK);
  g.look(heading(g.feet()));
  // Turned half round about its spine: the chest now faces the floor.
  const glm::vec3 spine = -g.feet();
  g.turn_body(glm::angleAxis(kPi, spine), g.at(R::PELVIS));
  auto face = [&] { return -g.b().part(R::CHEST)->global_transform().basis.orthonormalized().z(); };
  ASSERT_GT(glm::dot(face(), glm::vec3(0, -1, 0)), RagdollGun::FACE_DOWN);
  Ground::hold("aim");
  float sat_at = -1.0f;
  float lowest = 1.0f;
  const float before = g.b().sit_yaw();
  float first_yaw = before, legs_then = 0.0f;  // the heading the sit starts from, and the legs'
  for (int i = 0; i < 6 * 120 && sat_at < 0.0f; ++i) {
    const float legs = heading(g.feet());
    g.scene.step();
    ASSERT_TRUE(g.b().sitting_to_fire()) << "it stays sitting up to fire while it rolls";
    if (first_yaw == before && g.b().sit_yaw() != before) {
      first_yaw = g.b().sit_yaw();
      legs_then = legs;
    }
    lowest = std::min(lowest, g.chest_h());
    if (glm::dot(face(), glm::vec3(0, 1, 0)) > 0.0f && g.chest_h() > 0.4f) sat_at = float(i) * TICK;
  }
  ASSERT_GE(sat_at, 0.0f) << "it rolled over and sat up";
  std::printf("[figures] face down to sitting: %.2f s\n", double(sat_at));
  EXPECT_LT(lowest, 0.3f) << "it rolled on the ground before sitting up";
  EXPECT_NEAR(angle_difference(legs_then, first_yaw), 0.0f, 0.1f) << "the sit starts along the legs";
}

}  // namespace
