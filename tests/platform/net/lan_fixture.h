#pragma once
// Two or more transports on 127.0.0.1 and a way to let them talk: every test binds port 0,
// reads back the port the system chose and speaks only to 127.0.0.1.
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/net/net_transport.h"
#include "platform/net/remote_calls.h"

/// A transport and its calls.
struct LanSide {
  NetTransport transport;
  RemoteCalls calls{transport};
};

/// A server on 127.0.0.1 and the clients that connect to it, with what the server heard.
class LanFixture {
 public:
  explicit LanFixture(int clients, NetTransport::Settings settings = {}) {
    server.transport.peer_connected.connect([this](int id) { joined.push_back(id); });
    server.transport.peer_disconnected.connect([this](int id) { left.push_back(id); });
    hosting = server.transport.host(0, clients, settings, "127.0.0.1");
  }

  /// A new client that starts connecting to the server.
  LanSide& add_client(NetTransport::Settings settings = {}) {
    clients.push_back(std::make_unique<LanSide>());
    LanSide& c = *clients.back();
    c.transport.connect("127.0.0.1", server.transport.port(), settings);
    return c;
  }

  /// Services every transport until `done` holds or `limit` passes; true when it held.
  bool pump(const std::function<bool()>& done,
            std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      server.transport.service();
      for (auto& c : clients) c->transport.service();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  /// Adds a client and waits until the server has seated it; its id, or 0 when it was not.
  int join(NetTransport::Settings settings = {}) {
    const size_t before = joined.size();
    LanSide& c = add_client(settings);
    if (!pump([&] { return joined.size() > before && c.transport.is_connected(); })) return 0;
    return joined.back();
  }

  LanSide server;
  std::vector<std::unique_ptr<LanSide>> clients;
  std::vector<int> joined, left;
  bool hosting = false;
};
