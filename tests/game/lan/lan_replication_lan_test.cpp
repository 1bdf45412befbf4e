// The host's replication in a hosted play session, heard by a wire peer on 127.0.0.1: what is
// registered and how, the catch-up of a late joiner, the snapshot stream, and what is sent (or
// not) about entities that come and go.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "game/core/game.h"
#include "game/core/sfx.h"
#include "game/core/view_paths.h"
#include "game/health/gib.h"
#include "game/lan/lan_calls.h"
#include "game/lan/lan_host.h"
#include "game/lan/lan_snapshot_chunk.h"
#include "game/modes/level.h"
#include "game/player/player.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/shell/game_views.h"
#include "game/shell/main.h"
#include "game/weapons/c4.h"
#include "game/weapons/grenade.h"
#include "game/weapons/weapon_pickup.h"
#include "lan_session_fixture.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"

namespace {
using Json = nlohmann::json;
using Type = LanEntityType;

/// What a wire peer made of the chunks it heard.
struct Heard {
  std::vector<uint32_t> ticks;  ///< one per chunk
  std::vector<size_t> sizes;
  // A snapshot may be split over several chunks with the same tick, so each tick has a list of
  // chunks and each chunk its list of ids. The map also puts the ticks in order, whatever order
  // the chunks came in.
  std::map<uint32_t, std::vector<std::vector<uint32_t>>> ids_by_tick;  ///< each chunk's ids
  LanSnapshotChunk::Dropped dropped;
};

// A chunk that cannot be read is left out of the lists but counted in `dropped`. A test that
// relies on the lists being complete has to check that those counts are 0.
Heard decode(const WirePeer& p) {
  Heard h;
  LanSnapshotChunk::Read read;
  for (const WirePeer::Arrival& a : p.arrivals()) {
    if (a.what != LanCalls::SNAP) continue;
    const auto& bytes = a.args[0].get_binary();
    if (!LanSnapshotChunk::read(bytes, read, h.dropped)) continue;
    h.ticks.push_back(read.tick);
    h.sizes.push_back(bytes.size());
    // Added before the blocks are looked at, so a chunk without any blocks still leaves an empty
    // list under its tick.
    auto& ids = h.ids_by_tick[read.tick].emplace_back();
    for (const auto& b : read.blocks) ids.push_back(b.id);
  }
  return h;
}

/// Every id of every `_s_spawn` record (or `_s_despawn` list) the peer heard, in order.
std::vector<uint32_t> heard_ids(const WirePeer& p, const char* call) {
  std::vector<uint32_t> ids;
  for (const WirePeer::Arrival& a : p.arrivals()) {
    if (a.what != call) continue;
    // The two calls differ in shape: a spawn list holds records with an "id" field, a despawn list
    // holds the bare numbers.
    for (const Json& v : a.args[0])
      ids.push_back(call == std::string(LanCalls::SPAWN) ? v["id"].get<uint32_t>() : v.get<uint32_t>());
  }
  return ids;
}

bool has(const std::vector<uint32_t>& ids, uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

class Replication : public LanSessionTest {
 protected:
  // The order matters. The session hosts and the mode is set to HOST before the main view is
  // built, so that the view comes up with a LanHost as its `lan`. The change of view is followed
  // by one step before the current view is read.
  void SetUp() override {
    LanSessionTest::SetUp();
    Game::install(scene);
    Sfx::install(scene);
    GameViews::register_all(scene);
    ASSERT_EQ(session->host(), "");
    Main::lan_mode = LanMode::HOST;
    scene.change_view(ViewPaths::MAIN);
    scene.step();
    main = dynamic_cast<Main*>(scene.current_view());
    ASSERT_NE(main, nullptr);
    host = dynamic_cast<LanHost*>(main->lan);
    ASSERT_NE(host, nullptr);
  }
  // The mode is static, so it is put back to SOLO for the tests that follow.
  void TearDown() override {
    Main::lan_mode = LanMode::SOLO;
    LanSessionTest::TearDown();
  }

  /// A wire peer welcomed and ready, with its catch-up arrived.
  WirePeer& seated_peer() {
    // hello() yields a peer that is welcomed but hears no match traffic yet. READY is what brings
    // the catch-up, and the first event is taken as the sign that it has come.
    WirePeer& p = hello("PEER");
    p.send(LanCalls::READY);
    EXPECT_TRUE(pump([&] { return p.first(LanCalls::EVENT) != nullptr; })) << "no catch-up";
    return p;
  }
  template <class T, class... A>
  T* add(A&&... args) {
    // The main view owns the new node, and the pointer returned is only borrowed. Entering the
    // tree is also what registers the node with the host, so its entity can be looked up right
    // after this call.
    return main->add_child(std::make_unique<T>(std::forward<A>(args)...));
  }
  // The pointers lead into the host's own list and hold only until that list changes, so take what
  // you need from them before stepping or adding nodes.
  std::vector<const LanEntity*> of_type(Type t) const {
    std::vector<const LanEntity*> out;
    for (const LanEntity& e : host->entities())
      if (e.type() == t) out.push_back(&e);
    return out;
  }
  /// Steps until the next snapshot has been taken.
  void to_next_snapshot() {
    // Waits for the counter to pass its present value. What is added before this call has
    // therefore been through one snapshot when it returns.
    const uint64_t n = host->snapshots();
    pump([&] { return host->snapshots() > n; });
  }

  Main* main = nullptr;
  LanHost* host = nullptr;
};

TEST_F(Replication, TheHallsNineteenBodiesAreLevelEntitiesInChildOrderThenTheHostsPlayer) {
  const auto lvl = of_type(Type::LEVEL);
  ASSERT_EQ(lvl.size(), 19u);
  // Ids count from 1 and indices from 0, so the first body has id 1 and index 0 and the last has
  // id 19 and index 18. The first nine are props and the other ten are guns, and the player
  // follows with id 20.
  for (size_t k = 0; k < lvl.size(); ++k) {
    EXPECT_EQ(lvl[k]->id(), k + 1);
    EXPECT_EQ(lvl[k]->index(), int(k));
    EXPECT_EQ(dynamic_cast<WeaponPickup*>(lvl[k]->node()) != nullptr, k >= 9) << "props first, then the guns";
    EXPECT_EQ(lvl[k]->node()->parent(), main->level);
  }
  const auto pl = of_type(Type::PLAYER);
  ASSERT_EQ(pl.size(), 1u);
  EXPECT_EQ(pl[0]->node(), main->player);
  EXPECT_EQ(pl[0]->id(), 20u);
}

TEST_F(Replication, NodesEnteringAreRegisteredByTheFirstRuleThatFits) {
  ActiveRagdoll* rd = add<ActiveRagdoll>();
  auto melee = std::make_unique<RigidBody>("Katana");
  // The kind is decided when the node enters the tree, so the metadata that marks it must be set
  // before add_child.
  melee->set_meta("melee", int64_t(0));
  struct Case {
    const char* what;
    Node* node;
    std::optional<Type> type;
  };
  auto loose = std::make_unique<RigidBody>("Helmet");  // knocked-off gear: no "part"
  auto stump = std::make_unique<RigidBody>("r_forearm_stump");
  // This body has a "part" like the ragdoll's own limbs. The "bit" mark is what sets it apart, and
  // it is registered as a box where the chest is not registered at all.
  stump->set_meta("part", std::string("r_forearm"));
  stump->set_meta("bit", true);
  auto in_group = std::make_unique<RigidBody>("Crate");
  // A braced list is evaluated from left to right, so the nodes enter in the order of the rows.
  // The check of rising ids below depends on that, and on the eight registered rows standing
  // before the three that are not.
  const std::vector<Case> cases = {
      {"ragdoll", rd, Type::RAGDOLL},
      {"world gun", add<WeaponPickup>(1), Type::GUN},
      {"katana body", main->add_child(std::move(melee)), Type::KATANA},
      {"C4 before grenade", add<C4>(), Type::C4},
      {"grenade", add<Grenade>(), Type::GRENADE},
      {"gib", add<Gib>(), Type::BOX},
      {"loose piece of a ragdoll", rd->add_child(std::move(loose)), Type::BOX},
      {"stump with bit", rd->add_child(std::move(stump)), Type::BOX},
      {"the ragdoll's own part", rd->part(RagdollBody::CHEST), std::nullopt},
      {"a plain body", main->add_child(std::move(in_group)), std::nullopt},
      {"a static body", add<StaticBody>("Wall"), std::nullopt},
  };
  // Eight rows are registered. If the newest id is 28, the count starts from 20, the ragdoll must
  // have 21 and the stump 28.
  uint32_t last_id = host->entities().back().id() - 8;  // the eight registered just now follow
  for (const Case& c : cases) {
    const LanEntity* e = host->entity_of(c.node);
    if (!c.type) {
      EXPECT_EQ(e, nullptr) << c.what;
      EXPECT_FALSE(c.node->has_meta("net_id")) << c.what;
      continue;
    }
    ASSERT_NE(e, nullptr) << c.what;
    EXPECT_EQ(e->type(), *c.type) << c.what;
    EXPECT_EQ(e->id(), ++last_id) << c.what << ": ids in order of entering";
    EXPECT_EQ(std::get<int64_t>(c.node->get_meta("net_id")), int64_t(e->id())) << c.what;
  }

  // Moved to another parent, the gun enters again and keeps its entity.
  Node* gun = cases[1].node;
  // Id and count are copied before the move, so that they can be compared with what the host holds
  // afterwards.
  const uint32_t id = host->entity_of(gun)->id();
  const size_t count = host->entities().size();
  // remove_child hands the ownership over and add_child takes it, so the gun leaves and enters the
  // tree without being freed. A second registration would raise the count or change the id.
  main->level->add_child(main->remove_child(gun));
  EXPECT_EQ(host->entities().size(), count);
  EXPECT_EQ(host->entity_of(gun)->id(), id);
}

TEST_F(Replication, WithNoReadyPeerNothingIsSentAndNothingPilesUp) {
  WirePeer& p = hello("EARLY");  // welcomed, not ready
  WeaponPickup* gun = add<WeaponPickup>(0);
  const uint32_t gun_id = host->entity_of(gun)->id();
  // The snapshot is taken although nobody is ready, and it marks the gun as sent. Without that
  // step, the freeing below would only be the case of an entity that no snapshot has seen.
  to_next_snapshot();
  EXPECT_TRUE(host->entity_of(gun)->sent()) << "marked as sent all the same";
  gun->free_later();
  run_for(0.5);
  const std::vector<LanEntity>& left = host->entities();
  EXPECT_TRUE(std::none_of(left.begin(), left.end(), [&](const LanEntity& e) { return e.id() == gun_id; }))
      << "the freed gun left the registry";
  EXPECT_EQ(p.count(LanCalls::SNAP) + p.count(LanCalls::SPAWN) + p.count(LanCalls::DESPAWN), 0u);

  // Now the same peer starts to listen. Anything that had piled up for it would arrive in the
  // stream that follows.
  p.send(LanCalls::READY);
  // More than 40 chunks leave plenty of room for a late spawn or despawn to show itself.
  ASSERT_TRUE(pump([&] { return p.count(LanCalls::SNAP) > 40; }));
  EXPECT_FALSE(has(heard_ids(p, LanCalls::SPAWN), gun_id));
  EXPECT_EQ(p.count(LanCalls::DESPAWN), 0u) << "the gun freed while nobody listened is not despawned";
}

TEST_F(Replication, ALateJoinerIsCaughtUpWithEveryEntityThenTheArenaBodiesStillThere) {
  run_for(0.2);
  ActiveRagdoll* rd = add<ActiveRagdoll>();
  rd->set_position({0, 0, 10});
  to_next_snapshot();
  // Arena prop 3 is gone; arena gun 9 is picked up by the ragdoll and keeps its entity.
  of_type(Type::LEVEL)[3]->node()->free_later();
  // free_later does not take prop 3 out of the list at once, so index 9 still leads to gun 9 here.
  // After a step the positions would have moved up by one.
  auto* arena_gun = dynamic_cast<WeaponPickup*>(of_type(Type::LEVEL)[9]->node());
  ASSERT_NE(arena_gun, nullptr);
  const uint32_t gun_id = of_type(Type::LEVEL)[9]->id();
  rd->_take_gun(arena_gun, true);
  // Lets the freeing take effect before the peer joins, so that its catch-up is built from the
  // state afterwards.
  run_for(0.1);

  WirePeer& p = seated_peer();
  const WirePeer::Arrival* spawn = p.first(LanCalls::SPAWN);
  ASSERT_NE(spawn, nullptr);
  std::vector<uint32_t> ids;
  for (const Json& r : spawn->args[0]) ids.push_back(r["id"].get<uint32_t>());
  // Built from the host's list in its own order and limited to entities already marked as sent,
  // because a catch-up leaves the others to the next snapshot.
  std::vector<uint32_t> want;
  for (const LanEntity& e : host->entities())
    if (e.sent()) want.push_back(e.id());
  EXPECT_EQ(ids, want) << "every alive entity already spawned, in id order";
  EXPECT_FALSE(has(ids, 4)) << "arena prop 3 (id 4) is gone";
  // The ids were collected in the order of the records, so the position of an id is also the
  // position of its record. The gun is still described as level body 9 although a ragdoll now
  // holds it.
  const Json& gun_record = spawn->args[0][std::find(ids.begin(), ids.end(), gun_id) - ids.begin()];
  EXPECT_EQ(gun_record["t"], "lvl");
  EXPECT_EQ(gun_record["i"], 9);

  // The "level" event follows the spawn list (the match's log lines are events too).
  const auto& arrivals = p.arrivals();
  // Turns a pointer into the arrivals into its position. Both pointers must come from the same
  // vector, with no step in between that could make it grow.
  const auto at = [&](const WirePeer::Arrival* a) { return a - arrivals.data(); };
  const auto is_level = [](const WirePeer::Arrival& a) {
    return a.what == LanCalls::EVENT && a.args[0] == "level";
  };
  const auto level_events = [&] { return std::count_if(arrivals.begin(), arrivals.end(), is_level); };
  const WirePeer::Arrival* level = &*std::find_if(arrivals.begin(), arrivals.end(), is_level);
  EXPECT_GT(at(level), at(spawn));
  EXPECT_EQ(level->args[0], "level");
  // The numbers 0 to 18 without 3, which makes 18 entries. These are indices of level bodies, not
  // ids: index 3 belongs to id 4.
  Json want_level = Json::array();
  for (int i = 0; i < 19; ++i)
    if (i != 3) want_level.push_back(i);
  EXPECT_EQ(level->args[1], want_level);

  // An entity registered since the last snapshot is not in a catch-up: the next snapshot's spawn
  // list brings it.
  WeaponPickup* fresh = add<WeaponPickup>(3);
  const uint32_t fresh_id = host->entity_of(fresh)->id();
  // Called directly for a peer that is already seated, with the id from its welcome. No step lies
  // between adding the gun and this call, so no snapshot can have marked the gun as sent.
  host->catch_up(p.first(LanCalls::WELCOME)->args[0]["peer"].get<int>());
  ASSERT_TRUE(pump([&] { return level_events() == 2; }));
  const WirePeer::Arrival* again = nullptr;  // the catch-up's spawn list, just before its event
  int events = 0;
  // Stops at the second "level" event, so `again` is left at the last spawn list heard before it.
  // Spawn lists of ordinary snapshots in between are overwritten on the way.
  for (const WirePeer::Arrival& a : p.arrivals()) {
    if (is_level(a) && ++events == 2) break;
    if (a.what == LanCalls::SPAWN) again = &a;
  }
  ASSERT_NE(again, spawn);
  for (const Json& r : again->args[0]) EXPECT_NE(r["id"], fresh_id);
  ASSERT_TRUE(pump([&] { return has(heard_ids(p, LanCalls::SPAWN), fresh_id); }));
}

TEST_F(Replication, AnEntityFreedBeforeAnySnapshotIsNeitherSpawnedNorDespawned) {
  WirePeer& p = seated_peer();
  // Starting right after a snapshot leaves the time until the next one for the brief gun to come
  // and go unseen.
  to_next_snapshot();
  WeaponPickup* brief = add<WeaponPickup>(0);
  const uint32_t brief_id = host->entity_of(brief)->id();
  brief->free_later();
  // The counterpart that does live through a snapshot. It shows that the peer hears spawns and
  // despawns at this time, so the brief gun's absence is no matter of a deaf peer.
  WeaponPickup* seen = add<WeaponPickup>(1);
  const uint32_t seen_id = host->entity_of(seen)->id();
  to_next_snapshot();
  seen->free_later();
  ASSERT_TRUE(pump([&] { return has(heard_ids(p, LanCalls::DESPAWN), seen_id); }));
  run_for(0.1);
  EXPECT_TRUE(has(heard_ids(p, LanCalls::SPAWN), seen_id));
  EXPECT_FALSE(has(heard_ids(p, LanCalls::SPAWN), brief_id));
  EXPECT_FALSE(has(heard_ids(p, LanCalls::DESPAWN), brief_id));
}

TEST_F(Replication, SpawnsGoBeforeDespawnsAndEveryEntityIsInEveryFortySnapshots) {
  WirePeer& p = seated_peer();
  WeaponPickup* old_gun = add<WeaponPickup>(0);
  to_next_snapshot();
  const uint32_t old_id = host->entity_of(old_gun)->id();
  // The old gun goes and the new one comes between the same two snapshots, so both changes are due
  // together and their order can be compared.
  old_gun->free_later();
  WeaponPickup* new_gun = add<WeaponPickup>(2);
  const uint32_t new_id = host->entity_of(new_gun)->id();
  ASSERT_TRUE(pump([&] { return has(heard_ids(p, LanCalls::DESPAWN), old_id); }));
  const auto& arrivals = p.arrivals();
  size_t spawn_at = 0, despawn_at = 0;
  for (size_t k = 0; k < arrivals.size(); ++k) {
    // The new gun has the highest id and so stands last in its list, which is why looking at
    // back() is enough.
    if (arrivals[k].what == LanCalls::SPAWN && arrivals[k].args[0].back()["id"] == new_id) spawn_at = k;
    if (arrivals[k].what == LanCalls::DESPAWN) despawn_at = k;
  }
  // 0 stands for not found. It cannot be a real position here, since the welcome came before any
  // spawn list.
  EXPECT_GT(spawn_at, 0u);
  EXPECT_LT(spawn_at, despawn_at);

  const uint64_t first = host->snapshots();
  // Two full periods are awaited, so that one complete period remains after the snapshots skipped
  // below.
  ASSERT_TRUE(pump([&] { return host->snapshots() >= first + 2 * LanEntity::KEY_EVERY; }));
  run_for(0.1);
  const Heard h = decode(p);
  EXPECT_EQ(h.dropped.short_chunks + h.dropped.torn_blocks, 0u);
  for (size_t k = 0; k < h.ticks.size(); ++k) {
    EXPECT_EQ(h.ticks[k] % LanHost::SNAP_TICKS, 0u);
    EXPECT_LE(h.sizes[k], LanSnapshotChunk::CHUNK);
  }
  // Over 40 snapshots that follow one another every alive entity is written at least once.
  std::set<uint32_t> seen;
  size_t snapshots = 0;
  for (const auto& [tick, chunks] : h.ids_by_tick) {
    // Leaves out what was sent up to the second snapshot after `first` was read, so the window
    // starts clear of the spawn and despawn traffic above.
    if (tick <= (first + 2) * LanHost::SNAP_TICKS) continue;
    // The count goes up before the test, so the loop stops on meeting the snapshot after the
    // window, whose ids are not taken. Ending at KEY_EVERY + 1 therefore proves that the window
    // was full; a stream that was too short would end with a lower count.
    if (++snapshots > LanEntity::KEY_EVERY) break;
    for (const auto& ids : chunks) seen.insert(ids.begin(), ids.end());
  }
  ASSERT_EQ(snapshots, LanEntity::KEY_EVERY + 1);
  for (const LanEntity& e : host->entities()) EXPECT_TRUE(seen.count(e.id())) << e.id();
}
}  // namespace
