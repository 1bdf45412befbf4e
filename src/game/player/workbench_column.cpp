// The workbench's right-hand column: the stats of the shown gun against the gun as it comes,
// and the panel of its named presets.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/core/game.h"
#include "game/core/ui_style.h"
#include "game/player/workbench.h"
#include "game/weapons/gun_parts.h"
#include "platform/text/text_case.h"
#include "platform/ui/button.h"
#include "platform/ui/grid_container.h"
#include "platform/ui/hbox_container.h"
#include "platform/ui/label.h"
#include "platform/ui/line_edit.h"
#include "platform/ui/panel_container.h"
#include "platform/ui/style_box.h"
#include "platform/ui/vbox_container.h"

namespace {
constexpr float EDGE = 30;  // the column's distance from the right and top edges
constexpr float PANEL_GAP = 12;
constexpr glm::vec4 PANEL_FILL{0.03f, 0.03f, 0.035f, 0.75f};
constexpr float PANEL_MARGIN = 16;
constexpr float STATS_COLUMN_GAP = 20;
constexpr float STAT_SIZE = 15;
constexpr glm::vec4 STAT_NAME_COLOR{1, 1, 1, 0.55f};
constexpr glm::vec4 WHITE{1, 1, 1, 1};
constexpr float FIELD_HEIGHT = 34;
constexpr float FIELD_FONT_SIZE = 15;
constexpr glm::vec4 FIELD_FILL{1, 1, 1, 0.06f};
constexpr float FIELD_INSET = 10;
constexpr float NOTE_SIZE = 11;
constexpr glm::vec4 NOTE_COLOR{1, 1, 1, 0.45f};
constexpr float EMPTY_SIZE = 12;
constexpr glm::vec4 EMPTY_COLOR{1, 1, 1, 0.4f};
constexpr const char* NONE_YET = "NONE YET: NAME THIS BUILD AND SAVE IT";
constexpr const char* UP = "  \u25B2";
constexpr const char* DOWN = "  \u25BC";

// Arguments pass through C varargs, so each one's type must match its conversion in `f`. Text past
// 127 characters is cut off.
template <class... A>
std::string format(const char* f, A... args) {
  char buf[128];
  std::snprintf(buf, sizeof buf, f, args...);
  return buf;
}

// Equal within 1e-5 of the value, or within 1e-5 outright for values below 1.
bool same(double v, double t) {
  // Values of 1 and above get a tolerance that grows with them: at v = 100 a difference under
  // 0.001 counts as equal. Rounding left over from the unit conversions so shows no arrow.
  const double d = std::abs(v - t);
  return std::abs(v) < 1.0 ? d < 1e-5 : d < 1e-5 * std::abs(v);
}

// The arrow tells the direction and the tone tells the merit. A reload of 2.5 against 2.0 with
// `more_is_better` false gives v > t, which differs from the flag, so the row reads up and WORSE.
// The raw values are compared, not the printed text, so two numbers that print alike can still
// earn an arrow.
Workbench::StatRow numeric(const char* name, const std::string& text, double v, double t,
                           bool more_is_better) {
  if (same(v, t)) return {name, text, Workbench::StatTone::SAME};
  const bool better = (v > t) == more_is_better;
  return {name, text + (v > t ? UP : DOWN),
          better ? Workbench::StatTone::BETTER : Workbench::StatTone::WORSE};
}

// The parent owns the new panel; the returned pointer is only for filling it.
PanelContainer* panel(Node* parent, const char* name) {
  auto* p = parent->add_child(std::make_unique<PanelContainer>(name));
  p->set_panel_style(StyleBox::flat(PANEL_FILL, glm::vec4(PANEL_MARGIN)));
  return p;
}

// The names of a build's parts in entry order, for a preset's tooltip.
std::string parts_text(const std::string& gun, const GunBuild& build) {
  if (build.empty()) return "AS IT COMES";
  std::string out;
  for (const auto& [slot, id] : build) out += (out.empty() ? "" : ", ") + GunParts::part_name(gun, slot, id);
  return out;
}
}  // namespace

std::vector<Workbench::StatRow> Workbench::stat_rows(const WeaponRecord& w) {
  // `w.id` indexes the catalogue unchecked, so the record must carry a valid gun index.
  const WeaponRecord& s = Guns::WEAPONS[size_t(w.id)];
  // Both are factors shown as percentages and are measured against a fixed 100, not against the
  // catalogue record as the other numeric rows are.
  const double handling = w.handling_factor() * 100.0, noise = w.loudness() * 100.0;
  std::vector<StatRow> rows{
      numeric("SPREAD", format("%.2f MRAD", w.spread * 1000.0), w.spread * 1000.0, s.spread * 1000.0, false),
      numeric("RECOIL", format("%.0f", w.recoil * 1000.0), w.recoil * 1000.0, s.recoil * 1000.0, false),
      numeric("HANDLING", format("%.0f%%", handling), handling, 100.0, true),
      numeric("WEIGHT", format("%.2f KG", double(w.mass)), w.mass, s.mass, false),
      numeric("MAGAZINE", format("%d", w.mag), w.mag, s.mag, true),
      numeric("RELOAD", format("%.2f S", double(w.reload)), w.reload, s.reload, false),
      numeric("NOISE", format("%.0f%%", noise), noise, 100.0, false),
  };
  // A gun without a sight slot reads IRON. This row and the next take the default SAME tone, so
  // they are drawn white and without an arrow whatever is fitted.
  const bool has_sight = GunParts::slot(w.name, "sight") != nullptr;
  rows.push_back({"SIGHT", has_sight ? GunParts::part_name(w.name, "sight", w.parts.get("sight")) : "IRON"});
  rows.push_back({"SHOULDER", w.shouldered() ? "YES" : "NO"});
  return rows;
}

const WeaponRecord& Workbench::weapon(int i) const {
  // A negative index means the open tab. An index outside the catalogue gets the empty build, so
  // `builds` is never read out of range.
  const int gun = i < 0 ? tab : i;
  static const GunBuild kAsItComes;
  return Guns::weapon(gun, Guns::is_valid(gun) ? builds[size_t(gun)] : kAsItComes);
}

void Workbench::save_as() {
  const std::string& wname = Guns::WEAPONS[size_t(tab)].name;
  const std::string typed = _name ? _name->text() : "";
  const std::string n = clean_name(typed);
  // The raw text goes in because the store cleans it itself; `n` is the same cleaning done again
  // for the log and the note.
  const std::string why = save_preset(wname, typed, builds[size_t(tab)]);
  if (why.empty()) {
    Game::get().log_event("Workbench: " + TextCase::lower(wname) + " preset \"" + n + "\" saved");
    // The field is emptied only on success, so a refused name stays there to be corrected.
    if (_name) {
      _name->set_text("");
      _name->release_focus();
    }
  }
  // The list is rebuilt even after a failure, since a preset whose write failed still stands for
  // the run. The rebuild also blanks the note, so the message has to be set after it.
  _rebuild_presets();
  if (_note) _note->set_text(why.empty() ? "\"" + n + "\" SAVED" : why);
}

void Workbench::load_preset(std::string_view name) {
  const std::string& wname = Guns::WEAPONS[size_t(tab)].name;
  // Without this check an unknown name would yield the empty build and strip the shown gun of its
  // parts.
  if (!has_preset(wname, name)) return;
  builds[size_t(tab)] = preset_build(wname, name);
  _close_pop();
  _refresh();
}

void Workbench::delete_shown_preset(std::string_view name) {
  const std::string wname = Guns::WEAPONS[size_t(tab)].name;
  // The view may point at text that goes away with the preset, so the log and the store call work
  // from a copy. The working build is left alone: deleting the preset that is fitted changes
  // nothing on the gun.
  const std::string shown(name);
  const std::string why = delete_preset(wname, shown);
  if (why.empty())
    Game::get().log_event("Workbench: " + TextCase::lower(wname) + " preset \"" + shown + "\" deleted");
  _rebuild_presets();
  if (_note && !why.empty()) _note->set_text(why);
}

std::string Workbench::stat_text(std::string_view row) const {
  for (const StatRow& r : _rows)
    if (r.name == row) return r.text;
  return "";
}

// An unknown row also answers SAME, so the tone alone does not show that a row exists.
Workbench::StatTone Workbench::stat_tone(std::string_view row) const {
  for (const StatRow& r : _rows)
    if (r.name == row) return r.tone;
  return StatTone::SAME;
}

// Relies on the "Preset_" names given in `_rebuild_presets`; the chips sit inside row boxes, one
// level below the list.
Button* Workbench::preset_chip(std::string_view name) const {
  return _preset_list ? dynamic_cast<Button*>(_preset_list->find_child("Preset_" + std::string(name), true))
                      : nullptr;
}

const std::string& Workbench::presets_title() const {
  // A static empty string keeps the returned reference valid while the column is not built.
  static const std::string kNone;
  return _presets_title ? _presets_title->text() : kNone;
}

const std::string& Workbench::note() const {
  static const std::string kNone;
  return _note ? _note->text() : kNone;
}

bool Workbench::_leave_name_field() {
  if (!_name || !_name->has_focus()) return false;
  _name->release_focus();
  return true;
}

void Workbench::_build_column() {
  auto* column = add_child(std::make_unique<VBoxContainer>("Column"));
  // Both sides hang on the right screen edge, so the offsets fix the width: on a screen 1920 wide
  // the column runs from 1920 - 410 = 1510 to 1890, which is `STATS_W`.
  column->set_anchor(Control::SIDE_LEFT, 1.0f);
  column->set_anchor(Control::SIDE_RIGHT, 1.0f);
  column->set_offsets(-(STATS_W + EDGE), EDGE, -EDGE, EDGE);
  column->set_separation(PANEL_GAP);

  auto* stats = panel(column, "StatsPanel")->add_child(std::make_unique<VBoxContainer>());
  stats->add_child(UiStyle::caption("AGAINST THE GUN AS IT COMES"));
  _stats = stats->add_child(std::make_unique<GridContainer>(2, "Stats"));
  _stats->set_separation(STATS_COLUMN_GAP, GridContainer::DEFAULT_SEPARATION);

  auto* lower_box = panel(column, "PresetsPanel")->add_child(std::make_unique<VBoxContainer>());
  lower_box->set_separation(6);
  _presets_title = lower_box->add_child(UiStyle::caption(""));
  _preset_list = lower_box->add_child(std::make_unique<VBoxContainer>("Presets"));
  _preset_list->set_separation(4);
  auto* row = lower_box->add_child(std::make_unique<HBoxContainer>("SaveRow"));
  row->set_separation(6);
  _name = row->add_child(std::make_unique<LineEdit>("Name"));
  _name->set_h_size_flags(Control::SIZE_EXPAND_FILL);
  _name->set_custom_minimum_size({0, FIELD_HEIGHT});
  _name->set_placeholder("NAME");
  // The field takes 24 characters against the 16 a stored name may have, leaving room for
  // characters that cleaning drops.
  _name->set_max_length(size_t(NAME_MAX_CHARS + 8));
  _name->set_font_override(UiStyle::font());
  _name->set_font_size_override(FIELD_FONT_SIZE);
  _name->set_stylebox_override("normal", StyleBox::flat(FIELD_FILL, {FIELD_INSET, 0, 0, 0}));
  // Same fill and inset as the normal look, with an accent border added to mark the focus.
  auto focus = StyleBox::flat(FIELD_FILL, {FIELD_INSET, 0, 0, 0});
  focus->border_color = UiStyle::ACCENT;
  focus->border_width = {0, 0, 0, 2};
  _name->set_stylebox_override("focus", focus);
  _name->text_submitted.connect(this, [this](const std::string&) { save_as(); });
  auto save = UiStyle::chip("SAVE", [this] { save_as(); });
  save->set_toggle_mode(false);
  row->add_child(std::move(save));
  _note = lower_box->add_child(UiStyle::label("", NOTE_SIZE, NOTE_COLOR));
}

void Workbench::_rebuild_stats() {
  // The rows are computed before the check for the grid, so `stat_text` and `stat_tone` answer
  // even without a column.
  _rows = stat_rows(weapon());
  if (!_stats) return;
  while (_stats->child_count() > 0) _stats->remove_child(_stats->child(_stats->child_count() - 1));
  // Each row adds a name and then a value, which the two-column grid places side by side; adding a
  // single label would shift everything after it.
  for (const StatRow& r : _rows) {
    Label* name = _stats->add_child(UiStyle::label(r.name, STAT_SIZE, STAT_NAME_COLOR));
    name->set_name("Stat_" + r.name);
    const glm::vec4 color = r.tone == StatTone::BETTER ? BETTER : r.tone == StatTone::WORSE ? WORSE : WHITE;
    Label* value = _stats->add_child(UiStyle::label(r.text, STAT_SIZE, color));
    value->set_name("Value_" + r.name);
    value->set_horizontal_alignment(HAlign::RIGHT);
    value->set_h_size_flags(Control::SIZE_EXPAND_FILL);
  }
}

void Workbench::_rebuild_presets() {
  if (!_preset_list) return;
  const std::string& wname = Guns::WEAPONS[size_t(tab)].name;
  _presets_title->set_text("PRESETS - " + TextCase::upper(wname));
  _note->set_text("");
  // The entries leave the list at once; they are freed at the next rebuild, because this one
  // may run inside the press of one of their own chips.
  _old_entries.clear();
  // Taking the last child each time leaves the indices of the others unchanged.
  while (_preset_list->child_count() > 0)
    _old_entries.push_back(_preset_list->remove_child(_preset_list->child(_preset_list->child_count() - 1)));
  const std::vector<const GunPreset*> list = presets_for(wname);
  if (list.empty()) {
    _preset_list->add_child(UiStyle::label(NONE_YET, EMPTY_SIZE, EMPTY_COLOR));
    return;
  }
  for (const GunPreset* p : list) {
    auto* row = _preset_list->add_child(std::make_unique<HBoxContainer>());
    row->set_separation(4);
    // The handlers outlive `list`, whose pointers lead into a store that saves and deletes change,
    // so each handler keeps its own copy of the name.
    const std::string name = p->name;
    auto chip = UiStyle::chip(name, [this, name] { load_preset(name); });
    chip->set_name("Preset_" + name);
    chip->set_h_size_flags(Control::SIZE_EXPAND_FILL);
    chip->set_text_alignment(HAlign::LEFT);
    // Marked without a signal, because a press would run `load_preset` and rebuild this list in
    // the middle of the loop. Comparing builds, not names, marks every preset equal to the working
    // build, so several chips can be lit or none.
    chip->set_pressed_no_signal(p->build == builds[size_t(tab)]);
    chip->set_tooltip_text(parts_text(wname, p->build));
    row->add_child(std::move(chip));
    auto x = UiStyle::chip("x", [this, name] { delete_shown_preset(name); });
    x->set_name("Delete_" + name);
    x->set_toggle_mode(false);
    row->add_child(std::move(x));
  }
}
