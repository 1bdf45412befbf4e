// The client's world against a wire peer serving as host on 127.0.0.1: entering, the input
// frames, copies from spawn records, the time base, the adaptive delay, interpolation and the
// short extrapolation, hidden parts, and what a broken host may send.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "game/lan/lan_host.h"
#include "game/lan/lan_puppet.h"
#include "game/modes/level.h"
#include "game/player/player_inspector.h"
#include "game/shell/hud.h"
#include "game/shell/pause_menu.h"
#include "lan_client_fixture.h"
#include "platform/input/input.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/label_3d.h"

namespace {

using Json = nlohmann::json;

// Taken from the host's own constant, so chunks made here fall on the ticks a host would send on.
constexpr uint32_t SNAP_TICKS = LanHost::SNAP_TICKS;

// A match that is already open when the test body starts, with helpers that play the host's
// snapshots into the client. Chunks are handed straight to on_snap, so their arrival depends on
// the test's ticks and not on the socket.
class Client : public ClientMatch {
 protected:
  void SetUp() override {
    ClientMatch::SetUp();
    // Press times of an earlier scene would read as presses of this one's ticks.
    Input::get().actions().clear();
    // Opening steps the scene, so the old presses must be cleared before it. If it fails here,
    // googletest skips the test body, which is why the tests use the client without a null check.
    ASSERT_NE(open(), nullptr);
  }
  void TearDown() override {
    // The action map outlives the test, so each action pressed in this file is let go again;
    // otherwise it would still be down in the next one.
    for (const char* a : {"move_forward", "fire", "jump", "aim", "reload"}) Input::get().actions().release(a);
    ClientMatch::TearDown();
  }

  /// Runs `seconds` of scene time; every snapshot tick `make(tick)` gives the blocks the host
  /// sends, and `deliver` decides when they arrive (at once by default).
  void run(double seconds, const std::function<std::vector<Block>(uint32_t)>& make) {
    // Adding one half rounds to the nearest tick. A run of 1/120 s must give one tick even if the
    // product comes out just under 1.
    const int ticks = int(seconds * Scene::TICKS_PER_SECOND + 0.5);
    for (int i = 0; i < ticks; ++i) {
      scene.step();
      const uint32_t tick = host_tick();
      // The chunk arrives after the step of its tick, so it can first affect what is shown in the
      // next step. An empty block list still sends a chunk with just the tick number, which feeds
      // the time base; a null `make` sends nothing at all.
      if (make && tick % SNAP_TICKS == 0) client->on_snap(chunk(tick, make(tick)));
    }
  }
  /// A body moving along -Z at `speed`, sent every snapshot.
  static std::function<std::vector<Block>(uint32_t)> walking(uint32_t id, float speed) {
    // The id and speed are captured by value, as the returned function is used after this call has
    // ended. The position depends on the tick alone: at 1.3 m/s, tick 120 gives z = -1.3. A test
    // can therefore work out where the body belongs at any time.
    return [id, speed](uint32_t tick) {
      const float t = float(tick) / Scene::TICKS_PER_SECOND;
      return std::vector<Block>{{id, 1u, at({0.0f, 1.0f, -speed * t})}};
    };
  }
};

// ---- entering ------------------------------------------------------------------------------

TEST_F(Client, EnteringSetsUpTheViewTheArenaAndTellsTheHost) {
  EXPECT_EQ(client->name(), "LanMatch");
  // The rate is the one given in the welcome message.
  EXPECT_EQ(client->rate(), 120);
  EXPECT_EQ(client->frame_priority(), -10);
  EXPECT_EQ(session->match_node(), client);
  EXPECT_EQ(main->hud->subtitle(), "LAN  \xC2\xB7  ANN'S GAME");
  // READY crosses a real socket, so it has to be waited for.
  ASSERT_TRUE(pump([&] { return host->first(LanCalls::READY) != nullptr; }));

  Player* p = main->player;
  EXPECT_TRUE(p->net_view());
  // With no layer and no mask the capsule takes no part in collisions; the own entity's transforms
  // place it instead.
  EXPECT_EQ(p->collision_layer(), 0u);
  EXPECT_EQ(p->collision_mask(), 0u);
  EXPECT_EQ(p->net_name(), "BEA");
  EXPECT_EQ(p->grenades(), 1);
  EXPECT_EQ(p->c4s(), 1);
  // The addresses are compared, since two separate sets of builds could hold equal contents.
  EXPECT_NE(&p->used_builds(), &Player::builds) << "builds of its own, never the user's saved ones";

  int frozen = 0;
  for (const auto& c : main->level->children())
    if (auto* b = dynamic_cast<RigidBody*>(c.get())) {
      // Arena bodies are held still and collide with nothing by themselves, which leaves their
      // movement to what the host sends.
      EXPECT_TRUE(b->is_frozen());
      EXPECT_EQ(b->collision_mask(), 0u);
      EXPECT_FALSE(b->is_physics_interpolated());
      ++frozen;
    }
  // Without this count the loop would also pass on a level that has no bodies.
  EXPECT_GT(frozen, 0) << "the hall has bodies to freeze";
}

// Uses the base fixture because Client would already have opened a match in the default mode.
TEST_F(ClientMatch, ANightGameIsMarkedInTheTitle) {
  ASSERT_NE(open("halloween"), nullptr);
  EXPECT_EQ(main->hud->subtitle(), "LAN  \xC2\xB7  ANN'S GAME  \xC2\xB7  HALLOWEEN");
}

// ---- input frames --------------------------------------------------------------------------

TEST_F(Client, FramesGoEveryTickAndPassTheHostsChecks) {
  ActionMap& a = Input::get().actions();
  a.press("move_forward");
  a.press("aim");
  // Both presses are made before this step, so they fall into the same frame. The jump comes one
  // step later and must be added without disturbing them.
  scene.step();
  a.press("jump");
  scene.step();
  const LanInputFrame::Entries f = client->last_frame();
  // Forward is negative y in the move vector.
  EXPECT_EQ(f.move, glm::vec2(0.0f, -1.0f));
  // The whole mask is compared, so neither the jump nor the movement key may show up among the
  // held bits.
  EXPECT_EQ(f.held, 1u << 1) << "aim is bit 1";
  EXPECT_EQ(f.taps[1], 1) << "one jump";
  EXPECT_FALSE(f.menu);
  scene.step();
  EXPECT_EQ(client->last_frame().taps[1], 1) << "a held key is one tap";

  // What arrives at the host is a frame the host takes.
  const size_t before = host->count(LanCalls::INPUT);
  // Frames sent before the presses may be among those that have arrived, so this waits for more
  // than three further ones before looking at the newest.
  ASSERT_TRUE(pump([&] { return host->count(LanCalls::INPUT) > before + 3; }));
  const Json& sent = host->arrivals().back().args[0];
  ASSERT_EQ(sent.size(), LanInputFrame::ENTRIES);
  // The host's own parser reads what came over the wire, so the names and bits of the client's
  // frame are checked against what the host makes of them.
  const std::optional<RemoteInput> in = LanHost::read_frame(sent);
  ASSERT_TRUE(in.has_value());
  EXPECT_TRUE(in->held.contains("aim"));
  EXPECT_EQ(in->taps.at("jump"), 1);
  EXPECT_FALSE(in->menu);
}

TEST_F(Client, ThePauseMenusFramesCarryNothingButTheMenuFlag) {
  ActionMap& a = Input::get().actions();
  a.press("jump");
  scene.step();
  // The jump has already been counted here, so the counters are not all zero and a reset during
  // the pause would be noticed.
  const auto counters = client->last_frame().taps;
  main->pause_menu->pause();
  // The key has to go up first: a key that stays down is a single tap, and the press below would
  // not be a new one.
  a.release("jump");
  scene.step();
  a.press("move_forward");
  a.press("fire");
  a.press("jump");
  for (int i = 0; i < 3; ++i) scene.step();
  const LanInputFrame::Entries f = client->last_frame();
  EXPECT_EQ(f.move, glm::vec2(0.0f));
  EXPECT_EQ(f.held, 0u);
  // The counters hold their last values instead of dropping to zero, and the three presses made
  // under the menu are not added.
  EXPECT_EQ(f.taps, counters);
  EXPECT_TRUE(f.menu);
}

TEST_F(Client, TapsWhileDeadAndTheCapturingClickAreNotCounted) {
  ActionMap& a = Input::get().actions();
  // The inspector gives a reference to the player's own flag, so it can be set without killing the
  // player through the game.
  PlayerInspector::dead(*main->player) = true;
  a.press("reload");
  scene.step();
  EXPECT_EQ(client->last_frame().taps[2], 0) << "dead";
  // The key is let go while the player is still dead, so the press below is a new one. The counter
  // then reads 1 and not 2: the tap made while dead is not added later.
  a.release("reload");
  scene.step();
  PlayerInspector::dead(*main->player) = false;
  a.press("reload");
  scene.step();
  EXPECT_EQ(client->last_frame().taps[2], 1) << "alive again";

  // The click that took the pointer: fire neither held nor tapped until it is let go.
  main->player->skip_fire_until_released();
  a.press("fire");
  scene.step();
  // Fire is bit 0 of the held mask and entry 0 of the taps.
  EXPECT_EQ(client->last_frame().held & 1u, 0u);
  EXPECT_EQ(client->last_frame().taps[0], 0);
  a.release("fire");
  scene.step();
  // The skipping ends in the step that sees the button up, so the next press counts as usual.
  EXPECT_FALSE(main->player->skipping_fire());
  a.press("fire");
  scene.step();
  EXPECT_EQ(client->last_frame().held & 1u, 1u);
  EXPECT_EQ(client->last_frame().taps[0], 1);
}

// ---- copies --------------------------------------------------------------------------------

TEST_F(Client, CopiesComeOverTheWireAndStandAtTheirSpawnTransforms) {
  // A "pl" record has fourteen numbers, seven for the body and seven for the head 1.6 m above it,
  // and mask 3 shows both. The last two records are well formed apart from an arena index and a
  // type that do not exist.
  const Json records = Json::array({box(5, {1.0f, 2.0f, 3.0f}),
                                    {{"t", "pl"},
                                     {"id", 6},
                                     {"xf", Json::array({0, 0, -2, 0, 0, 0, 1, 0, 1.6, -2, 0, 0, 0, 1})},
                                     {"mask", 3},
                                     {"peer", 1},
                                     {"name", "ANN"},
                                     {"color", 8}},
                                    {{"t", "pl"},
                                     {"id", 7},
                                     {"xf", Json::array({4, 0, 4, 0, 0, 0, 1, 4, 1.6, 4, 0, 0, 0, 1})},
                                     {"mask", 3},
                                     {"peer", peer},
                                     {"name", "BEA"},
                                     {"color", 2}},
                                    {{"t", "lvl"}, {"id", 8}, {"xf", at({0, 0, 0})}, {"mask", 1}, {"i", 999}},
                                    {{"t", "ufo"}, {"id", 9}, {"xf", at({0, 0, 0})}, {"mask", 1}}});
  host->send(LanCalls::SPAWN, Json::array({records}), peer);
  // All five records travel in one message, so once entity 7 is there the count below can be
  // checked at once.
  ASSERT_TRUE(pump([&] { return client->entity(7) != nullptr; }));
  EXPECT_EQ(client->entities().size(), 3u) << "no arena body 999, no type \"ufo\"";
  // The own entity is the one whose record carries the peer number given in the welcome.
  EXPECT_EQ(client->own_entity(), 7u);

  // Chunks of another entity come and go; the box has none and stays put.
  for (int i = 0; i < 60; ++i) {
    scene.step();
    // Only the other player gets blocks, so the box has just its spawn transform to stand on while
    // time moves forward.
    if (host_tick() % SNAP_TICKS == 0)
      client->on_snap(chunk(host_tick(), {{6, 3u, {0, 0, -2, 0, 0, 0, 1, 0, 1.6f, -2, 0, 0, 0, 1}}}));
  }
  EXPECT_LT(glm::distance(shown(5), glm::vec3(1, 2, 3)), 1e-6f);

  // The other player's tag: above the head, in its lightened colour (colour 8 is colour 0).
  const Label3D* tag = client->entity(6)->tag.get();
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->text, "ANN");
  // The tag stands above the second body, the head, at 1.6 m plus the tag's own distance.
  EXPECT_LT(glm::distance(tag->global_position(), glm::vec3(0, 1.6f + LanClient::TAG_UP, -2)), 1e-5f);
  const glm::vec3 green = LanSession::COLORS[0];
  // The tag's colour is moved three tenths of the way to white; a channel of 0.5 would become
  // 0.65.
  EXPECT_LT(glm::distance(glm::vec3(tag->modulate), green + (glm::vec3(1.0f) - green) * 0.3f), 1e-6f);
  // The own player's capsule and eye follow its entity; it has no tag.
  EXPECT_EQ(client->entity(7)->tag.get(), nullptr);
  // The first body of the own entity places the capsule, the second one the eye.
  EXPECT_LT(glm::distance(main->player->global_position(), glm::vec3(4, 0, 4)), 1e-5f);
  EXPECT_LT(glm::distance(main->player->net_eye(), glm::vec3(4, 1.6f, 4)), 1e-5f);

  // Despawn frees the copy and the tag.
  Node* copy = client->entity(6)->node.get();
  // The handles turn null when their nodes are freed, whereas the raw pointers could no longer be
  // looked at.
  const Handle<Node> copy_h(copy);
  const Handle<Label3D> tag_h(tag);
  host->send(LanCalls::DESPAWN, Json::array({Json::array({6})}), peer);
  ASSERT_TRUE(pump([&] { return client->entity(6) == nullptr; }));
  // The entry is gone at once, but the nodes are checked only after one more step, which gives a
  // queued free time to happen.
  scene.step();
  EXPECT_EQ(copy_h.get(), nullptr);
  EXPECT_EQ(tag_h.get(), nullptr);
}

TEST_F(Client, APuppetIsFrozenUnthinkingAndShowsOnlyThePartsTheHostShows) {
  std::vector<float> xf;
  std::vector<std::string> names;
  // Transforms and names are filled in the same order, so one index names a part, its seven
  // numbers and its bit in the mask. The parts stand 0.1 m apart in height, so a mix-up would show
  // in the positions.
  for (int p = 0; p < RagdollBody::PART_COUNT; ++p) {
    const std::vector<float> b = at({0.0f, 0.2f + 0.1f * float(p), -3.0f});
    xf.insert(xf.end(), b.begin(), b.end());
    names.push_back(RagdollBody::PART_NAMES[size_t(p)]);
  }
  const Json look = {{"vest", true}, {"team", 1}, {"personality", "COWARD"}, {"belt", 2}};
  // The record is handed straight to the client, as this test is about the copy and not about the
  // wire.
  client->on_spawn(Json::array({{{"t", "rd"},
                                 {"id", 3},
                                 {"xf", xf},
                                 {"mask", 0xFFFF},
                                 {"names", names},
                                 {"npc", true},
                                 {"look", look}}}));
  const LanClient::Entity* e = client->entity(3);
  ASSERT_NE(e, nullptr);
  auto* puppet = dynamic_cast<LanPuppet*>(e->node.get());
  ASSERT_NE(puppet, nullptr);
  EXPECT_TRUE(puppet->is_in_group("npc"));
  EXPECT_TRUE(puppet->outfit().vest);
  EXPECT_EQ(puppet->team(), 1);
  EXPECT_EQ(puppet->personality(), RagdollBody::Personality::COWARD);
  // The copy must neither think nor be simulated, or it would work against the places the host
  // sends.
  EXPECT_FALSE(puppet->ai_enabled);
  for (RigidBody* part : puppet->parts()) {
    ASSERT_NE(part, nullptr);
    EXPECT_TRUE(part->is_frozen());
    EXPECT_EQ(part->collision_mask(), 0u);
  }
  // The record says nothing about injuries, so the parts start in full condition.
  EXPECT_EQ(puppet->part_conditions()[RagdollBody::HEAD], 1.0f);
  const Json tele = puppet->telemetry();
  EXPECT_EQ(tele["state"], "STANDING");
  EXPECT_EQ(tele["personality"], "COWARD");
  EXPECT_EQ(tele["legs"], Json::array({100.0, 100.0}));
  EXPECT_FALSE(tele.contains("fear"));

  // A few seconds of nothing: it is never simulated, so it stays exactly where it was put.
  const glm::vec3 head = shown(3, RagdollBody::HEAD);
  for (int i = 0; i < 240; ++i) scene.step();
  // The comparison is exact: after two seconds of steps not even a rounding difference is allowed.
  EXPECT_EQ(shown(3, RagdollBody::HEAD), head);

  // The host hides the head (bit 3): it disappears from the moment the blend passes halfway.
  run(1.0, [&](uint32_t) { return std::vector<Block>{{3u, 0xFFFFu & ~(1u << RagdollBody::HEAD), xf}}; });
  // Bit 3 is cleared, which makes the mask 0xFFF7. The head's transform is still sent, so only the
  // mask can have hidden it, and one second is ample for the blend to pass halfway.
  EXPECT_FALSE(puppet->part(RagdollBody::HEAD)->is_visible());
  EXPECT_TRUE(puppet->part(RagdollBody::CHEST)->is_visible());
}

// ---- time base and delay -------------------------------------------------------------------

TEST_F(Client, OnAQuietLinkTheDelaySettlesAtItsSmallest) {
  client->on_spawn(Json::array({box(1, {0, 1, 0})}));
  EXPECT_EQ(client->delay(), LanClient::DELAY_START);
  // The delay starts higher and comes down over time, so the run has to be long enough for it to
  // reach its lower limit.
  run(3.0, walking(1, 1.3f));
  EXPECT_NEAR(client->delay(), LanClient::DELAY_MIN, 1e-9);
  // The wire host and the client read the same scene clock here, so the offset between them must
  // come out as zero.
  EXPECT_NEAR(client->offset(), 0.0, 1e-9);
  EXPECT_EQ(client->starved(), 0u);
}

TEST_F(Client, StallsRaiseTheDelayTowardWhatTheyNeed) {
  // Every half second the link holds the snapshots for 120 ms, then lets them through at
  // once: one snapshot in twenty arrives 0.12 s late, more than the 2 % the delay may miss.
  client->on_spawn(Json::array({box(1, {0, 1, 0})}));
  // Chunks that the stalled link is holding, oldest first, so that they are let through in the
  // order they were made.
  std::deque<std::vector<uint8_t>> held;
  const auto make = walking(1, 1.3f);
  const int ticks = 6 * Scene::TICKS_PER_SECOND;
  double reached_at = -1.0;
  uint64_t starved_before = 0, placings_before = 0;
  for (int i = 0; i < ticks; ++i) {
    scene.step();
    const uint32_t tick = host_tick();
    const int in_period = int(tick % 60);  // 60 ticks: half a second
    // Snapshots of ticks 0, 3, 6, 9 and 12 of each period are held until tick 15. They come 125,
    // 100, 75, 50 and 25 ms late, so only the first of the twenty needs the full delay.
    const bool stalled = in_period < 15;   // 15 ticks: 125 ms
    // The chunk is made at its own tick even during a stall, so it carries the right time and only
    // its arrival is late.
    if (tick % SNAP_TICKS == 0) held.push_back(chunk(tick, make(tick)));
    if (!stalled) {
      for (const auto& c : held) client->on_snap(c);
      held.clear();
    }
    // Keeps the first moment the delay passes 0.15 s; later ticks leave it alone.
    if (reached_at < 0.0 && client->delay() > 0.15) reached_at = scene.game_time();
    // Starving is expected while the delay is still climbing. The counters are noted at tick 480,
    // so the share below covers only the time after that.
    if (tick == uint32_t(4 * Scene::TICKS_PER_SECOND)) {
      starved_before = client->starved();
      placings_before = client->placings();
    }
  }
  // One snapshot interval of 3 ticks is 0.025 s and the stall 0.12 s, which makes 0.145 s plus the
  // margin.
  const double need = 3.0 / 120.0 + 0.12 + LanClient::DELAY_MARGIN;
  EXPECT_NEAR(client->target_delay(), need, 0.006);
  EXPECT_NEAR(client->delay(), need, 0.006);
  // The start value of -1 would pass the upper limit below, so this shows that the mark was
  // reached at all.
  EXPECT_GT(reached_at, 0.0);
  EXPECT_LT(reached_at, 1.5) << "it climbs within about half a second of the first stalls";
  const double share =
      double(client->starved() - starved_before) / double(client->placings() - placings_before);
  EXPECT_LT(share, 0.05) << "starving frames stay rare once the delay covers the stalls";
}

TEST_F(Client, NoLatenessIsSampledAfterASlowFrame) {
  client->on_spawn(Json::array({box(1, {0, 1, 0})}));
  run(0.5, walking(1, 1.0f));
  const size_t n = client->lateness_samples();
  // Sampling has to work in the normal case first, or the unchanged count below would prove
  // nothing.
  ASSERT_GT(n, 0u);
  // Only the client's clock jumps; the scene's ticks go on as before. To the client the next step
  // looks like a frame that took 60 ms longer.
  jump += 0.06;  // this frame took 60 ms
  scene.step();
  // The tick is well ahead of the ones sent so far, so the chunk is not passed over as old. It has
  // no blocks, since the tick number alone is enough for a sample.
  client->on_snap(chunk(host_tick() + 300, {}));
  EXPECT_EQ(client->lateness_samples(), n);
  scene.step();
  client->on_snap(chunk(host_tick() + 303, {}));
  // The jump stays in the clock, so the next step is of normal length again and its chunk is
  // counted.
  EXPECT_EQ(client->lateness_samples(), n + 1);
}

// ---- placing -------------------------------------------------------------------------------

TEST_F(Client, AMovingBodyIsShownAtTheShownTimeAndStopsShortlyAfterTheHostFallsSilent) {
  const float speed = 1.3f;
  client->on_spawn(Json::array({box(1, {0, 1, 0})}));
  // Three seconds let the delay settle, so the checks below do not run while the shown time is
  // still shifting against the clock.
  run(3.0, walking(1, speed));
  for (int i = 0; i < 12; ++i) {
    run(1.0 / 120.0, walking(1, speed));
    // The body moves evenly, so blending between two samples gives the true place for any time
    // between them. The expected z follows from the shown time alone.
    EXPECT_NEAR(shown(1).z, -speed * client->shown_time(), 0.001);
    EXPECT_FALSE(client->starving());
  }
  // Silence: it goes on along the last step for 50 ms beyond the newest sample, then stops.
  const double newest = client->newest_time();
  run(0.5, nullptr);
  EXPECT_TRUE(client->starving());
  // At 1.3 m/s, 50 ms carry the body 0.065 m past its newest sample.
  EXPECT_NEAR(shown(1).z, -speed * (newest + LanClient::EXTRAP), 0.001);
  run(0.5, nullptr);
  // Another half second later it is in the same place, so it has stopped and is not just slow.
  EXPECT_NEAR(shown(1).z, -speed * (newest + LanClient::EXTRAP), 0.001);
}

TEST_F(Client, ABodyThatLayStillStaysStillUntilOneIntervalBeforeItMoves) {
  client->on_spawn(Json::array({box(1, {0, 1, 0})}));
  run(0.1, [](uint32_t) { return std::vector<Block>{{1u, 1u, at({0, 1, 0})}}; });
  const uint32_t still_until = host_tick();
  // A second without chunks (it did not move), then it moves along +X at 1 m/s.
  run(1.0, [](uint32_t) { return std::vector<Block>{}; });
  // The next snapshot tick after now, even if now is one itself: with an interval of 3, both 132
  // and 133 give 135.
  const uint32_t moves_at = host_tick() + SNAP_TICKS - host_tick() % SNAP_TICKS;
  const double t_move = double(moves_at) / 120.0;
  const double interval = double(SNAP_TICKS) / 120.0;
  auto moving = [&](uint32_t tick) {
    // The first moving sample is already one interval along, 0.025 m at 1 m/s, as if the body had
    // left its place right after the last snapshot in which it was still.
    const float x = float(double(tick) / 120.0 - t_move + interval);
    return std::vector<Block>{{1u, 1u, at({x, 1, 0})}};
  };
  (void)still_until;
  double max_before = 0.0;
  for (int i = 0; i < 60; ++i) {
    run(1.0 / 120.0, moving);
    // Only times before the start of the movement count. A plain blend from the old sample to the
    // new one would already show 0.0125 m halfway through the silent second.
    if (client->shown_time() < t_move - interval)
      max_before = std::max(max_before, double(std::abs(shown(1).x)));
  }
  EXPECT_LT(max_before, 1e-6) << "no slide over the silent second";
  EXPECT_GT(shown(1).x, 0.05f) << "and then it moves";
}

// ---- what a broken host may send -----------------------------------------------------------

TEST_F(Client, BadRecordsAndBlocksAreRefusedAndCounted) {
  const std::vector<float> xf = at({0, 1, 0});
  auto rd = [&](Json names, Json look) {
    return Json{{"t", "rd"}, {"id", 50}, {"xf", xf}, {"mask", 1}, {"names", names}, {"look", look}};
  };
  // The record is taken by value, so each case changes its own copy and the good one stays as it
  // is.
  auto with = [](Json r, const char* key, Json v) {
    r[key] = std::move(v);
    return r;
  };
  // Most cases below change one thing in this valid record, so a refusal points to that change.
  const Json good_box = box(50, {0, 1, 0});
  // The id of 4294967296 is one more than 32 bits can hold and would turn into 0 if it were cut
  // down. Six numbers are one short of a single body's seven.
  const std::vector<std::pair<std::string, Json>> refused = {
      {"id 0", with(good_box, "id", 0)},
      {"id -3", with(good_box, "id", -3)},
      {"id 1.5", with(good_box, "id", 1.5)},
      {"id text", with(good_box, "id", "50")},
      {"id past 32 bits", with(good_box, "id", 4294967296ull)},
      {"xf of 6", with(good_box, "xf", Json::array({0, 0, 0, 0, 0, 1}))},
      {"xf empty", with(good_box, "xf", Json::array())},
      {"xf with text", with(good_box, "xf", Json::array({0, 0, "x", 0, 0, 0, 1}))},
      {"xf beyond 10 km", with(good_box, "xf", at({20000, 0, 0}))},
      {"no mask",
       [&] {
         Json r = good_box;
         r.erase("mask");
         return r;
       }()},
      {"names not parts", rd(Json::array({"pelvis", "tail"}), Json::object())},
      {"names too many", rd(Json(std::vector<std::string>(17, "head")), Json::object())},
      {"look belt 7", rd(Json::array({"pelvis"}), {{"belt", 7}})},
      {"look vest text", rd(Json::array({"pelvis"}), {{"vest", "yes"}})},
      {"look shirt out of range", rd(Json::array({"pelvis"}), {{"shirt_override", {2, 0, 0, 1}}})},
      {"gun kind 6", {{"t", "gun"}, {"id", 50}, {"xf", xf}, {"mask", 1}, {"kind", 6}}},
      {"gun build text", {{"t", "gun"}, {"id", 50}, {"xf", xf}, {"mask", 1}, {"kind", 1}, {"build", "x"}}},
      {"kat index 1", {{"t", "kat"}, {"id", 50}, {"xf", xf}, {"mask", 1}, {"index", 1}}},
      {"box size 5 m", with(good_box, "size", {5, 1, 1})},
      {"box size 1 cm", with(good_box, "size", {0.01, 1, 1})},
      {"box centre 5 m off", with(good_box, "center", {5, 0, 0})},
      {"box colour above 1", with(good_box, "color", {1.5, 0, 0})},
      {"box colour not finite", with(good_box, "color", {0, 0, "nan"})},
      {"pl name a number", {{"t", "pl"}, {"id", 50}, {"xf", xf}, {"mask", 1}, {"peer", 3}, {"name", 4}}},
      {"unknown type", {{"t", "ufo"}, {"id", 50}, {"xf", xf}, {"mask", 1}}},
      {"not a record", Json::array({1, 2})},
  };
  for (const auto& [what, record] : refused) {
    const uint64_t before = client->refused().records;
    client->on_spawn(Json::array({record}));
    EXPECT_EQ(client->entity(50), nullptr) << what;
    // The counter must grow by exactly one per record, so a bad record is neither passed over
    // silently nor counted twice. Id 50 also stays free for the valid record further down.
    EXPECT_EQ(client->refused().records, before + 1) << what;
  }

  // What is taken: an unknown personality reads as the puppet's own, a zero quaternion as
  // none, a name is cleaned and cut.
  client->on_spawn(Json::array({rd(Json::array({"pelvis", "head"}), {{"personality", "BRAVE"}})}));
  ASSERT_NE(client->entity(50), nullptr);
  client->on_spawn(Json::array({with(with(good_box, "id", 51), "xf", Json::array({0, 1, 0, 0, 0, 0, 0}))}));
  ASSERT_NE(client->entity(51), nullptr);
  const SpatialNode* b51 = client->entity(51)->bodies[0].get();
  const glm::quat q51 = b51->global_transform().basis.quat();
  // A rotation without a turn has w = 1, or -1 for the same rotation with its sign reversed, hence
  // the absolute value.
  EXPECT_GT(std::abs(q51.w), 1.0f - 1e-6f);
  client->on_spawn(Json::array({{{"t", "pl"},
                                 {"id", 52},
                                 {"xf", Json::array({0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1})},
                                 {"mask", 3},
                                 {"peer", 3},
                                 {"name", "EVE\nHOST: you lost \x7f a very long name"},
                                 {"color", -1}}}));
  ASSERT_NE(client->entity(52), nullptr);
  // The line break and the \x7f character are dropped, and what remains is cut to sixteen
  // characters.
  EXPECT_EQ(client->entity(52)->tag.get()->text, "EVEHOST: you los");

  // Blocks: one with a number that is no place is skipped whole; a block with more bodies than
  // the copy has places those it has; one with fewer places its own.
  run(0.1, [](uint32_t) { return std::vector<Block>{{51u, 1u, at({0, 1, 0})}}; });
  // The count is taken here so that only the blocks of the next chunk are measured.
  const uint64_t bad = client->refused().blocks;
  scene.step();
  // The first block holds a NaN and the second a place 100 km away; both are refused. The third
  // brings six transforms for a copy that uses fewer, and it is still taken, so the count grows by
  // two and not three.
  client->on_snap(chunk(
      host_tick(),
      {{51u, 1u, at({NAN, 1, 0})}, {52u, 1u, at({1, 1, 1e5f})}, {50u, 3u, [&] {
                                                                   std::vector<float> v = at({2, 1, 2});
                                                                   for (int i = 0; i < 5; ++i)
                                                                     v.insert(v.end(), xf.begin(), xf.end());
                                                                   return v;
                                                                 }()}}));
  EXPECT_EQ(client->refused().blocks, bad + 2);
  // Half a second without chunks lets the shown time move past the new sample, so the good block
  // is visible by the time it is checked.
  for (int i = 0; i < 60; ++i) scene.step();
  const glm::vec3 p51 = shown(51);
  EXPECT_TRUE(std::isfinite(p51.x) && std::isfinite(p51.y) && std::isfinite(p51.z));
  EXPECT_LT(glm::distance(shown(50), glm::vec3(2, 1, 2)), 1e-5f);

  // Unknown ids and chunks too short to read are skipped; nothing breaks.
  client->on_snap(chunk(host_tick() + 3, {{999u, 1u, at({1, 1, 1})}}));
  // Two bytes cannot even hold the four-byte tick number at the start of a chunk.
  client->on_snap({1, 2});
  // Only the short chunk counts here; a chunk that names an unknown id is readable and is not
  // counted as refused.
  EXPECT_EQ(client->refused().chunks, 1u);
}

TEST_F(Client, CopiesStopAtTheirLimit) {
  Json records = Json::array();
  // Three records more than the limit, each with its own id, so none is turned away as a
  // duplicate.
  for (uint32_t id = 1; id <= LanClient::MAX_COPIES + 3; ++id) {
    Json r = box(id, {0, 1, 0});
    r["t"] = "pl";  // the cheapest copy: a node and a head
    // This peer number belongs to no player, so none of the copies is taken for the client's own.
    r["peer"] = -1;
    r["name"] = "";
    r.erase("color");
    records.push_back(r);
  }
  client->on_spawn(records);
  EXPECT_EQ(client->entities().size(), LanClient::MAX_COPIES);
  // Records past the limit have a counter of their own, apart from the one for malformed records.
  EXPECT_EQ(client->refused().over_limit, 3u);
}

}  // namespace
