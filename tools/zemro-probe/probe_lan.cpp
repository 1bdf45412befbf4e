/*
 * Runs a scripted LAN game for the probe and prints what happens in it. The script is read first,
 * then build() copies it into the static settings of LanSession, connects the reporting signals
 * and hosts or joins. From there before_tick() drives the run: it holds the tick to wall-clock
 * time, builds a root that is due, services the wire peers and sends their input and streams.
 * Steps are parsed up front against the peer names made so far, and act later through the list of
 * named peers, which they share with the tick. A step that finds no peer or match does nothing
 * beyond, at times, a line on stderr.
 */
#include "probe_lan.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "game/core/enum_names.h"
#include "game/lan/lan_calls.h"
#include "game/lan/lan_entity.h"
#include "game/lan/lan_fx_stream.h"
#include "game/lan/lan_game_info.h"
#include "game/lan/lan_host.h"
#include "game/lan/lan_snapshot_chunk.h"
#include "game/player/player.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/shell/main.h"
#include "platform/scene/scene.h"
#include "platform/system/system.h"
#include "probe_lan_host.h"
#include "probe_lan_peer.h"
#include "probe_session.h"
#include "step_reader.h"
#include "wire_peer.h"

namespace {
using Json = nlohmann::json;

/// Calls whose arrival every wire peer prints: the answer to its hello.
bool always_printed(const std::string& what) {
  // Peer::run() prints these arrivals whatever a peer_log step has asked for.
  return what == LanCalls::WELCOME || what == LanCalls::REFUSE || what == "connected" ||
         what == "disconnected" || what == "failed";
}

// The number is read as 64 bits and range-checked before it is narrowed: 70000 is refused, where a
// bare cast would turn it into 4464. An absent key leaves the default in place.
bool read_port(StepReader& r, const char* key, uint16_t& out, int64_t lo) {
  int64_t v = out;
  if (!r.whole(key, v, false, lo, 65535)) return false;
  out = uint16_t(v);
  return true;
}

// Callers may ignore the result, because the reader keeps the failure and finish() returns it.
bool known_peer(StepReader& r, const std::set<std::string>& peers, std::string& out) {
  if (!r.text("as", out) || !r.ok()) return false;
  if (!peers.count(out)) return r.fail("no earlier peer step made \"" + out + "\"");
  return true;
}

/// A snapshot chunk as the probe prints it: {"tick", "bytes", "blocks": [[id, n, mask]]}, and
/// "dropped" when the reader dropped the chunk or a torn block.
ProbeOutput::Record decoded_chunk(const Json& args) {
  const auto& bytes = args[0].get_binary();
  LanSnapshotChunk::Read read;
  LanSnapshotChunk::Dropped dropped;
  ProbeOutput::Record blocks = ProbeOutput::Record::array();
  const bool ok = LanSnapshotChunk::read(bytes, read, dropped);
  for (const LanSnapshotChunk::Block& b : read.blocks) blocks.push_back({b.id, b.count, b.mask});
  ProbeOutput::Record r = {{"tick", read.tick}, {"bytes", bytes.size()}, {"blocks", blocks}};
  // A chunk that could not be read at all comes before torn blocks, so "dropped" has one cause.
  // The blocks that were read are listed in either case.
  if (!ok)
    r["dropped"] = "short";
  else if (dropped.torn_blocks > 0)
    r["dropped"] = "torn";
  return r;
}

// Takes digits of either case without separators. An odd count or any other character gives
// nullopt, while empty text gives an empty list, which is a valid result.
std::optional<std::vector<uint8_t>> from_hex(const std::string& hex) {
  if (hex.size() % 2) return std::nullopt;
  std::vector<uint8_t> out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // The first digit is the high half: "aF" gives 10 * 16 + 15 = 175.
    out.push_back(uint8_t(hi * 16 + lo));
  }
  return out;
}
}  // namespace

// ---- the script key ------------------------------------------------------------------------

std::string ProbeLan::read_script(const Json& v, Script& out) {
  // The reader collects failures, so reading goes on after a bad field and finish() gives the
  // verdict. Fields that are absent keep the defaults of Script.
  StepReader r(v);
  std::string role;
  if (r.text("role", role)) {
    if (role == "host") {
      out.role = Script::Role::HOST;
    } else if (role == "join") {
      out.role = Script::Role::JOIN;
    } else if (r.ok()) {
      r.fail("field \"role\" must be \"host\" or \"join\", got \"" + role + "\"");
    }
  }
  // Zero is accepted at this point because a host or a wire host may leave the choice of port to
  // the system. The case where it makes no sense, a join to a real host, is refused at the end.
  read_port(r, "port", out.port, 0);
  read_port(r, "discovery_port", out.discovery_port, 0);
  r.text("name", out.name, false);
  // A name that is not given must stay distinct from an empty one: build() derives a default from
  // the player name only when the optional is unset.
  if (r.has("game")) {
    std::string game;
    if (r.text("game", game)) out.game = game;
  }
  int64_t n = out.max_players;
  if (r.whole("max_players", n, false, LanSession::MIN_PLAYERS, LanSession::MAX_PLAYERS))
    out.max_players = int(n);
  n = out.bots;
  if (r.whole("bots", n, false, 0, LanSession::MAX_BOTS)) out.bots = int(n);
  // Starting from the name of the default mode lets an absent field parse back to that same mode.
  std::string mode(enum_name(MATCH_MODE_NAMES, out.mode));
  if (r.text("mode", mode, false) && r.ok()) {
    const auto m = enum_parse<LanMatchMode>(MATCH_MODE_NAMES, mode);
    if (m)
      out.mode = *m;
    else
      r.fail("field \"mode\" must be \"pvp\" or \"halloween\", got \"" + mode + "\"");
  }
  r.text("map", out.map, false);
  if (r.text("address", out.address, false) && r.ok() && out.address != LOOPBACK)
    r.fail("field \"address\" must be \"127.0.0.1\": nothing leaves this machine, got \"" + out.address +
           "\"");
  r.number("wait", out.wait, false, 0.0, MAX_WAIT_S);
  r.number("match_after", out.match_after, false, 0.0, MAX_WAIT_S);
  r.flag("wire_host", out.wire_host, false);
  // The checks that combine fields wait until role, port and wire_host have all been read, so the
  // order of keys in the script does not matter.
  if (out.wire_host && r.ok() && out.role != Script::Role::JOIN) r.fail("a \"wire_host\" serves a join only");
  if (out.role == Script::Role::JOIN && r.ok() && out.port == 0 && !out.wire_host)
    r.fail("a join needs the host's \"port\"");
  return r.finish();
}

// rfind with position 0 can match at the start only, which makes it a prefix test. "peer"
// therefore covers "peer_send" and "peer_input" as well, while "entities" is not covered and needs
// a root.
bool ProbeLan::runs_without_root(const std::string& kind) {
  return kind == "wait" || kind.rfind("lan_", 0) == 0 || kind.rfind("peer", 0) == 0;
}

// ---- the run -------------------------------------------------------------------------------

ProbeLan::ProbeLan(const Script& script) : script_(script) {}

// Members are destroyed in reverse order of declaration, which would end the host watch and the
// streams before the peers. Clearing the list here makes the peers go first. The destructor is
// defined in this file because unique_ptr needs the complete types that the header merely
// declares.
ProbeLan::~ProbeLan() {
  peers_.clear();
}

std::string ProbeLan::build(ProbeSession& s) {
  // The script's values are written after init_settings(), so they are the ones that stand, and
  // before the session is fetched and started.
  LanSession::init_settings();
  LanSession::player_name = script_.name;
  LanSession::game_name = script_.game ? *script_.game : LanSession::default_game_name(script_.name);
  LanSession::max_players = script_.max_players;
  LanSession::bots = script_.bots;
  LanSession::mode = script_.mode;
  LanSession::map_id = script_.map;
  LanSession::game_port = script_.port;
  LanSession::discovery_port = script_.discovery_port;
  LanSession::advert_to = {LOOPBACK};
  session_ = &LanSession::get_or_create(s.scene());
  // Connected before host() or join() is called, so that events raised during those calls are
  // reported too.
  _watch(s);
  // The zero point for _pace(); it has to be set before the join loop below starts to pace.
  wall_start_usec_ = System::ticks_usec();

  if (script_.role == Script::Role::HOST) {
    if (const std::string err = session_->host(); !err.empty()) return err;
    s.out().report(s.time(), "lan", {{"event", "hosted"}, {"port", session_->game_port_bound()}});
    // With a positive delay the root is left to before_tick(). Otherwise it is built at once, and
    // _build_root() clears this time again.
    root_at_ = script_.match_after;
    if (script_.match_after <= 0.0) _build_root(s);
    return "";
  }
  uint16_t port = script_.port;
  if (script_.wire_host) {
    if (const std::string err = _serve_wire_host(s); !err.empty()) return err;
    // The script may have asked for port 0, so the join must use the port that the wire host
    // really got.
    port = peers_.back()->wire->port();
  }
  if (const std::string err = session_->join(script_.address, port); !err.empty()) return err;
  // A limit in whole ticks, rounded down: at 120 ticks per second the default of 5 s gives 600. It
  // is compared with the scene's total tick count.
  const uint64_t until = uint64_t(script_.wait * Scene::TICKS_PER_SECOND);
  // Joining is done by stepping the scene here, ahead of the normal run. before_tick() is not
  // called in this loop, so the wire host must be serviced by hand or it would never answer the
  // hello.
  while (session_->state() == LanSession::State::JOINING && s.scene().ticks_done() < until) {
    _pace(s);
    for (auto& p : peers_) p->wire->service();
    s.scene().step();
  }
  // A timeout is given up with leave() and reported as a failure of the LAN, not of the run. In
  // that case, and when the session has already left JOINING without a welcome, the result is
  // still "" and no root is built.
  if (session_->state() == LanSession::State::WELCOMED) {
    _build_root(s);
  } else if (session_->state() == LanSession::State::JOINING) {
    session_->leave();
    s.out().report(s.time(), "lan", {{"event", "failed"}, {"reason", "NO WELCOME"}});
  }
  return "";
}

void ProbeLan::_watch(ProbeSession& s) {
  // These handlers keep a reference to the probe session, which must therefore outlive the
  // connections.
  session_->joined.connect([&s] { s.out().report(s.time(), "lan", {{"event", "joined"}}); });
  session_->failed.connect([&s](const std::string& reason) {
    // The transport's own failures; any other reason is the host's refusal.
    const bool refused = reason != LanSession::UNREACHABLE && reason != LanSession::LET_GO;
    s.out().report(s.time(), "lan", {{"event", refused ? "refused" : "failed"}, {"reason", reason}});
  });
  // Prints the complete list of games at each change, not the difference, keyed as the session
  // keys them.
  session_->games_changed.connect([this, &s] {
    ProbeOutput::Record games = ProbeOutput::Record::object();
    for (const auto& [key, g] : session_->games()) games[key] = g.to_json();
    s.out().report(s.time(), "lan", {{"event", "games_changed"}, {"games", games}});
  });
}

void ProbeLan::_build_root(ProbeSession& s) {
  // Cleared first, so that before_tick() does not build the root a second time.
  root_at_.reset();
  // The mode has to be in place before build_root() creates the root that runs in it.
  Main::lan_mode = script_.role == Script::Role::HOST ? LanMode::HOST : LanMode::CLIENT;
  if (const std::string err = s.build_root(); !err.empty())
    std::fprintf(stderr, "zemro-probe: the LAN session root was not built: %s\n", err.c_str());
  // A client gets no watch, and neither does a host whose root came up without a match;
  // before_tick() tests for that.
  if (script_.role == Script::Role::HOST && ProbeLanHost::match(s)) {
    host_watch_ = std::make_unique<ProbeLanHost>();
    host_watch_->watch(s);
  }
  s.out().report(
      s.time(), "lan",
      {{"event", "match"}, {"state", std::string(enum_name(LanSession::STATE_NAMES, session_->state()))}});
}

void ProbeLan::_pace(const ProbeSession& s) const {
  // Each tick waits for its wall-clock moment, so the peers' traffic meets real time.
  const int64_t due = wall_start_usec_ + int64_t(double(s.scene().ticks_done() + 1) * Scene::TICK * 1e6);
  const int64_t now = System::ticks_usec();
  if (due > now) std::this_thread::sleep_for(std::chrono::microseconds(due - now));
}

// Pacing comes first so that the peers are serviced at the right real time. Input follows the
// service pass, so a peer whose connection completes in that pass can send in the same tick.
void ProbeLan::before_tick(ProbeSession& s) {
  _pace(s);
  // The small margin absorbs rounding in the game time: a root due at 1.0 is built when the clock
  // reads 0.9999999999, not a tick later.
  if (root_at_ && s.time() + 1e-9 >= *root_at_) _build_root(s);
  for (auto& p : peers_) p->wire->service();
  _send_inputs();
  _stream(s);
  if (host_watch_) host_watch_->before_tick(s);
}

// The frame is a flat list in fixed order: movement x and y, yaw, pitch, held bits, the tap
// counters, then the menu flag. The counters are running totals, so sending the same frame again
// adds no tap. A peer without a peer_input step, or not connected, is passed over.
void ProbeLan::_send_inputs() {
  for (auto& p : peers_) {
    if (!p->input || !p->wire->connected()) continue;
    const PeerInput& in = *p->input;
    Json frame = Json::array({in.mv.x, in.mv.y, in.yaw, in.pitch, in.held});
    for (const int64_t c : p->counters) frame.push_back(c);
    frame.push_back(in.menu);
    p->wire->send(LanCalls::INPUT, Json::array({frame}));
  }
}

// The pointer stays good when more peers are added, because the vector moves the unique_ptrs and
// not the objects they own.
ProbeLan::NamedPeer* ProbeLan::_peer(const std::string& name) {
  for (auto& p : peers_)
    if (p->as == name) return p.get();
  return nullptr;
}

nlohmann::ordered_json ProbeLan::_status() const {
  nlohmann::ordered_json peers = nlohmann::ordered_json::array();
  for (const auto& [id, r] : session_->peers())
    peers.push_back({{"id", id}, {"name", r.name}, {"color", r.color}, {"ready", r.ready}});
  nlohmann::ordered_json games = nlohmann::ordered_json::object();
  for (const auto& [key, g] : session_->games()) games[key] = g.to_json();
  nlohmann::ordered_json game = nlohmann::ordered_json::object();
  // The entries are copied so that the map can be replaced by its readable name without touching
  // the session's own game record.
  for (const auto& [k, v] : session_->game.items()) game[k] = v;
  if (game.contains("map")) game["map"] = LanGameInfo::map_name(session_->game);
  nlohmann::ordered_json out = {{"state", std::string(enum_name(LanSession::STATE_NAMES, session_->state()))},
                                {"peers", peers},
                                {"games", games},
                                {"game", game},
                                {"last_error", LanSession::last_error},
                                {"dropped", session_->dropped()},
                                {"traffic", session_->traffic()}};
  return out;
}

// ---- the steps -----------------------------------------------------------------------------

std::string ProbeLan::Status::parse(const Json& v, Status& out) {
  // At 120 ticks per second a tick lasts about 0.0083 s, so 0.005 is refused and 0.01 is accepted.
  StepReader r(v);
  if (r.number("every", out.every, false, 0.0) && out.every > 0.0 && out.every < Scene::TICK)
    r.fail("field \"every\" must be 0 (once) or at least one tick (1/120 s)");
  return r.finish();
}

void ProbeLan::Status::run(ProbeSession& s) const {
  ProbeLan* lan = s.lan();
  if (!lan) return;
  // The callback holds the LAN object and the probe session but not this step. The match part is
  // looked up anew at each print, so it appears once a match exists.
  s.every(every, [lan, &s] {
    nlohmann::ordered_json status = lan->_status();
    if (ProbeLanHost::match(s)) status["match"] = ProbeLanHost::status(s);
    s.out().report(s.time(), "lan_status", status);
  });
}

std::string ProbeLan::Listen::parse(const Json& v, Listen& out) {
  StepReader r(v);
  r.flag("on", out.on);
  return r.finish();
}

void ProbeLan::Listen::run(ProbeSession& s) const {
  ProbeLan* lan = s.lan();
  if (!lan) return;
  const bool ok = lan->session_->listen(on);
  // A listener on a port of the system's choosing is where this run's adverts go.
  if (on && ok && LanSession::discovery_port == 0) LanSession::discovery_port = lan->session_->listen_port();
  s.out().report(s.time(), "lan", {{"event", on ? "listen" : "deaf"}, {"ok", ok}});
}

void ProbeLan::Leave::run(ProbeSession& s) const {
  if (ProbeLan* lan = s.lan()) lan->session_->leave();
}

// The name is checked here but entered into the set by read(), and only when the whole step is
// sound.
std::string ProbeLan::Peer::parse(const Json& v, const std::set<std::string>& peers, Peer& out) {
  StepReader r(v);
  if (r.text("as", out.as) && r.ok()) {
    if (out.as.empty())
      r.fail("field \"as\" must not be empty");
    else if (peers.count(out.as))
      r.fail("an earlier peer step made \"" + out.as + "\" already");
  }
  r.text("name", out.name, false);
  r.text("version", out.version, false);
  r.flag("ready", out.ready, false);
  return r.finish();
}

void ProbeLan::Peer::run(ProbeSession& s) const {
  ProbeLan* lan = s.lan();
  if (!lan || !lan->session_->hosting()) {
    std::fprintf(stderr, "zemro-probe: peer \"%s\": the probe hosts no game; step skipped\n", as.c_str());
    return;
  }
  // The callback below keeps a raw pointer to this object. That works because the object stays
  // where it is when its unique_ptr moves into the list, and because it owns the wire peer that
  // holds the callback.
  auto p = std::make_unique<NamedPeer>();
  p->as = as;
  p->wire = std::make_unique<WirePeer>([&s] { return s.time(); });
  NamedPeer* named = p.get();
  p->wire->on_arrival = [named, &s, name = name, version = version,
                         ready = ready](const WirePeer::Arrival& a) {
    // The handshake is answered before the print filter, so it works for a peer that logs nothing:
    // hello once connected, then ready after the welcome if the step asked for it.
    if (a.what == "connected") named->wire->send(LanCalls::HELLO, Json::array({name, version}));
    if (a.what == LanCalls::WELCOME && ready) named->wire->send(LanCalls::READY);
    if (!always_printed(a.what) && !named->log_all && !named->logged.count(a.what)) return;
    ProbeOutput::Record r = {{"as", named->as}, {"what", a.what}};
    if (a.what == LanCalls::SNAP)
      r["args"] = decoded_chunk(a.args);
    else if (!a.args.is_null())
      r["args"] = a.args;
    // An effect slice's packet as it came (the call's id byte and its arguments).
    if (a.what == LanCalls::FX) r["bytes"] = 1 + LanFxStream::encoded_size(a.args);
    // Stamped with the arrival's own time, not with the time of printing.
    s.out().report(a.t, "peer", r);
  };
  // The callback must be set before this call, or an early connection event could go unanswered
  // and no hello would be sent.
  p->wire->join(LOOPBACK, lan->session_->game_port_bound());
  lan->peers_.push_back(std::move(p));
}

std::string ProbeLan::PeerSend::parse(const Json& v, const std::set<std::string>& peers, PeerSend& out) {
  StepReader r(v);
  known_peer(r, peers, out.as);
  // The name can be checked only against a filled table; with an empty one, any name passes.
  if (r.text("call", out.call) && r.ok() && !LanCalls::table().empty()) {
    bool found = false;
    for (const RemoteCalls::Call& c : LanCalls::table()) found |= c.name == out.call;
    if (!found) r.fail("no call is named \"" + out.call + "\"");
  }
  if (const Json* args = r.raw("args", false)) {
    if (args->is_array())
      out.args = *args;
    else
      r.fail("field \"args\" must be a list, got " + StepReader::shown(*args));
  }
  return r.finish();
}

// Does nothing when the peer is missing, which happens when its peer step was skipped at run time.
void ProbeLan::PeerSend::run(ProbeSession& s) const {
  ProbeLan* lan = s.lan();
  if (NamedPeer* p = lan ? lan->_peer(as) : nullptr) p->wire->send(call, args, p->to);
}

std::string ProbeLan::PeerRaw::parse(const Json& v, const std::set<std::string>& peers, PeerRaw& out) {
  StepReader r(v);
  known_peer(r, peers, out.as);
  int64_t channel = 0;
  if (r.whole("channel", channel, false, 0, NetTransport::CHANNELS - 1)) out.channel = int(channel);
  r.flag("reliable", out.reliable, false);
  std::string hex;
  // Empty text is accepted and sends a packet of no bytes.
  if (r.text("hex", hex) && r.ok()) {
    const auto bytes = from_hex(hex);
    if (!bytes)
      r.fail("field \"hex\" must be pairs of hexadecimal digits");
    else
      out.bytes = *bytes;
  }
  return r.finish();
}

void ProbeLan::PeerRaw::run(ProbeSession& s) const {
  ProbeLan* lan = s.lan();
  if (NamedPeer* p = lan ? lan->_peer(as) : nullptr) p->wire->send_raw(channel, reliable, bytes);
}

std::string ProbeLan::PeerLog::parse(const Json& v, const std::set<std::string>& peers, PeerLog& out) {
  StepReader r(v);
  known_peer(r, peers, out.as);
  // The field is required and takes two forms: the word "all", or a list that is read again as
  // names.
  const Json* calls = r.raw("calls");
  if (calls && calls->is_string() && calls->get<std::string>() == "all")
    out.all = true;
  else if (calls)
    r.names("calls", out.calls);
  return r.finish();
}

void ProbeLan::PeerLog::run(ProbeSession& s) const {
  ProbeLan* lan = s.lan();
  NamedPeer* p = lan ? lan->_peer(as) : nullptr;
  if (!p) return;
  // The switch is replaced while the names add up: after ["a"] and then ["b"] both are printed,
  // and a list that follows "all" turns the switch off again.
  p->log_all = all;
  p->logged.insert(calls.begin(), calls.end());
}

std::string ProbeLan::Entities::parse(const Json& v, Entities& out) {
  StepReader r(v);
  if (r.text("type", out.type, false) && r.ok() && !out.type.empty() &&
      !enum_parse<LanEntityType>(LAN_ENTITY_CODES, out.type))
    r.fail("field \"type\" must be \"\" or one of rd, pl, gun, kat, c4, gren, lvl, box, got \"" + out.type +
           "\"");
  if (r.number("every", out.every, false, 0.0) && out.every > 0.0 && out.every < Scene::TICK)
    r.fail("field \"every\" must be 0 (once) or at least one tick (1/120 s)");
  r.flag("bodies", out.bodies, false);
  return r.finish();
}

void ProbeLan::Entities::run(ProbeSession& s) const {
  // The callback carries its own copy of the step, so it does not depend on this object's
  // lifetime.
  s.every(every, [step = *this, &s] { step._print(s); });
}

void ProbeLan::Entities::_print(ProbeSession& s) const {
  const auto* host = s.main() ? dynamic_cast<const LanHost*>(s.main()->lan) : nullptr;
  if (!host) {
    std::fprintf(stderr, "zemro-probe: entities: the session hosts no LAN match; step skipped\n");
    return;
  }
  ProbeOutput::Record list = ProbeOutput::Record::array();
  // One buffer serves the whole loop; each entity's read() puts its numbers there, and they must
  // be used before the next pass.
  std::vector<float> xf;
  for (const LanEntity& e : host->entities()) {
    if (!type.empty() && e.code() != type) continue;
    const uint32_t mask = e.read(xf);
    const Node* node = e.node();
    // The first name found wins: the probe's object name, then its name for a ragdoll, then the
    // node's own name.
    std::string name = s.object_name(node);
    if (const auto* body = dynamic_cast<const ActiveRagdoll*>(node); body && name.empty())
      name = s.name_of(body);
    if (name.empty() && node) name = node->name();
    ProbeOutput::Record pos =
        xf.size() >= 3 ? ProbeOutput::Record{xf[0], xf[1], xf[2]} : ProbeOutput::Record();
    list.push_back({{"id", e.id()},
                    {"t", std::string(e.code())},
                    {"name", name},
                    {"i", e.index()},
                    {"pos", pos},
                    {"mask", mask},
                    {"sent", e.sent()}});
    if (bodies) {
      ProbeOutput::Record parts = ProbeOutput::Record::array();
      // The stride passes over the rest of a body's numbers after its x, y and z. The test on b +
      // 2 keeps an incomplete tail from being read.
      for (size_t b = 0; b + 2 < xf.size(); b += LanEntity::XF_NUMBERS)
        parts.push_back({xf[b], xf[b + 1], xf[b + 2]});
      list.back()["parts"] = parts;
    }
  }
  // Without bodies the list is printed bare; with them it is wrapped beside the host time. A net
  // tick of 239 at 120 per second gives (239 + 1) / 120 = 2 s.
  if (!bodies) return s.out().report(s.time(), "entities", list);
  // This tick's snapshot carries the tick count after its own start.
  const double host_t = double(host->net_tick() + 1) / double(Scene::TICKS_PER_SECOND);
  s.out().report(s.time(), "entities", {{"host_t", host_t}, {"entities", list}});
}

std::string ProbeLan::PeerClose::parse(const Json& v, const std::set<std::string>& peers, PeerClose& out) {
  StepReader r(v);
  known_peer(r, peers, out.as);
  return r.finish();
}

// The peer stays in the list after closing, so its name still resolves, and _send_inputs() passes
// over it once it is no longer connected.
void ProbeLan::PeerClose::run(ProbeSession& s) const {
  ProbeLan* lan = s.lan();
  if (NamedPeer* p = lan ? lan->_peer(as) : nullptr) p->wire->close();
}

// ---- the remotes' input and the voluntary respawn ------------------------------------------

namespace {
/// The index of an action in a list of names, or -1.
template <size_t N>
int action_index(const std::array<const char*, N>& names, const std::string& action) {
  for (size_t i = 0; i < N; ++i)
    if (action == names[i]) return int(i);
  return -1;
}
}  // namespace

std::string ProbeLan::PeerInput::parse(const Json& v, const std::set<std::string>& peers, PeerInput& out) {
  StepReader r(v);
  known_peer(r, peers, out.as);
  if (const Json* mv = r.raw("mv", false)) {
    if (!mv->is_array() || mv->size() != 2 || !(*mv)[0].is_number() || !(*mv)[1].is_number())
      r.fail("field \"mv\" must be [x, y], got " + StepReader::shown(*mv));
    else
      out.mv = {(*mv)[0].get<float>(), (*mv)[1].get<float>()};
  }
  r.number("yaw", out.yaw, false);
  r.number("pitch", out.pitch, false);
  std::vector<std::string> names;
  // Testing for the key first keeps the field optional. A name given twice sets the same bit and
  // changes nothing, whereas a repeated tap below counts twice.
  if (r.has("held") && r.names("held", names)) {
    for (const std::string& n : names) {
      const int i = action_index(LanHost::HELD_ACTIONS, n);
      if (i < 0)
        r.fail("field \"held\": no held action is named \"" + n + "\"");
      else
        out.held |= 1 << i;
    }
  }
  names.clear();
  if (r.has("taps") && r.names("taps", names)) {
    for (const std::string& n : names) {
      const int i = action_index(LanHost::TAP_ACTIONS, n);
      if (i < 0)
        r.fail("field \"taps\": no tap action is named \"" + n + "\"");
      else
        out.taps.push_back(i);
    }
  }
  r.flag("menu", out.menu, false);
  return r.finish();
}

void ProbeLan::PeerInput::run(ProbeSession& s) const {
  ProbeLan* lan = s.lan();
  NamedPeer* p = lan ? lan->_peer(as) : nullptr;
  if (!p) return;
  // The whole frame is replaced, so fields left out of a new step go back to their defaults. The
  // counters belong to the peer and carry on: taps that name action 2 twice raise its counter from
  // 0 to 2, and a later single tap makes it 3.
  p->input = *this;
  for (const int i : taps) ++p->counters[size_t(i)];
}

std::string ProbeLan::Respawn::parse(const Json& v, Respawn& out) {
  StepReader r(v);
  r.text("who", out.who);
  return r.finish();
}

void ProbeLan::Respawn::run(ProbeSession& s) const {
  LanHost* m = ProbeLanHost::match(s);
  if (!m) {
    std::fprintf(stderr, "zemro-probe: lan_respawn: the session hosts no match; step skipped\n");
    return;
  }
  // The host's own player goes by "player", a remote by its seated name behind the PEER prefix.
  const std::string name = who == "host" ? "player" : ProbeLanHost::PEER + who;
  Player* p = ProbeLanHost::player(s, name);
  // Zero means that no seat was found, either because no player has the name or because that
  // player is not in the match.
  int peer = 0;
  for (const LanHost::Seat& seat : m->players())
    if (p && seat.player == p) peer = seat.peer;
  if (!peer) {
    std::fprintf(stderr, "zemro-probe: lan_respawn: no player is seated as \"%s\"; step skipped\n",
                 who.c_str());
    return;
  }
  // Wait and body must be read before respawn() is called, since it may change both. A new body id
  // afterwards is what "done" reports.
  const double wait = m->wait_of(p);
  const ObjectId before = p->body_id();
  m->respawn(peer);
  // JSON has no infinity, so an endless wait is printed as -1.
  s.out().report(s.time(), "lan_respawn",
                 {{"who", who},
                  {"wait", std::isinf(wait) ? -1.0 : ProbeOutput::value(wait)},
                  {"done", p->body_id() != before}});
}
