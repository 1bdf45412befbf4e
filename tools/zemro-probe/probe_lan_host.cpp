/*
 * Gives the players and bots of a hosted match their script names, adds to the samples and reports
 * the match's events. Names are resolved both ways, from text to object and back, against the
 * `LanHost` the session holds at the time of the call. Two lists carry state between ticks:
 * `bots_`, which the handler set by `watch` extends at each spawn, and `spots_`, the last spawn
 * point seen for each player. `watch` has to run once the match exists and before its bots come,
 * for a bot it did not hear of has no number.
 */
#include "probe_lan_host.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/lan/lan_host.h"
#include "game/lan/lan_slow_state.h"
#include "game/player/player.h"
#include "game/player/player_body.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/shell/main.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"
#include "probe_lan.h"
#include "probe_session.h"

namespace {

// Searching backwards from position 0 can only match at the very start, so the rest of the string
// is not scanned.
bool starts_with(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}
bool ends_with(const std::string& s, const char* suffix) {
  const std::string x = suffix;
  // The length is compared first, since the unsigned subtraction would wrap for a name shorter
  // than the suffix.
  return s.size() >= x.size() && s.compare(s.size() - x.size(), x.size(), x) == 0;
}

int64_t meta_int(const Node& n, const char* key) {
  const MetaValue& v = n.get_meta(key);
  // A missing key or a value of another type reads as -1; nothing is converted.
  return std::holds_alternative<int64_t>(v) ? std::get<int64_t>(v) : -1;
}
double meta_double(const Node& n, const char* key) {
  const MetaValue& v = n.get_meta(key);
  // A whole number stored under the key also gives -1, as the variant has to hold a double.
  return std::holds_alternative<double>(v) ? std::get<double>(v) : -1.0;
}
/// A wait as printed: an infinite one (dead or missing) as -1.
double shown_wait(double w) {
  return std::isinf(w) ? -1.0 : ProbeOutput::value(w);
}

}  // namespace

bool ProbeLanHost::is_match_name(const std::string& name) {
  return starts_with(name, PEER) || starts_with(name, BOT);
}

LanHost* ProbeLanHost::match(const ProbeSession& s) {
  // `lan` may hold a client as well, so the cast also gives null in a session that joined a match.
  return s.main() ? dynamic_cast<LanHost*>(s.main()->lan) : nullptr;
}

Player* ProbeLanHost::player(const ProbeSession& s, const std::string& who) {
  // The own player is found even without a match, so these two names work in any session that has
  // a game.
  if (who == "player" || who == "host") return s.main() ? s.main()->player : nullptr;
  LanHost* m = match(s);
  if (!m || !starts_with(who, PEER)) return nullptr;
  const std::string name = who.substr(std::string(PEER).size());
  for (const LanHost::Seat& seat : m->players()) {
    Player* p = seat.player.get();
    // The check for a remote keeps the host's own seat from answering to "peer:" and its name. If
    // two seats share a name, the first one wins.
    if (p && p->is_remote() && p->net_name() == name) return p;
  }
  return nullptr;
}

ActiveRagdoll* ProbeLanHost::body(const ProbeSession& s, const std::string& name) {
  if (starts_with(name, BOT)) {
    const ProbeLanHost* watch = s.lan() ? s.lan()->host_watch() : nullptr;
    // `stoi` throws on text with no leading number and on one too large for an int; both become
    // null. It stops at the first character that is no digit, so "bot:2x" means bot 2.
    try {
      return watch ? watch->bot(std::stoi(name.substr(std::string(BOT).size()))) : nullptr;
    } catch (...) {
      return nullptr;
    }
  }
  if (!starts_with(name, PEER) || !ends_with(name, BODY)) return nullptr;
  // "peer:Ann:body" loses its last five characters and is looked up as "peer:Ann".
  const Player* p = player(s, name.substr(0, name.size() - std::string(BODY).size()));
  return p ? p->shown_body() : nullptr;
}

std::string ProbeLanHost::name_of(const ProbeSession& s, const Node* target) {
  if (!target) return "";
  // The own player is tested first and keeps its fixed name. A ragdoll is named by the session,
  // and any other node falls back on its node name.
  if (s.main() && target == s.main()->player) return "player";
  if (const auto* p = dynamic_cast<const Player*>(target); p && p->is_remote()) return PEER + p->net_name();
  if (const auto* r = dynamic_cast<const ActiveRagdoll*>(target)) return s.name_of(r);
  return target->name();
}

std::string ProbeLanHost::match_name_of(const ProbeSession& s, const ActiveRagdoll* body) {
  const LanHost* m = match(s);
  if (!m || !body) return "";
  // A number of 0 means the body is no bot that was seen to spawn, and the search goes on among
  // the seats.
  if (const ProbeLanHost* w = s.lan() ? s.lan()->host_watch() : nullptr)
    if (const int n = w->_number_of(body); n > 0) return BOT + std::to_string(n);
  for (const LanHost::Seat& seat : m->players()) {
    const Player* p = seat.player.get();
    if (p && p->is_remote() && p->shown_body() == body) return PEER + p->net_name() + BODY;
  }
  return "";
}

void ProbeLanHost::add_player_sample(const ProbeSession& s, const Player& p, ProbeOutput::Record& r) {
  const LanHost* m = match(s);
  if (!m) return;
  // 0 stands for "no seat found": such a player's sample is left as it was.
  int peer = 0;
  for (const LanHost::Seat& seat : m->players())
    if (seat.player == &p) peer = seat.peer;
  if (peer == 0) return;
  r["lan"] = {{"peer", peer},
              {"colour", meta_int(p, "lan_color")},
              {"life", ProbeOutput::value(meta_double(p, "lan_life"))},
              {"wait", shown_wait(m->wait_of(&p))},
              {"grenades", p.grenades()},
              {"c4s", p.c4s()},
              {"dead", p.dead()},
              {"spawn", ProbeOutput::vec(p.spawn_point())}};
}

void ProbeLanHost::add_body_sample(const ProbeSession& s, const ActiveRagdoll& b, ProbeOutput::Record& r) {
  const LanHost* m = match(s);
  if (!m) return;
  // Only the match's current bots get a target; other ragdolls, such as players' bodies, are left
  // out.
  const bool is_bot = std::any_of(m->bots().begin(), m->bots().end(), [&](const auto& h) { return h == &b; });
  if (is_bot) r["target"] = name_of(s, b.steering().walk_target.get());
}

ProbeOutput::Record ProbeLanHost::status(const ProbeSession& s) {
  const LanHost* m = match(s);
  if (!m) return ProbeOutput::Record::object();
  int corpses = 0;
  for (Node* n : s.scene().nodes_in_group("npc")) {
    const auto* r = dynamic_cast<const ActiveRagdoll*>(n);
    // A node queued for deletion is still in its group, so it is ruled out here to keep the count
    // to corpses that stay.
    if (r && r->is_dead() && !r->is_queued_for_deletion()) ++corpses;
  }
  int loose = 0;
  for (Node* n : s.scene().nodes_in_group("weapon")) {
    const auto* g = dynamic_cast<const WeaponPickup*>(n);
    // Loose means neither held nor claimed by someone.
    if (g && !g->is_queued_for_deletion() && !g->holder.get() && !g->claimed_by.get()) ++loose;
  }
  return {{"players", LanHost::_players_text(m->list_entries())},
          {"bots", m->bots().size()},
          {"corpses", corpses},
          {"loose_guns", loose},
          {"bad_frames", m->bad_frames()},
          {"slow_bytes", nlohmann::json::to_msgpack(m->slow_state().to_json()).size()}};
}

// ---- watching the match --------------------------------------------------------------------

void ProbeLanHost::watch(ProbeSession& s) {
  LanHost* m = match(s);
  if (!m) return;
  m->bot_event.connect(m,
                       [this, &s](const std::string& event, const ActiveRagdoll* bot, const glm::vec3& pos) {
                         // The bot is stored before the line is built, so its own spawn line
                         // already carries its number.
                         if (event == "spawn" && bot) bots_.emplace_back(bot);
                         ProbeOutput::Record r = {{"event", event},
                                                  {"name", bot ? BOT + std::to_string(_number_of(bot)) : ""},
                                                  {"pos", ProbeOutput::vec(pos)}};
                         if (event == "spawn") r["clear"] = ProbeOutput::value(clearance(s, pos, nullptr));
                         const LanHost* now = match(s);
                         // A "gone" event prints one less than the list holds: with 4 in the list,
                         // the line says 3.
                         r["bots"] = now ? now->bots().size() - (event == "gone" ? 1 : 0) : 0;
                         s.out().report(s.time(), "lan_bot", r);
                       });
}

void ProbeLanHost::before_tick(ProbeSession& s) {
  const LanHost* m = match(s);
  if (!m) return;
  for (const LanHost::Seat& seat : m->players()) {
    const Player* p = seat.player.get();
    if (!p) continue;
    // A player seen for the first time prints a line too; after that, only a spawn point that
    // differs from the stored one does.
    auto it = std::find_if(spots_.begin(), spots_.end(), [&](const auto& e) { return e.first == p; });
    if (it == spots_.end()) {
      spots_.emplace_back(Handle<Player>(p), p->spawn_point());
    } else if (it->second == p->spawn_point()) {
      continue;
    } else {
      it->second = p->spawn_point();
    }
    s.out().report(s.time(), "lan_spot",
                   {{"who", name_of(s, p)},
                    {"pos", ProbeOutput::vec(p->spawn_point())},
                    {"dead", p->dead()},
                    {"clear", ProbeOutput::value(clearance(s, p->spawn_point(), p))}});
  }
}

ActiveRagdoll* ProbeLanHost::bot(int n) const {
  // Numbers start at 1, the list at 0. A bot that is gone keeps its slot with an empty handle, so
  // later bots keep their numbers.
  if (n < 1 || size_t(n) > bots_.size()) return nullptr;
  return bots_[size_t(n - 1)].get();
}

int ProbeLanHost::_number_of(const ActiveRagdoll* b) const {
  for (size_t i = 0; i < bots_.size(); ++i)
    if (bots_[i] == b) return int(i) + 1;
  return 0;
}

double ProbeLanHost::clearance(const ProbeSession& s, const glm::vec3& at, const Player* self) {
  const LanHost* m = match(s);
  // -1 doubles as "none yet", so the first distance is always taken: 7, 4 and 9 m give 7, then 4,
  // and 4 stays.
  double least = -1.0;
  if (!m) return least;
  for (const LanHost::Seat& seat : m->players()) {
    const Player* p = seat.player.get();
    if (!p || p == self || p->dead()) continue;
    const double d = glm::distance(p->global_position(), at);
    if (least < 0.0 || d < least) least = d;
  }
  return least;
}
