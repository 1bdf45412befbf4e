// Discovery on 127.0.0.1: the adverts of a hosted game, and the list of heard games fed
// crafted datagrams (from 127.0.0.2 where a game must be heard from another address).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

#include "lan_session_fixture.h"

namespace {
using Json = nlohmann::json;

/// A UDP socket bound to one loopback address, to send from it.
class LoopbackSender {
 public:
  explicit LoopbackSender(const char* from) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &a.sin_addr);
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~LoopbackSender() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool bound() const { return bound_; }
  /// Sends `text` to 127.0.0.1:port.
  void send(uint16_t port, const std::string& text) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    ::sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

class Heard : public LanSessionTest {
 protected:
  void SetUp() override {
    LanSessionTest::SetUp();
    LanSession::discovery_port = 0;
    session->set_clock([this] { return now; });
    ASSERT_TRUE(session->listen(true));
    session->games_changed.connect([this] { ++changes; });
  }
  /// Sends datagrams from `from` and lets the session take them in on its next frame.
  void hear(const std::vector<std::string>& texts, const char* from = "127.0.0.1") {
    const LoopbackSender s(from);
    ASSERT_TRUE(s.bound()) << from;
    for (const std::string& t : texts) s.send(session->listen_port(), t);
    // Loopback delivers at once; a short wait keeps a loaded machine from splitting the batch.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    scene.step();
  }
  static std::string ad(Json fields) {
    fields["v"] = LanSession::VERSION;
    return fields.dump();
  }
  const LanHeardGame* game(const std::string& key) {
    const auto it = session->games().find(key);
    return it == session->games().end() ? nullptr : &it->second;
  }

  double now = 100.0;
  int changes = 0;
};

TEST_F(Heard, DatagramsThatAreNotOurAdvertsAreSkipped) {
  hear({"not json", "[1, 2]", "\"zemro-lan-5\"", R"({"v": "zemro-lan-4", "id": "a"})", R"({"id": "a"})",
        ad({{"id", std::string(65, 'x')}}), ad({{"id", Json::object()}}), ad({{"id", ""}}),
        std::string(5000, '{')});
  EXPECT_TRUE(session->games().empty());
  EXPECT_EQ(changes, 0);
}

TEST_F(Heard, EntriesAreClampedCleanedAndKeyedByIdOrAddress) {
  hear({ad({{"id", "c"},
            {"players", 150},
            {"max", -5},
            {"bots", "x"},
            {"port", 0},
            {"name", "N\nX"},
            {"mode", "halloween"},
            {"map", "A MAP NAME THAT IS FAR TOO LONG"}}),
        ad({{"id", "d"}, {"port", 70000}, {"players", 2}}), ad(Json::object())});
  ASSERT_EQ(session->games().size(), 3u);
  const LanHeardGame* c = game("c");
  EXPECT_EQ(c->players, 99);
  EXPECT_EQ(c->max, 0);
  EXPECT_EQ(c->bots, 0);
  EXPECT_EQ(c->port, LanSession::GAME_PORT);
  EXPECT_EQ(c->name, "NX");
  EXPECT_EQ(c->mode, LanMatchMode::HALLOWEEN);
  EXPECT_EQ(c->map, "A MAP NAME THAT IS FAR T");
  EXPECT_EQ(c->ip, "127.0.0.1");
  EXPECT_EQ(c->t, now);
  EXPECT_EQ(game("d")->port, LanSession::GAME_PORT);
  // No id: keyed by the sender's address, every key at its default.
  const LanHeardGame* bare = game("127.0.0.1");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->name, "?");
  EXPECT_EQ(bare->players, 1);
  EXPECT_EQ(bare->max, 2);
  EXPECT_EQ(bare->bots, 0);
  EXPECT_EQ(bare->mode, LanMatchMode::PVP);
  EXPECT_EQ(bare->map, "");
  EXPECT_EQ(changes, 1) << "one signal for the frame";
}

TEST_F(Heard, OnlyANewGameAChangeOfPlayersOrNameOrAnExpiryIsAChange) {
  const Json base = {{"id", "g"}, {"name", "G"}, {"players", 1}, {"max", 4}, {"bots", 6}, {"mode", "pvp"}};
  struct Step {
    const char* what;
    Json change;
    bool raises;
  };
  const Step steps[] = {
      {"new", Json::object(), true},
      {"same", Json::object(), false},
      {"bots", {{"bots", 2}}, false},
      {"max", {{"max", 8}}, false},
      {"mode", {{"mode", "halloween"}}, false},
      {"map", {{"map", "ARENA"}}, false},
      {"players", {{"players", 2}}, true},
      {"name", {{"name", "H"}}, true},
  };
  Json current = base;
  for (const Step& s : steps) {
    current.update(s.change);
    const int before = changes;
    now += 0.5;
    hear({ad(current)});
    EXPECT_EQ(changes - before, s.raises ? 1 : 0) << s.what;
    EXPECT_EQ(game("g")->t, now) << s.what << ": the entry is replaced in any case";
  }
  EXPECT_EQ(game("g")->map, "ARENA");
  EXPECT_EQ(game("g")->bots, 2);
  // Two games fall silent: more than 3.5 s later both go, with one signal.
  hear({ad({{"id", "h"}})});
  const int before = changes;
  now += LanSession::GAME_TTL;
  scene.step();
  EXPECT_EQ(session->games().size(), 2u) << "3.5 s is not yet more than 3.5 s";
  now += 0.01;
  scene.step();
  EXPECT_TRUE(session->games().empty());
  EXPECT_EQ(changes - before, 1);
}

// A game on this machine is heard by broadcast and by loopback; once its network address is
// known it stays (127.0.0.2 stands for the network address here).
TEST_F(Heard, AGameOnThisMachineKeepsItsNetworkAddress) {
  hear({ad({{"id", "m"}})});
  EXPECT_EQ(game("m")->ip, "127.0.0.1");
  hear({ad({{"id", "m"}})}, "127.0.0.2");
  EXPECT_EQ(game("m")->ip, "127.0.0.2");
  hear({ad({{"id", "m"}, {"players", 3}})});
  EXPECT_EQ(game("m")->ip, "127.0.0.2");
  EXPECT_EQ(game("m")->players, 3);
}

TEST_F(Heard, TheListIsBoundedAndAFrameReadsABoundedBatch) {
  std::vector<std::string> texts;
  for (int i = 0; i < 100; ++i) texts.push_back(ad({{"id", "game-" + std::to_string(i)}}));
  hear(texts);
  EXPECT_EQ(session->games().size(), LanSession::MAX_HEARD);
  EXPECT_EQ(session->dropped()["heard_full"], LanSession::DATAGRAMS_PER_FRAME - LanSession::MAX_HEARD);
  scene.step();
  EXPECT_EQ(session->dropped()["heard_full"], 100 - LanSession::MAX_HEARD);
  // A game already listed is still updated.
  hear({ad({{"id", "game-0"}, {"players", 5}})});
  EXPECT_EQ(game("game-0")->players, 5);
}

TEST_F(Heard, ListeningIsItsOwnAffair) {
  // Leaving a game keeps listening.
  ASSERT_EQ(session->host(), "");
  session->leave();
  EXPECT_TRUE(session->listening());
  EXPECT_TRUE(session->listen(true)) << "already listening";
  // The port is taken while this session listens.
  LanSession& other = second_session();
  LanSession::discovery_port = session->listen_port();
  EXPECT_FALSE(other.listen(true));
  EXPECT_FALSE(other.listening());
  EXPECT_TRUE(session->listen(false));
  EXPECT_FALSE(session->listening());
  EXPECT_TRUE(other.listen(true)) << "free again";
}

TEST(AdvertDestinations, TheDefaultListAndTheOneGiven) {
  LanSession::advert_to.clear();
  // Made-up local addresses from the documentation ranges: nothing is sent anywhere.
  const std::vector<std::string> local = {"127.0.0.1",   "198.51.100.7", "169.254.3.3",
                                          "203.0.113.5", "fe80::1",      "1.2.3"};
  EXPECT_EQ(LanSession::advert_destinations(local),
            (std::vector<std::string>{LanSession::BROADCAST_ALL, "127.0.0.1", "198.51.100.255", "203.0.113.255"}));
  LanSession::advert_to = {"127.0.0.1"};
  EXPECT_EQ(LanSession::advert_destinations(local), std::vector<std::string>{"127.0.0.1"});
  LanSession::advert_to.clear();
}

class Advert : public LanSessionTest {
 protected:
  /// Every advert that reached the fixture's sink, with its scene time.
  void collect(double seconds) {
    const double until = scene.game_time() + seconds;
    pump(
        [&] {
          DatagramSocket::Datagram d;
          while (sink.receive(d))
            heard.push_back({scene.game_time(), Json::parse(d.bytes.begin(), d.bytes.end())});
          return scene.game_time() >= until;
        },
        std::chrono::seconds(30));
  }
  std::vector<std::pair<double, Json>> heard;
};

TEST_F(Advert, AHostAdvertisesNextFrameThenEverySecond) {
  LanSession::game_name = "BOB'S GAME";
  LanSession::bots = 2;
  ASSERT_EQ(session->host(), "");
  const double start = scene.game_time();
  collect(3.5);
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_NEAR(heard[0].first - start, Scene::TICK, 1e-9) << "the first goes out on the next frame";
  for (size_t i = 1; i < heard.size(); ++i)
    EXPECT_NEAR(heard[i].first - heard[i - 1].first, LanSession::CALL_EVERY, 1e-6) << "120 frames of 1/120 s";
  const Json& a = heard[0].second;
  EXPECT_EQ(a["v"], LanSession::VERSION);
  EXPECT_TRUE(std::regex_match(a["id"].get<std::string>(), std::regex("[0-9]+-[0-9]+")));
  EXPECT_EQ(a["name"], "BOB'S GAME");
  EXPECT_EQ(a["players"], 1);
  EXPECT_EQ(a["max"], 4);
  EXPECT_EQ(a["bots"], 2);
  EXPECT_EQ(a["port"], session->game_port_bound());
  EXPECT_EQ(a["mode"], "pvp");
  EXPECT_EQ(a["map"], "");
  for (const auto& [t, ad] : heard) EXPECT_EQ(ad["id"], a["id"]) << "one id while hosting";

  // A welcomed peer counts at once, ready or not.
  start_match(*session);
  hello("ann");
  heard.clear();
  collect(1.1);
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back().second["players"], 2);
  // Hosting again draws a new id.
  const Json old_id = a["id"];
  ASSERT_EQ(session->host(), "");
  heard.clear();
  collect(0.1);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_NE(heard[0].second["id"], old_id);
}

}  // namespace
