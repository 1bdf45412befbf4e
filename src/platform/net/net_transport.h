#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/scene/signal.h"

/// The game transport over ENet: a server or a client of one server, with five channels and
/// the three transfer modes of LAN play. Peers are named by the transport alone: the server
/// is peer 1, and its clients get 2, 3, 4 ... in order of connection, from a counter that is
/// never reused while the server lives.
///
/// Nothing here blocks: `service` is run by the caller every frame (also while the game is
/// paused) and raises the signals below on the caller's thread. `close` is safe from inside
/// any of those signals; the object itself must outlive them.
///
/// On every connection, on both sides, the adaptive throttling of unreliable packets is
/// switched off for that peer (measuring interval 5000 ms, acceleration at the full throttle
/// scale, deceleration 0), so that unreliable snapshots and effects are never held back.
class NetTransport {
 public:
  /// How a packet travels.
  enum class Transfer {
    RELIABLE,            ///< arrives once, in order with the reliable packets of its channel
    UNRELIABLE,          ///< may be lost or overtaken
    UNRELIABLE_ORDERED,  ///< may be lost, never arrives after a later one of its channel
  };

  static constexpr int CHANNELS = 5;
  static constexpr int SERVER_ID = 1;
  /// Largest packet this side sends, whatever its receiving bound.
  static constexpr size_t MAX_SEND_BYTES = 1u << 20;

  struct Settings {
    /// Largest packet accepted from a peer. ENet drops a larger one before putting it
    /// together, so a peer cannot make this side allocate more (ENet's own default is 32 MB);
    /// a peer may also keep at most eight such packets' worth (and at least 1 MB) waiting for
    /// delivery. A reliable packet past the bound is never acknowledged, so its sender's
    /// reliable traffic waits behind it until that connection times out: the bound is set
    /// above anything an honest peer sends.
    size_t max_packet_bytes = 64 * 1024;
    /// Silence after which a connection attempt fails or a peer counts as gone; 0 keeps
    /// ENet's own (5 to 30 s).
    uint32_t timeout_ms = 0;
  };

  NetTransport();
  ~NetTransport();
  NetTransport(const NetTransport&) = delete;
  NetTransport& operator=(const NetTransport&) = delete;

  /// Opens a server on `port` (0: the system picks one, see `port`) admitting `clients`
  /// clients and one spare slot, so that a client beyond the limit still connects and can be
  /// told why it is refused; the caller decides who stays. Listens on every local address, or
  /// on `bind_ip` (a dotted IPv4 address) when given. Closes whatever was open. False when the
  /// port is taken or the address is not one.
  bool host(uint16_t port, int clients, const Settings& settings, const std::string& bind_ip = "");
  bool host(uint16_t port, int clients);
  /// Starts connecting to the server at a dotted IPv4 address; the outcome arrives as
  /// `connected` or `connection_failed`. Closes whatever was open. Any text that is not a
  /// dotted IPv4 address (a host name included: its lookup would block the frame and ask a
  /// name server) gives false, and nothing is sent.
  bool connect(const std::string& ip, uint16_t port, const Settings& settings);
  bool connect(const std::string& ip, uint16_t port);
  /// Disconnects every peer at once, flushes, and destroys the host: the other side hears of
  /// it within milliseconds instead of after ENet's time-out. Raises no signal.
  void close();

  /// Sends and receives without waiting; raises the signals of what happened since.
  void service();
  /// Sends what is queued now instead of at the next `service`.
  void flush();

  /// Queues one packet to a connected peer (a client sends to `SERVER_ID`). False when the
  /// peer is not connected, the channel is not 0..4 or the packet exceeds `MAX_SEND_BYTES`.
  bool send(int peer, int channel, Transfer mode, std::span<const uint8_t> bytes);
  /// The same packet to several peers (stored once); true when it went to every one.
  bool send(std::span<const int> peers, int channel, Transfer mode, std::span<const uint8_t> bytes);
  /// Server: ends a client's connection after what was sent to it; `peer_disconnected`
  /// follows.
  void disconnect_peer(int peer);

  bool is_open() const;
  bool is_server() const { return is_open() && server_; }
  /// Client: the connection to the server stands.
  bool is_connected() const { return is_open() && !server_ && connected_; }
  /// The local UDP port, 0 when closed or not bound yet.
  uint16_t port() const;
  /// Connected peers: a server's clients in order of their ids; a client's server.
  std::vector<int> peer_ids() const;

  /// Client: the connection to the server stands.
  Signal<> connected;
  /// Client: the server did not answer; the transport is closed.
  Signal<> connection_failed;
  /// Client: the server went away after the connection stood; the transport is closed.
  Signal<> disconnected;
  /// Server: a client connected, with its new id.
  Signal<int> peer_connected;
  /// Server: a client went away.
  Signal<int> peer_disconnected;
  /// A packet arrived: the sender's id (from the transport, never from the payload), the
  /// channel, and the bytes, valid for the length of the call.
  Signal<int, int, std::span<const uint8_t>> packet_received;

 private:
  struct Impl;

  /// Destroys the host without a word to its peers.
  void drop_host();

  std::unique_ptr<Impl> impl_;
  bool server_ = false;
  bool connected_ = false;
  int next_id_ = 2;
  /// Moves on whenever a host is opened or closed, so that `service` stops at once when a
  /// signal closed or replaced the host it was reading.
  uint64_t generation_ = 0;
};
