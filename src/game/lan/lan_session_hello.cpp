// The transport's events, the calls' handlers and the join handshake of `LanSession`.
#include <algorithm>
#include <cstdio>

#include "game/lan/lan_calls.h"
#include "game/lan/lan_controller.h"
#include "game/lan/lan_game_info.h"
#include "game/lan/lan_session.h"
#include "game/lan/lan_text.h"
#include "platform/scene/scene.h"
#include "platform/text/text_case.h"

namespace {
using Json = nlohmann::json;
}  // namespace

void LanSession::_bind_transport() {
  _transport.connected.connect([this] { _on_connected(); });
  _transport.connection_failed.connect([this] { _fail(UNREACHABLE); });
  _transport.disconnected.connect([this] { _on_server_gone(); });
  _transport.peer_connected.connect([this](int id) { _on_peer_connected(id); });
  _transport.peer_disconnected.connect([this](int id) { _on_peer_disconnected(id); });
}

void LanSession::_register_calls() {
  // The handlers run only for calls the table let through: the right direction, a host-only
  // call from the host, arguments of the call's shape.
  auto handler = [this](const char* name) -> RemoteCalls::Handler {
    const std::string n = name;
    if (n == LanCalls::HELLO)
      return [this](int from, Json& a) { _hello(from, a[0].get<std::string>(), a[1].get<std::string>()); };
    if (n == LanCalls::WELCOME) return [this](int, Json& a) { _on_welcome(a[0]); };
    if (n == LanCalls::REFUSE) return [this](int, Json& a) { _on_refuse(a[0].get<std::string>()); };
    if (n == LanCalls::READY) return [this](int from, Json&) { _on_ready(from); };
    if (n == LanCalls::INPUT)
      return [this](int from, Json& a) {
        if (!_hosting || !match_node() || !is_ready_peer(from)) return _drop_state();
        match_node()->on_input(from, a[0]);
      };
    if (n == LanCalls::RESPAWN)
      return [this](int from, Json&) {
        if (!_hosting || !match_node() || !is_ready_peer(from)) return _drop_state();
        match_node()->respawn(from);
      };
    // The client-bound match calls reach a match node only.
    return [this, n](int, Json& a) {
      LanController* node = match_node();
      if (!node) return _drop_state();
      if (n == LanCalls::SNAP) return node->on_snap(a[0].get_binary());
      if (n == LanCalls::SPAWN) return node->on_spawn(a[0]);
      if (n == LanCalls::DESPAWN) return node->on_despawn(a[0]);
      if (n == LanCalls::FX) return node->on_fx(a[0]);
      if (n == LanCalls::ME) return node->on_me(a[0]);
      if (n == LanCalls::SLOW) return node->on_slow(a[0]);
      if (n == LanCalls::EVENT) return node->on_event(a[0].get<std::string>(), a[1]);
    };
  };
  for (const RemoteCalls::Call& call : LanCalls::table()) _calls.add(call, handler(call.name.c_str()));
}

// ---- transport events ----------------------------------------------------------------------

void LanSession::_on_connected() {
  if (_joining) send(NetTransport::SERVER_ID, LanCalls::HELLO, Json::array({player_name, VERSION}));
}

void LanSession::_on_server_gone() {
  if (_match_node.get()) return end(HOST_LEFT);
  _fail(LET_GO);
}

void LanSession::_on_peer_connected(int peer) {
  if (_hosting) _hello_due.push_back({peer, _now() + HELLO_WAIT_S});
}

void LanSession::_on_peer_disconnected(int peer) {
  auto is_peer = [peer](const Deadline& d) { return d.peer == peer; };
  std::erase_if(_hello_due, is_peer);
  std::erase_if(_ready_due, is_peer);
  if (!_hosting) return;
  const auto it =
      std::find_if(_peers.begin(), _peers.end(), [peer](const auto& p) { return p.first == peer; });
  if (it == _peers.end()) return;
  const bool was_ready = it->second.ready;
  _peers.erase(it);
  if (was_ready && match_node()) match_node()->remove_remote(peer);
}

void LanSession::_check_deadlines() {
  // A seat held by a peer that never says hello, or is welcomed and never ready, is given
  // back: the transport has only so many.
  const double now = _now();
  for (auto* due : {&_hello_due, &_ready_due}) {
    for (const Deadline& d : *due)
      if (d.at <= now) _transport.disconnect_peer(d.peer);
    std::erase_if(*due, [now](const Deadline& d) { return d.at <= now; });
  }
}

// ---- the hello check (host) ----------------------------------------------------------------

void LanSession::_hello(int sender, const std::string& name, const std::string& version) {
  // A peer that has a record said hello already: a second one would rename and recolour it
  // and take back its ready flag.
  if (!_hosting || peer(sender)) return _drop_state();
  std::erase_if(_hello_due, [sender](const Deadline& d) { return d.peer == sender; });
  if (version != VERSION) return _refuse(sender, ANOTHER_VERSION);
  if (1 + int(_peers.size()) >= max_players) return _refuse(sender, GAME_FULL);
  if (!match_node()) return _refuse(sender, NOT_UP_YET);
  _welcome(sender, name);
}

void LanSession::_refuse(int peer, const std::string& reason) {
  send(peer, LanCalls::REFUSE, Json::array({reason}));
  Scene* s = scene();
  if (!s) return;
  // Only the server that refused lets the peer go: a new server numbers its peers from 2 again.
  const uint64_t serial = _server_serial;
  s->after(REFUSE_CLOSE_S, this,
           [this, peer, serial] {
             if (_hosting && _transport.is_server() && _server_serial == serial)
               _transport.disconnect_peer(peer);
           },
           {.process_always = true, .ignore_time_scale = true});
}

int LanSession::_free_color() const {
  for (int c = 1;; ++c) {
    const bool used =
        std::any_of(_peers.begin(), _peers.end(), [c](const auto& p) { return p.second.color == c; });
    if (!used) return c % int(COLORS.size());
  }
}

std::string LanSession::_unique_name(const std::string& asked) const {
  std::string base = LanText::clean(asked, NAME_CHARS);
  if (base.empty()) base = DEFAULT_NAME;
  auto taken = [this](const std::string& candidate) {
    const std::string up = TextCase::upper(candidate);
    if (TextCase::upper(player_name) == up) return true;
    return std::any_of(_peers.begin(), _peers.end(),
                       [&up](const auto& p) { return TextCase::upper(p.second.name) == up; });
  };
  std::string name = base;
  for (int n = 2; taken(name); ++n) name = base + " " + std::to_string(n);
  return name;
}

void LanSession::_welcome(int peer, const std::string& asked) {
  LanPeerRecord record;
  record.color = _free_color();
  record.name = _unique_name(asked);
  _peers.emplace_back(peer, record);
  _ready_due.push_back({peer, _now() + READY_WAIT_S});
  const LanGameInfo own = LanGameInfo::from_welcome(game);
  LanGameInfo welcome = own;
  welcome.name = game_name;
  welcome.max = max_players;
  welcome.bots = bots;
  welcome.rate = Scene::TICKS_PER_SECOND;
  welcome.peer = peer;
  welcome.you = record.name;
  welcome.color = record.color;
  send(peer, LanCalls::WELCOME, Json::array({welcome.to_json()}));
}

void LanSession::_on_ready(int sender) {
  LanPeerRecord* record = _hosting ? _peer(sender) : nullptr;
  // Only the first ready counts: a second would seat a second player for the same peer.
  if (!record || record->ready || !match_node()) return _drop_state();
  record->ready = true;
  std::erase_if(_ready_due, [sender](const Deadline& d) { return d.peer == sender; });
  match_node()->add_remote(sender);
}

// ---- the handshake (client) ----------------------------------------------------------------

void LanSession::_on_welcome(const Json& record) {
  // Only the answer to our own hello: a welcome in a match would replace the game record.
  if (!_joining) return _drop_state();
  _joining = false;
  game = LanGameInfo::from_welcome(record).to_json();
  joined.emit();
}

void LanSession::_on_refuse(const std::string& reason) {
  // Only while joining: a refusal in a match would close the transport under the running view.
  if (!_joining) return _drop_state();
  std::string shown = LanText::clean(reason, REASON_CHARS);
  _fail(shown);
}
