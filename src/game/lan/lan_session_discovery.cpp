// Discovery of `LanSession`: the adverts of a hosted game and the list of heard games.
#include <string>

#include "game/lan/lan_game_ad.h"
#include "game/lan/lan_game_info.h"
#include "game/lan/lan_session.h"
#include "platform/system/system.h"

namespace {
constexpr const char* LOOPBACK = "127.0.0.1";
constexpr const char* LINK_LOCAL_PREFIX = "169.254.";

/// "a.b.c.255" for a dotted address of four parts, else "".
std::string broadcast_of(const std::string& address) {
  int dots = 0;
  size_t last = 0;
  for (size_t i = 0; i < address.size(); ++i)
    if (address[i] == '.') ++dots, last = i;
  return dots == 3 ? address.substr(0, last + 1) + "255" : "";
}
}  // namespace

std::vector<std::string> LanSession::advert_destinations(const std::vector<std::string>& local_addresses) {
  if (!advert_to.empty()) return advert_to;
  std::vector<std::string> out = {BROADCAST_ALL, LOOPBACK};
  for (const std::string& a : local_addresses) {
    if (a == LOOPBACK || a.rfind(LINK_LOCAL_PREFIX, 0) == 0) continue;
    if (std::string b = broadcast_of(a); !b.empty()) out.push_back(std::move(b));
  }
  return out;
}

void LanSession::_open_advert() {
  // Any free port: only the destination port is known to listeners.
  if (_advert.bind(0)) _advert.set_broadcast(true);
  _advert_countdown = 0.0;
  _advert_id = std::to_string(System::ticks_usec()) + "-" + std::to_string(_id_rng.next_u32());
}

void LanSession::_send_advert() {
  LanGameAd ad;
  ad.id = _advert_id;
  ad.name = game_name;
  ad.players = 1 + int(_peers.size());
  ad.max = max_players;
  ad.bots = bots;
  ad.port = game_port_bound();
  ad.mode = mode;
  ad.map = LanGameInfo::map_name(game);
  const std::string text = ad.to_text();
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  // The local addresses are asked only when they are needed for the destinations.
  const std::vector<std::string> dest =
      advert_to.empty() ? advert_destinations(DatagramSocket::local_ipv4_addresses()) : advert_to;
  for (const std::string& to : dest) _advert.send_to(to, discovery_port, bytes);
}

void LanSession::_take_in_heard() {
  const double now = _now();
  bool changed = false;
  for (int n = 0; n < DATAGRAMS_PER_FRAME && _listener.receive(_datagram); ++n) {
    if (_datagram.truncated) continue;
    const std::string text(_datagram.bytes.begin(), _datagram.bytes.end());
    std::string key;
    std::optional<LanHeardGame> heard = LanHeardGame::read(text, _datagram.address, now, key);
    if (heard && _store_heard(std::move(key), std::move(*heard))) changed = true;
  }
  changed |= std::erase_if(_games, [now](const auto& g) { return now - g.second.t > GAME_TTL; }) > 0;
  if (changed) games_changed.emit();
}

bool LanSession::_store_heard(std::string key, LanHeardGame heard) {
  const auto it = _games.find(key);
  if (it == _games.end()) {
    if (_games.size() >= MAX_HEARD) {
      ++_heard_full;
      return false;
    }
    _games.emplace(std::move(key), std::move(heard));
    return true;
  }
  LanHeardGame& stored = it->second;
  // A game on this machine is heard by broadcast and by loopback; once its network address
  // is known, it stays.
  if (heard.ip == LOOPBACK) heard.ip = stored.ip;
  const bool changed = stored.players != heard.players || stored.name != heard.name;
  stored = std::move(heard);
  return changed;
}

bool LanSession::listen(bool on) {
  if (!on) {
    _listener.close();
    return true;
  }
  if (_listener.is_open()) return true;
  return _listener.bind(discovery_port);
}
