// The host's side of the join handshake, against scripted wire peers on 127.0.0.1: the hello
// check, names and colours, refusals and their disconnect, seats that are held and given back,
// and the calls a peer may not make.
#include <gtest/gtest.h>

#include "game/lan/lan_calls.h"
#include "game/lan/lan_game_info.h"
#include "lan_session_fixture.h"

namespace {
using Json = nlohmann::json;

class Handshake : public LanSessionTest {
 protected:
  void SetUp() override {
    LanSessionTest::SetUp();
    LanSession::player_name = "BOB";
  }
  /// Hosts with a running match (hellos are answered).
  RecordingMatch& host_running() {
    EXPECT_EQ(session->host(), "");
    return start_match(*session);
  }
  /// A welcomed peer's record in the host's list.
  const LanPeerRecord* record_of(WirePeer& p) {
    const WirePeer::Arrival* w = p.first("_s_welcome");
    return w ? session->peer(w->args[0]["peer"].get<int>()) : nullptr;
  }
  int id_of(WirePeer& p) { return p.first("_s_welcome")->args[0]["peer"].get<int>(); }
};

TEST_F(Handshake, NamesAreMadeUniqueInUpperCaseAndColoursAreTheSmallestFree) {
  LanSession::max_players = 8;
  host_running();
  struct Case {
    const char* asked;
    const char* seated;
    int color;
  };
  const Case cases[] = {
      {"BOB", "BOB 2", 1},                              // the host is BOB
      {"bob", "bob 3", 2},                              // BOB and BOB 2 are taken whatever the case
      {"   ", "PLAYER", 3},                             // blank
      {" player ", "player 2", 4},                      // trimmed, then PLAYER is taken
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP", 5},  // cut to 16 characters
      {"EVE\nHOST: hi", "EVEHOST: hi", 6},              // no line feed reaches a log line
  };
  std::vector<WirePeer*> seated;
  for (const Case& c : cases) {
    WirePeer& p = hello(c.asked);
    ASSERT_NE(p.first("_s_welcome"), nullptr) << c.asked;
    const Json& w = p.first("_s_welcome")->args[0];
    EXPECT_EQ(w["you"], c.seated) << c.asked;
    EXPECT_EQ(w["color"], c.color) << c.asked;
    EXPECT_EQ(record_of(p)->name, c.seated);
    seated.push_back(&p);
  }
  // Colour 1 leaves; the next joiner gets it again, and its name is free again too.
  const int first = id_of(*seated[0]);
  seated[0]->close();
  ASSERT_TRUE(pump([&] { return !session->peer(first); }));
  WirePeer& again = hello("bob");
  EXPECT_EQ(again.first("_s_welcome")->args[0]["color"], 1);
  EXPECT_EQ(again.first("_s_welcome")->args[0]["you"], "bob 2");
}

TEST_F(Handshake, TheWelcomeCarriesTheGameRecordForItsReceiver) {
  LanSession::game_name = "BOB'S GAME";
  LanSession::bots = 3;
  LanSession::mode = LanMatchMode::HALLOWEEN;
  host_running();
  EXPECT_EQ(session->game["peer"], 1);
  EXPECT_EQ(session->game["you"], "BOB");
  EXPECT_EQ(session->game["color"], 0);
  WirePeer& p = hello("ann");
  const Json& w = p.first("_s_welcome")->args[0];
  EXPECT_EQ(w["name"], "BOB'S GAME");
  EXPECT_EQ(w["max"], 4);
  EXPECT_EQ(w["bots"], 3);
  EXPECT_EQ(w["rate"], Scene::TICKS_PER_SECOND);
  EXPECT_GE(w["peer"].get<int>(), 2);
  ASSERT_EQ(session->peers().size(), 1u);
  EXPECT_EQ(session->peers()[0].first, w["peer"].get<int>());
  EXPECT_EQ(w["you"], "ann");
  EXPECT_EQ(w["color"], 1);
  EXPECT_EQ(w["mode"], "halloween");
  EXPECT_EQ(w["map"], Json::object()) << "a night game plays no custom map";
  // Welcomed, not ready: listed, counted, not seated.
  EXPECT_FALSE(session->is_ready_peer(id_of(p)));
  EXPECT_TRUE(session->ready_peers().empty());
}

// Each refusal has its text, and the peer is let go 0.5 s after it (the refusal arrives first).
TEST_F(Handshake, RefusalsNameTheirReasonAndLetThePeerGoHalfASecondLater) {
  struct Case {
    const char* name;
    bool match;
    int max_players;
    int seated_first;  // welcomed peers before the one that is refused
    const char* version;
    const char* reason;
  };
  const Case cases[] = {
      {"version", true, 4, 0, "zemro-lan-4", LanSession::ANOTHER_VERSION},
      {"loading", false, 4, 0, LanSession::VERSION, LanSession::NOT_UP_YET},
      {"full", true, 2, 1, LanSession::VERSION, LanSession::GAME_FULL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LanSession::max_players = c.max_players;
    ASSERT_EQ(session->host(), "");
    if (c.match) start_match(*session);
    for (int i = 0; i < c.seated_first; ++i) ASSERT_NE(hello("ann").first("_s_welcome"), nullptr);
    WirePeer& p = hello("zed", c.version);
    const WirePeer::Arrival* refusal = p.first("_s_refuse");
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->args[0], c.reason);
    // Copied out: later arrivals may move the peer's record of them.
    const double refused_at = refusal->t;
    ASSERT_TRUE(pump([&] { return p.first("disconnected") != nullptr; }));
    const double delay = p.first("disconnected")->t - refused_at;
    EXPECT_GE(delay, LanSession::REFUSE_CLOSE_S - 2 * Scene::TICK);
    EXPECT_LE(delay, LanSession::REFUSE_CLOSE_S + 4 * Scene::TICK);
    EXPECT_EQ(session->peers().size(), size_t(c.seated_first));
    peers.clear();
  }
}

// With two players the server admits one client: the second still connects (the spare slot)
// and hears why it may not stay, instead of timing out in silence.
TEST_F(Handshake, TwoPlayersAdmitOneClientAndTellTheNextWhy) {
  LanSession::max_players = 2;
  host_running();
  WirePeer& first = hello("ann");
  ASSERT_NE(first.first("_s_welcome"), nullptr);
  WirePeer& second = hello("cid");
  ASSERT_NE(second.first("_s_refuse"), nullptr);
  EXPECT_EQ(second.first("_s_refuse")->args[0], LanSession::GAME_FULL);
  // The seat of the refused peer comes back: once it is gone, a third peer still connects.
  ASSERT_TRUE(pump([&] { return second.first("disconnected") != nullptr; }));
  WirePeer& third = connect_peer();
  EXPECT_TRUE(pump([&] { return third.connected(); }));
}

// A refusal's disconnect belongs to the server that refused: after leaving and hosting again,
// the new server's peer 2 is another peer and stays.
TEST_F(Handshake, ALateRefusalTimerLeavesANewServersPeerAlone) {
  ASSERT_EQ(session->host(), "");  // loading: refuses
  WirePeer& refused = hello("ann");
  ASSERT_NE(refused.first("_s_refuse"), nullptr);
  host_running();  // leaves and hosts again before the 0.5 s are up
  WirePeer& fresh = hello("cid");
  ASSERT_NE(fresh.first("_s_welcome"), nullptr);
  run_for(1.0);
  EXPECT_EQ(fresh.first("disconnected"), nullptr);
  EXPECT_NE(session->peer(id_of(fresh)), nullptr);
}

TEST_F(Handshake, ReadyPeersAreSeatedOnceAndLeaveTheirSeatWhenTheyGo) {
  RecordingMatch& match = host_running();
  WirePeer& p = hello("ann");
  const int id = id_of(p);
  p.send("_c_ready");
  ASSERT_TRUE(pump([&] { return !match.added.empty(); }));
  EXPECT_EQ(match.added, std::vector<int>{id});
  EXPECT_EQ(session->ready_peers(), std::vector<int>{id});
  // Input and respawns of the ready peer reach the match.
  p.send("_c_input", Json::array({Json::array({0.5, 0, 1.2, -0.1, 3, 0, 0, 0, 0, 0, 0, 0, 0, false})}));
  p.send("_c_respawn");
  ASSERT_TRUE(pump([&] { return !match.respawns.empty() && !match.inputs.empty(); }));
  EXPECT_EQ(match.inputs[0].first, id);
  EXPECT_EQ(match.respawns, std::vector<int>{id});
  // Polite leave: the host hears it at once and frees the seat.
  p.close();
  ASSERT_TRUE(pump([&] { return !match.removed.empty(); }));
  EXPECT_EQ(match.removed, std::vector<int>{id});
  EXPECT_EQ(session->peer(id), nullptr);
}

// The faults a peer could cause if the receivers trusted it.
TEST_F(Handshake, APeerCannotCloseTheGameRenameItselfOrTakeTwoSeats) {
  RecordingMatch& match = host_running();
  WirePeer& bystander = hello("ann");
  bystander.send("_c_ready");
  WirePeer& p = hello("cid");
  const int id = id_of(p);
  p.send("_c_ready");
  ASSERT_TRUE(pump([&] { return match.added.size() == 2; }));
  const auto dropped = [&](const char* reason) { return session->dropped()[reason].get<uint64_t>(); };

  // Host-only calls from a client: a refusal would close the game, a welcome replace its record.
  p.send("_s_refuse", Json::array({"GO AWAY"}));
  p.send("_s_welcome", Json::array({Json::object({{"mode", "halloween"}})}));
  p.send("_s_event", Json::array({"log", Json::array()}));
  ASSERT_TRUE(pump([&] { return dropped("direction") == 3; }));
  EXPECT_TRUE(session->hosting());
  EXPECT_EQ(session->game["mode"], "pvp");

  // A second hello would rename and recolour it and take back its ready flag.
  p.send("_c_hello", Json::array({"BOB", LanSession::VERSION}));
  ASSERT_TRUE(pump([&] { return dropped("state") == 1; }));
  EXPECT_EQ(session->peer(id)->name, "cid");
  EXPECT_EQ(session->peer(id)->color, 2);
  EXPECT_TRUE(session->is_ready_peer(id));
  EXPECT_EQ(p.count("_s_welcome"), 1u);

  // A second ready would seat a second player for it.
  p.send("_c_ready");
  ASSERT_TRUE(pump([&] { return dropped("state") == 2; }));
  EXPECT_EQ(match.added.size(), 2u);

  // Frames of the wrong shape and raw bytes never reach the match.
  p.send("_c_input", Json::array({Json::array({0, 0, 0})}));
  const uint8_t garbage[] = {200, 1, 2, 3};
  p.send_raw(0, true, garbage);
  const uint8_t torn[] = {1, 0x92, 0xa3};  // a hello whose array stops inside its first text
  p.send_raw(0, true, torn);
  ASSERT_TRUE(
      pump([&] { return dropped("bad_args") == 1 && dropped("unknown") == 1 && dropped("malformed") == 1; }));
  EXPECT_TRUE(match.inputs.empty());
  EXPECT_TRUE(bystander.connected());
}

TEST_F(Handshake, InputFromAPeerThatIsNotSeatedIsDropped) {
  RecordingMatch& match = host_running();
  WirePeer& p = hello("ann");
  p.send("_c_input", Json::array({Json::array({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, true})}));
  p.send("_c_respawn");
  ASSERT_TRUE(pump([&] { return session->dropped()["state"] == 2; }));
  EXPECT_TRUE(match.inputs.empty());
  EXPECT_TRUE(match.respawns.empty());
}

// A peer that connects and never says hello, or is welcomed and never ready, gives its seat back.
TEST_F(Handshake, SilentPeersGiveTheirSeatsBack) {
  host_running();
  WirePeer& mute = connect_peer();
  ASSERT_TRUE(pump([&] { return mute.connected(); }));
  const double connected = mute.first("connected")->t;
  WirePeer& unready = hello("ann");
  const double welcomed = unready.first("_s_welcome")->t;
  WirePeer& ready = hello("cid");
  ready.send("_c_ready");

  ASSERT_TRUE(pump([&] { return mute.first("disconnected") != nullptr; }, std::chrono::seconds(30)));
  EXPECT_NEAR(mute.first("disconnected")->t - connected, LanSession::HELLO_WAIT_S, 0.1);
  ASSERT_TRUE(pump([&] { return unready.first("disconnected") != nullptr; }, std::chrono::seconds(60)));
  EXPECT_NEAR(unready.first("disconnected")->t - welcomed, LanSession::READY_WAIT_S, 0.1);
  EXPECT_TRUE(pump([&] { return session->peers().size() == 1; }));
  EXPECT_TRUE(ready.connected());
}

TEST_F(Handshake, LeavingClosesEveryConnectionAtOnce) {
  host_running();
  WirePeer& p = hello("ann");
  const double before = scene.game_time();
  session->leave();
  ASSERT_TRUE(pump([&] { return p.first("disconnected") != nullptr; }, std::chrono::seconds(2)));
  EXPECT_LT(p.first("disconnected")->t - before, 0.1) << "the peer heard of it at once, not after a time-out";
  EXPECT_EQ(session->state(), LanSession::State::IDLE);
  EXPECT_TRUE(session->game.empty());
}

TEST_F(Handshake, ASecondHostOnTheSamePortIsToldThePortIsTaken) {
  ASSERT_EQ(session->host(), "");
  LanSession::game_port = session->game_port_bound();
  LanSession& other = second_session();
  const std::string expected =
      "PORT " + std::to_string(LanSession::game_port) + " IS TAKEN (ANOTHER GAME ON THIS MACHINE?)";
  EXPECT_EQ(other.host(), expected);
  EXPECT_EQ(other.state(), LanSession::State::IDLE);
}

}  // namespace
