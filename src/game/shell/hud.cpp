/*
 * Keeps a play session's overlay in step with the game. The constructor builds the widgets, and
 * entering the tree connects the log, x-ray and damage signals, which feed short-lived state such
 * as log lines and pain. Each frame then polls the player, the session and the settings, runs the
 * timers down in real seconds and writes the results into the widgets. Readouts and the weapon
 * panel remember what they last showed, so their texts are rebuilt only on a change.
 */
#include "game/shell/hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/player/player.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/shell/body_chart.h"
#include "game/shell/hud_crosshair.h"
#include "game/shell/hud_scope.h"
#include "game/shell/main.h"
#include "game/weapons/melee.h"
#include "platform/scene/scene.h"
#include "platform/text/text_case.h"
#include "platform/ui/color_rect.h"
#include "platform/ui/label.h"
#include "platform/ui/panel_container.h"
#include "platform/ui/ui_root.h"
#include "platform/ui/vbox_container.h"

namespace {
// Frames are counted over this much real time before the rate shown changes, so the number
// stays readable.
constexpr double FPS_WINDOW_S = 0.5;

// Callers may pass seconds left as the alpha: the clamp holds the control opaque until the value
// falls below 1, then it fades.
void fade(Control* c, float alpha) {
  c->modulate.w = std::clamp(alpha, 0.0f, 1.0f);
}
}  // namespace

Hud::Hud(Main* main) : CanvasLayer(LAYER, "Hud"), _main(main) {
  // Built at once, so that whoever holds the HUD may call it before it enters the tree.
  _build();
  set_frame_updating(true);
  _log.reserve(LOG_LINES);
  _log_room.reserve(LOG_LINES);
}

Hud::~Hud() = default;

void Hud::on_enter_tree() {
  // Entering the tree again must not connect a second time, or each event would be logged and each
  // wound counted twice. The player's signal is therefore taken only if the player exists at the
  // first entry.
  if (_connected) return;
  _connected = true;
  Game::get().logged.connect(this, [this](const std::string& line) { log_event(line); });
  Game::get().xray_changed.connect(this, [this](bool on) { _on_xray(on); });
  if (Player* p = _main ? _main->player : nullptr)
    p->damaged.connect(this, [this](float a) { _on_damaged(a); });
}

// ---- what other parts call ----------------------------------------------------------------

void Hud::notice(const std::string& text) {
  _notice->set_text(text);
  _notice_t = NOTICE_S;
  fade(_notice, 1);
}

void Hud::log_event(const std::string& text) {
  // The line pushed out, or one gone before, lends the new text its room: a fight's stream of
  // events then allocates nothing once the log has been full.
  if (int(_log.size()) >= LOG_LINES) {
    // Moves the oldest line to the back, where its string is overwritten with the new text.
    std::rotate(_log.begin(), _log.begin() + 1, _log.end());
  } else if (!_log_room.empty()) {
    _log.push_back({std::move(_log_room.back()), 0});
    _log_room.pop_back();
  } else {
    _log.emplace_back();
  }
  _log.back().text.assign(text);
  _log.back().t = LOG_S;
  // Dropping the oldest line shifts the others up a slot, so all labels are rewritten here rather
  // than on the next frame.
  for (size_t i = 0; i < _log_labels.size(); ++i) {
    Label* l = _log_labels[i];
    l->set_visible(i < _log.size());
    if (i < _log.size()) l->set_text(_log[i].text);
  }
  // The slot may still carry the faded alpha of an earlier line. The index is valid because the
  // log is never empty here and never holds more than LOG_LINES.
  fade(_log_labels[_log.size() - 1], 1);
}

void Hud::hit(bool killed) {
  // Sets the marker to full at once; _update_marks() then takes it down to zero over HIT_S.
  _hit_t = HIT_S;
  _hit_killed = killed;
  _crosshair->hit_killed = killed;
  _crosshair->hit_alpha = 1;
}

void Hud::toggle_help() {
  _help->set_visible(!_help->is_visible());
}

void Hud::battle_view() {
  // The blocks are only hidden. Their labels and timers go on being updated each frame.
  _title_block->hide();
  _centre_block->hide();
}

void Hud::lan_mode(const std::string& title) {
  // The status label picks the new subtitle up at the next _update_readouts(), which compares it
  // with the one shown.
  _subtitle = title;
  _set_help(help_text(HELP_LAN, _arms_help));
  _time->hide();
  // The label is made once; a repeated call changes only the subtitle and the help.
  if (!lan_players) {
    lan_players = _label(_time->parent(), "", 12, {1, 1, 1, 0.85f});
    lan_players->set_name("LanPlayers");
    lan_players->set_horizontal_alignment(HAlign::RIGHT);
  }
}

void Hud::halloween_mode() {
  _subtitle = NIGHT_SUBTITLE;
  _set_help(help_text(HELP_NIGHT, _arms_help));
  // A repeated call keeps the existing score label and its text.
  if (_score) return;
  _score = _label(this, "", 15, SCORE_COLOR);
  _score->set_name("Score");
  _score->set_horizontal_alignment(HAlign::RIGHT);
  // Both side anchors lie on the right edge with the same inset, so the label starts with no width
  // and grows leftward as its text gets longer.
  _score->set_anchor(Control::SIDE_LEFT, 1);
  _score->set_anchor(Control::SIDE_RIGHT, 1);
  _score->set_offsets(-SCORE_INSET, SCORE_INSET, -SCORE_INSET, SCORE_INSET);
  _score->set_grow_direction(Control::Grow::BEGIN, Control::Grow::END);
}

void Hud::set_score(const std::string& text) {
  if (_score) _score->set_text(text);
}

void Hud::_fit_text(glm::vec2 view, float scale) {
  // The key help's longest line is wider than the room beside the centre block on most
  // windows; it wraps there instead of running under the log.
  const float room = std::floor((view.x - CENTRE_WIDTH) * 0.5f - MARGIN_SIDE - BLOCK_GAP);
  // A view 1280 wide leaves floor(420 - 14 - 12) = 394. The lower bound of 1 covers windows with
  // no room beside the centre block.
  _help->set_custom_minimum_size({std::max(room, 1.0f), 0});
  // A line is a whole number of window pixels high; a gap that is not would put each line
  // a different distance below the last once rounded to the window's pixels.
  _centre_block->set_separation(std::max(1.0f, std::round(LINE_GAP * scale)) / scale);
}

Label* Hud::log_label(int i) const {
  return i >= 0 && i < LOG_LINES ? _log_labels[size_t(i)] : nullptr;
}

Control* Hud::telemetry_panel() const {
  return _telemetry_panel;
}

// ---- texts --------------------------------------------------------------------------------

std::string Hud::status_text(const std::string& subtitle, int fps, bool xray) {
  char buf[160];
  // A very long subtitle is cut to fit the buffer, which can cost the frame rate and the x-ray
  // mark at the end.
  std::snprintf(buf, sizeof buf, "%s  ·  %d FPS%s", subtitle.c_str(), fps, xray ? "  ·  X-RAY" : "");
  return buf;
}

std::string Hud::counter_text(int living) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "SPECIMENS %02d / %d", living, MAX_SPECIMENS);
  return buf;
}

std::string Hud::time_text(double scale) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "TIME  %.2fx", scale);
  return buf;
}

std::string Hud::throwables_text(int grenades, int c4s) {
  auto count = [](int n) { return n < 0 ? std::string("∞") : std::to_string(n); };
  return "  ·  FRAG " + count(grenades) + "  ·  C4 " + count(c4s);
}

std::string Hud::replaced(std::string text, const std::string& from, const std::string& to) {
  // An empty pattern would match at every position, so the text is returned as it is.
  if (from.empty()) return text;
  // The search resumes after the inserted text, so a replacement that contains the pattern is not
  // replaced again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

glm::vec4 Hud::health_color(float k) {
  // At 0.625 health and above the bar keeps its full colour; at 0.25 it is 1 - 0.4 = 0.6 of the
  // way to red.
  const float red = std::clamp(1.0f - HEALTH_REDDEN * k, 0.0f, 1.0f);
  return glm::vec4(glm::mix(HEALTH_FULL, HEALTH_EMPTY, red), 1);
}

// ---- each frame ---------------------------------------------------------------------------

void Hud::frame_update(double dt) {
  (void)dt;
  // The steps below use the scene without checking it again.
  if (!scene()) return;
  // Game time over the time scale: slow motion must not stretch what the HUD times.
  const double real_dt = scene()->real_frame_delta();
  _fit_text(UiRoot::of(*scene()).viewport_size(), UiRoot::of(*scene()).content_scale());
  _update_help_wording();
  _update_readouts(real_dt);
  _update_notice_and_log(real_dt);
  _update_marks(real_dt);
  _update_focus(real_dt);
  // Must come before _update_chart(), which places the chart by the size this panel's text gives
  // it.
  _update_weapon_panel();
  _update_health(real_dt);
  _update_chart();
}

void Hud::_update_help_wording() {
  const Player* p = _main ? _main->player : nullptr;
  const bool arms = p && p->view();
  // The wording is swapped only when the view changes. Both directions work on the kept
  // _help_text, so the LAN and night help are handled too.
  if (arms == _arms_help) return;
  _arms_help = arms;
  _set_help(arms ? replaced(_help_text, HELP_BODY_GRAB, HELP_ARMS_GRAB)
                 : replaced(_help_text, HELP_ARMS_GRAB, HELP_BODY_GRAB));
}

void Hud::_set_help(const std::string& text) {
  _help_text = text;
  _help->set_text(text);
}

void Hud::_update_readouts(double real_dt) {
  ++_fps_frames;
  _fps_t += real_dt;
  // While no rate is known the first timed frame gives one at once: 0.02 s reads as 50. After
  // that, 30 frames in a 0.5 s window read as 60.
  if (_fps_t >= FPS_WINDOW_S || (_fps == 0 && real_dt > 0)) {
    _fps = _fps_t > 0 ? int(std::lround(_fps_frames / _fps_t)) : 0;
    _fps_frames = 0;
    _fps_t = 0;
  }
  const int living = _main ? _main->living_specimens() : 0;
  const double scale = scene()->time_scale();
  const bool xray = Game::get().xray;
  // The remembered values start at -1, which a real count or rate does not take, so the first
  // frame writes the texts.
  if (living != _shown_readouts.living) _counter->set_text(counter_text(living));
  if (scale != _shown_readouts.time_scale) _time->set_text(time_text(scale));
  if (_fps != _shown_readouts.fps || xray != _shown_readouts.xray || _subtitle != _shown_readouts.subtitle) {
    _status->set_text(status_text(_subtitle, _fps, xray));
    if (_subtitle != _shown_readouts.subtitle) _shown_readouts.subtitle = _subtitle;
  }
  _shown_readouts.living = living;
  _shown_readouts.time_scale = scale;
  _shown_readouts.fps = _fps;
  _shown_readouts.xray = xray;
}

void Hud::_update_notice_and_log(double real_dt) {
  _notice_t = std::max(0.0, _notice_t - real_dt);
  // The seconds left serve as alpha: the notice stays opaque until its last second.
  fade(_notice, float(_notice_t));
  // Runs backward so that erasing a line does not move those still to be visited.
  for (size_t i = _log.size(); i-- > 0;) {
    _log[i].t -= real_dt;
    if (_log[i].t > 0) continue;
    if (_log_room.size() < size_t(LOG_LINES)) _log_room.push_back(std::move(_log[i].text));
    _log.erase(_log.begin() + long(i));
  }
  for (size_t i = 0; i < _log_labels.size(); ++i) {
    Label* l = _log_labels[i];
    const bool shown = i < _log.size();
    l->set_visible(shown);
    if (!shown) continue;
    if (l->text() != _log[i].text) l->set_text(_log[i].text);
    // Opaque until 1.5 s are left; at 0.75 s the alpha is 0.5.
    fade(l, float(_log[i].t / LOG_FADE_S));
  }
}

void Hud::_update_marks(double real_dt) {
  _hit_t = std::max(0.0, _hit_t - real_dt);
  _crosshair->hit_alpha = float(_hit_t / HIT_S);
  const Player* p = _main ? _main->player : nullptr;
  const bool scoped = p && p->is_scoped();
  _scope->set_visible(scoped);
  // The crosshair goes away once aiming is halfway in, and stays visible when there is no player.
  _crosshair->crosshair_visible = !scoped && (!p || p->ads() < 0.5f);
}

void Hud::_update_weapon_panel() {
  const Player* p = _main ? _main->player : nullptr;
  if (!p) return;
  const WeaponRecord& w = p->weapon();
  WeaponPanelValues& v = _shown_weapon_panel;
  const int rounds =
      p->current() >= 0 && p->current() < int(p->ammo().size()) ? p->ammo()[size_t(p->current())] : 0;
  // Breath is compared in whole percent, so smaller changes do not rebuild the panel; -1 stands
  // for not scoped.
  const int breath = p->is_scoped() ? int(std::clamp(p->breath(), 0.0f, 1.0f) * 100.0f) : -1;
  // Everything _show_weapon_panel() reads has to be compared here and stored below, or the panel
  // would keep old text when only that value changes. The name is compared besides the address, so
  // a record edited in place is noticed.
  const bool same = _weapon_panel_shown && v.weapon == &w && v.name == w.name && v.mag == w.mag &&
                    v.action == int(w.action) && v.cal == w.cal && v.phone == GameSettings::phone &&
                    v.melee == p->melee_on() && v.melee_index == (p->melee() ? p->melee()->index : -1) &&
                    v.rounds == rounds && v.reloading == (p->reloading() > 0) && v.scoped == p->is_scoped() &&
                    v.breath == breath && v.grenades == p->grenades() && v.c4s == p->c4s();
  if (same) return;
  _weapon_panel_shown = true;
  v.weapon = &w;
  if (v.name != w.name) v.name = w.name;
  v.mag = w.mag;
  v.action = int(w.action);
  v.cal = w.cal;
  v.phone = GameSettings::phone;
  v.melee = p->melee_on();
  v.melee_index = p->melee() ? p->melee()->index : -1;
  v.rounds = rounds;
  v.reloading = p->reloading() > 0;
  v.scoped = p->is_scoped();
  v.breath = breath;
  v.grenades = p->grenades();
  v.c4s = p->c4s();
  _show_weapon_panel(*p);
}

void Hud::_show_weapon_panel(const Player& player) {
  const Player* p = &player;
  const bool phone = GameSettings::phone;
  const std::string throwables = throwables_text(p->grenades(), p->c4s());
  char buf[160];
  if (p->melee_on()) {
    const int i = p->melee() ? p->melee()->index : -1;
    // An index outside the melee table gives an empty name.
    const std::string name =
        i >= 0 && i < int(Melee::WEAPONS.size()) ? TextCase::upper(Melee::WEAPONS[size_t(i)].name) : "";
    _weapon_name->set_text(name + "  ·  MELEE");
    _weapon_count->set_text("—");
    _weapon_detail->set_text(
        std::string(phone ? "FIRE  CUT ACROSS  ·  AIM  CUT DOWN" : "LMB  CUT ACROSS  ·  RMB  CUT DOWN") +
        throwables);
    return;
  }
  const WeaponRecord& w = p->weapon();
  _weapon_name->set_text(TextCase::upper(w.name) + "  ·  " +
                         TextCase::upper(std::string(WeaponRecord::name_of(w.action))));
  const int rounds =
      p->current() >= 0 && p->current() < int(p->ammo().size()) ? p->ammo()[size_t(p->current())] : 0;
  std::snprintf(buf, sizeof buf, "%02d / %d", rounds, w.mag);
  _weapon_count->set_text(buf);
  std::string status = p->reloading() > 0 ? "RELOADING" : "+ RESERVE";
  // The breath readout takes the place of the reload status while scoped.
  if (p->is_scoped()) {
    std::snprintf(buf, sizeof buf, "BREATH %d%%  [%s]", int(std::clamp(p->breath(), 0.0f, 1.0f) * 100.0f),
                  phone ? BREATH_KEY_PHONE : BREATH_KEY);
    status = buf;
  }
  _weapon_detail->set_text((w.cal ? w.cal->name : std::string()) + "  ·  " + status + throwables);
}

void Hud::_update_health(double real_dt) {
  const Player* p = _main ? _main->player : nullptr;
  if (!p) return;
  const float k = std::clamp(p->health() / Player::MAX_HEALTH, 0.0f, 1.0f);
  char buf[48];
  // Rounded up, so 0.2 health still reads 1 and only zero or less reads 0.
  std::snprintf(buf, sizeof buf, "HEALTH %3d", int(std::ceil(std::max(p->health(), 0.0f))));
  _health->set_text(buf);
  _health_bar->set_offsets(0, 0, HEALTH_BAR.x * k, HEALTH_BAR.y);
  _health_bar->set_color(health_color(k));

  _pain_a = std::max(0.0f, _pain_a - PAIN_FALL * float(real_dt));
  // The stronger of fresh pain and the lasting wound tint wins; they are not added. At half health
  // the wound alone gives 0.09.
  const float tint = p->dead() ? DEAD_TINT : std::max(_pain_a, (1.0f - k) * HURT_TINT);
  _tint->set_color({TINT_COLOR.x, TINT_COLOR.y, TINT_COLOR.z, tint});

  _death->set_visible(p->dead());
  if (!p->dead()) return;
  if (p->no_respawn()) {
    _death->set_text(DEATH_TEXT);
  } else {
    std::snprintf(buf, sizeof buf, "%s\nback in %d", DEATH_TEXT,
                  int(std::ceil(std::max(p->respawn_t(), 0.0f))));
    _death->set_text(buf);
  }
}

void Hud::_update_chart() {
  const Player* p = _main ? _main->player : nullptr;
  // A watched body takes precedence over the player's; with neither, the chart is hidden.
  ActiveRagdoll* body = chart_body ? chart_body.get() : p ? p->shown_body() : nullptr;
  _chart->set_body(body);
  _chart->set_visible(body != nullptr);
  if (GameSettings::phone) return;
  // Right-aligned with the weapon panel, standing on it.
  const float above = MARGIN_BOTTOM + _weapon_panel->combined_minimum_size().y + CHART_GAP;
  _chart->set_offset(Control::SIDE_TOP, -above);
  _chart->set_offset(Control::SIDE_BOTTOM, -above);
}

void Hud::_on_xray(bool on) {
  _legend->set_visible(on);
  notice(on ? XRAY_ON : XRAY_OFF);
}

void Hud::_on_damaged(float amount) {
  // A hit of 30 adds 0.15 + 0.25 = 0.4, which fades in half a second. A second such hit right
  // after stops at 0.6.
  _pain_a = std::min(PAIN_MAX, _pain_a + PAIN_BASE + amount / PAIN_PER);
}
