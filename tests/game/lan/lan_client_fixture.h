#pragma once
// A client's play session headless: a wire peer on 127.0.0.1 serves as the host, the client's
// session joins it and is welcomed, and the session root is opened in LAN client mode. The
// client's clock is scene time (plus a hand-set jump, for slow frames), so a test can run
// seconds of a match in moments and feed it chunks at exact host times.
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
#include "game/lan/lan_client.h"
#include "game/lan/lan_entity.h"
#include "game/lan/lan_session.h"
#include "game/lan/lan_snapshot_chunk.h"
#include "game/player/player.h"
#include "game/shell/game_views.h"
#include "game/shell/main.h"
#include "platform/net/datagram_socket.h"
#include "platform/scene/scene.h"
#include "lan_match_fixture.h"
#include "wire_peer.h"

class ClientMatch : public LanMatchTest {
 protected:
  void SetUp() override {
    set_up_session("BEA");
    LanClient::set_clock([this] { return scene.game_time() + jump; });
  }

  void TearDown() override {
    host.reset();
    if (session) session->leave();
    LanClient::set_clock({});
    tear_down_session();
  }

  /// Joins the wire host, is welcomed as peer `peer` of a game named "ANN'S GAME" and opens the
  /// session root as a client; the match node, or null.
  LanClient* open(const std::string& mode = "pvp") {
    host = std::make_unique<WirePeer>([this] { return scene.game_time(); });
    if (!host->host(0, 4) || !session->join("127.0.0.1", host->port()).empty()) return nullptr;
    if (!pump([&] { return host->first(LanCalls::HELLO) != nullptr; })) return nullptr;
    peer = host->first(LanCalls::HELLO)->from;
    const nlohmann::json welcome = {{"name", "ANN'S GAME"}, {"you", "BEA"}, {"peer", peer},
                                    {"rate", 120},          {"color", 2},   {"mode", mode}};
    host->send(LanCalls::WELCOME, nlohmann::json::array({welcome}), peer);
    if (!pump([&] { return session->state() == LanSession::State::WELCOMED; })) return nullptr;
    Main::lan_mode = LanMode::CLIENT;
    scene.change_view(ViewPaths::MAIN);
    scene.step();
    main = dynamic_cast<Main*>(scene.current_view());
    client = main ? dynamic_cast<LanClient*>(main->lan) : nullptr;
    return client;
  }

  void service_peers() override {
    if (host) host->service();
  }

  /// One chunk of the host's tick `tick` with one block per (id, mask, transforms).
  struct Block {
    uint32_t id;
    uint32_t mask;
    std::vector<float> xf;
  };
  static std::vector<uint8_t> chunk(uint32_t tick, const std::vector<Block>& blocks) {
    LanSnapshotChunk w;
    w.begin(tick);
    for (const Block& b : blocks) w.add(b.id, b.mask, b.xf);
    if (w.chunks().empty()) {
      ByteWriter only;
      only.put_u32(tick);
      return only.bytes();
    }
    return w.chunks()[0].bytes();
  }
  /// The seven numbers of a body at `p`, unturned.
  static std::vector<float> at(const glm::vec3& p) { return {p.x, p.y, p.z, 0.0f, 0.0f, 0.0f, 1.0f}; }
  /// A one-body "box" record at `p`.
  static nlohmann::json box(uint32_t id, const glm::vec3& p) {
    return {{"t", "box"},
            {"id", id},
            {"xf", at(p)},
            {"mask", 1},
            {"size", {0.2, 0.2, 0.2}},
            {"center", {0.0, 0.0, 0.0}},
            {"color", {0.5, 0.1, 0.1}}};
  }
  /// The world position of body `b` of the copy `id`.
  glm::vec3 shown(uint32_t id, size_t b = 0) const {
    const LanClient::Entity* e = client->entity(id);
    SpatialNode* n = e && e->bodies.size() > b ? e->bodies[b].get() : nullptr;
    return n ? n->global_position() : glm::vec3(NAN);
  }
  /// The host tick now: host time and client time agree, offset 0.
  uint32_t host_tick() const { return uint32_t(scene.ticks_done()); }

  std::unique_ptr<WirePeer> host;
  int peer = 0;
  Main* main = nullptr;
  LanClient* client = nullptr;
  double jump = 0.0;  ///< s added to the client's clock
};
