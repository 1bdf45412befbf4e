// The battle's fight screens: the HUD column at the top centre (team labels, clock, capture
// bar, status line, won note, win plate), the info panel of the followed fighter, the results
// screen, and where the help line sits and what it says.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/core/enum_names.h"
#include "game/core/game_settings.h"
#include "game/core/ui_style.h"
#include "game/core/view_paths.h"
#include "game/health/blood.h"
#include "game/modes/battle.h"
#include "game/modes/battle_help.h"
#include "game/modes/battle_setup.h"
#include "game/modes/battle_setup_panel.h"
#include "game/modes/capture_bar.h"
#include "game/modes/mode_host.h"
#include "game/player/player.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/scene/scene.h"
#include "platform/text/text_case.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas_layer.h"
#include "platform/ui/center_container.h"
#include "platform/ui/color_rect.h"
#include "platform/ui/hbox_container.h"
#include "platform/ui/label.h"
#include "platform/ui/panel_container.h"
#include "platform/ui/style_box.h"
#include "platform/ui/vbox_container.h"

namespace {

// The pattern must hold exactly one %s and no other conversion, since it goes to snprintf as it
// is. A result longer than 159 characters is cut, not overrun.
std::string format(const char* pattern, const char* a) {
  char buf[160];
  std::snprintf(buf, sizeof buf, pattern, a);
  return buf;
}

// Lightens a team colour for reading on the info panel and leaves its alpha alone: (0.2, 0.4, 1.0,
// a) becomes (0.6, 0.7, 1.0, a).
glm::vec4 halfway_to_white(const glm::vec4& c) {
  return {glm::mix(glm::vec3(c), glm::vec3(1.0f), 0.5f), c.w};
}

}  // namespace

// ---- building ---------------------------------------------------------------------------------

std::unique_ptr<Button> Battle::_button(const std::string& text, std::function<void()> on_press) const {
  // A chip that does not stay down: never takes keyboard focus, sounds on pointer entry.
  auto b = UiStyle::chip(text, std::move(on_press));
  b->set_toggle_mode(false);
  return b;
}

// Finds a button by its exact caption among those of the win plate and the results screen, and
// gives null if none has it. Captions must stay distinct between the two, as the first match wins.
Button* Battle::end_button(const std::string& text) const {
  for (Button* b : _end_buttons)
    if (b->text() == text) return b;
  return nullptr;
}

// Builds the column from top to bottom in the order its parts are added, so the order of the steps
// is the layout. It needs _ui to exist, and it sets every pointer that _update_hud later uses
// behind its single test of _hud.
void Battle::_build_hud() {
  auto column = std::make_unique<VBoxContainer>("FightHud");
  column->set_anchors_preset(Control::Preset::CENTER_TOP);
  // The left and right offsets centre a strip of width HUD_W. Top and bottom are equal, so the
  // height comes from the contents.
  column->set_offsets(-HUD_W * 0.5f, HUD_TOP, HUD_W * 0.5f, HUD_TOP);
  column->set_custom_minimum_size({HUD_W, 0});
  column->set_separation(HUD_GAP);
  column->set_mouse_filter(MouseFilter::IGNORE);
  _hud = _ui->add_child(std::move(column));
  // 1.
  auto* row = _hud->add_child(std::make_unique<HBoxContainer>("Row"));
  row->set_mouse_filter(MouseFilter::IGNORE);
  for (int t = 0; t < 2; ++t) {
    // The clock is added just before the second team's label, which puts it in the middle of the
    // row. All three labels expand, so they share out the width.
    if (t == 1) {
      _clock = row->add_child(UiStyle::label("", CLOCK_SIZE));
      _clock->set_outline(OUTLINE_W, OUTLINE);
      _clock->set_horizontal_alignment(HAlign::CENTER);
      _clock->set_h_size_flags(Control::SIZE_EXPAND_FILL);
    }
    Label* l = row->add_child(UiStyle::label("", TEAM_SIZE, BattleSetupPanel::ui_color(t)));
    l->set_outline(OUTLINE_W, OUTLINE);
    l->set_h_size_flags(Control::SIZE_EXPAND_FILL);
    l->set_horizontal_alignment(t == 0 ? HAlign::LEFT : HAlign::RIGHT);
    _team_labels[size_t(t)] = l;
  }
  // 2.
  _bar = _hud->add_child(std::make_unique<CaptureBar>());
  // Index 0 is the side that positive control belongs to and index 1 the side of negative control,
  // as in BattleRules.
  _bar->colors = {BattleSetupPanel::ui_color(0), BattleSetupPanel::ui_color(1)};
  // 3., 4.
  for (Label** l : {&_status, &_won_note}) {
    *l = _hud->add_child(UiStyle::label("", l == &_status ? STATUS_SIZE : NOTE_SIZE));
    (*l)->set_outline(OUTLINE_W, OUTLINE);
    (*l)->set_horizontal_alignment(HAlign::CENTER);
  }
  _won_note->hide();
  // 5.
  _build_plate();
  _hud->hide();
}

// Must run after _hud is made, since the plate is the last child of that column. It starts hidden
// and _show_end brings it up.
void Battle::_build_plate() {
  auto plate = std::make_unique<PanelContainer>("WinPlate");
  plate->set_panel_style(StyleBox::flat(PLATE_COLOR, glm::vec4(PLATE_MARGIN)));
  _win_plate = _hud->add_child(std::move(plate));
  auto* column = _win_plate->add_child(std::make_unique<VBoxContainer>("Column"));
  auto* line = column->add_child(std::make_unique<ColorRect>(UiStyle::ACCENT, "Accent"));
  // Only the height is asked for; the width is left to the column.
  line->set_custom_minimum_size({0, PLATE_LINE});
  line->set_mouse_filter(MouseFilter::IGNORE);
  _win_title = column->add_child(UiStyle::label("", PLATE_TITLE_SIZE));
  _win_reason = column->add_child(UiStyle::label("", PLATE_REASON_SIZE));
  for (Label* l : {_win_title, _win_reason}) l->set_horizontal_alignment(HAlign::CENTER);
  auto* buttons = column->add_child(std::make_unique<HBoxContainer>("Buttons"));
  buttons->set_alignment(BoxContainer::Alignment::CENTER);
  for (const auto& [text, act] :
       {std::pair<const char*, std::function<void()>>{END_BATTLE, [this] { _show_results(); }},
        {KEEP_WATCHING, [this] { _keep_watching(); }}}) {
    // The handlers capture this, so the buttons must not be pressed once the battle is gone.
    Button* b = buttons->add_child(_button(text, act));
    b->set_custom_minimum_size(PLATE_BUTTON_MIN);
    b->set_font_size_override(PLATE_BUTTON_SIZE);
    _end_buttons.push_back(b);
  }
  _win_plate->hide();
}

// Builds the dimming sheet and the results column as two separate children of _ui, because they
// sit at different depths. Both start hidden and _show_results shows them together, while
// _show_end fills in the title and reason beforehand.
void Battle::_build_results() {
  auto dim = std::make_unique<ColorRect>(DIM_COLOR, "Dim");
  dim->set_anchors_preset(Control::Preset::FULL_RECT);
  dim->set_mouse_filter(MouseFilter::IGNORE);
  _dim = _ui->add_child(std::move(dim));
  // Under the rest of the battle's interface: it dims the arena, not the help line or the HUD.
  _ui->move_child(_dim, 0);
  _dim->hide();
  auto centre = std::make_unique<CenterContainer>("Results");
  centre->set_anchors_preset(Control::Preset::FULL_RECT);
  centre->set_mouse_filter(MouseFilter::IGNORE);
  _over = _ui->add_child(std::move(centre));
  auto* column = _over->add_child(std::make_unique<VBoxContainer>("Column"));
  column->set_mouse_filter(MouseFilter::IGNORE);
  _over_title = column->add_child(UiStyle::label("", RESULTS_TITLE_SIZE));
  _over_reason = column->add_child(UiStyle::label("", RESULTS_REASON_SIZE));
  for (Label* l : {_over_title, _over_reason}) {
    l->set_horizontal_alignment(HAlign::CENTER);
    l->set_outline(OUTLINE_W, OUTLINE);
  }
  column->add_child(UiStyle::underline());
  for (const auto& [text, act] :
       {std::pair<const char*, std::function<void()>>{REMATCH, [this] { _rematch(); }},
        {NEW_SETUP, [this] { _new_setup(); }},
        {MAIN_MENU, [this] { _main_menu(); }}}) {
    Button* b = column->add_child(_button(text, act));
    b->set_custom_minimum_size(RESULTS_BUTTON_MIN);
    b->set_font_size_override(RESULTS_BUTTON_SIZE);
    // These join the plate's buttons in the one list that end_button searches.
    _end_buttons.push_back(b);
  }
  _over->hide();
}

void Battle::_build_info() {
  auto panel = std::make_unique<PanelContainer>("InfoPanel");
  panel->set_panel_style(StyleBox::flat(INFO_BACK, glm::vec4(INFO_MARGIN * 0.75f)));
  panel->set_anchors_preset(Control::Preset::BOTTOM_LEFT);
  // The panel grows to the right and upward. Its top and bottom offsets are equal, so a longer
  // wound list pushes the top edge up while the bottom edge stays put.
  panel->set_grow_direction(Control::Grow::END, Control::Grow::BEGIN);
  panel->set_offsets(INFO_MARGIN, -INFO_BOTTOM, INFO_MARGIN + INFO_W, -INFO_BOTTOM);
  panel->set_mouse_filter(MouseFilter::IGNORE);
  _info_panel = _ui->add_child(std::move(panel));
  _info = _info_panel->add_child(UiStyle::label("", INFO_SIZE));
  _info->set_autowrap(true);
  _info_panel->hide();
}

// ---- every frame ------------------------------------------------------------------------------

std::string Battle::clock_text(float fight_t, bool deathmatch) {
  // A point battle counts down and a deathmatch counts up. At 61.5 s the first has 358.5 s left
  // and shows 5:58, the second shows 1:01. The countdown stops at 0:00.
  const float t = deathmatch ? fight_t : std::max(BattleRules::TIME_LIMIT - fight_t, 0.0f);
  const int whole = int(std::floor(std::max(t, 0.0f)));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d", whole / 60, whole % 60);
  return buf;
}

// Gives the line as a string of its own, for callers that keep it longer than a buffer on the
// stack.
std::string Battle::status_text(float control, const std::array<int, 2>& on_point) {
  char buf[STATUS_ROOM];
  return status_line(buf, control, on_point);
}

// Returns either a constant text or `buf`, so the result is valid only as long as `buf` is, and
// `buf` must have STATUS_ROOM bytes. The tests run from strongest to weakest: fully held,
// contested, being taken, partly held, neutral.
const char* Battle::status_line(char* buf, float control, const std::array<int, 2>& on_point) {
  // A full hold comes first, so it is reported even while fighters stand on the point.
  if (control >= 1.0f || control <= -1.0f) {
    std::snprintf(buf, STATUS_ROOM, HELD_BY, TEAM_NAMES[control > 0 ? 0 : 1]);
    return buf;
  }
  if (on_point[0] > 0 && on_point[1] > 0) return CONTESTED;
  if (on_point[0] > 0 || on_point[1] > 0) {
    // Just one side is on the point here, so its index also picks the right count. With counts {0,
    // 3} the line names team 1 and the number 3.
    const size_t side = on_point[0] > 0 ? 0 : 1;
    std::snprintf(buf, STATUS_ROOM, TAKING, TEAM_NAMES[side], on_point[side]);
    return buf;
  }
  // With nobody on the point control keeps its value, so a lean of 0.3 still reads as held by team
  // 0.
  if (control != 0.0f) {
    std::snprintf(buf, STATUS_ROOM, HELD_BY, TEAM_NAMES[control > 0 ? 0 : 1]);
    return buf;
  }
  return NEUTRAL;
}

void Battle::_show_text(Label& label, std::string_view text) {
  label.set_text(text);
}

// Builds the readout from the fighter's telemetry and tolerates gaps in it: a missing key, or one
// of another type, reads as empty text or as 0 and is never an error.
std::string Battle::info_text(const ActiveRagdoll& r) {
  const nlohmann::json t = r.telemetry();
  auto text = [&](const char* key) {
    const auto it = t.find(key);
    return it != t.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  auto percent = [&](const char* key) {
    const auto it = t.find(key);
    // Rounds to the nearest whole number, so 41.6 shows as 42.
    return it != t.end() && it->is_number() ? int(std::lround(it->get<double>())) : 0;
  };
  std::string gun = text("gun");
  // The readout names the gun once the mind reports it; until then the gun in hand does.
  if (gun.empty() && !t.contains("gun"))
    if (const WeaponPickup* g = r.gun.get()) gun = TextCase::upper(g->weapon().name);
  // Reached with an empty name when telemetry reports a blank gun or when no gun is in hand; the
  // fighter's group then decides between the blade and nothing.
  if (gun.empty()) gun = r.is_in_group("blade") ? "KATANA" : "NONE";
  char buf[160];
  std::string out = r.tag() + "\n";
  // The temporary strings behind c_str() live until the end of this call, which is long enough for
  // snprintf to copy them.
  std::snprintf(buf, sizeof buf, "%s / %s\n", text("state").c_str(),
                std::string(enum_name(ActiveRagdoll::MODE_NAMES, r.mode)).c_str());
  out += buf;
  std::snprintf(buf, sizeof buf, "BLOOD %d%%   SHOCK %d%%   FEAR %d%%\n", percent("blood"), percent("shock"),
                percent("fear"));
  out += buf;
  out += "GUN   " + gun;
  // The cause line appears only once telemetry carries a non-empty cause.
  if (const std::string cause = text("cause"); !cause.empty()) out += "\nCAUSE OF DEATH: " + cause;
  if (const auto w = t.find("wounds"); w != t.end() && w->is_array())
    for (size_t i = 0; i < std::min(w->size(), INFO_WOUNDS); ++i)
      if ((*w)[i].is_string()) out += "\n  " + (*w)[i].get<std::string>();
  return out;
}

void Battle::_update_info() {
  const ActiveRagdoll* r = follow();
  if (!_info_panel) return;
  // With nobody followed the panel is hidden and its old text stays unread until the next fighter
  // fills it.
  _info_panel->set_visible(r != nullptr);
  if (!r) return;
  _info->set_text(info_text(*r));
  _info->set_font_color(halfway_to_white(BattleSetupPanel::ui_color(r->team())));
}

// Copies the fight's state into the HUD widgets each time it is called, keeping nothing of its
// own. During setup it does nothing, so the info panel is not refreshed then either.
void Battle::_update_hud() {
  if (_phase == Phase::SETUP || !_hud) return;
  // 1.
  _bar->value = control();
  // Cleared first, so that a point battle leaves the bar without scores. In a deathmatch each
  // score becomes a share of DM_SCORE, so a side at half the target gives 0.5.
  _bar->scores.reset();
  if (_deathmatch)
    _bar->scores = std::array<float, 2>{float(_score[0]) / float(BattleSetup::DM_SCORE),
                                        float(_score[1]) / float(BattleSetup::DM_SCORE)};
  // 2.
  _show_text(*_clock, clock_text(fight_t(), _deathmatch));
  // 3., 4.
  if (_deathmatch) {
    _show_text(*_status, dm_status());
  } else {
    // The line is written to the stack and passed on as a view, which avoids building a string for
    // every update.
    char buf[STATUS_ROOM];
    _show_text(*_status, status_line(buf, control(), _counts.on_point));
  }
  for (size_t t = 0; t < 2; ++t) _show_text(*_team_labels[t], _labels[t]);
  // 5.
  _update_info();
}

// ---- the end ----------------------------------------------------------------------------------

void Battle::_show_end() {
  // A missing plate means there is nothing to announce on. The results labels are filled below as
  // well, so _build_results must also have run.
  if (!_win_plate) return;
  // Any winner other than 0 or 1, such as the -1 of BattleRules::Outcome, counts as a draw and
  // gets the draw title in white.
  const bool won = _winner == 0 || _winner == 1;
  const std::string title = won ? format(WIN_TITLE, TEAM_NAMES[size_t(_winner)]) : DRAW_TITLE;
  const glm::vec4 color = won ? BattleSetupPanel::ui_color(_winner) : UiStyle::WHITE;
  // The rules give their reasons in lower case, so "took the point" is shown as "TOOK THE POINT".
  const std::string reason = TextCase::upper(_reason);
  for (Label* l : {_win_title, _over_title}) {
    l->set_text(title);
    l->set_font_color(color);
  }
  _win_reason->set_text(reason);
  _over_reason->set_text(reason);
  _won_note->set_text(GameSettings::phone ? title : format(WON_NOTE, title.c_str()));
  _won_note->set_font_color(color);
  _win_plate->show();
  // The plate and the note stand in for each other: the note appears only when _keep_watching puts
  // the plate away.
  _won_note->hide();
  _set_help(GameSettings::phone ? BattleHelp::FIGHT_PHONE : BattleHelp::OVER);
}

void Battle::_keep_watching() {
  if (_win_plate) _win_plate->hide();
  if (_won_note) _won_note->show();
  // Only someone playing a fighter needs the inputs and the mouse back. A watcher keeps the help
  // line that _show_end set.
  if (!playing) return;
  if (Player* p = _player()) {
    p->block_inputs(false);
    p->capture_mouse();
  }
  _set_help(_phase_help());
}

void Battle::_show_results() {
  // Runs only after the end and does nothing if the results are already up, so a repeated press is
  // harmless.
  if (_phase != Phase::OVER || (_over && _over->is_visible())) return;
  _leave_player();
  if (_win_plate) _win_plate->hide();
  if (_won_note) _won_note->hide();
  if (_dim) _dim->show();
  if (_over) _over->show();
  // Comes after _over is shown, because _phase_help looks at its visibility to choose the results
  // text.
  _set_help(_phase_help());
}

void Battle::_rematch() {
  // Set before the restart, because this flag is all that tells a rematch from _new_setup, which
  // makes the same call.
  rematch = true;
  if (host_) host_->restart();
}

void Battle::_new_setup() {
  if (host_) host_->restart();
}

void Battle::_main_menu() {
  Scene* s = scene();
  if (!s) return;
  // Slow motion may still be on, so normal speed is restored before the view changes.
  s->set_time_scale(1.0);
  Blood::get().clear(false);
  s->change_view(ViewPaths::MENU);
}

// ---- the help line ----------------------------------------------------------------------------

std::string Battle::_phase_help() const {
  const bool phone = GameSettings::phone;
  // Playing is tested before the phase, since a fighter can be taken over both during the fight
  // and after it. On a phone this leaves the line empty.
  if (playing) return phone ? "" : BattleHelp::PLAY;
  if (_phase == Phase::SETUP) return BattleHelp::setup(_deathmatch, phone);
  if (phone) return BattleHelp::FIGHT_PHONE;
  if (_over && _over->is_visible()) return BattleHelp::RESULTS;
  return _phase == Phase::OVER ? BattleHelp::OVER : BattleHelp::FIGHT;
}

// Places the label again with each new text, because the position depends on the same playing flag
// and phase that choose the text.
void Battle::_set_help(const std::string& text) {
  if (!_help) return;
  _help->set_text(text);
  _place_help();
}

void Battle::_place_help() {
  if (!_help) return;
  const float up = playing ? HELP_UP_PLAYING : HELP_UP;
  const float left = _phase == Phase::SETUP ? BattleSetupPanel::SETUP_W : 0.0f;
  // The box is two text lines high with its lower edge `up` above the anchor. In setup its left
  // edge starts beyond the setup panel, so the two do not overlap.
  _help->set_offsets(left, -up - 2 * HELP_SIZE, 0, -up);
}
