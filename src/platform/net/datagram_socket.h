#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

/// A plain, non-blocking UDP socket over IPv4 (LAN discovery): it hands over the bytes of each
/// datagram and who sent it; what they mean is the caller's to parse.
///
/// `bind` never asks for address reuse, so a second copy of the game on this machine cannot
/// bind the same port and learns it at once, instead of silently sharing the datagrams.
class DatagramSocket {
 public:
  /// Largest datagram handed over; the rest of a longer one is dropped (`truncated`), which
  /// spoils it for any parser.
  static constexpr size_t MAX_DATAGRAM = 2048;

  /// One arrived datagram.
  struct Datagram {
    std::vector<uint8_t> bytes;
    std::string address;  ///< the sender's IPv4 address, dotted
    uint16_t port = 0;    ///< the sender's port
    bool truncated = false;
  };

  DatagramSocket() = default;
  ~DatagramSocket();
  DatagramSocket(DatagramSocket&& other) noexcept;
  DatagramSocket& operator=(DatagramSocket&& other) noexcept;
  DatagramSocket(const DatagramSocket&) = delete;
  DatagramSocket& operator=(const DatagramSocket&) = delete;

  /// Opens the socket on `port` of every local address (0: the system picks one, see `port`).
  /// Closes any socket open before. False when the port is taken or no socket can be made.
  bool bind(uint16_t port);
  void close();
  bool is_open() const { return fd_ >= 0; }
  /// The local port the socket is bound to, 0 when closed.
  uint16_t port() const;

  /// Allows or forbids sending to broadcast addresses; false when closed or refused.
  bool set_broadcast(bool on);
  /// Sends one datagram to a dotted IPv4 address (no name lookup). False when closed, the
  /// address is not a dotted IPv4 address, or the system refused or could not take it now.
  bool send_to(const std::string& address, uint16_t port, std::span<const uint8_t> bytes);
  /// Takes the next waiting datagram into `out`; false when none is waiting (never blocks).
  bool receive(Datagram& out);

  /// The IPv4 addresses of the interfaces that are up, dotted, in the system's order, each
  /// once ("127.0.0.1" included).
  static std::vector<std::string> local_ipv4_addresses();

 private:
  int fd_ = -1;
};
