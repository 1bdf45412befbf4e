#pragma once
// What the LAN steps keep of their wire peers and streams (shared by probe_lan.cpp and
// probe_lan_client.cpp).
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game/lan/lan_host.h"
#include "platform/net/net_transport.h"
#include "probe_lan.h"
#include "wire_peer.h"

/// A wire peer known by its script name, and which of its calls are printed.
struct ProbeLan::NamedPeer {
  std::string as;
  std::unique_ptr<WirePeer> wire;
  bool log_all = false;
  std::set<std::string> logged;
  /// The input frame it sends every tick once a `peer_input` step set one; its tap counters.
  std::optional<PeerInput> input;
  std::array<int64_t, LanHost::TAP_ACTIONS.size()> counters{};
  /// The peer its calls go to: the host, or for the wire host the probe's own session.
  int to = NetTransport::SERVER_ID;
};

/// A stream of one entity, sent by a wire peer.
struct ProbeLan::Stream {
  ProbeLan::PeerStream step;
  /// Chunks held back by a stall, oldest first.
  std::deque<std::vector<uint8_t>> held;
};
