// What the host tells each peer besides the bodies' motion, heard by wire peers on 127.0.0.1:
// the peer's own player with every snapshot (through a death and a return), and the slow
// state twice a second.
#include <set>

#include "game/player/player_body.h"
#include "game/weapons/weapon_pickup.h"
#include "lan_host_fixture.h"

namespace {

using Json = nlohmann::json;

/// The `_s_me` records a peer heard, in order.
std::vector<Json> states(const WirePeer& p) {
  std::vector<Json> out;
  for (const auto& a : p.arrivals())
    if (a.what == LanCalls::ME) out.push_back(a.args[0]);
  return out;
}
std::vector<Json> slows(const WirePeer& p) {
  std::vector<Json> out;
  for (const auto& a : p.arrivals())
    if (a.what == LanCalls::SLOW) out.push_back(a.args[0]);
  return out;
}
// A null node gives 0, the same number the records carry for an absent body or gun, so an expected
// id can be compared directly whether or not the node exists. A node passed in must already hold
// an int64 "net_id": std::get throws on another type.
uint32_t net_id(const Node* n) {
  return n ? uint32_t(std::get<int64_t>(n->get_meta("net_id"))) : 0;
}

}  // namespace

TEST_F(HostedMatch, EachPeerHearsItsOwnStateAfterTheChunksThroughADeathAndAReturn) {
  ASSERT_NE(open(), nullptr);
  WirePeer* peer = nullptr;
  Player* bob = join("BOB", &peer);
  ASSERT_NE(bob, nullptr);
  // This half second is the 0.5 taken off RESPAWN_CD further down; changing one means changing the
  // other.
  run_for(0.5);
  ASSERT_TRUE(pump([&] { return !states(*peer).empty(); }));
  // Every state follows the chunks of its snapshot.
  bool chunk_before = false;
  // The flag is cleared after each state, so one chunk cannot vouch for two states: chunk, state,
  // state fails at the second state.
  for (const auto& a : peer->arrivals()) {
    if (a.what == LanCalls::SNAP) chunk_before = true;
    if (a.what != LanCalls::ME) continue;
    EXPECT_TRUE(chunk_before) << "a state before its chunks";
    chunk_before = false;
  }
  const Json alive = states(*peer).back();
  // The whole key set is compared, so a key added to the record fails here just as a missing one
  // does.
  const std::set<std::string> keys = {"h",  "d",  "rt",   "c",      "a",   "b", "r",     "cy", "g",
                                      "c4", "sh", "body", "corpse", "gun", "m", "pulse", "cw"};
  std::set<std::string> heard;
  for (const auto& [k, v] : alive.items()) heard.insert(k);
  EXPECT_EQ(heard, keys);
  const uint32_t body = net_id(bob->body());
  ASSERT_NE(body, 0u);
  EXPECT_EQ(alive["body"], body);
  EXPECT_EQ(alive["gun"], net_id(bob->body()->gun.get()));
  EXPECT_EQ(alive["corpse"], 0);
  EXPECT_EQ(alive["h"], 100.0);
  EXPECT_EQ(alive["c"], bob->current());
  EXPECT_EQ(alive["g"], 1);
  EXPECT_NEAR(alive["cw"].get<double>(), LanHost::RESPAWN_CD - 0.5, 0.1);
  // The host's own player hears nothing: it has no peer.
  EXPECT_FALSE(match->player_state(9));

  ASSERT_TRUE(kill(bob));
  // back() needs a non-empty list, which the first wait above has already made sure of.
  ASSERT_TRUE(pump([&] { return states(*peer).back()["d"] == true; }));
  const Json dead = states(*peer).back();
  EXPECT_EQ(dead["g"], 0);
  EXPECT_EQ(dead["c4"], 0);
  EXPECT_EQ(dead["cw"], 999.0);
  EXPECT_EQ(dead["body"], 0);
  EXPECT_EQ(dead["gun"], 0);
  EXPECT_EQ(dead["corpse"], body) << "the view stays in the body he died in";
  EXPECT_GT(dead["rt"].get<double>(), 2.5);

  ASSERT_TRUE(pump([&] { return states(*peer).back()["d"] == false; }));
  run_for(0.1);
  const Json back = states(*peer).back();
  // Coming back makes a new body with an id of its own, so the value must differ both from 0 and
  // from the id of the body he died in.
  EXPECT_NE(back["body"], 0);
  EXPECT_NE(back["body"], body);
  EXPECT_EQ(back["corpse"], 0);
  EXPECT_EQ(back["g"], 1);
  EXPECT_EQ(back["c4"], 1);
  EXPECT_NEAR(back["cw"].get<double>(), LanHost::RESPAWN_CD - 0.1, 0.05);
}

TEST_F(HostedMatch, TheSlowStateGoesTwiceASecondTheSameToEveryReadyPeer) {
  ASSERT_NE(open(2), nullptr);
  WirePeer* bob_peer = nullptr;
  WirePeer* cat_peer = nullptr;
  ASSERT_NE(join("BOB", &bob_peer), nullptr);
  ASSERT_NE(join("CAT", &cat_peer), nullptr);
  // Both bots must be up before the counting starts, as the five entries expected below are 2 bots
  // and 3 players.
  ASSERT_TRUE(pump([&] { return match->bots().size() == 2; }));
  // Joining has already taken some time, so slow states may have been heard before; only the
  // growth over the next second is checked.
  const size_t before = slows(*bob_peer).size();
  run_for(1.0);
  // The two peers may hear the same record in different steps. Waiting until CAT has as many as
  // BOB keeps the comparison of their last records from pairing a new one with an older one.
  ASSERT_TRUE(pump([&] { return slows(*cat_peer).size() >= slows(*bob_peer).size(); }));
  EXPECT_EQ(slows(*bob_peer).size() - before, 2u);
  const Json last = slows(*bob_peer).back();
  EXPECT_EQ(last, slows(*cat_peer).back());
  EXPECT_EQ(last["players"],
            Json::parse(R"([["ANN",0,false,true],["BOB",1,false,false],["CAT",2,false,false]])"));
  // Every living ragdoll: the two bots and the three players' bodies.
  EXPECT_EQ(last["k"].size(), 5u);
  for (const auto& h : match->bots()) {
    const ActiveRagdoll* bot = h.get();
    ASSERT_NE(bot, nullptr);
    // JSON object keys are text, so the id is looked up in its decimal form.
    const Json& k = last["k"][std::to_string(net_id(bot))];
    ASSERT_TRUE(k.is_array()) << "a bot is missing";
    EXPECT_GE(k[0].get<int>(), 0);
    EXPECT_LE(k[0].get<int>(), 5);
    EXPECT_TRUE(k[1].is_boolean());
    EXPECT_TRUE(k[2].contains("blood"));
    EXPECT_EQ(k[3].size(), size_t(RagdollBody::PART_COUNT));
  }
  EXPECT_TRUE(last["kb"].empty()) << "no katana drawn";
}
