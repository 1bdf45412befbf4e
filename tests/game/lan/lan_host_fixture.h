#pragma once
// A play session hosting a LAN match headless: the session root built the way the game opens
// it, its `LanHost`, the host's log, and wire peers on 127.0.0.1 that join it. Every port is
// the system's choice, the adverts go to a socket of the fixture's own, and scene time is the
// clock of everything, so a test can run a minute of the match in moments.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/core/game.h"
#include "game/core/sfx.h"
#include "game/core/view_paths.h"
#include "game/lan/lan_calls.h"
#include "game/lan/lan_host.h"
#include "game/lan/lan_session.h"
#include "game/player/player.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/shell/game_views.h"
#include "game/shell/main.h"
#include "lan_match_fixture.h"
#include "platform/net/datagram_socket.h"
#include "platform/scene/scene.h"
#include "wire_peer.h"

class HostedMatch : public LanMatchTest {
 protected:
  void SetUp() override {
    set_up_session("ANN");
    Game::get().logged.connect(&scene, [this](const std::string& line) { log.push_back(line); });
    LanSession::game_name = "ANN'S GAME";
    LanSession::bots = 0;
  }

  void TearDown() override {
    peers.clear();
    tear_down_session();
  }

  /// Hosts and opens the session root in LAN host mode; the match node, or null.
  LanHost* open(int bots = 0, LanMatchMode mode = LanMatchMode::PVP) {
    LanSession::bots = bots;
    LanSession::mode = mode;
    if (!session->host().empty()) return nullptr;
    Main::lan_mode = LanMode::HOST;
    scene.change_view(ViewPaths::MAIN);
    scene.step();
    main = dynamic_cast<Main*>(scene.current_view());
    match = main ? dynamic_cast<LanHost*>(main->lan) : nullptr;
    return match;
  }

  /// A wire peer that joins, says hello as `name`, is welcomed and says it is ready; its
  /// seated player, or null.
  Player* join(const std::string& name, WirePeer** out = nullptr) {
    peers.push_back(std::make_unique<WirePeer>([this] { return scene.game_time(); }));
    WirePeer& p = *peers.back();
    p.join("127.0.0.1", session->game_port_bound());
    if (!pump([&] { return p.connected(); })) return nullptr;
    p.send(LanCalls::HELLO, nlohmann::json::array({name, LanSession::VERSION}));
    if (!pump([&] { return p.first(LanCalls::WELCOME) != nullptr; })) return nullptr;
    const int id = p.first(LanCalls::WELCOME)->args[0]["peer"].get<int>();
    p.send(LanCalls::READY);
    if (!pump([&] { return match->player_of(id) != nullptr; })) return nullptr;
    if (out) *out = &p;
    return match->player_of(id);
  }

  void service_peers() override {
    for (auto& p : peers) p->service();
  }
  /// Runs `seconds` of scene time.
  void run_for(double seconds) {
    const int ticks = int(seconds * Scene::TICKS_PER_SECOND + 0.5);
    for (int i = 0; i < ticks; ++i) {
      scene.step();
      for (auto& p : peers) p->service();
    }
  }
  /// Kills a player through the body it lives in, and waits until it knows it is dead.
  bool kill(Player* p) {
    ActiveRagdoll* b = p->shown_body();
    if (!b) return false;
    b->_die();
    for (int i = 0; i < 10 && !p->dead(); ++i) scene.step();
    return p->dead();
  }
  bool logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

  Main* main = nullptr;
  LanHost* match = nullptr;
  std::vector<std::unique_ptr<WirePeer>> peers;
  std::vector<std::string> log;
};
