// The battle's rules and state: placing and removing fighters, moving the capture point, making
// and waking fighters, the start of the fight, the rules tick and the end.
#include "game/modes/battle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/core/layers.h"
#include "game/core/sfx.h"
#include "game/core/ui_style.h"
#include "game/health/blood.h"
#include "game/modes/advanced_panel.h"
#include "game/modes/battle_help.h"
#include "game/modes/battle_setup.h"
#include "game/modes/battle_setup_panel.h"
#include "game/modes/blade_zemro.h"
#include "game/modes/custom_level.h"
#include "game/modes/kit_panel.h"
#include "game/modes/level.h"
#include "game/modes/mode_host.h"
#include "game/player/player.h"
#include "game/player/player_body.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/nav/nav_map.h"
#include "platform/nav/nav_service.h"
#include "platform/scene/scene.h"
#include "platform/scene/world3d.h"
#include "platform/ui/canvas_layer.h"
#include "platform/ui/label.h"
#include "platform/ui/vbox_container.h"

namespace {

// The numeric keys a fighter's spec carries over from the advanced panel. The "ai" key is left out
// because fighters wait idle until _wake, whatever the panel would say.
constexpr const char* TUNING_KEYS[] = {"health", "tissue", "shred", "bleed", "pain"};

// Anything but a three-element array becomes the origin; the elements themselves must be numbers,
// or the conversion throws.
glm::vec3 vec_of(const nlohmann::json& v) {
  if (!v.is_array() || v.size() != 3) return glm::vec3(0.0f);
  return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
}

// Lets a spec that lacks a tuning key, or holds a non-number there, still make a fighter with the
// panel's default.
float number(const FighterSpec& s, const char* key) {
  const auto it = s.find(key);
  if (it != s.end() && it->is_number()) return it->get<float>();
  return AdvancedPanel::DEFAULTS[key].get<float>();
}

// A float such as 1.0 counts as absent here, since JSON keeps integers and floats apart.
int integer(const FighterSpec& s, const char* key, int absent) {
  const auto it = s.find(key);
  return it != s.end() && it->is_number_integer() ? it->get<int>() : absent;
}

}  // namespace

// A battle entering the tree after this starts with an empty field, default tuning and the arena's
// own capture point.
void Battle::init() {
  last_setup.clear();
  last_adv = nlohmann::json::object();
  rematch = false;
  points.clear();
}

Battle::Battle(ModeHost* host) : Node("Battle"), host_(host), _deathmatch(BattleSetup::deathmatch) {
  set_ticking(true);
  set_frame_updating(true);
}

Battle::~Battle() = default;

// Any drag ends first, so none is left half done across the pause. The HUD and the mouse are
// touched only while the player is in the fight.
void Battle::set_paused(bool on) {
  paused = on;
  _end_drag();
  if (_ui) _ui->set_visible(!on);
  Player* p = _player();
  if (!p || !host_) return;
  // A fighter left in the player's hands after END BATTLE stays idle whatever the pause menu
  // did to the play input.
  if (!playing) {
    if (!on && p->body()) p->block_inputs(true);
    return;
  }
  host_->show_hud(!on);
  if (on) {
    // On resuming, a visible end screen keeps the play inputs blocked and the mouse uncaptured, so
    // its buttons can be clicked.
    p->release_mouse();
  } else if ((_win_plate && _win_plate->is_visible()) || (_over && _over->is_visible())) {
    p->block_inputs(true);
  } else {
    p->capture_mouse();
  }
}

Level* Battle::_level() const {
  return host_ ? host_->host_level() : nullptr;
}

// A custom map is keyed by a hash of its content, so editing the map gives it a new key and a
// point saved for the old layout is not reused. The hash is only sure to repeat within one run of
// the program.
std::string Battle::arena_key() const {
  const auto* custom = dynamic_cast<const CustomLevel*>(_level());
  if (!custom) return HALL_KEY;
  return MAP_KEY + std::to_string(std::hash<std::string>{}(custom->map().to_json().dump()));
}

// A fighter must be alive, conscious and able to use his legs to count; one who is merely knocked
// out drops out of the counts and returns to them when he recovers.
bool Battle::is_fit(const ActiveRagdoll* r) {
  return r && !r->is_queued_for_deletion() && !r->is_dead() && r->conscious() && r->_legs_ok();
}

// Yaw zero looks along -Z, and the angle grows towards -X: (0,0,-1) gives 0 and (-1,0,0) gives a
// quarter turn. Height is ignored.
float Battle::heading(const glm::vec3& dir) {
  return std::atan2(-dir.x, -dir.z);
}

// Entries line up with the placed fighters and may be null where one has been freed, so callers
// have to check each.
std::vector<ActiveRagdoll*> Battle::zemros() const {
  std::vector<ActiveRagdoll*> out;
  out.reserve(_zemros.size());
  for (const auto& h : _zemros) out.push_back(h.get());
  return out;
}

// ---- start-up ---------------------------------------------------------------------------------

void Battle::on_enter_tree() {
  // Entering the tree a second time must not build the camera, the markers and the interface
  // again.
  if (_started) return;
  _started = true;
  set_input_handling(true);
  // 2.
  const auto saved = points.find(arena_key());
  if (saved != points.end())
    _point = saved->second;
  else if (Level* l = _level())
    _point = l->battle_point();
  else
    _point = Level::BATTLE_POINT;
  // 1., 3.
  _build_camera();
  // The point has to be chosen by now, since the marker and the yaw of fighters placed below are
  // taken from it.
  _build_point();
  _build_ghosts();
  // 4.
  _build_ui();
  Game::get().logged.connect(this, [this](const std::string& line) { _battle_log(line); });
  // 5.
  if (rematch) {
    // The request is cleared before use, so it serves one battle. The fighters go in first because
    // _start_fight refuses to run with an empty side.
    rematch = false;
    for (const FighterSpec& s : last_setup) _place(s);
    _start_fight();
  }
  // 6.
  _refresh_setup();
}

void Battle::_build_ui() {
  auto layer = std::make_unique<CanvasLayer>(Layers::C_BATTLE, "BattleUi");
  _ui = add_child(std::move(layer));
  BattleSetupPanel::Actions actions;
  actions.pick_team = [this](int t) { _pick_team(t); };
  actions.toggle_point = [this] { _toggle_point(); };
  actions.start = [this] { _start_fight(); };
  actions.repeat = [this] { _repeat_last(); };
  actions.clear = [this] { _clear_all(); };
  _setup = _ui->add_child(std::make_unique<BattleSetupPanel>(_deathmatch, last_adv, actions));
  _log_column = _ui->add_child(std::make_unique<VBoxContainer>("Log"));
  _log_column->set_anchors_preset(Control::Preset::TOP_RIGHT);
  // The right edge lies LOG_MARGIN inside the screen and the column runs LOG_W leftwards from it.
  // Equal top and bottom offsets give it no height of its own.
  _log_column->set_offsets(-LOG_W - LOG_MARGIN, LOG_MARGIN, -LOG_MARGIN, LOG_MARGIN);
  _log_column->set_mouse_filter(MouseFilter::IGNORE);
  _help = _ui->add_child(
      UiStyle::label(BattleHelp::setup(_deathmatch, GameSettings::phone), HELP_SIZE, HELP_COLOR));
  _help->set_outline(OUTLINE_W, OUTLINE);
  _help->set_anchors_preset(Control::Preset::BOTTOM_WIDE);
  _help->set_offsets(BattleSetupPanel::SETUP_W, -HELP_UP - 2 * HELP_SIZE, 0, -HELP_UP);
  _help->set_horizontal_alignment(HAlign::CENTER);
  _build_hud();
  _build_info();
  _build_results();
}

void Battle::_pick_team(int team) {
  if (team == 0 || team == 1) _sel_team = team;
  _refresh_setup();
}

void Battle::_toggle_point() {
  set_placing_point(!_placing_point);
}

// Deathmatch has no capture point, so the request is dropped there and the flag stays false.
void Battle::set_placing_point(bool on) {
  _placing_point = on && !_deathmatch;
  _refresh_setup();
}

void Battle::_battle_log(const std::string& line) {
  _log.add(line);
  log_shown.emit(line);
  _show_log();
}

void Battle::_show_log() {
  if (!_log_column) return;
  const std::vector<BattleLog::Line>& lines = _log.lines();
  // Labels are added up to the most lines ever shown and then reused; surplus ones are hidden
  // below, so a shrinking log removes no nodes.
  while (_log_column->child_count() < lines.size()) {
    Label* l = _log_column->add_child(UiStyle::label("", LOG_SIZE));
    l->reserve_text(BattleLog::LINE_ROOM);
    l->set_outline(OUTLINE_W, OUTLINE);
    l->set_autowrap(true);
    l->set_horizontal_alignment(HAlign::RIGHT);
    l->set_mouse_filter(MouseFilter::IGNORE);
  }
  for (size_t i = 0; i < _log_column->child_count(); ++i) {
    auto* l = static_cast<Label*>(_log_column->child(i));
    const bool used = i < lines.size();
    l->set_visible(used);
    if (!used) continue;
    _show_text(*l, lines[i].text);
    l->modulate.w = BattleLog::opacity(lines[i]);
  }
}

// Undoes slow motion for the camera and the log: a step of 0.008 s at half speed gives 0.016 s.
// MIN_SCALE bounds the divisor, so a scale near zero cannot produce a huge or infinite step.
float Battle::_real(double dt) const {
  const double scale = scene() ? scene()->time_scale() : 1.0;
  return float(dt / std::max(scale, double(MIN_SCALE)));
}

void Battle::frame_update(double dt) {
  _frame(_real(dt));
}

// A followed fighter who is gone is let go first, so the camera choice below sees the current
// state. While the player is in the fight, neither battle camera moves.
void Battle::_frame(float real_dt) {
  // 1.
  if (_following && !follow()) _unfollow();
  // 2.
  if (!playing) {
    if (follow())
      _follow_camera(real_dt);
    else
      _free_camera(real_dt);
  }
  // 3.
  _update_hud();
  _update_point();
  _update_ghost();
  _log.age(real_dt);
  _show_log();
}

void Battle::_refresh_setup() {
  if (_setup) _setup->refresh(_team_count(0), _team_count(1), _sel_team, !last_setup.empty(), _placing_point);
}

void Battle::_hover() {
  Sfx::get().ui("hover");
}

// ---- placing ----------------------------------------------------------------------------------

int Battle::_team_count(int team) const {
  int n = 0;
  // Counts what was placed, not who still stands: the fallen keep their spec, which makes this the
  // total in the score labels. A spec without a team belongs to neither side.
  for (const FighterSpec& s : _specs) n += integer(s, "team", -1) == team;
  return n;
}

FighterSpec Battle::_new_spec(const glm::vec3& at) const {
  const KitPanel* kit = _setup ? _setup->kit() : nullptr;
  FighterSpec s = kit ? kit->live() : KitPanel().live();
  // The spec keeps the personality already drawn, without the wish for a random one, so placing it
  // again gives the same fighter.
  s.erase("random_personality");
  const glm::vec3 pos = at + glm::vec3(0.0f, PLACE_UP, 0.0f);
  s["pos"] = {pos.x, pos.y, pos.z};
  // Turned towards the capture point from the spot itself; the PLACE_UP lift does not matter to a
  // yaw.
  s["yaw"] = heading(_point - at);
  s["team"] = _sel_team;
  const nlohmann::json adv = _setup ? _setup->advanced()->adv() : AdvancedPanel::DEFAULTS;
  for (const char* key : TUNING_KEYS) s[key] = adv[key];
  return s;
}

void Battle::_try_place(const glm::vec3& at) {
  // 1.
  if (_placing_point) {
    _try_place_point(at);
    return;
  }
  // 2.
  if (_team_count(_sel_team) >= MAX_TEAM) {
    char buf[96];
    std::snprintf(buf, sizeof buf, TEAM_FULL, TEAM_NAMES[size_t(_sel_team)], MAX_TEAM);
    _battle_log(buf);
    return;
  }
  // 3.
  for (const auto& h : _zemros) {
    // Distance is measured on the ground plane only, so a spot directly above or below another
    // fighter is refused as well. The refusal is silent, unlike that of a full team.
    const ActiveRagdoll* r = h.get();
    if (!r) continue;
    const glm::vec3 c = r->center();
    if (glm::length(glm::vec2(c.x - at.x, c.z - at.z)) < SPACING) return;
  }
  // 4.
  const FighterSpec spec = _new_spec(at);
  // Remembered once a placement has passed all checks, to be the starting values of a setup panel
  // built later.
  last_adv = _setup ? _setup->advanced()->adv() : AdvancedPanel::DEFAULTS;
  // 5.
  _place(spec);
  _hover();
  _refresh_setup();
}

bool Battle::_point_reachable(const glm::vec3& at) const {
  Level* l = _level();
  World3D* w = l ? l->world3d() : nullptr;
  if (!w) return true;
  const NavMap& map = w->service<NavService>().map();
  if (map.update_count() == 0) return true;  // not synced yet: taken unchecked
  // The path starts on the mesh nearest the player's spawn. It may stop short of the target, so
  // its last point is compared with it, across and in height separately; a ledge right above a
  // reachable floor fails on height.
  const std::vector<glm::vec3> path = map.path(map.closest_point(l->player_spawn), at);
  if (path.empty()) return false;
  const glm::vec3 end = path.back();
  return glm::length(glm::vec2(end.x - at.x, end.z - at.z)) <= POINT_NAV_OFF &&
         std::abs(end.y - at.y) <= POINT_NAV_OFF;
}

// A refused spot leaves placing mode on, so the next click can try another. An accepted one is
// stored under the arena's key and turns the fighters already standing there to face it.
void Battle::_try_place_point(const glm::vec3& at) {
  if (!_point_reachable(at)) {
    _battle_log(POINT_UNREACHABLE);
    _hover();
    return;
  }
  _placing_point = false;
  _set_point(at);
  points[arena_key()] = at;
  for (const auto& h : _zemros)
    if (ActiveRagdoll* r = h.get()) r->set_facing(heading(at - r->center()));
  _hover();
  _refresh_setup();
}

void Battle::_set_point(const glm::vec3& at) {
  _point = at;
  if (_marker) _marker->set_global_position(at);
}

// The fighter and his spec are appended together: the two lists share one index, and each removal
// must take the same entry from both.
ActiveRagdoll* Battle::_place(const FighterSpec& spec) {
  ActiveRagdoll* r = _make(spec);
  if (!r) return nullptr;
  _zemros.emplace_back(r);
  _specs.push_back(spec);
  return r;
}

// Makes a fighter who stands idle, with both AI and blade mind off, until _wake is called. He is
// fully set up before he enters the tree, and his gun comes after that. Without a parent node
// nothing is made.
ActiveRagdoll* Battle::_make(const FighterSpec& spec) {
  Node* root = parent();
  if (!root) return nullptr;
  const float yaw = spec.value("yaw", 0.0f);
  // 1.
  std::unique_ptr<ActiveRagdoll> made;
  const int melee = integer(spec, "melee", -1);
  if (melee >= 0) {
    auto blade = std::make_unique<BladeZemro>();
    blade->view_yaw = yaw;
    blade->mind_on = false;
    made = std::move(blade);
  } else {
    made = PlayerBody::as_zemro();
  }
  // 2.
  made->set_position(vec_of(spec["pos"]));
  made->set_rotation({0.0f, yaw, 0.0f});
  made->set_facing(yaw);
  made->set_team(integer(spec, "team", 0));
  made->set_random_personality(false);
  made->set_personality(KitPanel::personality_of(spec.value("personality", nlohmann::json())));
  KitPanel::dress(made.get(), spec);
  made->set_max_health(number(spec, "health"));
  made->tune({number(spec, "tissue"), number(spec, "shred"), number(spec, "bleed"), number(spec, "pain")});
  // 3.
  made->ai_enabled = false;
  made->_idle_t = IDLE_PARKED;
  // 4.
  made->add_to_group("npc");
  // The parent owns the fighter from here on; made is empty after the move, so the rest works
  // through r.
  ActiveRagdoll* r = root->add_child(std::move(made));
  // 5.
  const int weapon = integer(spec, "weapon", -1);
  // A blade takes precedence: a spec with both a melee and a weapon index gets no gun. The reserve
  // is BATTLE_AMMO minus one magazines, so a 30-round magazine and a BATTLE_AMMO of 4 would give
  // 90 rounds.
  if (weapon >= 0 && melee < 0) {
    const auto build = spec.find("build");
    if (WeaponPickup* g = KitPanel::arm(r, weapon, false, build != spec.end() ? *build : nlohmann::json()))
      g->reserve = g->weapon().mag * (ActiveRagdoll::BATTLE_AMMO - 1);
  }
  return r;
}

// Undoes the parking done in _make. A blade fighter has his own mind switch, but it is used only
// while he is still in the "blade" group; otherwise the ordinary AI takes over.
void Battle::_wake(ActiveRagdoll* fighter) {
  if (!fighter) return;
  if (auto* blade = dynamic_cast<BladeZemro*>(fighter); blade && fighter->is_in_group("blade"))
    blade->mind_on = true;
  else
    fighter->ai_enabled = true;
}

// A null fighter, or one not in the list, changes nothing. The null test inside the search matters
// because a freed fighter's entry also reads as null and would otherwise match.
void Battle::_remove(ActiveRagdoll* fighter) {
  size_t i = 0;
  while (i < _zemros.size() && (!fighter || _zemros[i].get() != fighter)) ++i;
  if (i == _zemros.size()) return;
  _zemros.erase(_zemros.begin() + long(i));
  _specs.erase(_specs.begin() + long(i));
  if (WeaponPickup* g = fighter->gun.get()) g->free_later();
  // Whoever tended him or watched his eye lets go of him.
  const SpatialNode* eye = fighter->eye.get();
  // This runs while the fighter and his eye still exist, so the others' references to him can be
  // compared and dropped before he is freed.
  for (Node* n : scene() ? scene()->nodes_in_group("npc") : std::vector<Node*>()) {
    auto* other = dynamic_cast<ActiveRagdoll*>(n);
    if (!other || other == fighter) continue;
    if (other->_aid.get() == fighter) other->_end_aid();
    if (eye && other->steering().walk_target.get() == eye) other->set_walk_target({});
  }
  fighter->remove_from_group("npc");
  // His number is handed back before the deferred deletion, so it does not wait for the node to
  // go.
  Game::get().release_specimen_id(fighter->specimen_id());
  fighter->free_later();
  _hover();
  _refresh_setup();
}

void Battle::_clear_all() {
  // Works from the back until the list is empty. Entries whose fighter is already gone are popped
  // here, with their spec, because _remove cannot find them and the loop would never end.
  while (!_zemros.empty()) {
    ActiveRagdoll* r = _zemros.back().get();
    if (r) {
      _remove(r);
    } else {
      _zemros.pop_back();
      _specs.pop_back();
    }
  }
  Blood::get().clear(false);
}

// Brings the last line-up back without starting the fight, so it can still be changed. The saved
// list itself is not touched by clearing.
void Battle::_repeat_last() {
  _clear_all();
  for (const FighterSpec& s : last_setup) _place(s);
  _refresh_setup();
}

// ---- the fight --------------------------------------------------------------------------------

void Battle::_start_fight() {
  // 1.
  if (_phase != Phase::SETUP || _team_count(0) == 0 || _team_count(1) == 0) return;
  // 2.
  last_setup = _specs;
  // 3.
  _phase = Phase::FIGHT;
  // The phase has already left SETUP, so a second start request returns at the check above and
  // cannot reset this clock.
  _fight_t = 0.0;
  _rules.start();
  // 4.
  for (const auto& h : _zemros) {
    // A fighter freed since he was placed leaves a null entry, which is skipped; his spec still
    // counts towards his team's size.
    ActiveRagdoll* r = h.get();
    if (!r) continue;
    _wake(r);
    r->set_objective(_point, OBJECTIVE);
    r->_idle_t = IDLE_WOKEN;
  }
  // 5.
  _deal_halves();
  // 6.
  if (_deathmatch) _start_deathmatch();
  // 7.
  _order_t = 0.0f;
  // 8.
  _placing_point = false;
  if (_setup) _setup->hide();
  if (_ghost) _ghost->hide();
  if (_point_ghost) _point_ghost->hide();
  if (_hud) _hud->show();
  _set_help(_phase_help());
  // 9.
  char suffix[48] = "";
  // The suffix stays empty outside deathmatch, so one format string serves both modes.
  if (_deathmatch) std::snprintf(suffix, sizeof suffix, DM_SUFFIX, BattleSetup::DM_SCORE);
  char buf[128];
  std::snprintf(buf, sizeof buf, BATTLE_ON, _team_count(0), _team_count(1), suffix);
  Game::get().log_event(buf);
}

// The rules take the tick's step as it is, while frame_update converts its own to real time.
void Battle::tick(double dt) {
  _rules_tick(float(dt));
}

// Refreshes the per-side counts and lists of fit fighters that the labels and the rules use later
// in the same tick, so it has to run before them.
void Battle::_count() {
  _counts = {};
  for (std::vector<ActiveRagdoll*>& side : _fit)
    side.clear();  // the lists keep their room: nothing allocated per tick
  for (const auto& h : _zemros) {
    ActiveRagdoll* r = h.get();
    // The team is used as an index into two-element arrays, so any value other than 0 or 1 must be
    // dropped here.
    if (!is_fit(r) || r->team() < 0 || r->team() > 1) continue;
    const size_t side = size_t(r->team());
    ++_counts.fit[side];
    _fit[side].push_back(r);
    // Presence on the point is judged by the pelvis. A fighter lacking that part still counts as
    // fit but holds no ground.
    const RigidBody* pelvis = r->part(RagdollBody::PELVIS);
    if (!_deathmatch && pelvis && BattleRules::on_point(pelvis->global_position(), _point))
      ++_counts.on_point[side];
  }
}

void Battle::_update_labels() {
  char buf[64];
  if (_deathmatch) {
    std::snprintf(buf, sizeof buf, "RED  %d", _score[0]);
    _labels[0] = buf;
    std::snprintf(buf, sizeof buf, "%d  BLUE", _score[1]);
    _labels[1] = buf;
    return;
  }
  // Fit now against placed: with five red fighters and two of them down, this reads "RED  3 / 5".
  // Blue is mirrored, with its name last.
  std::snprintf(buf, sizeof buf, "RED  %d / %d", _counts.fit[0], _team_count(0));
  _labels[0] = buf;
  std::snprintf(buf, sizeof buf, "%d / %d  BLUE", _counts.fit[1], _team_count(1));
  _labels[1] = buf;
}

// Nothing runs during setup. Counts and labels go on refreshing after the end, while orders and
// the verdict stop with the fight.
void Battle::_rules_tick(float delta) {
  if (_phase == Phase::SETUP) return;
  // 1.
  _fight_t += delta;
  // 2., 3.
  _count();
  _update_labels();
  // The view stays a while in the eyes of a taken-over fighter who died, also after the end.
  if (Player* p = playing ? _player() : nullptr; p && p->dead()) {
    _you_out_t += delta;
    if (_you_out_t > YOU_OUT_T) _leave_player();
  }
  // 4.
  if (_phase != Phase::FIGHT) return;
  // Deathmatch has its own tick; the periodic orders and the capture rules below are not used for
  // it.
  if (_deathmatch) {
    _deathmatch_tick(delta);
    return;
  }
  // 5.
  _order_t -= delta;
  // The timer starts at zero, so both teams get their first orders on the first tick of the fight
  // and new ones about every DIRECT_T seconds after that.
  if (_order_t <= 0.0f) {
    _order_t = DIRECT_T;
    _direct(0);
    _direct(1);
  }
  // 6. - 8.
  if (const auto outcome = _rules.step(delta, float(_fight_t), _counts)) _end(outcome->team, outcome->reason);
}

// The first call decides; later ones return at once, so the result cannot change or be announced
// twice. Any team other than 0 or 1 means a draw and is stored as -1.
void Battle::_end(int team, const std::string& reason) {
  if (_phase == Phase::OVER) return;
  _phase = Phase::OVER;
  char buf[160];
  if (team == 0 || team == 1)
    std::snprintf(buf, sizeof buf, WINS, TEAM_NAMES[size_t(team)], reason.c_str());
  else
    std::snprintf(buf, sizeof buf, DRAW, reason.c_str());
  Game::get().log_event(buf);
  _winner = team == 0 || team == 1 ? team : -1;
  _reason = reason;
  _show_end();
  // A player inside the fight gets the mouse back for the end screen, and his play inputs are
  // blocked so that clicks there do not act in the world.
  if (Player* p = playing ? _player() : nullptr) {
    p->release_mouse();
    p->block_inputs(true);
  }
}
