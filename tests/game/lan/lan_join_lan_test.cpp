// The client's side: joining a host, the welcome, the seven match calls, and every way a join
// or a match ends, against a real hosting session or a scripted wire host on 127.0.0.1.
#include <gtest/gtest.h>

#include "game/health/blood.h"
#include "game/lan/lan_calls.h"
#include "lan_session_fixture.h"

namespace {
using Json = nlohmann::json;

/// The seven client-bound match calls with arguments of their shape.
const std::vector<std::pair<const char*, Json>>& match_calls() {
  static const std::vector<std::pair<const char*, Json>> calls = {
      {"_s_snap", Json::array({Json::binary({1, 2, 3})})},
      {"_s_spawn", Json::array({Json::array()})},
      {"_s_despawn", Json::array({Json::array({7, 8})})},
      {"_s_fx", Json::array({Json::array()})},
      {"_s_me", Json::array({Json::object()})},
      {"_s_slow", Json::array({Json::object()})},
      {"_s_event", Json::array({"log", Json::array({"hi"})})},
  };
  return calls;
}

class Join : public LanSessionTest {
 protected:
  void SetUp() override {
    LanSessionTest::SetUp();
    client = &second_session();
    client->joined.connect([this] { ++joined; });
    client->failed.connect([this](const std::string& why) { failures.push_back(why); });
  }
  /// The client joins the hosting session and waits for the welcome.
  bool join_host() {
    const int welcomes = joined;
    const size_t failed_before = failures.size();
    if (!client->join("127.0.0.1", session->game_port_bound()).empty()) return false;
    return pump([&] { return joined > welcomes || failures.size() > failed_before; }) && joined > welcomes;
  }
  /// A wire host on 127.0.0.1 that the client joins; it waits for the hello.
  WirePeer& wire_host() {
    peers.push_back(std::make_unique<WirePeer>([this] { return scene.game_time(); }));
    WirePeer& h = *peers.back();
    EXPECT_TRUE(h.host(0, 4));
    EXPECT_EQ(client->join("127.0.0.1", h.port()), "");
    EXPECT_TRUE(pump([&] { return h.first("_c_hello") != nullptr; }));
    return h;
  }
  int client_id(WirePeer& h) { return h.first("_c_hello")->from; }

  LanSession* client = nullptr;
  int joined = 0;
  std::vector<std::string> failures;
};

TEST_F(Join, AJoinerIsWelcomedKeepsTheRecordAndIsSeatedWhenItsMatchIsUp) {
  LanSession::player_name = "ANN";
  ASSERT_EQ(session->host(), "");
  RecordingMatch& host_match = start_match(*session);
  ASSERT_TRUE(join_host());
  ASSERT_EQ(joined, 1);
  EXPECT_EQ(client->state(), LanSession::State::WELCOMED);
  EXPECT_EQ(client->game["you"], "ANN 2");
  EXPECT_EQ(client->game["color"], 1);
  EXPECT_EQ(client->game["rate"], Scene::TICKS_PER_SECOND);
  const int id = client->game["peer"].get<int>();

  // Match traffic before the client's match node exists is dropped.
  for (const auto& [call, args] : match_calls()) EXPECT_TRUE(session->send(id, call, args)) << call;
  ASSERT_TRUE(pump([&] { return client->dropped()["state"] == match_calls().size(); }));

  RecordingMatch& client_match = start_match(*client);
  EXPECT_EQ(client->state(), LanSession::State::IN_MATCH);
  client->send(NetTransport::SERVER_ID, LanCalls::READY);
  ASSERT_TRUE(pump([&] { return !host_match.added.empty(); }));
  EXPECT_EQ(host_match.added, std::vector<int>{id});
  for (const auto& [call, args] : match_calls()) session->send(id, call, args);
  ASSERT_TRUE(pump([&] { return client_match.client_calls.size() == match_calls().size(); }));
  EXPECT_EQ(client_match.client_calls,
            (std::vector<std::string>{"snap", "spawn", "despawn", "fx", "me", "slow", "event log"}));
}

TEST_F(Join, EveryFailureHasItsText) {
  // Only a dotted IPv4 address is joined: a name would be looked up (blocking the frame).
  for (const char* address : {"localhost", "10.1", "", "127.0.0.1:47810", "999.1.1.1"}) {
    EXPECT_EQ(client->join(address), LanSession::NO_SUCH_ADDRESS) << address;
    EXPECT_EQ(client->state(), LanSession::State::IDLE) << address;
  }
  EXPECT_TRUE(failures.empty()) << "a join that never started fails by its return value only";

  // Refused while the host's match is loading: the client fails and closes its side first.
  ASSERT_EQ(session->host(), "");
  ASSERT_EQ(client->join("  127.0.0.1 ", session->game_port_bound()), "") << "blanks around it are fine";
  ASSERT_TRUE(pump([&] { return !failures.empty(); }));
  EXPECT_EQ(failures.back(), LanSession::NOT_UP_YET);
  EXPECT_EQ(LanSession::last_error, LanSession::NOT_UP_YET);
  EXPECT_EQ(client->state(), LanSession::State::IDLE);
  const double refused = scene.game_time();
  ASSERT_TRUE(pump([&] { return session->peers().empty() && failures.size() == 1; }));
  EXPECT_LT(scene.game_time() - refused, LanSession::REFUSE_CLOSE_S);

  // Welcomed, and the host goes away before the match.
  start_match(*session);
  ASSERT_TRUE(join_host());
  session->leave();
  ASSERT_TRUE(pump([&] { return failures.size() == 2; }));
  EXPECT_EQ(failures.back(), LanSession::LET_GO);
  EXPECT_EQ(client->state(), LanSession::State::IDLE);
}

TEST_F(Join, TheHostLeavingDuringAMatchEndsItAndGoesToTheMenu) {
  int menus = 0;
  scene.register_view("scenes/menu", [&] {
    ++menus;
    return std::make_unique<Node>("Menu");
  });
  ASSERT_EQ(session->host(), "");
  start_match(*session);
  ASSERT_TRUE(join_host());
  start_match(*client);
  scene.set_time_scale(0.25);
  const int clears = Blood::get().clears;
  session->leave();
  ASSERT_TRUE(pump([&] { return menus > 0; }));
  EXPECT_EQ(LanSession::last_error, LanSession::HOST_LEFT);
  EXPECT_TRUE(failures.empty()) << "a match that ends is no failed join";
  EXPECT_EQ(Blood::get().clears, clears + 1);
  EXPECT_FALSE(Blood::get().last_keep_living);
  EXPECT_EQ(scene.time_scale(), 1.0);
  EXPECT_EQ(client->state(), LanSession::State::IDLE);
}

TEST_F(Join, NoHostAtThePortIsReportedAsUnreachable) {
  DatagramSocket nobody;  // a port that is bound, so that no other program answers on it
  ASSERT_TRUE(nobody.bind(0));
  ASSERT_EQ(client->join("127.0.0.1", nobody.port()), "");
  ASSERT_TRUE(pump([&] { return !failures.empty(); }, std::chrono::seconds(40)));
  EXPECT_EQ(failures[0], LanSession::UNREACHABLE);
  EXPECT_EQ(LanSession::last_error, LanSession::UNREACHABLE);
}

// What a host may send is still only taken in the state that expects it.
TEST_F(Join, ALateRefusalOrWelcomeDuringAMatchIsIgnored) {
  WirePeer& host = wire_host();
  const int id = client_id(host);
  host.send("_s_welcome", Json::array({Json::object({{"name", "G"}, {"peer", id}, {"mode", "pvp"}})}), id);
  ASSERT_TRUE(pump([&] { return joined == 1; }));
  start_match(*client);
  host.send("_s_refuse", Json::array({"GO AWAY"}), id);
  host.send("_s_welcome", Json::array({Json::object({{"mode", "halloween"}})}), id);
  ASSERT_TRUE(pump([&] { return client->dropped()["state"] == 2; }));
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(LanSession::last_error, "");
  EXPECT_EQ(client->state(), LanSession::State::IN_MATCH);
  EXPECT_EQ(client->game["mode"], "pvp");
  EXPECT_EQ(joined, 1);
}

TEST_F(Join, AWelcomeIsCleanedAndClampedBeforeTheRootReadsIt) {
  WirePeer& host = wire_host();
  const int id = client_id(host);
  const Json welcome = {{"name", "A GAME WHOSE NAME GOES ON AND ON AND ON"},
                        {"you", "ANN\nHOST: you are out"},
                        {"max", 99},
                        {"bots", -4},
                        {"rate", 5},
                        {"peer", id},
                        {"color", -3},
                        {"mode", "ctf"},
                        {"map", "builtin:arena"}};
  host.send("_s_welcome", Json::array({welcome}), id);
  ASSERT_TRUE(pump([&] { return joined == 1; }));
  const Json& g = client->game;
  EXPECT_EQ(g["name"], "A GAME WHOSE NAME GOES O");
  EXPECT_EQ(g["you"], "ANNHOST: you are") << "no line feed, and 16 characters";
  EXPECT_EQ(g["max"], LanSession::MAX_PLAYERS);
  EXPECT_EQ(g["bots"], 0);
  EXPECT_EQ(g["rate"], 120);
  EXPECT_EQ(g["color"], 5);
  EXPECT_EQ(g["mode"], "pvp");
  EXPECT_EQ(g["map"], Json::object()) << "only an object is a map";

  // A refusal's text is cleaned too before it reaches the LAN page.
  LanSession& other = second_session("LanOther");
  std::vector<std::string> why;
  other.failed.connect([&](const std::string& r) { why.push_back(r); });
  ASSERT_EQ(other.join("127.0.0.1", host.port()), "");
  ASSERT_TRUE(pump([&] { return host.count("_c_hello") == 2; }));
  int second = 0;
  for (const WirePeer::Arrival& a : host.arrivals())
    if (a.what == "_c_hello") second = a.from;
  host.send("_s_refuse", Json::array({"NO\r\nROOM"}), second);
  ASSERT_TRUE(pump([&] { return !why.empty(); }));
  EXPECT_EQ(why[0], "NOROOM");
}

}  // namespace
