#pragma once
// What every LAN match test sets up alike: the game installed in a scene of its own, the LAN
// settings on 127.0.0.1 with ports of the system's choice, the adverts sent to a socket of the
// fixture's own, and scene time as the session's clock. The host's and the client's fixtures
// build their match on it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "game/core/game.h"
#include "game/core/sfx.h"
#include "game/lan/lan_mode.h"
#include "game/lan/lan_session.h"
#include "game/shell/game_views.h"
#include "game/shell/main.h"
#include "platform/net/datagram_socket.h"
#include "platform/scene/scene.h"

class LanMatchTest : public ::testing::Test {
 protected:
  /// The game, the views and a LAN session whose own player is `player`.
  void set_up_session(const std::string& player) {
    Game::get().test_seed = 1;
    Game::install(scene);
    Sfx::install(scene);
    GameViews::register_all(scene);
    LanSession::init_settings();
    LanSession::advert_to = {"127.0.0.1"};
    LanSession::game_port = 0;
    ASSERT_TRUE(sink.bind(0));
    LanSession::discovery_port = sink.port();
    LanSession::player_name = player;
    session = &LanSession::get_or_create(scene);
    session->set_clock([this] { return scene.game_time(); });
  }
  /// Leaves the game and puts every setting back for the next test.
  void tear_down_session() {
    if (session) session->leave();
    Main::lan_mode = LanMode::SOLO;
    LanSession::advert_to.clear();
    LanSession::game_port = LanSession::GAME_PORT;
    LanSession::discovery_port = LanSession::DISCOVERY_PORT;
    LanSession::last_error.clear();
    LanSession::init_settings();
    Game::get().test_seed = -1;
  }

  /// Steps the scene and services the wire peers until `done` holds (10 s of wall time at most).
  bool pump(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      scene.step();
      service_peers();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  /// Lets the fixture's wire peers send and take what is due.
  virtual void service_peers() = 0;

  Scene scene;
  LanSession* session = nullptr;
  DatagramSocket sink;
};
