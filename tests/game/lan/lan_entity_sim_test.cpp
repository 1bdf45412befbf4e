// Reading replicated entities and deciding what a snapshot carries: the key frames, the drift
// that adds up, the mask of bodies hidden or freed, a player's view, and the spawn records of
// each type.
#include <gtest/gtest.h>

#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <vector>

#include "game/core/game.h"
#include "game/lan/lan_entity.h"
#include "game/lan/lan_host.h"
#include "game/lan/lan_snapshot_chunk.h"
#include "game/lan/lan_spawn_record.h"
#include "game/modes/blade_zemro.h"
#include "game/player/player.h"
#include "game/player/player_inspector.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/weapons/melee.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/primitive_mesh.h"
#include "platform/scene/scene.h"
#include "support/floor_slab.h"

namespace {
using Json = nlohmann::json;

std::shared_ptr<Mesh> box_mesh(const glm::vec3& size) {
  auto m = std::make_shared<Mesh>();
  m->add_surface(PrimitiveMesh::box(size));
  return m;
}

// Each test gets a fresh fixture and with it a scene of its own, so bodies and groups don't carry
// over from one test to the next.
struct EntityScene : ::testing::Test {
  Scene scene;
  void SetUp() override { Game::install(scene); }

  // The body is frozen so that physics leaves it in place and it moves only when a test sets its
  // position. The scene's root owns it; the returned pointer is borrowed and dangles once the body
  // is removed and destroyed.
  RigidBody* frozen_body(const glm::vec3& at) {
    auto b = std::make_unique<RigidBody>("Crate");
    b->set_position(at);
    b->set_frozen(true);
    return scene.root()->add_child(std::move(b));
  }
  /// The ids written in each of snapshots first..last of `entities`.
  static std::vector<std::vector<uint32_t>> written(LanSnapshotChunk& chunks,
                                                    std::vector<LanEntity>& entities, uint64_t first,
                                                    uint64_t last,
                                                    const std::function<void(uint64_t)>& before = {}) {
    std::vector<std::vector<uint32_t>> out;
    LanSnapshotChunk::Read read;
    LanSnapshotChunk::Dropped dropped;
    for (uint64_t s = first; s <= last; ++s) {
      // The hook runs before the write, so a movement made for snapshot s is already in what s
      // compares and sends.
      if (before) before(s);
      // A row is added even when nothing is written. That keeps out[s - first] the row of snapshot
      // s, which the tests rely on when they index ids[s - 1].
      out.emplace_back();
      // What was last sent is remembered between writes, so a test may call this again with the
      // same chunks and entities and go on at the next snapshot number. The tick advances by three
      // a snapshot: snapshot 80 carries tick 240.
      for (const ByteWriter& c : chunks.write(uint32_t(3 * s), s, entities)) {
        LanSnapshotChunk::read(c.bytes(), read, dropped);
        for (const auto& b : read.blocks) out.back().push_back(b.id);
      }
    }
    return out;
  }
};

// Both bodies pass through the same writer, so the one that stays put shows the key frames alone
// and the other shows key frames and drift together. The drift is compared with the position last
// sent, not with the previous snapshot; otherwise steps of 1 mm would never add up to a send.
TEST_F(EntityScene, AStillBodyGoesOnlyOnItsKeyFrameAndADriftOnceItPassesTwoMillimetres) {
  RigidBody* still = frozen_body({1, 1, 1});
  RigidBody* drifting = frozen_body({0, 1, 1});
  std::vector<LanEntity> entities;
  entities.emplace_back(7, LanEntityType::LEVEL, still);
  entities.emplace_back(8, LanEntityType::LEVEL, drifting);
  LanSnapshotChunk chunks;
  // Snapshot 1 sends both (nothing was sent before); then the still one only when 40 divides
  // snapshot + 7 (33 and 73), the drifting one (1 mm a snapshot) every third snapshot.
  const auto ids = written(chunks, entities, 1, 80, [&](uint64_t s) {
    // Moving from the second snapshot on puts the body s - 1 mm from its start at snapshot s, so
    // snapshot 3 sees 2 mm and snapshot 4 sees 3 mm.
    if (s > 1) drifting->set_position(drifting->position() + glm::vec3(0.001f, 0, 0));
  });
  std::vector<uint64_t> still_at, drift_at;
  for (uint64_t s = 1; s <= 80; ++s)
    for (uint32_t id : ids[s - 1]) (id == 7 ? still_at : drift_at).push_back(s);
  EXPECT_EQ(still_at, (std::vector<uint64_t>{1, 33, 73}));
  // The checks below index drift_at, so a shorter list has to end the test here.
  ASSERT_GE(drift_at.size(), 3u);
  EXPECT_EQ(drift_at[1], 4u);  // 1 and 2 mm not yet; 3 mm at snapshot 4
  // From then on about every third snapshot (rounding of the summed floats may make one 2 mm
  // step count as more): never every snapshot, never a whole 4 mm behind.
  for (size_t k = 2; k < drift_at.size(); ++k) {
    // Id 8 has its key frames at 32 and 72, since 32 + 8 = 40. With even steps the sends run 4, 7,
    // ... 31, then 32, a gap of one that the bounds below would reject. Only the gap ending at the
    // key frame is skipped; the one starting there is checked, as the drift counts anew from what
    // the key frame sent.
    if ((drift_at[k] + 8) % LanEntity::KEY_EVERY == 0) continue;  // its key frame comes anyway
    EXPECT_GE(drift_at[k] - drift_at[k - 1], 2u) << k;
    EXPECT_LE(drift_at[k] - drift_at[k - 1], 3u) << k;
  }
}

// The same rule as for a single body, now for an entity of many parts: as long as no part moves,
// only the first send and the key frames remain.
TEST_F(EntityScene, ARagdollLyingStillIsSentOnceASecond) {
  add_floor_slab(*scene.root(), {20.0f, 20.0f});
  auto* rd = scene.root()->add_child(std::make_unique<ActiveRagdoll>());
  scene.step_many(60);
  rd->_die();
  // The wait is capped at 20 seconds of scene time, so a ragdoll that never settles fails the
  // assertion below and does not hang the test.
  for (int t = 0; t < 20 * Scene::TICKS_PER_SECOND && !rd->dead_settled(); ++t) scene.step();
  ASSERT_TRUE(rd->dead_settled());
  // A settled corpse still creeps by a centimetre or so a second on this floor; held where it
  // lies, it is a body that lies still.
  for (RigidBody* p : rd->parts()) p->set_frozen(true);
  std::vector<LanEntity> entities;
  entities.emplace_back(5, LanEntityType::RAGDOLL, rd);
  LanSnapshotChunk chunks;
  const auto ids = written(chunks, entities, 1, 80, [&](uint64_t s) {
    // The scene really steps between snapshots, so the frozen parts are shown to hold still
    // through physics and not just because no time passed.
    if (s > 1) scene.step_many(int(LanHost::SNAP_TICKS));
  });
  std::vector<uint64_t> sent_at;
  for (uint64_t s = 1; s <= 80; ++s)
    if (!ids[s - 1].empty()) sent_at.push_back(s);
  // For id 5 the key frames fall where snapshot + 5 is a multiple of 40: 35 and 75.
  EXPECT_EQ(sent_at, (std::vector<uint64_t>{1, 35, 75}));
}

// Follows one body through shown, hidden, shown and freed, reading the entity directly for the
// mask and through the writer for what is sent.
TEST_F(EntityScene, AHiddenOrFreedBodyClearsItsBitAndAFreedOneReadsAtTheOrigin) {
  RigidBody* body = frozen_body({2, 3, 4});
  std::vector<LanEntity> entities;
  entities.emplace_back(1, LanEntityType::GUN, body);
  LanSnapshotChunk chunks;
  std::vector<float> xf;
  EXPECT_EQ(entities[0].read(xf), 1u);
  EXPECT_EQ(written(chunks, entities, 1, 1)[0].size(), 1u);
  // Nothing changed since snapshot 1, and 2 + 1 is not a multiple of 40, so no block is due.
  EXPECT_TRUE(written(chunks, entities, 2, 2)[0].empty());
  body->hide();
  EXPECT_EQ(entities[0].read(xf), 0u);
  EXPECT_EQ(written(chunks, entities, 3, 3)[0].size(), 1u);  // the mask changed
  // Shown again first, so that the zero mask read next can come only from the body being gone.
  body->show();
  // remove_child hands back ownership and reset destroys the body at once. The entity still refers
  // to it and has to notice that by itself.
  scene.root()->remove_child(body).reset();
  EXPECT_EQ(entities[0].read(xf), 0u);
  // Seven floats a body: position, then the quaternion as x, y, z, w. The vector still held (2, 3,
  // 4) from the earlier reads, so read() must overwrite it even for a body that is gone.
  EXPECT_EQ(xf, (std::vector<float>{0, 0, 0, 0, 0, 0, 1}));
}

// No frame is stepped between setting the angles and reading, so the rotations have to come from
// the player's yaw and pitch themselves.
TEST_F(EntityScene, APlayersTransformsComeFromItsView) {
  Player* p = scene.root()->add_child(std::make_unique<Player>());
  p->set_global_position({1, 0, 2});
  PlayerInspector::yaw(*p) = 0.7f;
  PlayerInspector::pitch(*p) = -0.4f;
  LanEntity e(3, LanEntityType::PLAYER, p);
  std::vector<float> xf;
  // Two bits for two transforms, body and head, hence 2 * 7 = 14 floats.
  EXPECT_EQ(e.read(xf), 3u);
  ASSERT_EQ(xf.size(), 14u);
  const glm::quat yaw = glm::angleAxis(0.7f, glm::vec3(0, 1, 0));
  // Yaw comes first and pitch is applied within it, so the head tilts about the player's own
  // sideways axis. The body's transform carries the yaw alone.
  const glm::quat head = yaw * glm::angleAxis(-0.4f, glm::vec3(1, 0, 0));
  const glm::vec3 head_at = p->head()->global_position();
  const std::vector<float> want{1,         0,         2,         yaw.x,  yaw.y,  yaw.z,  yaw.w,
                                head_at.x, head_at.y, head_at.z, head.x, head.y, head.z, head.w};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(xf[i], want[i], 1e-5f) << i;
}

TEST_F(EntityScene, SpawnRecordsCarryTheKeysOfTheirType) {
  add_floor_slab(*scene.root(), {20.0f, 20.0f});
  auto* rd = scene.root()->add_child(std::make_unique<ActiveRagdoll>());
  rd->add_to_group("npc");
  Outfit outfit;
  outfit.vest = true;
  outfit.shirt_override = {0.1f, 0.2f, 0.3f, 1.0f};
  rd->set_outfit(outfit);
  auto* gun = scene.root()->add_child(std::make_unique<WeaponPickup>(2));
  auto kat = std::make_unique<RigidBody>("Katana");
  kat->set_meta("melee", int64_t(0));
  RigidBody* katana = scene.root()->add_child(std::move(kat));
  Player* player = scene.root()->add_child(std::make_unique<Player>());
  PlayerInspector::net_name(*player) = "ANN";
  player->set_meta("lan_color", int64_t(3));

  // The type given here, not the class of the node, decides which keys a record gets: the gun also
  // stands in as a level body and the katana as a grenade.
  LanEntity e_rd(1, LanEntityType::RAGDOLL, rd), e_gun(2, LanEntityType::GUN, gun),
      e_kat(3, LanEntityType::KATANA, katana), e_pl(4, LanEntityType::PLAYER, player),
      e_lvl(5, LanEntityType::LEVEL, gun), e_gren(6, LanEntityType::GRENADE, katana);
  e_lvl.set_index(12);
  const LanSpawnRecord::Seat seats[] = {{1, player}};

  const Json r_rd = LanSpawnRecord::build(e_rd, seats).to_json();
  EXPECT_EQ(r_rd["t"], "rd");
  EXPECT_EQ(r_rd["id"], 1);
  // One transform for each of the 16 parts, 112 floats, in the order of the names; the mask has
  // one bit a part, all set here.
  EXPECT_EQ(r_rd["xf"].size(), 16u * 7u);
  EXPECT_EQ(r_rd["mask"], 0xFFFF);
  ASSERT_EQ(r_rd["names"].size(), 16u);
  EXPECT_EQ(r_rd["names"][0], "pelvis");
  EXPECT_EQ(r_rd["names"][15], "l_foot");
  EXPECT_EQ(r_rd["npc"], true);
  const Json& look = r_rd["look"];
  EXPECT_EQ(look.size(), 11u);
  for (const char* key : {"vest", "helmet", "vest_new", "helmet_new", "belt", "backpack", "pads", "team",
                          "shirt_override", "personality", "pumpkin"})
    EXPECT_TRUE(look.contains(key)) << key;
  EXPECT_EQ(look["vest"], true);
  EXPECT_NEAR(look["shirt_override"][2].get<double>(), 0.3, 1e-6);

  const Json r_gun = LanSpawnRecord::build(e_gun, seats).to_json();
  EXPECT_EQ(r_gun["kind"], 2);
  EXPECT_TRUE(r_gun.contains("build"));
  EXPECT_EQ(r_gun["xf"].size(), 7u);

  // The katana is no one's: its index only; then it is the seated player's.
  Json r_kat = LanSpawnRecord::build(e_kat, seats).to_json();
  EXPECT_EQ(r_kat["index"], 0);
  EXPECT_FALSE(r_kat.contains("blood"));
  // Only once the katana is in the player's hand is there a melee state to take blood from. The
  // last of the 24 bins is marked, so a list cut short or shifted would show.
  PlayerInspector::katana(*player).take(*katana, *player->melee(), katana->global_transform(), *rd);
  player->melee()->blood[23] = 0.5f;
  r_kat = LanSpawnRecord::build(e_kat, seats).to_json();
  ASSERT_EQ(r_kat["blood"].size(), 24u);
  EXPECT_EQ(r_kat["wet"].size(), 24u);
  EXPECT_NEAR(r_kat["blood"][23].get<double>(), 0.5, 1e-6);

  const Json r_pl = LanSpawnRecord::build(e_pl, seats).to_json();
  EXPECT_EQ(r_pl["peer"], 1);
  EXPECT_EQ(r_pl["name"], "ANN");
  EXPECT_EQ(r_pl["color"], 3);
  EXPECT_EQ(LanSpawnRecord::build(e_pl, {}).to_json()["peer"], -1);  // not seated

  EXPECT_EQ(LanSpawnRecord::build(e_lvl, seats).to_json()["i"], 12);
  const Json r_gren = LanSpawnRecord::build(e_gren, seats).to_json();
  // The same node carries the "melee" meta, yet as a grenade it gets no index.
  EXPECT_EQ(r_gren.size(), 4u);  // t, id, xf, mask
}

// No seats are passed, so the blood cannot be found by way of a seated player; it has to come from
// the fighter holding the blade.
TEST_F(EntityScene, AKatanaFightersBladeCarriesItsBlood) {
  add_floor_slab(*scene.root(), {20.0f, 20.0f});
  auto* fighter = scene.root()->add_child(std::make_unique<BladeZemro>());
  fighter->add_to_group("npc");
  scene.step_many(10);  // the katana is armed a moment after entering
  RigidBody* katana = fighter->katana.body();
  ASSERT_NE(katana, nullptr);
  fighter->melee->blood[5] = 0.25f;
  const LanEntity e_kat(1, LanEntityType::KATANA, katana);
  const Json r = LanSpawnRecord::build(e_kat, {}).to_json();
  ASSERT_EQ(r["blood"].size(), 24u);
  EXPECT_NEAR(r["blood"][5].get<double>(), 0.25, 1e-6);
}

// Mesh A spans x from 0 to 0.2 and B from -0.05 to 0.05, giving a union 0.25 wide centred on
// 0.075. Both are 1 mm thick, so the height is raised to 2 cm. The child without a mesh must not
// disturb the box, and the colour is that of A's material, as B sets none.
TEST_F(EntityScene, APiecesBoxIsTheUnionOfItsMeshesAtLeastTwoCentimetresASide) {
  auto piece = std::make_unique<RigidBody>("Stump");
  auto flat = std::make_unique<MeshInstance3D>("A", box_mesh({0.2f, 0.001f, 0.1f}));
  flat->set_position({0.1f, 0.0f, 0.0f});
  flat->set_material_override(Material::lit({0.3f, 0.6f, 0.9f, 1.0f}));
  piece->add_child(std::move(flat));
  piece->add_child(std::make_unique<MeshInstance3D>("B", box_mesh({0.1f, 0.001f, 0.1f})));
  piece->add_child(std::make_unique<SpatialNode>("NoMesh"));
  const LanSpawnRecord::Look look = LanSpawnRecord::box_look(*piece);
  EXPECT_NEAR(look.size.x, 0.25f, 1e-5f);  // from -0.05 to 0.2
  EXPECT_NEAR(look.size.y, 0.02f, 1e-6f);
  EXPECT_NEAR(look.size.z, 0.1f, 1e-5f);
  EXPECT_NEAR(look.center.x, 0.075f, 1e-5f);
  EXPECT_NEAR(look.color.z, 0.9f, 1e-6f);

  // With no mesh to measure, the look falls back to a 10 cm cube at the body's origin in the
  // default colour.
  const RigidBody bare("Bare");
  const LanSpawnRecord::Look none = LanSpawnRecord::box_look(bare);
  EXPECT_EQ(none.size, glm::vec3(0.1f));
  EXPECT_EQ(none.center, glm::vec3(0.0f));
  EXPECT_EQ(none.color, LanSpawnRecord::FLESH);
}
}  // namespace
