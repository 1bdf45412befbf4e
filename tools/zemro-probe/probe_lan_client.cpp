// The client's side of LAN play in the probe: a wire peer serving as the host of a join, the
// streams it sends (a moving entity's spawn record and chunks, with stalls), and the readout of
// the client's copies and time base.
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>

#include "game/body/ragdoll_body.h"
#include "game/core/enum_names.h"
#include "game/lan/lan_calls.h"
#include "game/lan/lan_client.h"
#include "game/lan/lan_entity.h"
#include "game/lan/lan_host.h"
#include "game/lan/lan_puppet.h"
#include "game/lan/lan_snapshot_chunk.h"
#include "game/shell/hud.h"
#include "game/shell/main.h"
#include "platform/scene/scene.h"
#include "platform/ui/label.h"
#include "probe_lan.h"
#include "probe_lan_peer.h"
#include "probe_output.h"
#include "probe_session.h"
#include "step_reader.h"
#include "wire_peer.h"

namespace {
using Json = nlohmann::json;

/// The wire host's welcome: the game record a real host gives, for the joining peer `peer`.
Json welcome_for(int peer) {
  // "you" and "name" come from the `LanSession` statics, which the client in this same process
  // reads too, so the answer fits whatever the script set there. The mode travels as its name, not
  // its number.
  return {{"name", LanSession::game_name},
          {"you", LanSession::player_name},
          {"peer", peer},
          {"rate", Scene::TICKS_PER_SECOND},
          {"color", 1},
          {"mode", std::string(enum_name(MATCH_MODE_NAMES, LanSession::mode))},
          {"max", LanSession::max_players},
          {"bots", 0}};
}

// Only names in `peers` pass, so a script has to make a peer before the step that uses it. On
// failure the reader holds the error, and the caller may ignore the result and let `finish` report
// it.
bool known_peer(StepReader& r, const std::set<std::string>& peers, std::string& out) {
  if (!r.text("as", out) || !r.ok()) return false;
  if (!peers.count(out)) return r.fail("no earlier peer step made \"" + out + "\"");
  return true;
}

/// m between two bodies of a stream, one above the other.
constexpr float PART_STEP = 0.1f;
}  // namespace

// Returns "" once the port is open, else the error text; the peer joins `peers_` only on success.
std::string ProbeLan::_serve_wire_host(ProbeSession& s) {
  auto p = std::make_unique<NamedPeer>();
  p->as = WIRE_HOST;
  p->wire = std::make_unique<WirePeer>([&s] { return s.time(); });
  if (!p->wire->host(script_.port, LanSession::MAX_PLAYERS)) return "the wire host could not open its port";
  // `p` is moved into `peers_` below, so the callback keeps the plain pointer. The move hands over
  // ownership and leaves the object at the same address.
  NamedPeer* named = p.get();
  p->wire->on_arrival = [named, &s](const WirePeer::Arrival& a) {
    // The hello's sender becomes the target of the spawn records and chunks, which go to `to`. A
    // later hello replaces it.
    if (a.what == LanCalls::HELLO) {
      named->to = a.from;
      named->wire->send(LanCalls::WELCOME, Json::array({welcome_for(a.from)}), a.from);
    }
    // This filter comes after the answer to a hello, so the join goes on even when the script logs
    // nothing.
    if (!named->log_all && !named->logged.count(a.what)) return;
    ProbeOutput::Record r = {{"as", named->as}, {"what", a.what}};
    if (!a.args.is_null()) r["args"] = a.args;
    s.out().report(a.t, "peer", r);
  };
  s.out().report(s.time(), "lan", {{"event", "wire_host"}, {"port", p->wire->port()}});
  peers_.push_back(std::move(p));
  // The streams are stamped with game time: the client's clock follows it.
  LanClient::set_clock([&s] { return s.time(); });
  return "";
}

// ---- peer_stream ---------------------------------------------------------------------------

std::string ProbeLan::PeerStream::parse(const Json& v, const std::set<std::string>& peers, PeerStream& out) {
  StepReader r(v);
  // The result is not needed here: a bad "as" is already noted in the reader, and `finish` returns
  // it.
  known_peer(r, peers, out.as);
  // The reader fills an `int64_t`, so the range 1 to UINT32_MAX is checked before the value is
  // narrowed to the wire's 32 bits.
  int64_t id = out.id;
  if (r.whole("id", id, true, 1, UINT32_MAX)) out.id = uint32_t(id);
  if (r.text("t", out.t, false) && r.ok() && !enum_parse<LanEntityType>(LAN_ENTITY_CODES, out.t))
    r.fail("field \"t\" must be one of rd, pl, gun, kat, c4, gren, lvl, box, got \"" + out.t + "\"");
  r.vec3("from", out.from, false, LanClient::FAR);
  r.vec3("vel", out.vel, false, 100.0f);
  int64_t parts = out.parts;
  if (r.whole("parts", parts, false, 1, int64_t(LanEntity::MAX_BODIES))) out.parts = int(parts);
  r.number("every", out.every, false, 0.0, 600.0);
  r.number("stall", out.stall_ms, false, 0.0, 10000.0);
  return r.finish();
}

// Sends the spawn record at once, then registers a stream that `_stream` feeds on the coming
// ticks. Without the named peer, nothing is sent or registered.
void ProbeLan::PeerStream::run(ProbeSession& s) const {
  ProbeLan* lan = s.lan();
  NamedPeer* p = lan ? lan->_peer(as) : nullptr;
  if (!p) return;
  std::vector<float> xf;
  for (int b = 0; b < parts; ++b) {
    // The path depends on game time itself, not on the time since this step: at 3 s, a velocity of
    // 2 m/s puts the entity 6 m from `from`. `_stream` uses the same formula, so the chunks carry
    // on from the spawn pose.
    const glm::vec3 at = from + vel * float(s.time()) + glm::vec3(0.0f, PART_STEP * float(b), 0.0f);
    // Seven floats per body: the position, then an unturned quaternion with w last.
    xf.insert(xf.end(), {at.x, at.y, at.z, 0.0f, 0.0f, 0.0f, 1.0f});
  }
  // One bit per body: 3 parts give 0b111. Shifting a 32-bit value by 32 is undefined, so a full
  // set is written out.
  const uint32_t mask = parts >= 32 ? 0xFFFFFFFFu : (1u << parts) - 1u;
  Json record = {{"t", t}, {"id", id}, {"xf", xf}, {"mask", mask}};
  // Fields particular to each type; the codes not named below go with the common ones alone. A
  // ragdoll's names stop at PART_COUNT even if the step asks for more parts.
  if (t == "rd") {
    Json names = Json::array();
    for (int b = 0; b < parts && b < RagdollBody::PART_COUNT; ++b)
      names.push_back(RagdollBody::PART_NAMES[size_t(b)]);
    record["names"] = names;
    record["npc"] = true;
    record["look"] = Json::object();
  } else if (t == "box") {
    record["size"] = {0.3, 0.3, 0.3};
    record["center"] = {0.0, 0.0, 0.0};
    record["color"] = {0.5, 0.1, 0.1};
  } else if (t == "pl") {
    record["peer"] = NetTransport::SERVER_ID;
    record["name"] = "HOST";
    record["color"] = 0;
  } else if (t == "gun") {
    record["kind"] = 0;
    record["build"] = Json::object();
  } else if (t == "kat") {
    record["index"] = 0;
  } else if (t == "lvl") {
    record["i"] = 0;
  }
  p->wire->send(LanCalls::SPAWN, Json::array({Json::array({record})}), p->to);
  auto stream = std::make_unique<Stream>();
  // The stream holds its own copy of the step, so it does not depend on how long the script's step
  // lives.
  stream->step = *this;
  lan->streams_.push_back(std::move(stream));
}

// Makes one chunk per stream on each snapshot tick and sends what is held, unless the stream is in
// a stall.
void ProbeLan::_stream(ProbeSession& s) {
  // The chunks of the coming tick: the client's clock reads game time, so the host's tick
  // number is the probe's.
  const uint64_t tick = s.scene().ticks_done() + 1;
  const double t = double(tick) * Scene::TICK;
  for (auto& stream : streams_) {
    const PeerStream& st = stream->step;
    NamedPeer* p = _peer(st.as);
    if (!p) continue;
    // Only multiples of SNAP_TICKS make a chunk, but the sending below is tried on every tick, so
    // a stall may end between two snapshots.
    if (tick % LanHost::SNAP_TICKS == 0) {
      std::vector<float> xf;
      for (int b = 0; b < st.parts; ++b) {
        const glm::vec3 at = st.from + st.vel * float(t) + glm::vec3(0.0f, PART_STEP * float(b), 0.0f);
        xf.insert(xf.end(), {at.x, at.y, at.z, 0.0f, 0.0f, 0.0f, 1.0f});
      }
      LanSnapshotChunk w;
      // The chunk is stamped with the tick it was made for. After a stall, late chunks therefore
      // still carry their old ticks.
      w.begin(uint32_t(tick));
      w.add(st.id, st.parts >= 32 ? 0xFFFFFFFFu : (1u << st.parts) - 1u, xf);
      stream->held.push_back(w.chunks()[0].bytes());
    }
    // Each period begins with its stall: with `every` 2 and `stall` 300, chunks wait from 2.0 s to
    // 2.3 s, then from 4.0 s. An `every` of 0 means no stalls and also keeps `fmod` from a zero
    // divisor. A stall as long as the period never lets go.
    const bool stalled = st.every > 0.0 && std::fmod(t, st.every) < st.stall_ms * 1e-3;
    if (stalled) continue;
    // Everything held leaves in one tick, oldest first, as a burst after a stall.
    for (const std::vector<uint8_t>& c : stream->held)
      p->wire->send(LanCalls::SNAP, Json::array({Json::binary(c)}), p->to);
    stream->held.clear();
  }
}

// ---- copies --------------------------------------------------------------------------------

std::string ProbeLan::Copies::parse(const Json& v, Copies& out) {
  // The same filter as `entities`: a type code, how often, and whether each body too; or the
  // arena's bodies.
  Json filter_v = v;
  // "arena" is taken out before `Entities::parse` sees the filter, because it is a choice of this
  // step and not an entity code.
  if (const auto t = v.find("type"); v.is_object() && t != v.end() && *t == "arena") {
    out.arena = true;
    filter_v.erase("type");
  }
  Entities filter;
  const std::string error = Entities::parse(filter_v, filter);
  out.type = filter.type;
  out.every = filter.every;
  out.bodies = filter.bodies;
  return error;
}

void ProbeLan::Copies::run(ProbeSession& s) const {
  // A host session or a game without LAN fails the cast, and the step is then skipped with a
  // message.
  const auto* client = s.main() ? dynamic_cast<const LanClient*>(s.main()->lan) : nullptr;
  if (!client) {
    std::fprintf(stderr, "zemro-probe: copies: the session is no LAN client; step skipped\n");
    return;
  }
  if (arena) {
    s.every(every, [client, &s] { s.out().report(s.time(), "copies", {{"arena", client->arena_left()}}); });
    return;
  }
  const std::string wanted = type;
  // The filter is captured by value, so the repeated report needs nothing of this step once `run`
  // returns.
  s.every(every, [client, wanted, all = bodies, &s] {
    ProbeOutput::Record list = ProbeOutput::Record::array();
    for (const auto& [id, e] : client->entities()) {
      // The enum value is the index, so LAN_ENTITY_CODES has to keep the order of `LanEntityType`.
      const std::string code(LAN_ENTITY_CODES[size_t(e.type)]);
      if (!wanted.empty() && code != wanted) continue;
      // The first body stands for the whole entity; if it is gone, "pos" is null.
      const SpatialNode* body = e.bodies.empty() ? nullptr : e.bodies[0].get();
      list.push_back({{"id", id},
                      {"t", code},
                      {"pos", body ? ProbeOutput::vec(body->global_position()) : ProbeOutput::Record()},
                      {"mask", e.samples.back().mask}});
      if (const auto* puppet = dynamic_cast<const LanPuppet*>(e.node.get())) {
        list.back()["state"] = ActiveRagdoll::state_word(puppet->state());
        list.back()["head_hidden"] = puppet->head_hidden();
      }
      if (e.katana) {
        list.back()["cutting"] = e.katana->cutting();
        list.back()["points"] = e.katana->points();
      }
      if (e.type == LanEntityType::BOX) list.back()["cut"] = e.cut;
      if (!all) continue;
      ProbeOutput::Record parts = ProbeOutput::Record::array();
      for (const Handle<SpatialNode>& b : e.bodies) {
        // A body that is gone leaves a null in its place, so an index in "parts" stays the body's
        // index.
        const SpatialNode* n = b.get();
        parts.push_back(n ? ProbeOutput::vec(n->global_position()) : ProbeOutput::Record());
      }
      list.back()["parts"] = parts;
    }
    // The time shown and the offset may be infinite or NaN, which JSON cannot hold; they print as
    // null.
    auto finite_or_null = [](double v) {
      return std::isfinite(v) ? ProbeOutput::Record(ProbeOutput::value(v)) : ProbeOutput::Record();
    };
    s.out().report(s.time(), "copies",
                   {{"copies", list},
                    {"rt", finite_or_null(client->shown_time())},
                    {"delay", ProbeOutput::value(client->delay())},
                    {"offset", finite_or_null(client->offset())},
                    {"starving", client->starving()}});
  });
}

// ---- the own player ------------------------------------------------------------------------

void ProbeLan::add_client_sample(const ProbeSession& s, ProbeOutput::Record& r) {
  // Without a LAN client the sample gets neither "me" nor "players".
  const auto* client = s.main() ? dynamic_cast<const LanClient*>(s.main()->lan) : nullptr;
  if (!client) return;
  if (const std::optional<LanPlayerState>& me = client->last_state()) {
    r["me"] = {{"h", ProbeOutput::value(me->health)},
               {"d", me->dead},
               {"rt", ProbeOutput::value(me->respawn_t)},
               {"c", me->current},
               {"a", me->ammo},
               {"g", me->grenades},
               {"c4", me->c4s},
               {"body", me->body},
               {"corpse", me->corpse},
               {"cw", ProbeOutput::value(me->wait)}};
  } else {
    // A null "me" tells a client with no state yet from a session that is no client, where the key
    // is absent.
    r["me"] = ProbeOutput::Record();
  }
  const Label* players = s.main()->hud ? s.main()->hud->lan_players : nullptr;
  r["players"] = players ? players->text() : "";
}
