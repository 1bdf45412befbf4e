/*
 * Builds the scene a probe script asks for, runs its steps against it and reports what happens.
 * build() applies the settings, installs the game on a new scene and opens the menu, the editor, a
 * LAN game or a plain session; run() then carries out the steps in order and closes with a final
 * record. Game time passes in wait(), which advances the scene and, after each advance, takes the
 * samples and periodic calls that are due. Bodies are held through handles, so a name can outlive
 * its body, and lookups have to allow for one that is gone.
 */
#include "probe_session.h"

#include "probe_mind.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "flat_arena.h"
#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/modes/battle_setup.h"
#include "game/modes/level.h"
#include "game/modes/map_pieces.h"
#include "game/player/player.h"
#include "game/player/player_body.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "game/shell/main.h"
#include "game/shell/menu.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"
#include "probe_editor.h"
#include "probe_gpu.h"
#include "probe_lan.h"
#include "probe_lan_host.h"
#include "probe_lan_page.h"
#include "probe_maps.h"
#include "probe_night.h"
#include "probe_mind.h"
#include "probe_player_body.h"
#include "probe_steps.h"

namespace {
const glm::vec3 UP(0.0f, 1.0f, 0.0f);
// Script time and tick counts meet within this (s): a sample due at 0.5 s is due on tick 60.
constexpr double DUE_SLACK = 1e-9;
}  // namespace

ProbeSession::ProbeSession(const ProbeScript& script, ProbeOutput& out) : script_(script), out_(out) {}

// The callbacks capture this session, so they are taken off the game before anything is torn down.
// The LAN part then goes while the scene still exists, and the scene goes last.
ProbeSession::~ProbeSession() {
  if (log_connection_) Game::get().logged.disconnect(log_connection_);
  if (script_.net_fx) Game::get().net_hook = nullptr;
  named_.clear();
  lan_.reset();
  scene_.reset();
}

std::string ProbeSession::build() {
  // Levels and the phone flag are set before anything is built, so that the session is built under
  // them. Absent levels are left untouched.
  if (script_.blood) GameSettings::set_blood(*script_.blood);
  if (script_.gore) GameSettings::set_gore(*script_.gore);
  if (script_.phone) GameSettings::phone = true;
  if (script_.gpu) {
    gpu_ = std::make_unique<ProbeGpu>();
    if (const std::string err = gpu_->open(); !err.empty()) return "no GPU context: " + err;
  }
  ProbePlayer::apply(script_.player);
  scene_ = std::make_unique<Scene>();
  Game::install(*scene_);
  // Connected before any view is built, so lines logged during the build reach the report too.
  log_connection_ = Game::get().logged.connect([this](const std::string& text) { out_.log(time(), text); });
  if (script_.menu_view) return _build_menu();
  if (script_.editor_view) return ProbeEditor::open(*this);
  // The LAN part does its own build here, and main_ may still be null when run() starts; run()
  // checks for that at each step.
  if (script_.lan) {
    lan_ = std::make_unique<ProbeLan>(*script_.lan);
    return lan_->build(*this);
  }
  return build_root();
}

// Hands the script's choices to Main through static fields, adds it to the scene, then clears the
// map and hall overrides so that a later Main does not inherit them. Returns "" on success, else
// the reason.
std::string ProbeSession::build_root() {
  if (script_.map) {
    nlohmann::json record;
    if (const std::string why = ProbeMaps::resolve(*script_.map, record); !why.empty()) return why;
    Main::custom_map = MapPieces::clean(record);
  }
  Main::battle_mode = script_.battle;
  BattleSetup::deathmatch = script_.deathmatch;
  ProbeNight::before_build(script_.night, script_.pumpkins);
  auto root = std::make_unique<Main>();
  // A sandbox session as the player gets it (the pause menu waits for a key nobody presses).
  root->pause_enabled = true;
  // Set before add_child, as are the statics around it, so that the values are in place when Main
  // enters the scene.
  if (script_.specimens) root->initial_specimens = *script_.specimens;
  if (script_.arena == "flat") Main::hall_override = [] { return std::make_unique<FlatArena>(); };
  // The scene takes ownership; main_ is only a borrowed pointer, and _follow_view() replaces it
  // when a menu run changes its view.
  main_ = scene_->root()->add_child(std::move(root));
  ProbeNight::after_build();
  Main::hall_override = nullptr;
  Main::custom_map = std::nullopt;
  if (!main_->level) return "the session built no arena";

  // With "specimens" 0 only the steps spawn: the bodies the session placed on its own (the
  // hall's high spots) leave the group and are freed as the menu backdrop lets them go, but
  // now rather than at the end of the first tick, so they never take part in the physics.
  // A battle places nobody of its own; what is in "npc" then is its fighters (a rematch's).
  if (script_.specimens == 0 && !script_.battle) {
    // A list of its own, so that taking nodes out of the group does not disturb the loop.
    const std::vector<Node*> placed = scene_->nodes_in_group("npc");
    for (Node* n : placed) {
      n->remove_from_group("npc");
      if (Node* parent = n->parent()) parent->remove_child(n);
    }
  }
  if (script_.net_fx) {
    Game& game = Game::get();
    game.net_hook = [this](const std::string& kind, const nlohmann::json& args) {
      out_.effect(time(), kind, args);
    };
  }
  return "";
}

// Calls fn at once, then keeps it for wait() if the interval is above 0. The stored count starts
// at 1 because that first call is done: begun at 2 s with 0.5, the next calls are due at 2.5 and
// 3.0.
void ProbeSession::every(double every, std::function<void()> fn) {
  fn();
  if (every > 0.0) periodic_.push_back({time(), every, 1, std::move(fn)});
}

void ProbeSession::run() {
  for (const ProbeSteps::Step& step : script_.steps) {
    step_index_ = step.index;
    // Without a session root only the kinds that ProbeLan allows may run, since others may use
    // main_. A skipped step is told on stderr and the run goes on.
    if (!main_ && !ProbeLan::runs_without_root(step.kind)) {
      std::fprintf(stderr, "zemro-probe: step %d: %s: no session root yet at t = %.4f s; step skipped\n",
                   step.index, step.kind.c_str(), time());
      continue;
    }
    ProbeSteps::run(*this, step);
  }
  // No step is current while the final record is made.
  step_index_ = -1;
  _end();
}

double ProbeSession::time() const {
  return scene_ ? scene_->game_time() : 0.0;
}

// ---- steps' calls --------------------------------------------------------------------------

void ProbeSession::spawn(const std::string& as, const glm::vec3& pos, float yaw, bool geared,
                         const nlohmann::json& kit, bool player_body) {
  ActiveRagdoll* b = player_body ? ProbePlayerBody::spawn(*main_, pos, yaw, geared, kit)
                                 : main_->spawn_npc(pos, yaw, geared, kit);
  // A handle rather than a bare pointer: once the body is freed it reads as null, and the name
  // stays for the final record.
  named_.emplace_back(as, Handle<ActiveRagdoll>(b));
  ProbeBlade::watch(*this, as, b);
}

// Finds a live body by name, or tells stderr and returns null, on which the caller must skip its
// step. Names of the driven body, a LAN match or a pumpkin are asked of their own modules first;
// if those have none, the search falls through to the spawned bodies.
ActiveRagdoll* ProbeSession::body(const std::string& name) {
  if (name == ProbePlayerBody::NAME)
    if (ActiveRagdoll* b = ProbePlayerBody::driven(*this)) return b;
  if (ProbeLanHost::is_match_name(name))
    if (ActiveRagdoll* b = ProbeLanHost::body(*this, name)) return b;
  if (ProbeNight::is_pumpkin_name(name))
    if (ActiveRagdoll* b = ProbeNight::body(*this, name)) return b;
  for (auto& [n, h] : named_) {
    if (n != name) continue;
    if (ActiveRagdoll* b = h.get()) return b;
    // Only the first entry with this name counts, even when its body is gone.
    break;
  }
  std::fprintf(stderr, "zemro-probe: step %d: \"%s\" is gone at t = %.4f s; step skipped\n", step_index_,
               name.c_str(), time());
  return nullptr;
}

void ProbeSession::wait(double seconds) {
  // The target comes from the summed time, not from each wait alone, so rounding does not add up.
  // At 120 ticks per second, three waits of 0.005 s from 0 reach 0.6, 1.2 and 1.8 ticks, rounded
  // to 1, 1 and 2: two ticks run in all, where rounding each wait would give three.
  clock_ += seconds;
  const uint64_t until = uint64_t(std::llround(clock_ * Scene::TICKS_PER_SECOND));
  while (scene_->ticks_done() < until) {
    if (lan_) lan_->before_tick(*this);
    ProbeLanPage::before_tick(*this);
    ProbePlayer::before_frame(*this);
    if (script_.player.fps) {
      // With a frame rate set, each pass advances by one frame's time: 30 fps is 1/30 s, worth
      // four ticks, so the loop can end somewhat past the target.
      scene_->iterate(1.0 / *script_.player.fps);
    } else {
      scene_->step();
    }
    // Comes before the samples, because the advance may have freed the old session and main_ must
    // point to the current one by then.
    _follow_view();
    _take_due_samples();
    const double now = time();
    for (Periodic& p : periodic_) {
      // Due times are counted from the start, not from the last call, so a late call does not
      // shift later ones. After a call the count moves past every time already reached, so missed
      // calls are dropped rather than made up.
      if (p.start + double(p.taken) * p.every > now + DUE_SLACK) continue;
      p.fn();
      while (p.start + double(p.taken) * p.every <= now + DUE_SLACK) ++p.taken;
    }
  }
}

void ProbeSession::sample_every(const std::vector<std::string>& who, double every, const std::vector<int>& parts) {
  for (const std::string& name : who) {
    // A new request replaces the old rhythm for that name. An interval of 0 therefore takes one
    // sample and ends the sampling; a negative one samples after every advance.
    std::erase_if(samplers_, [&](const Sampler& s) { return s.who == name; });
    _sample(name, parts);
    if (every != 0.0) samplers_.push_back({name, time(), every, 1, parts});
  }
}

// ---- samples -------------------------------------------------------------------------------

void ProbeSession::_sample(const std::string& name, const std::vector<int>& parts) {
  // Tries the kinds of name in a fixed order and stops at the first that claims it, even if there
  // is nothing to print. A match name is a player when one exists for it, else a body further
  // down. Unlike body(), a missing subject is passed over in silence, so a sampler may outlive
  // what it watches.
  if (name == "player" || (ProbeLanHost::is_match_name(name) && ProbeLanHost::player(*this, name))) {
    if (Player* p = ProbeLanHost::player(*this, name)) {
      ProbeOutput::Record r = ProbePlayer::sample_of(*p);
      ProbeLanHost::add_player_sample(*this, *p, r);
      ProbeLan::add_client_sample(*this, r);
      out_.sample(time(), name, r);
    }
    return;
  }
  if (ProbeLanHost::is_match_name(name)) {
    if (ActiveRagdoll* b = ProbeLanHost::body(*this, name)) {
      ProbeOutput::Record r = sample_of(*b);
      ProbeLanHost::add_body_sample(*this, *b, r);
      out_.sample(time(), name, r);
    }
    return;
  }
  if (ProbeSteps::sample_wielder(*this, name)) return;
  if (name == ProbePlayerBody::NAME) {
    if (ActiveRagdoll* b = ProbePlayerBody::driven(*this)) out_.sample(time(), name, sample_of(*b));
    return;
  }
  if (ProbeNight::is_pumpkin_name(name)) {
    if (ActiveRagdoll* b = ProbeNight::body(*this, name)) out_.sample(time(), name, sample_of(*b));
    return;
  }
  for (auto& [n, h] : named_) {
    if (n != name) continue;
    if (ActiveRagdoll* b = h.get()) {
      ProbeOutput::Record r = sample_of(*b);
      if (!parts.empty()) {
        ProbeOutput::Record at = ProbeOutput::Record::object();
        // Parts the body no longer has are left out of the record; p indexes both the body's parts
        // and PART_NAMES.
        for (int p : parts)
          if (const RigidBody* body_part = b->part(p))
            at[RagdollBody::PART_NAMES[size_t(p)]] = ProbeOutput::vec(body_part->global_position());
        r["parts"] = at;
      }
      out_.sample(time(), name, r);
    }
    return;
  }
  for (auto& [n, h] : objects_) {
    if (n != name) continue;
    if (Node* o = h.get()) out_.sample(time(), name, object_sample(*o));
    return;
  }
  ProbeOutput::Record r;
  // Last resort: the first registered sampler that accepts the name fills the record. A name
  // nobody knows prints nothing.
  for (const auto& other : other_samples)
    if (other(name, r)) return out_.sample(time(), name, r);
}

void ProbeSession::_take_due_samples() {
  const double now = time();
  for (Sampler& s : samplers_) {
    if (s.every < 0.0) {
      _sample(s.who, s.parts);  // every frame
      continue;
    }
    // An interval of 0.004 s begun at 0 has two times due by the first tick at 0.0083 s; one
    // sample is taken and the count goes from 1 to 3, next due at 0.012 s.
    if (s.start + double(s.taken) * s.every > now + DUE_SLACK) continue;
    _sample(s.who, s.parts);
    // A rhythm finer than a tick cannot be asked for, so one sample per tick catches up.
    while (s.start + double(s.taken) * s.every <= now + DUE_SLACK) ++s.taken;
  }
}

ProbeOutput::Record ProbeSession::sample_of(ActiveRagdoll& body) {
  ProbeOutput::Record r;
  r["state"] = state_name(body.state());
  const RigidBody* pelvis = body.part(RagdollBody::PELVIS);
  const RigidBody* chest = body.part(RagdollBody::CHEST);
  if (pelvis) {
    r["pelvis"] = ProbeOutput::vec(pelvis->global_position());
  }
  if (chest) {
    // The chest's own up axis against the world's: 1 is upright, 0 lying flat, -1 upside down. An
    // axis too short to normalize counts as upright.
    const glm::vec3 up = safe_normalized(chest->global_transform().basis.y(), UP);
    r["upright"] = ProbeOutput::value(glm::dot(up, UP));
  }
  r["facing"] = ProbeOutput::value(body.facing());
  // Vertical motion is left out, so a body falling straight down reads 0; so does one without a
  // pelvis.
  r["speed"] = ProbeOutput::value(pelvis ? glm::length(horizontal(pelvis->linear_velocity())) : 0.0f);
  r["goal"] = body.steering()._has_goal;
  r["stuck"] = ProbeOutput::value(RagdollInspector::stuck_t(body));
  // The world height of the lowest part's centre: a part driven through the floor reads far
  // below it.
  float lowest = 1e9f;
  for (const RigidBody* part : body.parts())
    if (part) lowest = std::min(lowest, part->global_position().y);
  // With no parts left the start value of 1e9 stands, and the field is omitted.
  if (lowest < 1e8f) r["lowest"] = ProbeOutput::value(lowest);
  r["health"] = ProbeOutput::value(body.health());
  r["conscious"] = body.conscious();
  r["telemetry"] = body.telemetry();
  // What the body wears and holds, as a kit sets it.
  const WeaponPickup* held = body.gun.get();
  r["kit"] = {{"vest", body.outfit().vest},
              {"helmet", body.outfit().helmet},
              {"vest_new", body.outfit().vest_new},
              {"helmet_new", body.outfit().helmet_new},
              {"belt", int(body.outfit().belt)},
              {"backpack", body.outfit().backpack},
              {"pads", body.outfit().pads},
              {"personality", body.personality_name()},
              {"gun", held ? nlohmann::json(held->weapon().name) : nlohmann::json(nullptr)}};
  ProbePlayerBody::add_body_sample(body, r);
  ProbeBlade::add_body_sample(body, r);
  ProbeMind::add_sample(body, r);
  return r;
}

const char* ProbeSession::state_name(RagdollBody::State s) {
  using S = RagdollBody::State;
  // No default case, so a compiler that checks switches over enums can point out a state added
  // later. A value outside the list reads "?".
  switch (s) {
    case S::STAND:
      return "STAND";
    case S::STAGGER:
      return "STAGGER";
    case S::FALLING:
      return "FALLING";
    case S::DOWN:
      return "DOWN";
    case S::GETUP:
      return "GETUP";
    case S::DEAD:
      return "DEAD";
  }
  return "?";
}

std::string ProbeSession::name_of(const ActiveRagdoll* body) const {
  const std::string n = _name_of(body);
  // Names given by the script win over LAN match names.
  return n.empty() ? ProbeLanHost::match_name_of(*this, body) : n;
}

std::string ProbeSession::_name_of(const ActiveRagdoll* body) const {
  for (const auto& [n, h] : named_)
    if (h.get() == body) return n;
  return "";
}

// A session begun in the menu follows the scene's view from then on: the menu hands over to a
// play session, and a LAN start or restart may replace that session again, freeing the old one.
void ProbeSession::_follow_view() {
  if (!script_.menu_view || scene_->current_view() == menu_) return;
  menu_ = nullptr;
  // Null when the new view is not a Main; run() then skips the steps that need a root.
  main_ = dynamic_cast<Main*>(scene_->current_view());
}

void ProbeSession::_end() {
  ProbeOutput::Record bodies = ProbeOutput::Record::object();
  // Named bodies first, in the order the script spawned them; a freed one reads as null.
  for (auto& [n, h] : named_) {
    ActiveRagdoll* b = h.get();
    if (!b) {
      bodies[n] = nullptr;
    } else if (b->is_in_group("npc")) {
      // A live body that has left the "npc" group gets no entry at all, unlike a freed one.
      bodies[n] = sample_of(*b);
    }
  }
  for (Node* node : scene_->nodes_in_group("npc")) {
    auto* b = dynamic_cast<ActiveRagdoll*>(node);
    // Bodies the script did not name are filed under their tag; the name check keeps a spawned
    // body from being listed twice.
    if (b && _name_of(b).empty()) bodies[b->tag()] = sample_of(*b);
  }
  out_.end(time(), script_.seed, bodies, ProbeSteps::blood_record(false));
}
