#pragma once
// A LAN session hosting (or joining) in a headless scene, scripted wire peers on 127.0.0.1,
// and a way to let them talk. Every port is chosen by the system and read back, the adverts
// go to 127.0.0.1 only, into a socket of the fixture's own, so parallel test programs never
// meet. Scene time is the clock of everything: the session's deadlines, its timers and the
// peers' arrival times, so a test can run 30 s of it in a moment.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/lan/lan_controller.h"
#include "game/lan/lan_session.h"
#include "platform/net/datagram_socket.h"
#include "platform/scene/scene.h"
#include "wire_peer.h"

/// A match node that records what the session handed it.
struct RecordingMatch : LanController {
  RecordingMatch() : LanController(nullptr) {}
  float respawn_wait() const override { return 0.0f; }
  void request_respawn() override {}
  void add_remote(int peer) override { added.push_back(peer); }
  void remove_remote(int peer) override { removed.push_back(peer); }
  void on_input(int peer, const nlohmann::json& frame) override { inputs.push_back({peer, frame}); }
  void respawn(int peer) override { respawns.push_back(peer); }
  void on_snap(const std::vector<uint8_t>&) override { client_calls.push_back("snap"); }
  void on_spawn(const nlohmann::json&) override { client_calls.push_back("spawn"); }
  void on_despawn(const nlohmann::json&) override { client_calls.push_back("despawn"); }
  void on_fx(const nlohmann::json&) override { client_calls.push_back("fx"); }
  void on_me(const nlohmann::json&) override { client_calls.push_back("me"); }
  void on_slow(const nlohmann::json&) override { client_calls.push_back("slow"); }
  void on_event(const std::string& kind, const nlohmann::json&) override {
    client_calls.push_back("event " + kind);
  }

  std::vector<int> added, removed, respawns;
  std::vector<std::pair<int, nlohmann::json>> inputs;
  std::vector<std::string> client_calls;
};

class LanSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LanSession::init_settings();
    LanSession::advert_to = {"127.0.0.1"};
    LanSession::game_port = 0;
    ASSERT_TRUE(sink.bind(0));
    LanSession::discovery_port = sink.port();
    session = &LanSession::get_or_create(scene);
    session->set_clock([this] { return scene.game_time(); });
  }

  void TearDown() override {
    peers.clear();
    if (session) session->leave();
    LanSession::advert_to.clear();
    LanSession::game_port = LanSession::GAME_PORT;
    LanSession::discovery_port = LanSession::DISCOVERY_PORT;
    LanSession::last_error.clear();
    LanSession::init_settings();
  }

  /// A second session in the same scene (a client beside the host).
  LanSession& second_session(const std::string& name = "LanClient") {
    auto s = std::make_unique<LanSession>();
    s->set_name(name);
    s->set_clock([this] { return scene.game_time(); });
    return *scene.root()->add_child(std::move(s));
  }

  /// A match node in the scene, set on `s`.
  RecordingMatch& start_match(LanSession& s) {
    RecordingMatch* m = scene.root()->add_child(std::make_unique<RecordingMatch>());
    s.set_match_node(m);
    return *m;
  }

  /// A wire peer that starts joining the host's port on 127.0.0.1.
  WirePeer& connect_peer() {
    peers.push_back(std::make_unique<WirePeer>([this] { return scene.game_time(); }));
    WirePeer& p = *peers.back();
    p.join("127.0.0.1", session->game_port_bound());
    return p;
  }

  /// A wire peer that connects and says hello with `name` and `version`, and waits for the
  /// answer (a welcome or a refusal).
  WirePeer& hello(const std::string& name, const std::string& version = LanSession::VERSION) {
    WirePeer& p = connect_peer();
    EXPECT_TRUE(pump([&] { return p.connected(); })) << "the peer never connected";
    p.send("_c_hello", nlohmann::json::array({name, version}));
    EXPECT_TRUE(pump([&] { return p.first("_s_welcome") || p.first("_s_refuse"); }))
        << "no answer to " << name;
    return p;
  }

  /// Steps the scene (the session services its transport every frame) and services every
  /// wire peer until `done` holds or 10 s of wall time pass; true when it held.
  bool pump(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      scene.step();
      for (auto& p : peers) p->service();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  /// Runs `seconds` of scene time, servicing the peers.
  void run_for(double seconds) {
    const double until = scene.game_time() + seconds;
    pump([&] { return scene.game_time() >= until; }, std::chrono::seconds(60));
  }

  Scene scene;
  LanSession* session = nullptr;
  DatagramSocket sink;  ///< where the adverts of tests that do not listen go
  std::vector<std::unique_ptr<WirePeer>> peers;
};
