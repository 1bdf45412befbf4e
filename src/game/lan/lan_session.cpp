/*
 * Runs the life of a LAN session: it opens or joins a transport, looks up peers, works out the
 * state from flags and handles on demand, and drives network and discovery work once per frame.
 * host and join both begin with leave, so each starts from a cleared session. end and _fail tear
 * down through leave too, and add the reason the player gets to see.
 */
#include "game/lan/lan_session.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "game/core/view_paths.h"
#include "game/health/blood.h"
#include "game/lan/lan_calls.h"
#include "game/lan/lan_controller.h"
#include "game/lan/lan_game_info.h"
#include "game/lan/lan_text.h"
#include "platform/scene/scene.h"
#include "platform/system/system.h"

// The clock turns milliseconds into seconds, so 2500 ticks read as 2.5, the unit of the deadlines
// and of the heard games' lifetime.
LanSession::LanSession() : Node("Lan"), _clock([] { return double(System::ticks_msec()) / 1000.0; }) {
  set_process_mode(ProcessMode::ALWAYS);
  set_frame_updating(true);
  _id_rng.randomize();
  _bind_transport();
  _register_calls();
}

LanSession::~LanSession() = default;

LanSession* LanSession::find(const Scene& scene) {
  // The cast also gives null when a node named "Lan" is of another type; get_or_create would then
  // add a session beside it.
  return dynamic_cast<LanSession*>(scene.root()->find_child("Lan"));
}

LanSession& LanSession::get_or_create(Scene& scene) {
  if (LanSession* s = find(scene)) return *s;
  return *scene.root()->add_child(std::make_unique<LanSession>());
}

// ---- hosting and joining -------------------------------------------------------------------

std::string LanSession::host() {
  leave();
  NetTransport::Settings settings;
  settings.max_packet_bytes = HOST_PACKET_BYTES;
  settings.timeout_ms = SILENCE_MS;
  // One slot more than the clients the game admits (the transport's spare slot): a client
  // past the limit still connects and hears "THE GAME IS FULL" instead of silence.
  if (!_transport.host(game_port, max_players - 1, settings)) {
    // _hosting is not set yet, so a failed open leaves the session idle, as leave made it.
    char text[96];
    std::snprintf(text, sizeof text, PORT_TAKEN, int(game_port));
    return text;
  }
  ++_server_serial;
  _hosting = true;
  _peers.clear();
  LanGameInfo own;
  own.name = game_name;
  own.max = max_players;
  own.bots = bots;
  own.rate = Scene::TICKS_PER_SECOND;
  own.peer = NetTransport::SERVER_ID;
  own.you = player_name;
  own.color = 0;
  own.mode = mode;
  if (mode == LanMatchMode::PVP) own.map = LanGameInfo::map_for(map_id);
  game = own.to_json();
  // This sets the countdown to 0, so with an open socket the first advert leaves in the next
  // frame_update and not a second later.
  _open_advert();
  return "";
}

std::string LanSession::join(const std::string& address, uint16_t port) {
  leave();
  NetTransport::Settings settings;
  settings.max_packet_bytes = CLIENT_PACKET_BYTES;
  settings.timeout_ms = SILENCE_MS;
  if (!_transport.connect(LanText::trim(address), port, settings)) return NO_SUCH_ADDRESS;
  _joining = true;
  return "";
}

void LanSession::leave() {
  _transport.close();
  _hosting = false;
  _joining = false;
  _peers.clear();
  _hello_due.clear();
  _ready_due.clear();
  // state() takes an empty record to mean that no welcome is held, so an old record must not
  // survive into the next session.
  game = nlohmann::json::object();
  _advert.close();
  _match_node.reset();
}

void LanSession::end(const std::string& reason) {
  last_error = reason;
  // Must be read before leave, which resets the handle; asked afterwards it would be false every
  // time and the return to the menu would be skipped.
  const bool had_match = _match_node.get() != nullptr;
  leave();
  if (!had_match) return;
  if (Scene* s = scene()) {
    s->set_time_scale(1.0);
    Blood::get().clear(false);
    s->change_view(ViewPaths::MENU);
  }
}

void LanSession::_fail(const std::string& reason) {
  // Teardown and last_error come before the signal, so a listener finds the session already idle
  // and the reason stored.
  leave();
  last_error = reason;
  failed.emit(reason);
}

LanSession::State LanSession::state() const {
  if (_hosting) return _match_node.get() ? State::HOSTING_RUNNING : State::HOSTING_LOADING;
  // Tested before the connection, so a client that is connected but still marked as joining counts
  // as JOINING.
  if (_joining) return State::JOINING;
  if (_transport.is_connected() && !game.empty())
    return _match_node.get() ? State::IN_MATCH : State::WELCOMED;
  return State::IDLE;
}

// ---- peers ---------------------------------------------------------------------------------

bool LanSession::is_ready_peer(int id) const {
  const LanPeerRecord* p = peer(id);
  return p && p->ready;
}

std::vector<int> LanSession::ready_peers() const {
  std::vector<int> ids;
  for (const auto& [id, record] : _peers)
    if (record.ready) ids.push_back(id);
  return ids;
}

// The pointer leads into the _peers vector, so adding or removing a peer can invalidate it. Look
// the peer up again instead of keeping it.
const LanPeerRecord* LanSession::peer(int id) const {
  for (const auto& [pid, record] : _peers)
    if (pid == id) return &record;
  return nullptr;
}

LanPeerRecord* LanSession::_peer(int id) {
  return const_cast<LanPeerRecord*>(std::as_const(*this).peer(id));
}

LanController* LanSession::match_node() const {
  return _match_node.get();
}

// Setting a node is what moves state() from loading to running on a host, and from WELCOMED to
// IN_MATCH on a client.
void LanSession::set_match_node(LanController* node) {
  _match_node = node;
}

// ---- calls ---------------------------------------------------------------------------------

bool LanSession::send(int peer, std::string_view call, const nlohmann::json& args) {
  return _calls.send(peer, call, args);
}

bool LanSession::send(std::span<const int> peers, std::string_view call, const nlohmann::json& args) {
  return _calls.send(peers, call, args);
}

nlohmann::ordered_json LanSession::dropped() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  // The cast relies on the Reject values running from 0 to REJECT_KINDS - 1 without gaps.
  for (int i = 0; i < RemoteCalls::REJECT_KINDS; ++i) {
    const auto reason = RemoteCalls::Reject(i);
    out[RemoteCalls::reason_name(reason)] = _calls.rejected(reason);
  }
  out["state"] = _state_drops;
  out["heard_full"] = _heard_full;
  return out;
}

nlohmann::ordered_json LanSession::traffic() const {
  return {{"sent", {{"calls", _calls.sent_calls()}, {"bytes", _calls.sent_bytes()}}},
          {"received", {{"calls", _calls.received_calls()}, {"bytes", _calls.received_bytes()}}}};
}

// ---- every frame ---------------------------------------------------------------------------

void LanSession::frame_update(double) {
  // Serviced first, so the checks below see any change this makes to the session in the same
  // frame.
  _transport.service();
  if (_hosting) _check_deadlines();
  if (_hosting && _advert.is_open()) {
    // Real time: the adverts keep their rhythm in slow motion and while paused.
    _advert_countdown -= scene() ? scene()->real_frame_delta() : 0.0;
    if (_advert_countdown <= COUNTDOWN_SLACK) {
      // Set to a full second, not added to the remainder: after a 3 s frame the countdown stands
      // near -2, and one advert goes out instead of a burst to catch up.
      _advert_countdown = CALL_EVERY;
      _send_advert();
    }
  }
  // Does not depend on hosting or joining: the list of heard games is kept up for as long as the
  // listener is open.
  if (_listener.is_open()) _take_in_heard();
}
