// What the player takes from the input: the click that captures the pointer, the presses, and
// a LAN remote's input record with its tap counters and bad entries.
#include <gtest/gtest.h>

#include <cmath>

#include "game/player/player_inspector.h"
#include "game/weapons/guns.h"
#include "player_fixture.h"

namespace {

using enum Gun::Id;
using nlohmann::json;

// The click that captures the pointer does not fire, an automatic gun stays silent while it is
// held, and the next click fires.
TEST(PlayerInput, TheCapturingClickNeverFires) {
  PlayerRoom r;
  Player& p = *r.p;
  PlayerInspector::current(p) = RIFLE;
  p.release_mouse();
  EXPECT_FALSE(p.is_mouse_captured());
  r.button(1, true);
  EXPECT_TRUE(p.is_mouse_captured());
  EXPECT_TRUE(p.skipping_fire());
  r.run(0.5);
  EXPECT_EQ(r.shots, 0);
  r.button(1, false);
  r.scene.step();
  EXPECT_FALSE(p.skipping_fire());
  r.button(1, true);
  r.run(0.5);
  EXPECT_GT(r.shots, 3);
  r.button(1, false);
}

// Play input is live only while the system really holds the pointer: with the window's focus
// gone the view does not turn or aim, and the click that brings it back is swallowed. On a
// phone, pointer motion made up from a finger is left to the touch controls.
TEST(PlayerInput, LiveInputNeedsTheSystemsHoldAndPhonesIgnoreTouchMotion) {
  PlayerRoom r;
  Player& p = *r.p;
  Input::get().report_pointer_held(false);  // the window lost the focus
  EXPECT_FALSE(p.is_mouse_captured());
  const float yaw0 = p.yaw();
  r.motion({50, 0});
  EXPECT_EQ(p.yaw(), yaw0);
  PlayerRoom::hold("aim");
  r.run(0.3);
  EXPECT_EQ(p.ads(), 0.0f);
  r.button(1, true);
  EXPECT_TRUE(p.skipping_fire());
  r.button(1, false);
  Input::get().report_pointer_held(true);  // focus back
  EXPECT_TRUE(p.is_mouse_captured());
  r.run(0.3);
  EXPECT_EQ(p.ads(), 1.0f);
  PlayerRoom::let_go("aim");
  EXPECT_EQ(r.shots, 0);

  GameSettings::phone = true;
  InputEvent e;
  e.type = InputEventType::MOUSE_MOTION;
  e.relative = {50, 0};
  e.from_touch = true;
  const float yaw1 = p.yaw();
  r.route(e);
  EXPECT_EQ(p.yaw(), yaw1);
  e.from_touch = false;
  r.route(e);
  EXPECT_LT(p.yaw(), yaw1);
  GameSettings::phone = false;
}

// Presses act only while alive, with live input, and the slot keys only with a katana slot.
TEST(PlayerInput, PressesActWhileAliveAndUnblocked) {
  PlayerRoom r;
  Player& p = *r.p;
  auto reload = [&](Player& q) {
    PlayerInspector::ammo(q)[size_t(q.current())] = 1;
    r.key(Key::R, true);
    r.key(Key::R, false);
    const bool started = q.reloading() > 0.0f;
    PlayerInspector::reloading(q) = 0.0f;
    return started;
  };
  EXPECT_TRUE(reload(p));
  p.block_inputs(true);
  EXPECT_FALSE(reload(p));
  p.block_inputs(false);
  PlayerInspector::dead(p) = true;
  EXPECT_FALSE(reload(p));
  PlayerInspector::dead(p) = false;

  r.key(Key::DIGIT_2, true);
  r.key(Key::DIGIT_2, false);
  EXPECT_FALSE(p.melee_on());
  p.set_blade_slot(true);
  r.key(Key::DIGIT_2, true);
  r.key(Key::DIGIT_2, false);
  EXPECT_TRUE(p.melee_on());
  r.key(Key::DIGIT_1, true);
  r.key(Key::DIGIT_1, false);
  EXPECT_FALSE(p.melee_on());
}

// A remote's fire counter: the first record (5) only primes it, 6 fires once, and 9 after 6
// fires once more. A record without "menu" is live input; with it, not.
TEST(PlayerInput, ARemoteFiresOncePerCounterChange) {
  PlayerRoom r(false, 2);
  Player& p = *r.p;
  EXPECT_TRUE(p.is_mouse_captured());
  PlayerInspector::current(p) = PISTOL;
  const int counters[] = {5, 6, 6, 9};
  const int shots[] = {0, 1, 1, 2};
  for (int i = 0; i < 4; ++i) {
    p.set_net_in(RemoteInput::from_json({{"taps", {{"fire", counters[i]}}}}));
    r.scene.step();
    r.run(0.5);  // past the Pistol's rate
    EXPECT_EQ(r.shots, shots[i]) << "record " << counters[i];
  }
  p.set_net_in(RemoteInput::from_json({{"taps", {{"fire", 9}}}, {"menu", true}}));
  EXPECT_FALSE(p.is_mouse_captured());
  p.set_net_in(RemoteInput::from_json({{"taps", {{"fire", 9}}}, {"menu", false}}));
  EXPECT_TRUE(p.is_mouse_captured());
}

// Entries of the wrong type or not finite are ignored; good ones turn, walk and aim the remote
// (in its body, which only sways where it stands without a walk).
TEST(PlayerInput, ARemoteRecordWithBadEntriesChangesNothing) {
  PlayerRoom r(false, 2);
  Player& p = *r.p;
  p.set_net_in(RemoteInput::from_json({{"yaw", 0.5}, {"pitch", 0.2}, {"taps", {{"fire", 1}}}}));
  r.scene.step();
  ASSERT_FLOAT_EQ(p.yaw(), 0.5f);
  const glm::vec3 at = p.global_position();
  const json bad[] = {
      {{"yaw", "left"}, {"pitch", NAN}},
      {{"yaw", INFINITY}, {"pitch", json::array({1})}},
      {{"mv", json::array({"x", 1})}, {"held", {{"aim", 1}}}},
      {{"mv", json::array({NAN, -1})}, {"held", "aim"}},
      {{"mv", 3}, {"taps", {{"fire", 2.5}}}},
      {{"taps", json::array({1, 2})}, {"menu", "yes"}},
  };
  for (const json& rec : bad) {
    p.set_net_in(RemoteInput::from_json(rec));
    r.run(0.2);
    EXPECT_FLOAT_EQ(p.yaw(), 0.5f) << rec.dump();
    EXPECT_FLOAT_EQ(p.pitch(), 0.2f) << rec.dump();
    EXPECT_LT(glm::distance(p.global_position(), at), 0.1f) << rec.dump();
    EXPECT_EQ(p.ads(), 0.0f) << rec.dump();
    EXPECT_EQ(r.shots, 0) << rec.dump();
  }
  p.set_net_in(RemoteInput::from_json({{"mv", {0, -2}}, {"held", {{"aim", true}}}, {"pitch", 2.0}}));
  r.run(2.0);
  EXPECT_EQ(p.ads(), 1.0f);
  EXPECT_FLOAT_EQ(p.pitch(), 1.5f);
  const glm::vec3 d = p.global_position() - at;
  EXPECT_GT(glm::length(d), 1.2f);  // length 1 at most: a walk
  EXPECT_LT(glm::length(d), 2.0f * PlayerBody::WALK_V + 0.3f);
}

}  // namespace
