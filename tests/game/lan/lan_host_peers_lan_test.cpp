// The host's match with wire peers on 127.0.0.1 as its remotes: seating and the name tag, the
// events a remote's player sends its peer, input frames driving the remote, the remote's death
// and return, the bots' target choice, and a remote leaving with the katana in hand.
#include <cmath>
#include <limits>

#include "game/modes/level.h"
#include "game/player/player_body.h"
#include "game/shell/hud.h"
#include "lan_host_fixture.h"
#include "platform/physics/physics_query.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera_3d.h"
#include "platform/render/label_3d.h"
#include "platform/ui/label.h"

namespace {

using Json = nlohmann::json;

/// An input frame: move, yaw, pitch, held bits, the eight tap counters, menu.
Json input(glm::vec2 mv, float yaw, int held = 0, std::array<int, 8> taps = {}, bool menu = false) {
  Json f = Json::array({mv.x, mv.y, yaw, 0.0, held});
  for (int t : taps) f.push_back(t);
  f.push_back(menu);
  return f;
}

/// The "log" events that reached a peer, by their line.
std::vector<std::string> log_events(const WirePeer& p) {
  std::vector<std::string> out;
  for (const auto& a : p.arrivals())
    if (a.what == LanCalls::EVENT && a.args[0] == "log") out.push_back(a.args[1][0].get<std::string>());
  return out;
}
size_t events_of(const WirePeer& p, const std::string& kind) {
  size_t n = 0;
  for (const auto& a : p.arrivals())
    if (a.what == LanCalls::EVENT && a.args[0] == kind) ++n;
  return n;
}

}  // namespace

TEST_F(HostedMatch, ARemoteIsSeatedInItsColourWithANameTagAndHearsItsEventsAndTheLog) {
  ASSERT_NE(open(), nullptr);
  WirePeer* peer = nullptr;
  Player* bob = join("BOB", &peer);
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(bob->name(), "Player_2");
  EXPECT_TRUE(bob->is_remote());
  EXPECT_EQ(bob->net_peer(), 2);
  EXPECT_EQ(bob->parent(), main);
  EXPECT_EQ(bob->net_name(), "BOB");
  EXPECT_EQ(bob->shirt(), glm::vec4(LanSession::COLORS[1], 1.0f));
  EXPECT_TRUE(bob->blade_slot());
  EXPECT_EQ(bob->grenades(), 1);
  EXPECT_EQ(bob->c4s(), 1);
  EXPECT_TRUE(logged("BOB joined the game"));
  Label3D* tag = match->tag_of(bob);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->text, "BOB");
  EXPECT_EQ(tag->font_size, 40);
  EXPECT_FLOAT_EQ(tag->pixel_size, 0.004f);
  EXPECT_EQ(tag->outline_size, 10);
  EXPECT_TRUE(tag->billboard);
  const glm::vec3 c = LanSession::COLORS[1];
  EXPECT_EQ(tag->modulate, glm::vec4(c + (glm::vec3(1.0f) - c) * 0.3f, 1.0f));
  run_for(0.6);
  EXPECT_NEAR(glm::distance(tag->global_position(), bob->head()->global_position() + glm::vec3(0, 0.42f, 0)),
              0.0f, 1e-3f);
  EXPECT_TRUE(tag->is_visible());
  EXPECT_EQ(main->hud->lan_players->text(), "PLAYERS 2\nANN  (HOST)\nBOB");
  // The player's own signals reach his peer alone, as events.
  bob->damaged.emit(12.5f);
  bob->hit_confirmed.emit(true);
  main->player->hit_confirmed.emit(false);  // the host's own: nothing for the peer
  ASSERT_TRUE(pump([&] { return events_of(*peer, "hurt") == 1 && events_of(*peer, "hit") == 1; }));
  for (const auto& a : peer->arrivals()) {
    if (a.what != LanCalls::EVENT) continue;
    if (a.args[0] == "hurt") {
      EXPECT_EQ(a.args[1], Json::array({12.5}));
    }
    if (a.args[0] == "hit") {
      EXPECT_EQ(a.args[1], Json::array({true}));
    }
  }
  // Every host line reaches the ready peer as a "log" event.
  Game::get().log_event("a line of the host");
  ASSERT_TRUE(
      pump([&] { return !log_events(*peer).empty() && log_events(*peer).back() == "a line of the host"; }));
}

TEST_F(HostedMatch, FramesDriveTheRemoteAndABadFrameIsDroppedAndCounted) {
  ASSERT_NE(open(), nullptr);
  WirePeer* peer = nullptr;
  Player* bob = join("BOB", &peer);
  ASSERT_NE(bob, nullptr);
  run_for(0.5);
  ASSERT_NE(bob->body(), nullptr);
  const glm::vec3 from = bob->global_position();
  for (int i = 0; i < 240; ++i) {
    peer->send(LanCalls::INPUT, Json::array({input({0.0f, -1.0f}, 0.3f)}));
    run_for(1.0 / 120.0);
  }
  EXPECT_NEAR(bob->yaw(), 0.3f, 1e-5f);
  EXPECT_GT(glm::length(glm::vec2(bob->global_position().x - from.x, bob->global_position().z - from.z)),
            1.0f)
      << "the remote did not walk";
  // A NaN yaw is no yaw: the frame goes whole, the record stays.
  const RemoteInput before = bob->net_in();
  Json bad = input({1.0f, 0.0f}, 0.0f);
  bad[2] = std::numeric_limits<double>::quiet_NaN();
  peer->send(LanCalls::INPUT, Json::array({bad}));
  ASSERT_TRUE(pump([&] { return match->bad_frames() == 1; }));
  EXPECT_EQ(bob->net_in().move, before.move);
  EXPECT_TRUE(std::isfinite(bob->yaw()));
  // Thirteen entries change nothing either; nor does a frame for a peer with no player.
  Json thirteen = input({1.0f, 0.0f}, 1.0f);
  thirteen.erase(13);
  match->on_input(2, thirteen);
  match->on_input(9, input({1.0f, 0.0f}, 1.0f));
  EXPECT_EQ(bob->net_in().move, before.move);
  EXPECT_EQ(match->bad_frames(), 2u);
  // Fire held and tapped now and then (single-shot guns fire on a tap): the peer hears that
  // its player fired.
  for (int i = 0; i < 120; ++i) {
    peer->send(LanCalls::INPUT, Json::array({input({0.0f, 0.0f}, 0.3f, 1, {i / 20, 0, 0, 0, 0, 0, 0, 0})}));
    run_for(1.0 / 120.0);
  }
  EXPECT_TRUE(pump([&] { return events_of(*peer, "fired") > 0; }));
}

TEST_F(HostedMatch, ARemoteKilledIsBackAfterThreeSecondsWithOneFragOneC4AndTheGunDrawnAtHisDeath) {
  ASSERT_NE(open(), nullptr);
  WirePeer* peer = nullptr;
  Player* bob = join("BOB", &peer);
  ASSERT_NE(bob, nullptr);
  run_for(0.5);
  const glm::vec3 old_spot = bob->spawn_point();
  ASSERT_TRUE(kill(bob));
  run_for(1.0 / 120.0);
  EXPECT_EQ(bob->grenades(), 0);
  EXPECT_EQ(bob->c4s(), 0);
  EXPECT_TRUE(std::isinf(match->wait_of(bob)));
  EXPECT_FALSE(match->tag_of(bob)->is_visible());
  const int gun = bob->current();
  const glm::vec3 spot = bob->spawn_point();
  EXPECT_NE(spot, old_spot);
  // A respawn asked while dead does nothing.
  peer->send(LanCalls::RESPAWN);
  run_for(0.5);
  EXPECT_TRUE(bob->dead());
  ASSERT_TRUE(pump([&] { return !bob->dead(); }));
  run_for(1.0 / 120.0);
  EXPECT_EQ(bob->grenades(), 1);
  EXPECT_EQ(bob->c4s(), 1);
  EXPECT_EQ(bob->current(), gun);
  EXPECT_LT(glm::distance(bob->global_position(), spot), 0.5f);
  EXPECT_NEAR(match->wait_of(bob), 30.0, 0.05);
}

TEST_F(HostedMatch, ABotTakesTheFartherPlayerInSightOverTheNearerBehindAWall) {
  ASSERT_NE(open(1), nullptr);
  Player* bob = join("BOB");
  ASSERT_NE(bob, nullptr);
  run_for(0.5);
  ActiveRagdoll* bot = match->bots()[0].get();
  ASSERT_NE(bot, nullptr);
  // Whichever player is nearer gets a wall right in front of his eye, facing the bot.
  const glm::vec3 head = bot->part(RagdollBody::HEAD)->global_position();
  Player* own = main->player;
  const float d_own = glm::distance(head, own->cam()->global_position());
  const float d_bob = glm::distance(head, bob->cam()->global_position());
  Player* near = d_own < d_bob ? own : bob;
  Player* far = near == own ? bob : own;
  const glm::vec3 eye = near->cam()->global_position();
  const glm::vec3 dir = glm::normalize(glm::vec3(head.x - eye.x, 0.0f, head.z - eye.z));
  main->level->box({1.2f, 3.0f, 0.2f}, eye + dir * 0.8f, main->level->wall_mat(),
                   {0.0f, std::atan2(-dir.x, -dir.z), 0.0f});
  scene.step();
  // The far player must really be in sight for the case to mean anything.
  RayQuery ray;
  ray.from = head;
  ray.to = far->cam()->global_position();
  ray.mask = Layers::WORLD;
  RayHit hit;
  ASSERT_FALSE(scene.world().service<PhysicsWorld>().intersect_ray(ray, hit))
      << "the far player is hidden too";
  run_for(LanHost::RETARGET + 0.05);
  EXPECT_EQ(bot->steering().walk_target.get(), far);
}

TEST_F(HostedMatch, ALeaverWithTheKatanaTakesItAndHisBodyWithHim) {
  ASSERT_NE(open(), nullptr);
  WirePeer* peer = nullptr;
  Player* bob = join("BOB", &peer);
  ASSERT_NE(bob, nullptr);
  run_for(0.5);
  // The first counter only primes; the next one is the tap of "weapon_2".
  std::array<int, 8> taps{};
  peer->send(LanCalls::INPUT, Json::array({input({0, 0}, 0.0f, 0, taps)}));
  run_for(0.05);
  taps[7] = 1;
  for (int i = 0; i < 30; ++i) {
    peer->send(LanCalls::INPUT, Json::array({input({0, 0}, 0.0f, 0, taps)}));
    run_for(1.0 / 120.0);
  }
  ASSERT_TRUE(pump([&] { return bob->katana().body() != nullptr; }));
  Handle<RigidBody> katana(bob->katana().body());
  Handle<Player> player(bob);
  Handle<PlayerBody> body(bob->body());
  peer->close();
  ASSERT_TRUE(pump([&] { return !player.get(); }));
  EXPECT_TRUE(logged("BOB left the game"));
  EXPECT_FALSE(katana.get());
  EXPECT_FALSE(body.get());
  EXPECT_EQ(match->players().size(), 1u);
  run_for(0.6);
  EXPECT_EQ(main->hud->lan_players->text(), "PLAYERS 1\nANN  (HOST)");
}
