// The host's effect stream in a hosted session, heard by a wire peer on 127.0.0.1: the hook,
// marks named by entity and carried in their body's frame, the slices of a snapshot, effects
// with nobody to hear them, and the cut that a piece's spawn record carries.
#include <algorithm>
#include <variant>

#include "game/health/blood.h"
#include "game/health/slicer.h"
#include "game/modes/level.h"
#include "game/ragdoll/active_ragdoll.h"
#include "lan_host_fixture.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/render/material.h"

namespace {

using Json = nlohmann::json;

glm::vec3 vec(const Json& v) {
  return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
}

uint32_t net_id(const Node* n) {
  const auto* id = std::get_if<int64_t>(&n->get_meta("net_id"));
  return id ? uint32_t(*id) : 0;
}

class HostFx : public HostedMatch {
 protected:
  /// Steps until the next snapshot has been taken and the peers had time to hear it.
  void next_snapshot() {
    const uint64_t before = match->snapshots();
    pump([&] { return match->snapshots() > before; });
    run_for(0.05);
  }
  /// Every `_s_fx` call the peer heard: its list of entries.
  static std::vector<Json> fx_calls(const WirePeer& p) {
    std::vector<Json> calls;
    for (const auto& a : p.arrivals())
      if (a.what == LanCalls::FX) calls.push_back(a.args[0]);
    return calls;
  }
  static std::vector<Json> fx_entries(const WirePeer& p) {
    std::vector<Json> all;
    for (const Json& call : fx_calls(p)) all.insert(all.end(), call.begin(), call.end());
    return all;
  }
  static const Json* first_of(const std::vector<Json>& entries, const std::string& kind) {
    for (const Json& e : entries)
      if (e[0] == kind) return &e;
    return nullptr;
  }
};

}  // namespace

TEST_F(HostFx, TheHookIsTheMatchNodesWhileItIsInTheSceneAndNoOneElses) {
  ASSERT_NE(open(), nullptr);
  Game& game = Game::get();
  EXPECT_TRUE(game.has_net_hook());
  EXPECT_EQ(game.net_hook_owner, match->id());

  std::unique_ptr<Node> held = main->remove_child(match);
  EXPECT_FALSE(game.has_net_hook());
  main->add_child(std::move(held));
  EXPECT_EQ(game.net_hook_owner, match->id());

  // Someone else took the hook since: leaving leaves it to them.
  game.net_hook = [](const std::string&, const Json&) {};
  game.net_hook_owner = main->id();
  held = main->remove_child(match);
  EXPECT_TRUE(game.has_net_hook());
  EXPECT_EQ(game.net_hook_owner, main->id());
  main->add_child(std::move(held));
  EXPECT_EQ(game.net_hook_owner, match->id());
}

TEST_F(HostFx, MarksNameTheirBodiesByEntityAndTravelInTheirFrames) {
  ASSERT_NE(open(), nullptr);
  WirePeer* peer = nullptr;
  ASSERT_NE(join("BOB", &peer), nullptr);
  ActiveRagdoll* bot = main->spawn_npc({2.0f, 0.0f, -3.0f}, 0.0f, false, Json::object(), false);
  ASSERT_NE(bot, nullptr);
  next_snapshot();
  const uint32_t bot_id = net_id(bot);
  ASSERT_NE(bot_id, 0u);

  // A crate of the arena (an entity "lvl"), the arena's static floor, and a body nobody knows.
  Level* level = main->level;
  ASSERT_NE(level, nullptr);
  RigidBody* crate = nullptr;
  StaticBody* floor = nullptr;
  for (const auto& c : level->children()) {
    if (!crate) crate = dynamic_cast<RigidBody*>(c.get());
    if (!floor) floor = dynamic_cast<StaticBody*>(c.get());
  }
  ASSERT_NE(crate, nullptr);
  ASSERT_NE(floor, nullptr);
  auto* stranger = main->add_child(std::make_unique<RigidBody>("Stranger"));
  EXPECT_FALSE(stranger->has_meta("net_id"));

  RigidBody* chest = bot->part("chest");
  const Transform3D chest_xf = chest->global_transform();
  const glm::vec3 on_chest = chest_xf.xform({0.0f, 0.05f, 0.12f});
  Blood& blood = Blood::get();
  blood.wound(chest, on_chest, chest_xf.basis.xform({0.0f, 0.0f, 1.0f}), 0.09f);
  blood.wound(stranger, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 0.09f);
  const Transform3D crate_xf = crate->global_transform();
  const glm::vec3 on_crate = crate_xf.xform({0.1f, 0.2f, 0.0f});
  blood.bullet_hole(on_crate, crate_xf.basis.xform({1.0f, 0.0f, 0.0f}), crate);
  blood.bullet_hole({0.5f, 0.0f, 0.5f}, {0.0f, 1.0f, 0.0f}, floor);
  next_snapshot();

  const std::vector<Json> entries = fx_entries(*peer);
  std::vector<Json> wounds, holes;
  for (const Json& e : entries) {
    if (e[0] == "wound") wounds.push_back(e);
    if (e[0] == "hole") holes.push_back(e);
  }
  ASSERT_EQ(wounds.size(), 1u) << "the wound on the stranger is not sent";
  EXPECT_EQ(wounds[0][1], Json::array({bot_id, "chest"}));
  EXPECT_LT(glm::distance(vec(wounds[0][2]), glm::vec3(0.0f, 0.05f, 0.12f)), 1e-4f);
  EXPECT_LT(glm::distance(vec(wounds[0][3]), glm::vec3(0.0f, 0.0f, 1.0f)), 1e-4f);

  ASSERT_EQ(holes.size(), 2u);
  EXPECT_EQ(holes[0][1], Json::array({net_id(crate), ""}));
  EXPECT_LT(glm::distance(vec(holes[0][2]), glm::vec3(0.1f, 0.2f, 0.0f)), 1e-4f);
  EXPECT_LT(glm::distance(vec(holes[0][3]), glm::vec3(1.0f, 0.0f, 0.0f)), 1e-4f);
  EXPECT_EQ(holes[1][1], Json::array()) << "the static arena is the world";
  EXPECT_LT(glm::distance(vec(holes[1][2]), glm::vec3(0.5f, 0.0f, 0.5f)), 1e-6f);
  EXPECT_EQ(holes[1][4], 0.0);
}

TEST_F(HostFx, ASnapshotSendsItsEntriesInSlicesAndNothingIsKeptForLaterPeers) {
  ASSERT_NE(open(), nullptr);
  run_for(0.1);
  // Nobody is ready yet: the interval's effects go nowhere.
  Game::get().net_fx("sparks", Json::array({Json::array({0, 77, 0}), Json::array({0, 1, 0})}));
  EXPECT_EQ(match->fx().pending(), 1u);
  next_snapshot();
  EXPECT_EQ(match->fx().pending(), 0u);

  WirePeer* peer = nullptr;
  ASSERT_NE(join("BOB", &peer), nullptr);
  next_snapshot();
  const size_t heard_before = fx_calls(*peer).size();
  for (int i = 0; i < 35; ++i)
    Game::get().net_fx("sparks", Json::array({Json::array({i, 88, 0}), Json::array({0, 1, 0})}));
  ASSERT_EQ(match->fx().pending(), 35u) << "nothing else was announced in the interval";
  next_snapshot();

  std::vector<Json> calls = fx_calls(*peer);
  calls.erase(calls.begin(), calls.begin() + long(heard_before));
  std::vector<size_t> sizes;
  std::vector<int> order;
  for (const Json& c : calls) {
    sizes.push_back(c.size());
    for (const Json& e : c) order.push_back(e[1][0].get<int>());
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{16, 16, 3}));
  std::vector<int> expected(35);
  for (int i = 0; i < 35; ++i) expected[size_t(i)] = i;
  EXPECT_EQ(order, expected);
  for (const Json& e : fx_entries(*peer)) EXPECT_NE(e[1][1], 77) << "the unheard interval was not kept";
}

TEST_F(HostFx, APieceCutFromAPartCarriesTheCutInItsSpawnRecord) {
  ASSERT_NE(open(), nullptr);
  WirePeer* peer = nullptr;
  ASSERT_NE(join("BOB", &peer), nullptr);
  ActiveRagdoll* bot = main->spawn_npc({-2.0f, 0.0f, -3.0f}, 0.0f, false, Json::object(), false);
  ASSERT_NE(bot, nullptr);
  next_snapshot();

  // The piece enters the scene as a loose body of the ragdoll, just before the cut.
  RigidBody* forearm = bot->part("l_forearm");
  auto* piece = bot->add_child(std::make_unique<RigidBody>("Piece"));
  ASSERT_TRUE(piece->has_meta("net_id"));
  const Transform3D xf = forearm->global_transform();
  const glm::vec3 up = xf.basis.orthonormalized().xform({0.0f, 1.0f, 0.0f});
  const Slicer::Plane plane{up, glm::dot(up, xf.origin)};
  const auto flesh = Material::lit(glm::vec4(0.45f, 0.04f, 0.05f, 1.0f));
  ASSERT_GE(Slicer::split(forearm, plane, xf.origin + 0.05f * up, piece, flesh, flesh), 0.0f);
  EXPECT_EQ(match->fx().cuts(), 1u);
  next_snapshot();

  const Json* record = nullptr;
  for (const auto& a : peer->arrivals())
    if (a.what == LanCalls::SPAWN)
      for (const Json& r : a.args[0])
        if (r["id"] == net_id(piece)) record = &r;
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(record->contains("cut"));
  const Json& cut = (*record)["cut"];
  EXPECT_EQ(cut[0], Json::array({net_id(bot), "l_forearm"}));
  // The plane through the part's origin along its own y, in its frame; the keep point above it.
  EXPECT_LT(glm::distance(vec(cut[1]), glm::vec3(0.0f, 1.0f, 0.0f)), 1e-4f);
  EXPECT_NEAR(cut[1][3].get<double>(), 0.0, 1e-4);
  EXPECT_LT(glm::distance(vec(cut[2]), glm::vec3(0.0f, 0.05f, 0.0f)), 1e-4f);
  EXPECT_EQ(cut[3], Json::array());
}
