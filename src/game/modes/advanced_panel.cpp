/*
 * Builds a scrolling column of five sliders, plus an AI switch and a reset chip when asked for,
 * that edit one JSON object of tuning values. That object is the single source: a slider's signal
 * writes the converted value into it, and the row's text and colour are then redrawn from it.
 * Positions and stored values differ on the toughness row, so every crossing between them goes
 * through _position or _value. A ragdoll is touched in apply alone, so moving a slider changes no
 * fighter by itself.
 */
#include "game/modes/advanced_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/core/ui_style.h"
#include "game/health/ragdoll_physiology.h"
#include "game/ragdoll/active_ragdoll.h"
#include "platform/ui/button.h"
#include "platform/ui/h_slider.h"
#include "platform/ui/hbox_container.h"
#include "platform/ui/label.h"
#include "platform/ui/vbox_container.h"

// These keys are the whole schema: the constructor copies no other key from its source, and the
// lookups in apply rely on each one being present.
const nlohmann::json AdvancedPanel::DEFAULTS = {{"health", double(ActiveRagdoll::DEFAULT_MAX_HEALTH)},
                                                {"tissue", 1.0},
                                                {"shred", double(RagdollPhysiology::SHRED_AT)},
                                                {"bleed", 1.0},
                                                {"pain", 1.0},
                                                {"ai", true}};

// The order fixes the order on screen and the index shared with _rows; TISSUE_ROW has to follow if
// the toughness row moves.
const std::array<AdvancedPanel::RowPlan, 5> AdvancedPanel::ROWS{{
    {"health", "HEALTH", HEALTH, HEALTH_STEP, "TRAUMA HE TAKES (ORGANS AND BLOOD LOSS KILL ANYWAY)"},
    {"tissue", "LIMB TOUGHNESS", TISSUE, TISSUE_STEP, "LOWER: LIMBS AND HEAD TEAR OFF EASIER"},
    {"shred", "SHREDDING", SHRED, FINE_STEP,
     "LOWER: HE FALLS TO BITS SOONER (LOW: PARTS BURST STRAIGHT OFF HIM)"},
    {"bleed", "BLEEDING", BLEED, FINE_STEP, "HOW FAST HIS WOUNDS BLEED"},
    {"pain", "PAIN", PAIN, FINE_STEP, "STAGGER, SHOCK AND SLACK FROM A HIT"},
}};

namespace {
constexpr size_t TISSUE_ROW = 1;
}  // namespace

AdvancedPanel::AdvancedPanel(const nlohmann::json& source, bool with_ai, bool with_reset)
    : ScrollContainer("AdvancedPanel"), _adv(DEFAULTS), _with_ai(with_ai) {
  set_horizontal_enabled(false);
  set_v_size_flags(SIZE_EXPAND_FILL);
  // A missing key or one of the wrong kind, such as a string for "pain", leaves the default in
  // place, so a partial or older source still gives a complete set.
  if (source.is_object())
    for (const auto& [key, fallback] : DEFAULTS.items())
      if (const auto it = source.find(key);
          it != source.end() && (fallback.is_boolean() ? it->is_boolean() : it->is_number()))
        _adv[key] = *it;
  for (size_t i = 0; i < ROWS.size(); ++i) {
    const RowPlan& r = ROWS[i];
    // Clamping comes before any slider exists. It also keeps toughness above zero, which log10
    // needs: a source value of 0 becomes 0.1.
    _adv[r.key] = std::clamp(_adv[r.key].get<double>(), r.range.lo, r.range.hi);
  }
  _column = add_child(std::make_unique<VBoxContainer>("Column"));
  _column->set_h_size_flags(SIZE_EXPAND_FILL);
  for (size_t i = 0; i < ROWS.size(); ++i) _add_row(i);
  if (with_ai) {
    _column->add_child(UiStyle::caption("AI"));
    auto* row = _column->add_child(std::make_unique<HBoxContainer>("Ai"));
    _ai_on = row->add_child(UiStyle::chip(AI_ON, [this] { _pick_ai(true); }));
    _ai_off = row->add_child(UiStyle::chip(AI_OFF, [this] { _pick_ai(false); }));
    _pick_ai(_adv["ai"].get<bool>());
  }
  if (with_reset) _column->add_child(UiStyle::chip(RESET, [this] { reset(); }));
}

void AdvancedPanel::_add_row(size_t i) {
  const RowPlan& plan = ROWS[i];
  auto* row = _column->add_child(std::make_unique<HBoxContainer>(plan.caption));
  Label* caption = row->add_child(UiStyle::label(plan.caption, TEXT_SIZE, DIM));
  caption->set_custom_minimum_size({CAPTION_W, 0});
  caption->set_vertical_alignment(VAlign::CENTER);
  const double lo = _position(i, plan.range.lo);
  HSlider* s = row->add_child(UiStyle::slider(lo, _position(i, plan.range.hi), plan.step));
  s->set_h_size_flags(SIZE_EXPAND_FILL);
  Label* value = row->add_child(UiStyle::label("", TEXT_SIZE));
  value->set_custom_minimum_size({VALUE_W, 0});
  value->set_horizontal_alignment(HAlign::RIGHT);
  value->set_vertical_alignment(VAlign::CENTER);
  _column->add_child(UiStyle::label(plan.note, NOTE_SIZE, DIM));
  _rows[i] = {s, value};
  // The position is set silently and before the signal is connected, so building the panel does
  // not write a slider-rounded value back over the source's own.
  s->set_value_no_signal(_position(i, _adv[plan.key].get<double>()));
  s->value_changed.connect(this, [this, i](double p) { _on_slider(i, p); });
  _show(i);
}

// Toughness 0.1 sits at -1, 1 at 0 and 5 at about 0.7, so tearing off easier gets more of the
// track than a linear scale would give it.
double AdvancedPanel::_position(size_t i, double value) {
  return i == TISSUE_ROW ? std::log10(value) : value;
}

double AdvancedPanel::_value(size_t i, double position) {
  const Range r = ROWS[i].range;
  // The slider's top is not a whole number of steps from its low end: it still means the top.
  if (position >= _position(i, r.hi) - SAME) return r.hi;
  // The clamp catches rounding in the power, so a position at the low end cannot yield a value
  // just under the range.
  return std::clamp(i == TISSUE_ROW ? std::pow(10.0, position) : position, r.lo, r.hi);
}

void AdvancedPanel::_on_slider(size_t i, double position) {
  _adv[ROWS[i].key] = _value(i, position);
  _show(i);
}

// Zero bleeding or pain reads NONE; every other multiplier has two decimals, so 1 gives "x1.00".
// Health is rounded to whole points.
std::string AdvancedPanel::_text(size_t i, double value) {
  char buf[32];
  const std::string key = ROWS[i].key;
  if (key == "health") {
    std::snprintf(buf, sizeof buf, "%d HP", int(std::lround(value)));
  } else if (key == "shred") {
    std::snprintf(buf, sizeof buf, "%.2f", value);
  } else if ((key == "bleed" || key == "pain") && value <= 0) {
    return "NONE";
  } else {
    std::snprintf(buf, sizeof buf, "x%.2f", value);
  }
  return buf;
}

void AdvancedPanel::_show(size_t i) {
  const double v = _adv[ROWS[i].key].get<double>();
  _rows[i].value->set_text(_text(i, v));
  // Compared with a tolerance because a value that went through log10 and back may miss the
  // default by a rounding error.
  const bool same = std::abs(v - DEFAULTS[ROWS[i].key].get<double>()) < SAME;
  _rows[i].value->set_font_color(same ? UiStyle::WHITE : UiStyle::ACCENT);
}

// The pointers stay null without the AI row, yet reset still calls this, so the stored value is
// updated either way. Both chips are set silently, which keeps one press from triggering the
// other's callback.
void AdvancedPanel::_pick_ai(bool on) {
  _adv["ai"] = on;
  if (_ai_on) _ai_on->set_pressed_no_signal(on);
  if (_ai_off) _ai_off->set_pressed_no_signal(!on);
}

void AdvancedPanel::reset() {
  _adv = DEFAULTS;
  for (size_t i = 0; i < ROWS.size(); ++i) {
    _rows[i].slider->set_value_no_signal(_position(i, _adv[ROWS[i].key].get<double>()));
    _show(i);
  }
  _pick_ai(true);
}

// The tuning values go in the order toughness, shredding, bleeding, pain. Without the AI row the
// ragdoll's own AI switch is left as it was.
void AdvancedPanel::apply(ActiveRagdoll* r) const {
  if (!r) return;
  r->set_max_health(float(_adv["health"].get<double>()));
  r->tune({float(_adv["tissue"].get<double>()), float(_adv["shred"].get<double>()),
           float(_adv["bleed"].get<double>()), float(_adv["pain"].get<double>())});
  if (_with_ai) r->ai_enabled = _adv["ai"].get<bool>();
}

// An unknown key returns a reference to a static empty string, which stays valid after the call.
const std::string& AdvancedPanel::value_text(const std::string& key) const {
  static const std::string NONE;
  for (size_t i = 0; i < ROWS.size(); ++i)
    if (key == ROWS[i].key) return _rows[i].value->text();
  return NONE;
}

bool AdvancedPanel::value_white(const std::string& key) const {
  for (size_t i = 0; i < ROWS.size(); ++i)
    if (key == ROWS[i].key) return _rows[i].value->color("font_color", UiStyle::WHITE) == UiStyle::WHITE;
  return false;
}

HSlider* AdvancedPanel::slider(const std::string& key) const {
  for (size_t i = 0; i < ROWS.size(); ++i)
    if (key == ROWS[i].key) return _rows[i].slider;
  return nullptr;
}
