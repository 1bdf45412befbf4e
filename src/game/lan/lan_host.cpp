// The host's match node: entering the scene, seating players, remote players' input, lives,
// deaths and returns, the voluntary respawn, name tags and the players list.
#include "game/lan/lan_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "game/core/game.h"
#include "game/core/weapon_record.h"
#include "game/lan/lan_calls.h"
#include "game/lan/lan_session.h"
#include "game/modes/mode_host.h"
#include "game/player/player.h"
#include "game/player/player_body.h"
#include "platform/math/math_util.h"
#include "platform/nav/nav_service.h"
#include "platform/render/label_3d.h"
#include "platform/scene/scene.h"

namespace {

using Json = nlohmann::json;

/// s: a wait or countdown this close to 0 has run out (summed ticks miss whole seconds by a hair).
constexpr double TIME_EPS = 1e-6;

std::string filled(const char* format, const std::string& text) {
  char buf[160];
  std::snprintf(buf, sizeof buf, format, text.c_str());
  return buf;
}

int color_index(int color) {
  const int n = int(LanSession::COLORS.size());
  return ((color % n) + n) % n;
}

int64_t meta_int(const Node& n, const char* key) {
  const MetaValue& v = n.get_meta(key);
  if (const auto* i = std::get_if<int64_t>(&v)) return *i;
  return 0;
}

}  // namespace

LanHost::LanHost(ModeHost* host) : LanController(host) {}

LanHost::~LanHost() {
  // Freed with a parent that was destroyed outright, it never heard that it left the scene.
  _fx_leave();
}

// ---- entering the scene --------------------------------------------------------------------

void LanHost::on_enter_tree() {
  LanController::on_enter_tree();
  _fx_enter();
  if (_entered) return;  // a match starts once, however often the node is moved
  _entered = true;
  // 1.
  Game::get().randomize_rng(_rng);
  LanSession* s = session();
  if (s) s->set_match_node(this);
  // 2. Every line of the host's log reaches every ready peer.
  Game::get().logged.connect(this, [this](const std::string& line) { _send_log(line); });
  // 3.
  if (s && s->game.is_object()) {
    const auto mode = s->game.find("mode");
    _halloween = mode != s->game.end() && mode->is_string() && mode->get<std::string>() == "halloween";
  }
  // 4.
  char title[160];
  std::snprintf(title, sizeof title, TITLE, LanSession::game_name.c_str(), _halloween ? NIGHT_SUFFIX : "");
  if (host()) host()->show_lan_title(title);
  // 5. The arena's bodies, then every node that enters from now on, become entities.
  _replication_enter();
  // 6.
  if (Player* own = host() ? host()->host_player() : nullptr)
    _seat(own, NetTransport::SERVER_ID, LanSession::player_name, 0);
  // 7.
  Game::get().log_event(filled(UP_LINE, LanSession::player_name));
  set_ticking(true);
  set_frame_updating(true);
}

void LanHost::on_exit_tree() {
  _fx_leave();
  LanController::on_exit_tree();
}

// ---- seating -------------------------------------------------------------------------------

void LanHost::_seat(Player* p, int peer, const std::string& name, int color) {
  color = color_index(color);
  // 4. The spot first, so that the player's own place before it is seated keeps no spot away.
  const glm::vec3 spot = spawn_spot(_night_spots());
  // 1.
  _players.push_back({peer, Handle<Player>(p), false});
  p->set_identity(name, glm::vec4(LanSession::COLORS[size_t(color)], 1.0f));
  p->set_blade_slot(true);
  p->set_meta("lan_color", int64_t(color));
  // 2. In LAN play every gun is the gun as it comes; the user's own builds stay where they are.
  p->use_own_builds();
  // 3.
  _new_life(p);
  p->set_meta("lan_life", _match_time);
  // 4.
  p->place_at(spot);
  p->set_spawn_point(spot);
  p->set_look(_rng.randf_range(0.0f, kTau), p->pitch());
  // 5.
  register_player(p);
}

void LanHost::_new_life(Player* p) {
  const int kind = int(_rng.randi_range(0, Player::GUN_COUNT - 1));
  // `equip` puts the katana away, ends a reload and a cycle and fills the magazine as built.
  p->equip(kind);
  p->set_throwables(GRENADES, C4S);
}

void LanHost::add_remote(int peer) {
  LanSession* s = session();
  const LanPeerRecord* record = s ? s->peer(peer) : nullptr;
  // A peer is seated once; the host's own seat is never a remote's.
  if (!record || peer == NetTransport::SERVER_ID || player_of(peer) || !parent()) return;
  const LanPeerRecord r = *record;
  char name[32];
  std::snprintf(name, sizeof name, REMOTE_NAME, peer);
  auto made = std::make_unique<Player>();
  made->set_name(name);
  made->set_net_peer(peer);
  Player* p = parent()->add_child(std::move(made));
  _seat(p, peer, r.name, r.color);
  _bind_events(p, peer);
  _make_tag(p, r.color);
  catch_up(peer);
  Game::get().log_event(filled(JOINED_LINE, r.name));
}

void LanHost::_bind_events(Player* p, int peer) {
  p->hit_confirmed.connect(this,
                           [this, peer](bool killed) { _send_event(peer, "hit", Json::array({killed})); });
  p->damaged.connect(this, [this, peer](float amount) { _send_event(peer, "hurt", Json::array({amount})); });
  p->fired.connect(this, [this, peer](const WeaponRecord&) { _send_event(peer, "fired", Json::array()); });
}

void LanHost::_make_tag(Player* p, int color) {
  const glm::vec3 base = LanSession::COLORS[size_t(color_index(color))];
  auto tag = std::make_unique<Label3D>(p->net_name(), "NameTag");
  tag->font_size = TAG_FONT;
  tag->pixel_size = TAG_PIXEL;
  tag->outline_size = TAG_OUTLINE;
  tag->billboard = true;
  tag->modulate = glm::vec4(base + (glm::vec3(1.0f) - base) * TAG_LIGHTEN, 1.0f);
  // In world space: the tag keeps upright over the head whichever way the player turns.
  tag->set_top_level(true);
  Label3D* t = p->add_child(std::move(tag));
  _tags.emplace_back(Handle<Player>(p), Handle<Label3D>(t));
}

void LanHost::remove_remote(int peer) {
  const auto it =
      std::find_if(_players.begin(), _players.end(), [peer](const Seat& s) { return s.peer == peer; });
  if (it == _players.end() || peer == NetTransport::SERVER_ID) return;
  Player* p = it->player.get();
  _players.erase(it);
  if (!p || p->is_queued_for_deletion()) return;
  Game::get().log_event(filled(LEFT_LINE, p->net_name()));
  std::erase_if(_tags, [p](const auto& t) { return t.first == p; });
  // The katana goes with him; a gun in his hands falls loose, his corpse stays.
  p->_arm_katana(false);
  if (PlayerBody* b = p->body()) b->free_later();
  p->free_later();
}

// ---- input and the voluntary respawn -------------------------------------------------------

void LanHost::on_input(int peer, const nlohmann::json& frame) {
  Player* p = player_of(peer);
  if (!p || !p->is_remote() || p->is_queued_for_deletion()) return;
  const std::optional<RemoteInput> in = read_frame(frame);
  if (!in) {
    ++_bad_frames;
    return;
  }
  p->set_net_in(*in);
}

double LanHost::wait_of(const Player* p) const {
  if (!p || p->is_queued_for_deletion() || p->dead()) return std::numeric_limits<double>::infinity();
  const MetaValue& v = p->get_meta("lan_life");
  const double life = std::holds_alternative<double>(v) ? std::get<double>(v) : 0.0;
  const double wait = RESPAWN_CD - (_match_time - life);
  return wait <= TIME_EPS ? 0.0 : wait;
}

void LanHost::respawn(int peer) {
  Player* p = player_of(peer);
  if (!p || wait_of(p) > 0.0) return;
  p->set_meta("lan_life", _match_time);
  p->set_spawn_point(spawn_spot(_night_spots()));
  _new_life(p);
  p->respawn_now();
  if (Seat* s = _seat_of(p)) s->was_dead = false;
}

float LanHost::respawn_wait() const {
  return float(wait_of(player_of(NetTransport::SERVER_ID)));
}

void LanHost::request_respawn() {
  respawn(NetTransport::SERVER_ID);
}

// ---- the physics tick ----------------------------------------------------------------------

void LanHost::tick(double dt) {
  // 1.
  ++_ticks;
  _count_net_tick();
  _match_time += dt;
  // 2. Nothing runs before the walk map is there: the spots and the bots' walks need it.
  if (!_started) {
    World3D* w = world3d();
    const NavMap* nav = w ? &w->service<NavService>().map() : nullptr;
    if (!nav || nav->update_count() == 0) return;
    _started = true;
    const int n = std::clamp(LanSession::bots, 0, LanSession::MAX_BOTS);
    for (int i = 0; i < n; ++i) _spawn_bot();
  }
  // 3.
  _deaths_and_returns();
  // 4.
  _bots_step(dt);
  // 5.
  _clean_corpses(dt);
  _clean_guns(dt);
  _slow_t -= dt;
  if (_slow_t <= TIME_EPS) {
    _slow_t += SLOW_EVERY;
    _slow_step();
  }
  // 6.
  _replicate();
}

void LanHost::_deaths_and_returns() {
  for (Seat& s : _players) {
    Player* p = s.player.get();
    if (!p || p->is_queued_for_deletion()) continue;
    if (p->dead() && !s.was_dead) {
      // The next spot and gun are drawn at the death; a dead player holds no throwables.
      p->set_spawn_point(spawn_spot(_night_spots()));
      _new_life(p);
      p->set_throwables(0, 0);
    } else if (!p->dead() && s.was_dead) {
      p->set_meta("lan_life", _match_time);
      p->set_throwables(GRENADES, C4S);
    }
    s.was_dead = p->dead();
  }
}

// ---- name tags and the players list --------------------------------------------------------

void LanHost::frame_update(double dt) {
  (void)dt;
  std::erase_if(_tags, [](const auto& t) { return !t.first.get() || !t.second.get(); });
  for (const auto& [player, label] : _tags) {
    Player* p = player.get();
    Label3D* tag = label.get();
    const glm::vec3 top = p->head() ? p->head()->global_position() : p->global_position();
    tag->set_global_position(top + glm::vec3(0.0f, TAG_UP, 0.0f));
    tag->set_visible(!p->dead());
  }
}

std::vector<LanHost::ListEntry> LanHost::list_entries() const {
  std::vector<ListEntry> out;
  for (const Seat& s : _players) {
    const Player* p = s.player.get();
    if (!p || p->is_queued_for_deletion()) continue;
    out.push_back(
        {p->net_name(), int(meta_int(*p, "lan_color")), p->dead(), s.peer == NetTransport::SERVER_ID});
  }
  return out;
}

std::string LanHost::_players_text(const std::vector<ListEntry>& entries) {
  std::string text = "PLAYERS " + std::to_string(entries.size());
  for (const ListEntry& e : entries) {
    text += "\n" + e.name;
    if (e.host) text += "  (HOST)";
    if (e.dead) text += "  - DEAD";
  }
  return text;
}

void LanHost::_update_list() {
  if (host()) host()->show_lan_players(_players_text(list_entries()));
}

// ---- events to peers -----------------------------------------------------------------------

void LanHost::_send_event(int peer, const std::string& kind, const nlohmann::json& args) {
  LanSession* s = session();
  if (!s || !s->is_ready_peer(peer)) return;
  s->send(peer, LanCalls::EVENT, Json::array({kind, args}));
}

void LanHost::_send_log(const std::string& line) {
  LanSession* s = session();
  if (!s) return;
  const std::vector<int> ready = s->ready_peers();
  if (ready.empty()) return;
  s->send(ready, LanCalls::EVENT, Json::array({"log", Json::array({line})}));
}

// ---- lookups -------------------------------------------------------------------------------

Player* LanHost::player_of(int peer) const {
  for (const Seat& s : _players)
    if (s.peer == peer) return s.player.get();
  return nullptr;
}

LanHost::Seat* LanHost::_seat_of(const Player* p) {
  for (Seat& s : _players)
    if (s.player == p) return &s;
  return nullptr;
}

Label3D* LanHost::tag_of(const Player* p) const {
  for (const auto& [player, label] : _tags)
    if (player == p) return label.get();
  return nullptr;
}

bool LanHost::_night_spots() const {
  return _halloween;
}
