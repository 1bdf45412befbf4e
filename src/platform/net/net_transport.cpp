#include "platform/net/net_transport.h"

#include <arpa/inet.h>
#include <enet/enet.h>

#include <algorithm>
#include <cstring>

namespace {

/// Events handled by one `service` at most: a peer streaming packets as fast as it can must
/// not hold the frame; what is left waits for the next frame.
constexpr int MAX_EVENTS_PER_SERVICE = 4096;

/// The throttle setting of every connection: unreliable packets are never held back.
constexpr enet_uint32 THROTTLE_INTERVAL_MS = 5000;
constexpr enet_uint32 THROTTLE_ACCELERATION = ENET_PEER_PACKET_THROTTLE_SCALE;
constexpr enet_uint32 THROTTLE_DECELERATION = 0;

/// Bytes of packets one peer may have waiting for delivery (ENet's own bound is 32 MB): room
/// for eight of the largest packets this side accepts, and at least 1 MB.
size_t waiting_bound(size_t max_packet_bytes) {
  return std::max<size_t>(8 * max_packet_bytes, size_t(1) << 20);
}

bool enet_ready() {
  static const bool ok = enet_initialize() == 0;
  return ok;
}

/// A dotted IPv4 address and nothing else. ENet's `enet_address_set_host_ip` reads it (never
/// `enet_address_set_host`, whose name lookup blocks); the system's strict reader screens it
/// first, so no build of ENet can take shorthand forms such as "10.1".
bool read_ipv4(const std::string& text, ENetAddress& out) {
  if (text.find('\0') != std::string::npos) return false;
  in_addr probe{};
  if (::inet_pton(AF_INET, text.c_str(), &probe) != 1) return false;
  return enet_address_set_host_ip(&out, text.c_str()) == 0;
}

/// Peer ids live on ENet's peer; 0 is a peer not announced yet (or gone).
int id_of(const ENetPeer* peer) {
  return int(reinterpret_cast<intptr_t>(peer->data));
}
void set_id(ENetPeer* peer, int id) {
  peer->data = reinterpret_cast<void*>(intptr_t(id));
}

enet_uint32 flags_for(NetTransport::Transfer mode) {
  // Without UNRELIABLE_FRAGMENT an unreliable packet larger than one datagram would quietly be
  // sent reliably, and one lost fragment would then hold up everything after it.
  switch (mode) {
    case NetTransport::Transfer::RELIABLE:
      return ENET_PACKET_FLAG_RELIABLE;
    case NetTransport::Transfer::UNRELIABLE:
      return ENET_PACKET_FLAG_UNSEQUENCED | ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
    case NetTransport::Transfer::UNRELIABLE_ORDERED:
      return ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
  }
  return ENET_PACKET_FLAG_RELIABLE;
}

struct PacketGuard {
  ENetPacket* packet;
  ~PacketGuard() { enet_packet_destroy(packet); }
};

}  // namespace

struct NetTransport::Impl {
  ENetHost* host = nullptr;
  Settings settings;

  ENetPeer* find(int id) const {
    if (!host || id <= 0) return nullptr;
    for (size_t i = 0; i < host->peerCount; ++i) {
      ENetPeer* p = &host->peers[i];
      if (p->state == ENET_PEER_STATE_CONNECTED && id_of(p) == id) return p;
    }
    return nullptr;
  }

  void adopt(ENetHost* h, const Settings& s) {
    host = h;
    settings = s;
    host->maximumPacketSize = s.max_packet_bytes;
    host->maximumWaitingData = waiting_bound(s.max_packet_bytes);
  }

  void apply_timeout(ENetPeer* peer) const {
    if (settings.timeout_ms > 0) enet_peer_timeout(peer, 0, settings.timeout_ms, settings.timeout_ms);
  }

  void dispatch(NetTransport& t, ENetEvent& ev) {
    ENetPeer* peer = ev.peer;
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        enet_peer_throttle_configure(peer, THROTTLE_INTERVAL_MS, THROTTLE_ACCELERATION,
                                     THROTTLE_DECELERATION);
        apply_timeout(peer);
        if (t.server_) {
          const int id = t.next_id_++;
          set_id(peer, id);
          t.peer_connected.emit(id);
        } else {
          set_id(peer, SERVER_ID);
          t.connected_ = true;
          t.connected.emit();
        }
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        const int id = id_of(peer);
        set_id(peer, 0);
        if (t.server_) {
          if (id != 0) t.peer_disconnected.emit(id);
        } else {
          const bool was_connected = t.connected_;
          t.drop_host();
          if (was_connected)
            t.disconnected.emit();
          else
            t.connection_failed.emit();
        }
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        const PacketGuard guard{ev.packet};
        const int id = id_of(peer);
        if (id == 0) break;
        t.packet_received.emit(id, int(ev.channelID),
                               std::span<const uint8_t>(ev.packet->data, ev.packet->dataLength));
        break;
      }
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }
};

NetTransport::NetTransport() : impl_(std::make_unique<Impl>()) {}

NetTransport::~NetTransport() {
  close();
}

bool NetTransport::host(uint16_t port, int clients, const Settings& settings, const std::string& bind_ip) {
  close();
  if (clients < 0 || clients >= ENET_PROTOCOL_MAXIMUM_PEER_ID || !enet_ready()) return false;
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  if (!bind_ip.empty() && !read_ipv4(bind_ip, address)) return false;
  address.port = port;
  ENetHost* h = enet_host_create(&address, size_t(clients) + 1, CHANNELS, 0, 0);
  if (!h) return false;
  impl_->adopt(h, settings);
  server_ = true;
  connected_ = false;
  next_id_ = 2;
  ++generation_;
  return true;
}

bool NetTransport::host(uint16_t port, int clients) {
  return host(port, clients, Settings{});
}

bool NetTransport::connect(const std::string& ip, uint16_t port) {
  return connect(ip, port, Settings{});
}

bool NetTransport::connect(const std::string& ip, uint16_t port, const Settings& settings) {
  close();
  if (!enet_ready()) return false;
  ENetAddress address{};
  if (!read_ipv4(ip, address)) return false;
  address.port = port;
  ENetHost* h = enet_host_create(nullptr, 1, CHANNELS, 0, 0);
  if (!h) return false;
  ENetPeer* peer = enet_host_connect(h, &address, CHANNELS, 0);
  if (!peer) {
    enet_host_destroy(h);
    return false;
  }
  impl_->adopt(h, settings);
  impl_->apply_timeout(peer);
  server_ = false;
  connected_ = false;
  ++generation_;
  return true;
}

void NetTransport::close() {
  ENetHost* h = impl_->host;
  if (!h) return;
  for (size_t i = 0; i < h->peerCount; ++i) {
    ENetPeer* p = &h->peers[i];
    if (p->state != ENET_PEER_STATE_DISCONNECTED) enet_peer_disconnect_now(p, 0);
  }
  enet_host_flush(h);
  drop_host();
}

void NetTransport::drop_host() {
  if (impl_->host) enet_host_destroy(impl_->host);
  impl_->host = nullptr;
  server_ = false;
  connected_ = false;
  ++generation_;
}

void NetTransport::service() {
  const uint64_t generation = generation_;
  ENetEvent ev;
  for (int n = 0; n < MAX_EVENTS_PER_SERVICE && impl_->host && generation_ == generation; ++n) {
    // A negative result is a socket error of this round; the next frame tries again.
    if (enet_host_service(impl_->host, &ev, 0) <= 0) break;
    impl_->dispatch(*this, ev);
  }
}

void NetTransport::flush() {
  if (impl_->host) enet_host_flush(impl_->host);
}

bool NetTransport::send(int peer, int channel, Transfer mode, std::span<const uint8_t> bytes) {
  return send(std::span<const int>(&peer, 1), channel, mode, bytes);
}

bool NetTransport::send(std::span<const int> peers, int channel, Transfer mode,
                        std::span<const uint8_t> bytes) {
  ENetHost* h = impl_->host;
  if (!h || peers.empty() || channel < 0 || channel >= CHANNELS || bytes.size() > MAX_SEND_BYTES)
    return false;
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), flags_for(mode));
  if (!packet) return false;
  // ENet keeps one bound for packets sent and received; the receiving bound must not stop a
  // host with a small one from sending a large catch-up list, so it is lifted for the send.
  const size_t receiving_bound = h->maximumPacketSize;
  h->maximumPacketSize = MAX_SEND_BYTES;
  bool all = true;
  for (const int id : peers) {
    ENetPeer* p = impl_->find(id);
    if (!p || enet_peer_send(p, enet_uint8(channel), packet) != 0) all = false;
  }
  h->maximumPacketSize = receiving_bound;
  if (packet->referenceCount == 0) enet_packet_destroy(packet);
  return all;
}

void NetTransport::disconnect_peer(int peer) {
  if (!is_server()) return;
  if (ENetPeer* p = impl_->find(peer)) enet_peer_disconnect_later(p, 0);
}

bool NetTransport::is_open() const {
  return impl_->host != nullptr;
}

uint16_t NetTransport::port() const {
  ENetAddress address{};
  if (!impl_->host || enet_socket_get_address(impl_->host->socket, &address) != 0) return 0;
  return address.port;
}

std::vector<int> NetTransport::peer_ids() const {
  std::vector<int> ids;
  ENetHost* h = impl_->host;
  if (!h) return ids;
  for (size_t i = 0; i < h->peerCount; ++i) {
    const ENetPeer* p = &h->peers[i];
    if (p->state == ENET_PEER_STATE_CONNECTED && id_of(p) != 0) ids.push_back(id_of(p));
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}
