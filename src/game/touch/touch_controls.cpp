// The first-person touch controls: the tables, the layout, entering and leaving the scene and
// the per-frame and physics updates.

#include "game/touch/touch_controls.h"

#include <algorithm>

#include "game/core/ui_style.h"
#include "game/modes/mode_host.h"
#include "game/player/player.h"
#include "game/touch/touch_layout.h"
#include "platform/input/input.h"
#include "platform/scene/scene.h"

namespace {
// One axis of a clamp into the area whose bounds may cross (a panel larger than the area): below
// the lower bound it takes the lower one, else the upper one, as the store places items.
float clamp_axis(float v, float lo, float hi) {
  if (v < lo) return lo;
  return v > hi ? hi : v;
}
}  // namespace

TouchControls::TouchControls(ModeHost* host) : Control("TouchControls"), host_(host) {
  set_anchors_preset(Preset::FULL_RECT);
  set_mouse_filter(MouseFilter::IGNORE);
  // It keeps watching through a pause, to let go the moment the game stops.
  set_process_mode(ProcessMode::ALWAYS);
  set_input_handling(true);
  set_ticking(true);
  set_frame_updating(true);
  resized.connect(this, [this] { relayout(); });
}

TouchControls::~TouchControls() = default;

// ---------------------------------------------------------------- the tables

TouchSpots TouchControls::default_spots(const Rect2& area) {
  const float L = area.position.x, T = area.position.y, R = area.end().x, B = area.end().y;
  TouchSpots out = {
      {"stick", TouchSpot::round({L + 260, B - 230}, STICK_R)},
      {"fire", TouchSpot::round({R - 250, B - 250}, 105)},
      {"jump", TouchSpot::round({R - 85, B - 330}, 65)},
      {"crouch", TouchSpot::round({R - 85, B - 120}, 65)},
      {"reload", TouchSpot::round({R - 270, B - 75}, 58)},
      {"aim", TouchSpot::round({R - 450, B - 260}, 68)},
      {"grab", TouchSpot::round({R - 440, B - 90}, 55)},
      {"grenade", TouchSpot::round({R - 420, B - 440}, 55)},
      {"kick", TouchSpot::round({R - 250, B - 460}, 55)},
      {"sprint", TouchSpot::round({L + 150, B - 470}, 60)},
  };
  // The bar: from PAD inside the right edge going left, each its width and a gap.
  float right = R - PAD;
  for (size_t i = 0; i < BAR.size(); ++i) {
    const float w = BAR_W[i];
    out.emplace_back(std::string(BAR[i]), TouchSpot::box({{right - w, T + PAD}, {w, BAR_H}}));
    right -= w + BAR_GAP;
  }
  return out;
}

TouchItems TouchControls::layout_items(const Rect2& area) {
  TouchItems out;
  for (auto& [id, spot] : default_spots(area)) {
    TouchItemSpec spec;
    spec.spot = spot;
    spec.keep = id == "stick" || id == "pause";
    const int b = index_of(id);
    spec.label = id == "stick" ? "MOVE" : b >= 0 ? std::string(BUTTONS[size_t(b)].label) : id;
    out.emplace_back(id, std::move(spec));
  }
  return out;
}

// ---------------------------------------------------------------- the layout

void TouchControls::relayout() {
  laid_out_ = true;
  version_ = TouchLayout::version();
  laid_size_ = size();
  area_ = TouchLayout::safe_area(*this);
  const bool lan = host_ && host_->in_lan_match();
  for (State& s : state_) s.spot.reset();
  order_count_ = 0;
  std::optional<TouchSpot> more_default;
  for (const auto& [id, def] : default_spots(area_)) {
    // The stick and II can never be hidden: without them there is no walking and no way out.
    const bool keep = id == "stick" || id == "pause";
    const std::optional<TouchSpot> spot = TouchLayout::place(SCREEN, id, def, area_, keep);
    if (id == "stick") {
      home_ = spot->centre();
      radius_ = spot->radius;
      stick_alpha_ = TouchLayout::alpha(SCREEN, id);
      continue;
    }
    if (id == "more") more_default = def;
    if (!spot) continue;
    const int b = index_of(lan && id == "arsenal" ? "swap" : id);
    State& s = state_[size_t(b)];
    s.spot = spot;
    s.size = TouchLayout::size_of(SCREEN, id);
    s.alpha = TouchLayout::alpha(SCREEN, id);
    order_[size_t(order_count_++)] = b;
  }
  const State& more = state_[size_t(index_of("more"))];
  if (more.spot) {
    _layout_panel(*more.spot, more.size);
  } else {
    // A hidden MORE can never open its panel; the panel still has its place by the default.
    more_open_ = false;
    _layout_panel(*more_default, 1.0f);
  }
}

void TouchControls::_layout_panel(const TouchSpot& anchor, float k) {
  const glm::vec2 cell(CELL_W * k, BAR_H * k);
  const float gap = CELL_GAP * k;
  const glm::vec2 size(2.0f * cell.x + 3.0f * gap, gap + 3.0f * (cell.y + gap));
  const Rect2& a = anchor.rect;
  glm::vec2 at;
  at.x = a.center().x > area_.center().x ? a.end().x - size.x : a.position.x;
  at.y = a.center().y < area_.center().y ? a.end().y + PANEL_GAP : a.position.y - PANEL_GAP - size.y;
  at.x = clamp_axis(at.x, area_.position.x, area_.end().x - size.x);
  at.y = clamp_axis(at.y, area_.position.y, area_.end().y - size.y);
  panel_ = Rect2(at, size);
  for (size_t i = 0; i < MORE.size(); ++i) {
    const glm::vec2 off(gap + float(i % 2) * (cell.x + gap), gap + float(i / 2) * (cell.y + gap));
    State& s = state_[size_t(index_of(MORE[i]))];
    s.spot = TouchSpot::box({at + off, cell});
    s.size = k;
    s.alpha = 1.0f;  // the panel's buttons ignore the global opacity
  }
}

std::optional<TouchSpot> TouchControls::spot_of(std::string_view id) const {
  const int b = index_of(id);
  return b < 0 ? std::nullopt : state_[size_t(b)].spot;
}

bool TouchControls::is_on(std::string_view id) const {
  const int b = index_of(id);
  return b >= 0 && state_[size_t(b)].on;
}

// ---------------------------------------------------------------- the scene and the updates

void TouchControls::on_enter_tree() {
  Control::on_enter_tree();
  font_ = UiStyle::font();
  scene_hold_.take(scene());
  was_paused_ = scene() && scene()->is_paused();
  was_shown_ = is_visible_in_tree();
  relayout();
}

void TouchControls::on_exit_tree() {
  // Nothing of these controls may stay pressed into the next view.
  _let_go(true);
  scene_hold_.release(scene());
  Control::on_exit_tree();
}

void TouchControls::frame_update(double dt) {
  (void)dt;
  _watch();
  if (!laid_out_ || size() != laid_size_ || TouchLayout::version() != version_) relayout();
  // A dead player keeps no toggle: nothing stays pressed into the next life.
  if (const Player* p = _player(); p && p->dead() && _any_toggle_on()) _let_go(true);
}

void TouchControls::tick(double dt) {
  (void)dt;
  _watch();
  const uint64_t now = scene() ? scene()->ticks_done() : 0;
  ActionMap& actions = Input::get().actions();
  for (size_t b = 0; b < state_.size(); ++b) {
    State& s = state_[b];
    if (!s.pending) continue;
    if (_held(int(b))) {
      s.pending = false;  // another finger or the toggle keeps it
    } else if (now > s.pressed_tick) {
      // Every press lasts through at least one physics update, however short the touch.
      actions.release(std::string(BUTTONS[b].action));
      s.pending = false;
    }
  }
}

void TouchControls::_watch() {
  const bool paused = scene() && scene()->is_paused();
  const bool shown = is_visible_in_tree();
  if ((paused && !was_paused_) || (!shown && was_shown_)) _let_go(false);
  was_paused_ = paused;
  was_shown_ = shown;
}

Player* TouchControls::_player() const {
  return host_ ? host_->host_player() : nullptr;
}

bool TouchControls::_katana() const {
  const Player* p = _player();
  return p && p->melee_on();
}

bool TouchControls::_live() const {
  const Player* p = _player();
  return is_visible_in_tree() && !(scene() && scene()->is_paused()) && p && p->is_mouse_captured();
}
