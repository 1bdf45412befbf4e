/*
 * Turns everything the transport reports into a single time-stamped list. The constructor hooks
 * connection events and each call of the table to record, which appends an arrival and then tells
 * on_arrival. After join or host, the owner keeps calling service to move traffic, and reads the
 * results through first, count or arrivals.
 */
#include "wire_peer.h"

#include <chrono>

#include "game/lan/lan_calls.h"

namespace {
double steady_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

// An empty `clock` is replaced here, so record can call clock_ without a check. The handlers
// capture `this`, which is why the peer cannot be copied.
WirePeer::WirePeer(std::function<double()> clock) : clock_(clock ? std::move(clock) : steady_seconds) {
  transport_.connected.connect([this] { record("connected", nullptr, NetTransport::SERVER_ID); });
  transport_.connection_failed.connect([this] { record("failed", nullptr, 0); });
  transport_.disconnected.connect([this] { record("disconnected", nullptr, NetTransport::SERVER_ID); });
  transport_.peer_connected.connect([this](int id) { record("peer_connected", id, id); });
  transport_.peer_disconnected.connect([this](int id) { record("peer_disconnected", id, id); });
  // Every call of the table is recorded as it came; the table's checks still drop (and count)
  // what no peer of the game would take.
  for (const RemoteCalls::Call& call : LanCalls::table())
    calls_.add(call, [this, name = call.name](int from, nlohmann::json& args) { record(name, args, from); });
}

// Closing in the body matters: arrivals_ is destroyed before transport_, so an event raised by a
// later close would be recorded into a dead list.
WirePeer::~WirePeer() {
  close();
}

bool WirePeer::join(const std::string& ip, uint16_t port) {
  NetTransport::Settings settings;
  settings.max_packet_bytes = size_t(1) << 20;
  return transport_.connect(ip, port, settings);
}

bool WirePeer::host(uint16_t port, int clients) {
  return transport_.host(port, clients, NetTransport::Settings{}, "127.0.0.1");
}

void WirePeer::close() {
  transport_.close();
}

void WirePeer::service() {
  transport_.service();
}

bool WirePeer::send(std::string_view name, const nlohmann::json& args, int peer) {
  const RemoteCalls::Call* call = calls_.find(name);
  // The table supplies the channel and transfer, while scratch_ is reused between sends to hold
  // the encoded bytes.
  if (!call || !calls_.encode(name, args, scratch_)) return false;
  return transport_.send(peer, call->channel, call->transfer, scratch_);
}

bool WirePeer::send_raw(int channel, bool reliable, std::span<const uint8_t> bytes, int peer) {
  return transport_.send(
      peer, channel, reliable ? NetTransport::Transfer::RELIABLE : NetTransport::Transfer::UNRELIABLE, bytes);
}

// The pointer leads into arrivals_ and may dangle once another arrival is recorded.
const WirePeer::Arrival* WirePeer::first(std::string_view what) const {
  for (const Arrival& a : arrivals_)
    if (a.what == what) return &a;
  return nullptr;
}

size_t WirePeer::count(std::string_view what) const {
  size_t n = 0;
  for (const Arrival& a : arrivals_) n += a.what == what;
  return n;
}

void WirePeer::record(std::string what, nlohmann::json args, int from) {
  arrivals_.push_back({clock_(), std::move(what), std::move(args), from});
  // The callback gets a reference into the list, so it should copy what it needs before doing
  // anything that records again.
  if (on_arrival) on_arrival(arrivals_.back());
}
