// The client's own player as the host reports it, the slow state, the host's events, and the
// pause menu's respawn.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/core/game.h"
#include "game/lan/lan_calls.h"
#include "game/lan/lan_client.h"
#include "game/lan/lan_puppet.h"
#include "game/lan/lan_session.h"
#include "game/lan/lan_slow_state.h"
#include "game/lan/lan_text.h"
#include "game/modes/mode_host.h"
#include "game/player/player.h"
#include "platform/net/net_transport.h"
#include "platform/physics/physics_body.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/label_3d.h"

namespace {
using Json = nlohmann::json;

/// The line that closes a client's players list: the render delay in whole milliseconds.
constexpr const char* NET_LINE = "NET  %d ms";
/// The greatest health an event may say was lost.
constexpr double MAX_HURT = 100.0;

bool one_flag(const Json& args) {
  return args.size() == 1 && args[0].is_boolean();
}
bool one_text(const Json& args) {
  return args.size() == 1 && args[0].is_string();
}
bool one_hurt(const Json& args) {
  if (args.size() != 1 || !args[0].is_number()) return false;
  const double v = args[0].get<double>();
  return std::isfinite(v) && v >= 0.0 && v <= MAX_HURT;
}
/// "level" carries the indices themselves as its list.
bool arena_indices(const Json& args, size_t most) {
  if (args.size() > most) return false;
  return std::all_of(args.begin(), args.end(), [](const Json& v) { return v.is_number_integer(); });
}
}  // namespace

// ---- the pause menu ------------------------------------------------------------------------

float LanClient::respawn_wait() const {
  return _last_state ? _last_state->wait : UNKNOWN_WAIT;
}

void LanClient::request_respawn() {
  if (LanSession* s = session()) s->send(NetTransport::SERVER_ID, LanCalls::RESPAWN);
}

// ---- the own player ------------------------------------------------------------------------

void LanClient::on_me(const Json& state) {
  std::optional<LanPlayerState> read = LanPlayerState::from_json(state);
  if (!read) {
    ++_refused_state.states;
    return;
  }
  // 1.
  _last_state = std::move(read);
  const LanPlayerState& s = *_last_state;
  Player* p = _player();
  if (!p) return;
  // 2. to 4.
  p->apply_net_state({.health = s.health,
                      .dead = s.dead,
                      .respawn_t = s.respawn_t,
                      .current = s.current,
                      .melee_on = s.melee_on,
                      .build = s.build,
                      .ammo = s.ammo,
                      .reloading = s.reloading,
                      .cycle = s.cycle,
                      .grenades = s.grenades,
                      .c4s = s.c4s,
                      .shake = s.shake});
  // 5.
  _hide_own_heads(s);
  // 6. and 7.
  _take_own_bodies(s);
}

LanPuppet* LanClient::_puppet(uint32_t id) const {
  const Entity* e = id ? entity(id) : nullptr;
  if (!e || e->type != LanEntityType::RAGDOLL) return nullptr;
  auto* puppet = dynamic_cast<LanPuppet*>(e->node.get());
  return puppet && !puppet->is_queued_for_deletion() ? puppet : nullptr;
}

void LanClient::_hide_own_heads(const LanPlayerState& s) {
  // The own camera sits in the body's head, alive or dead: it never sees the inside of it. A
  // body that is neither the own body nor the own corpse any more shows its head again.
  auto own = [&s](uint32_t id) { return id != 0 && (id == s.body || id == s.corpse); };
  std::erase_if(_hidden_heads, [&](uint32_t id) {
    if (own(id)) return false;
    if (LanPuppet* puppet = _puppet(id)) puppet->show_head();
    return true;
  });
  for (uint32_t id : {s.body, s.corpse}) {
    if (!id || std::find(_hidden_heads.begin(), _hidden_heads.end(), id) != _hidden_heads.end()) continue;
    LanPuppet* puppet = _puppet(id);
    if (!puppet) continue;  // its copy is not there yet: the next state tries again
    puppet->hide_head();
    _hidden_heads.push_back(id);
  }
}

void LanClient::_take_own_bodies(const LanPlayerState& s) {
  LanPuppet* shown = _puppet(s.body ? s.body : s.corpse);
  if (shown) shown->set_net_pulse(s.pulse);
  std::vector<Handle<PhysicsBody>> rids;
  for (uint32_t id : {s.body, s.gun}) {
    const Entity* e = id ? entity(id) : nullptr;
    if (!e) continue;
    for (const Handle<SpatialNode>& b : e->bodies)
      if (auto* body = dynamic_cast<PhysicsBody*>(b.get())) rids.emplace_back(body);
  }
  if (Player* p = _player()) p->set_net_body(shown, std::move(rids));
}

// ---- the slow state ------------------------------------------------------------------------

void LanClient::on_slow(const Json& state) {
  std::optional<LanSlowState> s = LanSlowState::from_json(state);
  if (!s) {
    ++_refused_state.slow;
    return;
  }
  _refused_state.slow += s->dropped;
  // 1. An id that names no puppet (a copy not made, or gone already) is passed over.
  for (auto& [id, r] : s->k) {
    LanPuppet* puppet = _puppet(id);
    if (!puppet) continue;
    puppet->set_net_state(r.state, r.conscious);
    puppet->net_tele = std::move(r.telemetry);
    puppet->net_parts = r.parts;
  }
  // 2.
  for (const auto& [id, blade] : s->kb)
    if (LanKatanaCopy* k = _katana(Json(id)))
      k->set_blood(Json(std::vector<float>(blade.blood.begin(), blade.blood.end())),
                   Json(std::vector<float>(blade.wet.begin(), blade.wet.end())));
  // 3.
  char net[32];
  std::snprintf(net, sizeof net, NET_LINE, int(std::lround(_delay * 1000.0)));
  if (host()) host()->show_lan_players(LanHost::_players_text(s->players) + "\r\n" + net);
  // 4.
  _mark_tags(s->players);
}

void LanClient::_mark_tags(const std::vector<LanHost::ListEntry>& players) {
  for (auto& [id, e] : _entities) {
    const Label3D* tag = e.tag.get();
    if (!tag) continue;
    e.alive = std::none_of(players.begin(), players.end(),
                           [tag](const LanHost::ListEntry& p) { return p.dead && p.name == tag->text; });
  }
}

// ---- events --------------------------------------------------------------------------------

std::vector<int> LanClient::arena_left() const {
  std::vector<int> left;
  for (size_t i = 0; i < _arena.size(); ++i)
    if (const RigidBody* b = _arena[i].get(); b && !b->is_queued_for_deletion()) left.push_back(int(i));
  return left;
}

bool LanClient::_event_ok(const std::string& kind, const Json& args) const {
  if (kind == "log") return one_text(args);
  if (kind == "hit") return one_flag(args);
  if (kind == "hurt") return one_hurt(args);
  if (kind == "fired") return args.empty();
  if (kind == "level") return arena_indices(args, _arena.size());
  return false;
}

void LanClient::on_event(const std::string& kind, const Json& args) {
  if (!_event_ok(kind, args)) {
    ++_refused_state.events;
    return;
  }
  if (kind == "log") {
    Game::get().log_event(LanText::clean(args[0].get<std::string>(), LOG_CHARS));
    return;
  }
  if (kind == "level") {
    _free_arena_except(args.get<std::vector<int64_t>>());
    return;
  }
  Player* p = _player();
  if (!p) return;
  if (kind == "hit")
    p->hit_confirmed.emit(args[0].get<bool>());
  else if (kind == "hurt")
    p->damaged.emit(args[0].get<float>());
  else if (kind == "fired")
    p->kick_view(p->weapon());
}

void LanClient::_free_arena_except(const std::vector<int64_t>& kept) {
  // Every machine builds the arena's bodies in the same order: the index among them names one.
  for (size_t i = 0; i < _arena.size(); ++i) {
    RigidBody* body = _arena[i].get();
    if (body && std::find(kept.begin(), kept.end(), int64_t(i)) == kept.end()) body->free_later();
  }
}
