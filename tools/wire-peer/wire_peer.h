#pragma once
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/net_transport.h"
#include "platform/net/remote_calls.h"

/// A scripted LAN peer for tests and the probe, never for the game: it joins (or hosts) a game
/// over the real transport and the game's own call table, sends any call with any arguments in
/// either direction, or raw bytes on any channel, and records every call and connection event
/// that comes back with the time it arrived. It checks nothing of what it is told to send, so
/// it can play the peer that breaks the rules.
class WirePeer {
 public:
  /// One call or connection event that reached this peer.
  struct Arrival {
    double t = 0.0;    ///< by the peer's clock (s)
    std::string what;  ///< a call's name, or "connected", "disconnected", "failed",
                       ///< "peer_connected", "peer_disconnected"
    nlohmann::json args = nlohmann::json::array();  ///< a call's arguments; a peer event's id
    int from = 0;                                   ///< the sender's or the peer's id
  };

  /// `clock` gives the arrival times (s); a steady clock by default.
  explicit WirePeer(std::function<double()> clock = {});
  ~WirePeer();
  WirePeer(const WirePeer&) = delete;
  WirePeer& operator=(const WirePeer&) = delete;

  /// Starts connecting to a server at a dotted IPv4 address; false when it cannot start.
  bool join(const std::string& ip, uint16_t port);
  /// Opens a server on 127.0.0.1 (0: the system picks the port, see `port`).
  bool host(uint16_t port, int clients);
  /// Closes politely: the other side hears of it at once.
  void close();
  /// Sends and receives; records what arrived.
  void service();

  /// Sends a call of the game's table to `peer` on its channel and transfer, whatever its
  /// direction; false when the table has no such call or the transport refused.
  bool send(std::string_view call, const nlohmann::json& args = nlohmann::json::array(),
            int peer = NetTransport::SERVER_ID);
  /// Sends raw bytes on a channel, reliably or not.
  bool send_raw(int channel, bool reliable, std::span<const uint8_t> bytes,
                int peer = NetTransport::SERVER_ID);

  bool connected() const { return transport_.is_connected(); }
  bool is_open() const { return transport_.is_open(); }
  uint16_t port() const { return transport_.port(); }
  const std::vector<Arrival>& arrivals() const { return arrivals_; }
  /// The first arrival of a call or event, or null.
  const Arrival* first(std::string_view what) const;
  /// How many arrivals of a call or event there were.
  size_t count(std::string_view what) const;
  const RemoteCalls& calls() const { return calls_; }

  /// Called with every arrival as it is recorded.
  std::function<void(const Arrival&)> on_arrival;

 private:
  void record(std::string what, nlohmann::json args, int from);

  std::function<double()> clock_;
  NetTransport transport_;
  RemoteCalls calls_{transport_};
  std::vector<Arrival> arrivals_;
  std::vector<uint8_t> scratch_;
};
