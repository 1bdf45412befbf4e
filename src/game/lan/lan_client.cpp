// The client's match node: entering the scene, the own player's setup, the arena frozen, and
// the input frame of every physics tick.
#include "game/lan/lan_client.h"

#include <cstdio>

#include "game/lan/lan_calls.h"
#include "game/lan/lan_session.h"
#include "game/modes/level.h"
#include "game/modes/mode_host.h"
#include "game/player/player.h"
#include "platform/input/input.h"
#include "platform/net/net_transport.h"
#include "platform/physics/rigid_body.h"
#include "platform/system/system.h"

namespace {
using Json = nlohmann::json;

/// A text of the game record, or "" when it has none.
std::string text_of(const Json& game, const char* key) {
  const auto it = game.find(key);
  return it != game.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

LanClient::LanClient(ModeHost* host) : LanController(host) {}

LanClient::~LanClient() = default;

double LanClient::now() {
  if (_clock) return _clock();
  return double(System::ticks_usec()) * 1e-6;
}

void LanClient::set_clock(std::function<double()> now_s) {
  _clock = std::move(now_s);
}

Player* LanClient::_player() const {
  return host() ? host()->host_player() : nullptr;
}

// ---- entering the scene --------------------------------------------------------------------

void LanClient::on_enter_tree() {
  LanController::on_enter_tree();
  if (_entered) return;  // a match starts once, however often the node is moved
  _entered = true;
  _enter();
}

void LanClient::_enter() {
  // 1. Copies and the own eye are placed before the player's view reads them in the same frame.
  set_frame_priority(-10);
  // 2.
  LanSession* s = session();
  if (s) s->set_match_node(this);
  const Json game = s && s->game.is_object() ? s->game : Json::object();
  const auto rate = game.find("rate");
  if (rate != game.end() && rate->is_number_integer() && rate->get<int64_t>() > 0 &&
      rate->get<int64_t>() <= 1000)
    _rate = int(rate->get<int64_t>());
  const auto peer = game.find("peer");
  if (peer != game.end() && peer->is_number_integer()) _own_peer = int(peer->get<int64_t>());
  // 3.
  _setup_player(game);
  // 4.
  const bool night = text_of(game, "mode") == "halloween";
  char title[160];
  std::snprintf(title, sizeof title, TITLE, text_of(game, "name").c_str(), night ? NIGHT_SUFFIX : "");
  if (host()) host()->show_lan_title(title);
  // 5.
  _freeze_arena();
  // 6.
  if (s) s->send(NetTransport::SERVER_ID, LanCalls::READY);
  set_ticking(true);
  set_frame_updating(true);
}

void LanClient::_setup_player(const Json& game) {
  Player* p = _player();
  if (!p) return;
  // Its capsule neither collides nor is hit: the host's player is the one that is.
  p->set_collision_layer(0);
  p->set_collision_mask(0);
  p->set_identity(text_of(game, "you"), p->shirt());
  p->set_throwables(1, 1);
  // Six empty builds of its own: the user's saved builds are not the ones the host plays.
  p->use_own_builds();
}

void LanClient::_freeze_arena() {
  Level* level = host() ? host()->host_level() : nullptr;
  if (!level) return;
  for (const auto& child : level->children()) {
    auto* body = dynamic_cast<RigidBody*>(child.get());
    if (!body) continue;
    _arena.emplace_back(body);
    body->set_frozen(true);
    body->set_collision_mask(0);
    body->set_ticking(false);
    body->set_physics_interpolation(false);
  }
}

// ---- the input frame -----------------------------------------------------------------------

void LanClient::tick(double dt) {
  (void)dt;
  Player* p = _player();
  LanSession* s = session();
  if (!p || !s) return;
  _last_frame = _input.next(*p, Input::get().actions());
  s->send(NetTransport::SERVER_ID, LanCalls::INPUT, Json::array({_last_frame.to_json()}));
}

// ---- every frame ---------------------------------------------------------------------------

void LanClient::frame_update(double dt) {
  (void)dt;
  const double t = now();
  _frame_s = _last_frame_at < 0.0 ? 0.0 : t - _last_frame_at;
  _last_frame_at = t;
  place(t);
}
