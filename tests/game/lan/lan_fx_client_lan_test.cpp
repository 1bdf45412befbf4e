// The client's replay of the host's effects against a wire peer serving as host on 127.0.0.1:
// marks on copies and in the world, decal growth, a katana's trail and blood, the cut of a
// piece replayed on the copy of its body, and what a broken host may send.
#include <gtest/gtest.h>

#include <cmath>

#include "game/core/game_settings.h"
#include "game/health/blood.h"
#include "game/lan/lan_host.h"
#include "game/lan/lan_puppet.h"
#include "game/weapons/weapon_pickup.h"
#include "lan_client_fixture.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/projected_decal.h"

namespace {

using Json = nlohmann::json;

// The tests play the host: they hand spawn records, snapshots and effect lists straight to the
// client and look at the scene and its counters. Blood is a single service that outlives a test,
// which is why tests that count its marks clear it first.
class ClientFx : public ClientMatch {
 protected:
  void SetUp() override {
    ClientMatch::SetUp();
    ASSERT_NE(open(), nullptr);
    // The blood service's node in this scene, as a session has it from its start.
    ASSERT_NE(Blood::get().node(), nullptr);
  }
  /// Steps `seconds` of scene time; every snapshot tick the blocks of `make` arrive.
  void run(double seconds, const std::function<std::vector<Block>(uint32_t)>& make = {}) {
    // Rounded to the nearest tick, because a product just under a whole number would lose a tick
    // when cut off. A call for 1 / TICKS_PER_SECOND seconds must step exactly once.
    const int ticks = int(seconds * Scene::TICKS_PER_SECOND + 0.5);
    for (int i = 0; i < ticks; ++i) {
      scene.step();
      // A snapshot goes out even when there are no blocks for it, so the client keeps hearing the
      // host's tick.
      if (host_tick() % LanHost::SNAP_TICKS == 0)
        client->on_snap(chunk(host_tick(), make ? make(host_tick()) : std::vector<Block>{}));
    }
  }
  /// The live decals of a kind.
  static std::vector<ProjectedDecal*> decals(const std::string& kind) {
    std::vector<ProjectedDecal*> out;
    // The service keeps handles, which may outlive their decals. Those already gone or waiting to
    // be deleted are left out, so the tests count only what is still there.
    for (const Handle<ProjectedDecal>& h : Blood::get().decals())
      if (ProjectedDecal* d = h.get(); d && !d->is_queued_for_deletion() && Blood::decal_kind(*d) == kind)
        out.push_back(d);
    return out;
  }
  // A whole ragdoll record with part p placed 0.1 * p above the given point, so no two parts
  // coincide. Transforms and names are filled in one loop because the two lists must match index
  // by index.
  static Json puppet_record(uint32_t id, const glm::vec3& at_pos) {
    std::vector<float> xf;
    std::vector<std::string> names;
    for (int p = 0; p < RagdollBody::PART_COUNT; ++p) {
      const std::vector<float> b = at(at_pos + glm::vec3(0.0f, 0.1f * float(p), 0.0f));
      xf.insert(xf.end(), b.begin(), b.end());
      names.push_back(RagdollBody::PART_NAMES[size_t(p)]);
    }
    return {{"t", "rd"}, {"id", id}, {"xf", xf}, {"mask", 0xFFFF}, {"names", names}};
  }
  // A katana's blood and wetness lists have 24 entries; another n makes a list the client must not
  // accept.
  static Json bins(float v, size_t n = 24) {
    Json b = Json::array();
    for (size_t i = 0; i < n; ++i) b.push_back(v);
    return b;
  }
};

}  // namespace

// Four marks in one call: one on a known crate, two on an entity that was never spawned, and one
// with an empty reference, which means the world. Marks without their target are skipped and
// counted, and must not land in the world instead.
TEST_F(ClientFx, MarksLandOnTheCopiesTheyNameAndInTheWorldWithoutOne) {
  client->on_spawn(Json::array({box(5, {1.0f, 2.0f, 3.0f})}));
  run(0.1, [](uint32_t) { return std::vector<Block>{{5, 1u, at({1.0f, 2.0f, 3.0f})}}; });
  // Clears marks left over from before, so that the two holes counted below are the ones sent
  // here.
  Blood::get().clear(false);

  client->on_fx(Json::array({
      Json::array({"hole", Json::array({5, ""}), Json::array({0.0, 0.1, 0.0}), Json::array({0, 1, 0}), 0.0}),
      Json::array({"hole", Json::array({99, ""}), Json::array({0.0, 0.1, 0.0}), Json::array({0, 1, 0}), 0.0}),
      Json::array({"hole", Json::array(), Json::array({4.0, 0.0, 4.0}), Json::array({0, 1, 0}), 0.0}),
      Json::array(
          {"wound", Json::array({99, "chest"}), Json::array({0, 0, 0}), Json::array({0, 0, 1}), 0.09}),
  }));
  EXPECT_EQ(client->effects_skipped(), 2u) << "the hole and the wound on a crate the client lacks";
  const std::vector<ProjectedDecal*> holes = decals("hole");
  ASSERT_EQ(holes.size(), 2u);
  // Told apart by parent, so the test does not depend on the order of the decal list. A handle is
  // kept because the scene steps on before this hole is looked at again, and a raw pointer could
  // not tell that it had gone.
  const Handle<ProjectedDecal> on_box(holes[0]->parent() == client->entity(5)->node.get() ? holes[0]
                                                                                          : holes[1]);
  ProjectedDecal* in_world = holes[0] == on_box.get() ? holes[1] : holes[0];
  // A position on a copy is local to it: 0.1 above a crate at height 2 gives 2.1. The hole in the
  // world uses its numbers as they are.
  EXPECT_LT(glm::distance(on_box->global_position(), glm::vec3(1.0f, 2.1f, 3.0f)), 1e-4f);
  EXPECT_LT(glm::distance(in_world->global_position(), glm::vec3(4.0f, 0.0f, 4.0f)), 1e-4f);

  // The crate moves on the host: the hole goes with its copy.
  run(0.5, [](uint32_t) { return std::vector<Block>{{5, 1u, at({1.0f, 2.0f, 6.0f})}}; });
  ASSERT_NE(on_box.get(), nullptr);
  // The crate went from z = 3 to z = 6 and the hole followed without a further effect being sent.
  EXPECT_LT(glm::distance(on_box->global_position(), glm::vec3(1.0f, 2.1f, 6.0f)), 1e-3f);
}

TEST_F(ClientFx, GrowthReachesOnlyAPuddleThatArrived) {
  Blood::get().clear(false);
  // The puddle of id 40 was lost: its growth changes nothing.
  client->on_fx(Json::array({Json::array({"dsize", 40, 0.9})}));
  EXPECT_TRUE(decals("puddle").empty());
  // Creation and growth share one list, so the entries must be replayed in order: the id 41 has to
  // be known by the time its growth is read.
  client->on_fx(Json::array({Json::array({"puddle", Json::array({0, 0, 0}), Json::array({0, 1, 0}), 0.2, 41}),
                             Json::array({"dsize", 41, 0.6})}));
  const std::vector<ProjectedDecal*> puddles = decals("puddle");
  ASSERT_EQ(puddles.size(), 1u);
  // The number sent is the new size itself, not an amount to add.
  EXPECT_NEAR(puddles[0]->size.x, 0.6f, 1e-4f);
}

// Fills the map from the host's decal ids to one past its bound, deletes ten decals and shows that
// the next list drops their ids.
TEST_F(ClientFx, TheDecalMapForgetsVanishedDecalsOnlyPastItsBound) {
  Blood& blood = Blood::get();
  blood.clear(false);
  // Room for every puddle: none is dropped for the marks' limit.
  struct Level {
    // Restored by the destructor, so the setting comes back even when a failed assertion leaves
    // the test early.
    int was = GameSettings::blood;
    ~Level() { GameSettings::blood = was; }
  } keep;
  GameSettings::blood = int(GameSettings::BLOOD_DECALS.size()) - 1;
  const size_t mapped_before = blood.peer_decal_count();
  // Ids mapped before this test count towards the bound too, so only the remainder is sent.
  const size_t count = LanClient::DECALS_KEPT + 1 - mapped_before;
  for (size_t sent = 0; sent < count;) {
    Json call = Json::array();
    // Split into calls of at most FX_ENTRIES, since the client ignores what lies beyond that. Each
    // puddle has its own id and its own spot in rows of 100: number 250 lies at x = 10, z = 0.4.
    for (; call.size() < LanCalls::FX_ENTRIES && sent < count; ++sent)
      call.push_back(
          Json::array({"puddle", Json::array({0.2 * double(sent % 100), 0, 0.2 * double(sent / 100)}),
                       Json::array({0, 1, 0}), 0.2, 1000 + sent}));
    client->on_fx(call);
  }
  ASSERT_EQ(blood.peer_decal_count(), LanClient::DECALS_KEPT + 1) << "every puddle is alive";
  // Ten puddles go; the next list lets go of their ids.
  std::vector<ProjectedDecal*> puddles = decals("puddle");
  ASSERT_GE(puddles.size(), 10u);
  for (size_t i = 0; i < 10; ++i) puddles[i]->free_later();
  // free_later only marks the puddles; the step is what removes them.
  scene.step();
  // An empty list is enough to start the clean-up, which runs because the map is past its bound.
  // DECALS_KEPT + 1 less ten leaves DECALS_KEPT - 9.
  client->on_fx(Json::array());
  EXPECT_EQ(blood.peer_decal_count(), LanClient::DECALS_KEPT - 9);
}

TEST_F(ClientFx, AMuzzleFlashLightsTheGunItNames) {
  client->on_spawn(Json::array(
      {{{"t", "gun"}, {"id", 6}, {"xf", at({0, 1, 0})}, {"mask", 1}, {"kind", 0}}, box(5, {0, 1, 0})}));
  auto* gun = dynamic_cast<WeaponPickup*>(client->entity(6)->node.get());
  ASSERT_NE(gun, nullptr);
  // The box comes first, so this also shows that a skipped entry does not stop the ones after it.
  // The arrays are spelled out because nlohmann::json would turn a bare braced list of pairs
  // starting with a string into an object.
  client->on_fx(Json::array(
      {Json::array({"flash", Json::array({5, ""})}), Json::array({"flash", Json::array({6, ""})})}));
  EXPECT_NE(gun->flash_light(), nullptr);
  EXPECT_EQ(client->effects_skipped(), 1u) << "a box is no gun";
}

TEST_F(ClientFx, ADropFromAKatanaFallsAtTheBlade) {
  Blood& blood = Blood::get();
  blood.clear(false);
  const int before = blood.drop_count();
  const glm::vec3 blade{0.4f, 1.3f, -1.0f};
  // The spray asks for a single drop, so the count grows by one and the index `before` is the new
  // drop.
  client->on_fx(Json::array({Json::array({"spray", Json::array({blade.x, blade.y, blade.z}),
                                          Json::array({0, -1, 0}), 1, 0.5, 0.0, 0.01, true, 0.0})}));
  ASSERT_EQ(blood.drop_count(), before + 1);
  EXPECT_LT(glm::distance(blood.drop_position(before), blade), 0.05f);
}

TEST_F(ClientFx, AKatanasTrailShowsOnlyWhileItsDrawnCopyMovesThroughTheCut) {
  client->on_spawn(
      Json::array({{{"t", "kat"}, {"id", 4}, {"xf", at({0, 1, 0})}, {"mask", 1}, {"index", 0}}}));
  // The blade sweeps about the vertical axis, as a side swing does.
  auto sweeping = [](uint32_t tick) {
    // The turn depends on the host's tick alone, so the blade keeps an even speed whichever ticks
    // the snapshots fall on.
    const float a = 0.08f * float(tick);
    const glm::quat q = glm::angleAxis(a, glm::vec3(0, 1, 0));
    return std::vector<Block>{{4, 1u, {0.0f, 1.0f, 0.0f, q.x, q.y, q.z, q.w}}};
  };
  // A full second of sweeping without a swing: movement alone must not draw a trail.
  run(1.0, sweeping);
  const LanKatanaCopy* k = client->entity(4)->katana.get();
  ASSERT_NE(k, nullptr);
  EXPECT_FALSE(k->trailed());

  client->on_fx(Json::array({Json::array({"swing", 4, "side"})}));
  const double at_swing = LanClient::now();
  // The window is put off by the client's delay because the copy is drawn that far behind the
  // host. It runs from 0.15 to 0.31 s after the swing on the drawn blade.
  EXPECT_NEAR(k->window_start(), at_swing + client->delay() + 0.17 - 0.02, 1e-6);
  EXPECT_NEAR(k->window_end(), at_swing + client->delay() + 0.31, 1e-6);
  // Frame by frame: cutting exactly while a frame overlaps the window, the trail drawn then.
  bool cut_seen = false;
  size_t most_points = 0;
  while (LanClient::now() < k->window_end() + 0.2) {
    run(1.0 / Scene::TICKS_PER_SECOND, sweeping);
    const double now = LanClient::now();
    // A frame covers the time from one tick ago until now, so it counts as inside if any part of
    // that span touches the window, not only its end.
    const bool inside = now >= k->window_start() && now - 1.0 / Scene::TICKS_PER_SECOND <= k->window_end();
    const double frame_start = now - 1.0 / Scene::TICKS_PER_SECOND;
    // Where a frame's edge falls on the window's edge, rounding decides the outcome, so those
    // frames are not judged.
    if (std::abs(now - k->window_start()) > 1e-6 && std::abs(frame_start - k->window_end()) > 1e-6) {
      EXPECT_EQ(k->cutting(), inside) << "at " << now - at_swing << " s after the swing";
    }
    if (k->cutting()) cut_seen = true;
    if (!inside && now > k->window_end() + Melee::TRAIL_T + 0.02) {
      EXPECT_EQ(k->points(), 0u) << "the trail fades once the cut is over";
    }
    most_points = std::max(most_points, k->points());
  }
  EXPECT_TRUE(cut_seen);
  EXPECT_GE(most_points, 2u);
  // Unlike cutting(), this stays true after the window has closed.
  EXPECT_TRUE(k->trailed());
}

// The host sends blood and wetness as two lists in one entry. Between updates the client lets the
// wetness fall by itself, by less than 0.1 in two seconds here, while the blood stays as sent.
TEST_F(ClientFx, BladeBloodIsSetWholeOrNotAtAllAndDriesBetweenUpdates) {
  client->on_spawn(
      Json::array({{{"t", "kat"}, {"id", 4}, {"xf", at({0, 1, 0})}, {"mask", 1}, {"index", 0}}}));
  run(0.1);
  const LanKatanaCopy* k = client->entity(4)->katana.get();
  ASSERT_NE(k, nullptr);
  client->on_fx(Json::array({Json::array({"kblood", 4, bins(0.6f), bins(0.8f)})}));
  EXPECT_EQ(k->blood()[5], 0.6f);
  EXPECT_EQ(k->wet()[5], 0.8f);
  run(2.0);
  EXPECT_LT(k->wet()[5], 0.8f) << "it dries";
  EXPECT_GT(k->wet()[5], 0.7f) << "slowly";
  EXPECT_EQ(k->blood()[5], 0.6f);
  // A list of another length clears both.
  client->on_fx(Json::array({Json::array({"kblood", 4, bins(0.6f, 23), bins(0.8f)})}));
  EXPECT_EQ(k->blood()[5], 0.0f);
  EXPECT_EQ(k->wet()[5], 0.0f);
}

TEST_F(ClientFx, ACutPieceIsCutFromTheCopyOfItsBodyElseItIsAPlainBox) {
  client->on_spawn(Json::array({puppet_record(3, {0.0f, 0.2f, -3.0f})}));
  auto* puppet = dynamic_cast<LanPuppet*>(client->entity(3)->node.get());
  ASSERT_NE(puppet, nullptr);
  RigidBody* forearm = puppet->part("l_forearm");
  auto meshes = [](const Node* n) {
    size_t count = 0;
    for (const auto& c : n->children()) count += dynamic_cast<MeshInstance3D*>(c.get()) ? 1 : 0;
    return count;
  };
  const size_t forearm_meshes = meshes(forearm);
  // Without a mesh on the forearm there would be nothing to cut, and the check on the piece would
  // say nothing.
  ASSERT_GT(forearm_meshes, 0u);

  const Json cut = Json::array(
      {Json::array({3, "l_forearm"}), Json::array({0, 1, 0, 0.0}), Json::array({0, 0.05, 0}), Json::array()});
  Json replayed = box(8, {0.0f, 0.9f, -3.0f});
  replayed["cut"] = cut;
  Json unknown = box(9, {1.0f, 0.9f, -3.0f});
  unknown["cut"] = cut;
  // Body 77 was never spawned. Otherwise both records ask for the same cut, so the missing source
  // alone makes the difference.
  unknown["cut"][0] = Json::array({77, "l_forearm"});
  client->on_spawn(Json::array({replayed, unknown}));

  const LanClient::Entity* piece = client->entity(8);
  ASSERT_NE(piece, nullptr);
  EXPECT_TRUE(piece->cut);
  EXPECT_GT(meshes(piece->node.get()), 0u) << "the far side of the forearm's copy";
  // The child named "Mesh" is the plain box; a replayed piece must not have it as well as the cut
  // meshes.
  EXPECT_EQ(piece->node->find_child("Mesh"), nullptr) << "no plain box";
  const LanClient::Entity* fallback = client->entity(9);
  ASSERT_NE(fallback, nullptr);
  EXPECT_FALSE(fallback->cut);
  EXPECT_NE(fallback->node->find_child("Mesh"), nullptr);
}

TEST_F(ClientFx, WhatABrokenHostSendsIsDroppedAndCounted) {
  // Box 5 and katana 4 exist, so rows naming them are refused for their own defect and not for a
  // missing target.
  client->on_spawn(Json::array(
      {box(5, {0, 1, 0}), {{"t", "kat"}, {"id", 4}, {"xf", at({0, 1, 0})}, {"mask", 1}, {"index", 0}}}));
  // A sound that really exists, so the rows on loudness, pitch and distance cannot fail on the
  // name.
  const std::string sound = Sfx::get().streams.begin()->first;
  const Json up = Json::array({0, 1, 0}), origin = Json::array({0, 0, 0});
  const std::vector<std::pair<const char*, Json>> rows = {
      {"not a list", 42},
      {"empty", Json::array()},
      {"no kind text", Json::array({7, origin})},
      {"an unknown kind", Json::array({"ufo", origin})},
      {"the id 0", Json::array({"hole", Json::array({0, ""}), origin, up, 0.0})},
      {"a negative id", Json::array({"hole", Json::array({-5, ""}), origin, up, 0.0})},
      {"an id beyond 32 bits", Json::array({"hole", Json::array({4294967296ull, ""}), origin, up, 0.0})},
      {"an unknown part", Json::array({"hole", Json::array({5, "tail"}), origin, up, 0.0})},
      {"a reference of one", Json::array({"hole", Json::array({5}), origin, up, 0.0})},
      {"an unknown sound", Json::array({"sfx", "no_such_sound", origin, 0.0, 1.0})},
      {"a sound too loud", Json::array({"sfx", sound, origin, 30.0, 1.0})},
      {"a sound too quiet", Json::array({"sfx", sound, origin, -90.0, 1.0})},
      {"a pitch too high", Json::array({"sfx", sound, origin, 0.0, 5.0})},
      {"a pitch too low", Json::array({"sfx", sound, origin, 0.0, 0.1})},
      {"a sound far away", Json::array({"sfx", sound, Json::array({0, 0, 20000}), 0.0, 1.0})},
      {"a tracer too long", Json::array({"tracer", origin, Json::array({20000, 0, 0})})},
      {"a tracer of text", Json::array({"tracer", origin, Json::array({"a", 0, 0})})},
      {"a blast far away", Json::array({"boom", Json::array({0, -11000, 0})})},
      {"a blast of two numbers", Json::array({"boom", Json::array({0, 1})})},
      {"a stab", Json::array({"swing", 4, "stab"})},
      {"a swing of no kind", Json::array({"swing", 4})},
      {"a spray of text", Json::array({"spray", origin, up, "many", 1.0, 0.1, 0.02, true, 0.6})},
  };
  for (const auto& [what, entry] : rows) {
    // Each entry goes in a call of its own, so the counter must rise by exactly one and a failure
    // names its row. The id beyond 32 bits is 2^32, which would become 0 if it were simply
    // narrowed.
    const uint64_t before = client->refused().effects;
    client->on_fx(Json::array({entry}));
    EXPECT_EQ(client->refused().effects, before + 1) << what;
  }
  EXPECT_EQ(client->effects_replayed(), 0u);
  const LanKatanaCopy* k = client->entity(4)->katana.get();
  // An infinite start stands for no window. Both bad swings named a real katana and still must not
  // open one.
  EXPECT_TRUE(std::isinf(k->window_start())) << "no window opened";

  // At most sixteen entries a call: the seventeenth is not looked at.
  Json many = Json::array();
  for (int i = 0; i < 17; ++i) many.push_back(Json::array({"sparks", origin, up}));
  const uint64_t before = client->refused().effects;
  client->on_fx(many);
  EXPECT_EQ(client->effects_replayed(), 16u);
  EXPECT_EQ(client->refused().effects, before + 1);

  // The good forms of the same kinds pass.
  client->on_fx(Json::array(
      {Json::array({"sfx", sound, origin, 0.0, 1.0}), Json::array({"tracer", origin, Json::array({5, 0, 0})}),
       Json::array({"boom", Json::array({0, 1, 0})}), Json::array({"swing", 4, "over"})}));
  // The 16 sparks from before and these four make 20.
  EXPECT_EQ(client->effects_replayed(), 20u);
  EXPECT_TRUE(std::isfinite(k->window_start()));
}
