// The battle's touch controls: the tables, the placement, entering and leaving the scene, the
// updates and the drawing.
#include "game/touch/battle_touch.h"

#include <algorithm>
#include <cmath>

#include "game/core/game.h"
#include "game/core/ui_style.h"
#include "game/modes/battle.h"
#include "game/modes/battle_setup_panel.h"
#include "game/modes/mode_host.h"
#include "game/touch/touch_layout.h"
#include "platform/input/input.h"
#include "platform/scene/scene.h"
#include "platform/system/system.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_root.h"

namespace {
// Resolved at compile time, so _lit() compares plain integers instead of names.
constexpr int SLOWMO = BattleTouch::index_of("slowmo");
constexpr int XRAY = BattleTouch::index_of("xray");
/// A stack slot's gap as a share of its height: 12 px under an 84 px button at size 1.
constexpr float SLOT_GAP = BattleTouch::GAP / BattleTouch::BAR_H;

// A missing control counts as hidden, so callers can pass a null pointer.
bool shown(const Control* c) {
  return c && c->is_visible();
}
}  // namespace

BattleTouch::BattleTouch(Battle* battle) : Control("BattleTouch"), battle_(battle) {
  set_anchors_preset(Preset::FULL_RECT);
  // The control covers the whole area and would otherwise catch mouse input meant for what lies
  // beneath.
  set_mouse_filter(MouseFilter::IGNORE);
  // It keeps watching through a pause, to let go the moment the game stops.
  set_process_mode(ProcessMode::ALWAYS);
  set_input_handling(true);
  set_ticking(true);
  set_frame_updating(true);
}

BattleTouch::~BattleTouch() = default;

// ---------------------------------------------------------------- the tables

TouchSpots BattleTouch::default_spots(const Rect2& area, float margin) {
  const float L = area.position.x, T = area.position.y, R = area.end().x, B = area.end().y;
  const float C = area.center().y;
  const float col = R - PAD - SIDE_W;
  // Slots plus the gaps between them: at 84 px and 12 px, three slots would take 3 * 84 + 2 * 12 =
  // 276 px.
  const float stack_h = float(STACK_N) * BAR_H + float(STACK_N - 1) * GAP;
  return {
      {"pause", TouchSpot::box({{R - 112, T + PAD}, {96, BAR_H}})},
      {"slowmo", TouchSpot::box({{R - 314, T + PAD}, {SIDE_W, BAR_H}})},
      {"xray", TouchSpot::box({{R - 516, T + PAD}, {SIDE_W, BAR_H}})},
      {"up", TouchSpot::box({{col, C - 150}, {SIDE_W, BAR_H}})},
      {"down", TouchSpot::box({{col, C - 54}, {SIDE_W, BAR_H}})},
      {"stack", TouchSpot::box({{col, B - PAD - stack_h}, {SIDE_W, stack_h}})},
      {"stick", TouchSpot::round({std::max(L, margin) + 260, B - 230}, STICK_R)},
  };
}

TouchItems BattleTouch::layout_items(const Rect2& area) {
  static constexpr std::pair<std::string_view, std::string_view> LABELS[] = {
      {"pause", "II"},  {"slowmo", "SLOW-MO"}, {"xray", "X-RAY"}, {"up", "UP"},
      {"down", "DOWN"}, {"stack", "CAMERA"},   {"stick", "MOVE"}};
  TouchItems out;
  // A margin of 0 gives the layout without the setup panel, unlike place().
  for (auto& [id, spot] : default_spots(area, 0.0f)) {
    TouchItemSpec spec;
    spec.spot = spot;
    // Must name the same ids as `keep` in place(), or the two would disagree on what can be
    // hidden.
    spec.keep = id == "pause" || id == "stick" || id == "stack";
    for (const auto& [key, label] : LABELS)
      if (key == id) spec.label = label;
    if (id == "stack") spec.slots = {"END BATTLE", "FREE CAM", "PREV", "NEXT / UNDO"};
    out.emplace_back(id, std::move(spec));
  }
  return out;
}

// ---------------------------------------------------------------- the placement

void BattleTouch::place() {
  area_ = TouchLayout::safe_area(*this);
  // The stick makes room for the setup panel only while that panel is visible.
  margin_ = battle_ && shown(battle_->setup_panel()) ? BattleSetupPanel::SETUP_W : 0.0f;
  const bool following = battle_ && battle_->follow();
  // Starts the list over; _add() then overwrites the old entries from the front.
  placed_count_ = 0;
  for (const auto& [id, def] : default_spots(area_, margin_)) {
    // There is no free flight while following, so the height buttons go. The stick keeps its spot,
    // but drawn() leaves it out.
    if (following && (id == "up" || id == "down")) continue;
    // II, the stick and the stack can never be hidden: without them there is no way out, no
    // flight and no following.
    const bool keep = id == "pause" || id == "stick" || id == "stack";
    const std::optional<TouchSpot> spot = TouchLayout::place(SCREEN, id, def, area_, keep);
    if (!spot) continue;
    const float size = TouchLayout::size_of(SCREEN, id);
    const float alpha = TouchLayout::alpha(SCREEN, id);
    if (id == "stick") {
      stick_ = *spot;
      stick_alpha_ = alpha;
    } else if (id == "stack") {
      _place_stack(*spot, size, alpha);
    } else {
      _add(index_of(id), *spot, size, alpha);
    }
  }
}

// Turns the single stack spot into the buttons that fit the battle's current state. The order in
// `ids` is the order of the slots, counted from the end where the stack starts.
void BattleTouch::_place_stack(const TouchSpot& stack, float size, float alpha) {
  std::array<int, STACK_N> ids{};
  int n = 0;
  if (!battle_) return;
  if (battle_->phase() == Battle::Phase::SETUP) {
    ids[size_t(n++)] = index_of("undo");
  } else if (!battle_->follow()) {
    ids[size_t(n++)] = index_of("follow");
  } else {
    for (std::string_view id : {"next", "prev", "free", "control"}) ids[size_t(n++)] = index_of(id);
  }
  // Offered only once the battle is over and neither the results nor the win plate is on show.
  if (battle_->phase() == Battle::Phase::OVER && !shown(battle_->results()) && !shown(battle_->win_plate()))
    ids[size_t(n++)] = index_of("end");
  const Rect2& r = stack.rect;
  // Solves the stack's height for one slot, so a resized stack keeps its proportions. With four
  // slots, 372 px and a gap share of 12/84, h is 372 / (4 + 3/7) = 84 and the step is 96.
  const float h = r.size.y / (float(STACK_N) + float(STACK_N - 1) * SLOT_GAP);
  const float step = h * (1.0f + SLOT_GAP);
  // A stack in the upper half fills downwards, any other fills upwards. Filling up from a bottom
  // edge at 1000 with h = 84 and a step of 96 puts the first slots at y = 916 and 820.
  const bool from_top = r.center().y < area_.center().y;
  for (int i = 0; i < n; ++i) {
    const float y = from_top ? r.position.y + float(i) * step : r.end().y - h - float(i) * step;
    _add(ids[size_t(i)], TouchSpot::box({{r.position.x, y}, {r.size.x, h}}), size, alpha);
  }
}

void BattleTouch::_add(int b, const TouchSpot& spot, float size, float alpha) {
  placed_[size_t(placed_count_++)] = {b, spot, size, alpha};
}

// Answers from the last place() and doesn't place anew; empty when the button isn't currently
// placed.
std::optional<TouchSpot> BattleTouch::spot_of(std::string_view id) const {
  const int b = index_of(id);
  for (const Placed& p : buttons())
    if (p.button == b) return p.spot;
  return std::nullopt;
}

// ---------------------------------------------------------------- the scene and the updates

void BattleTouch::on_enter_tree() {
  Control::on_enter_tree();
  font_ = UiStyle::font();
  scene_hold_.take(scene());
  // Both flags start from the present state, so the first _watch() doesn't mistake it for a
  // change.
  was_paused_ = scene() && scene()->is_paused();
  was_shown_ = _shown();
  place();
}

void BattleTouch::on_exit_tree() {
  // The battle may live on after this control leaves, so its flight input is zeroed first.
  _let_go();
  scene_hold_.release(scene());
  Control::on_exit_tree();
}

void BattleTouch::tick(double dt) {
  (void)dt;
  // Watched from here and from frame_update(): whichever runs first sees the change, and the other
  // finds the flags already up to date.
  _watch();
}

void BattleTouch::frame_update(double dt) {
  (void)dt;
  _watch();
}

bool BattleTouch::_shown() const {
  return is_visible_in_tree() && !(battle_ && battle_->playing);
}

void BattleTouch::_watch() {
  // Inside a fighter the first-person controls take the screen; back at the spectator camera
  // these come back.
  const bool playing = battle_ && battle_->playing;
  // Has to come before _shown(), which depends on the visibility set here.
  if (is_visible() == playing) set_visible(!playing);
  const bool paused = scene() && scene()->is_paused();
  const bool now_shown = _shown();
  // Acts only on the change into a pause or out of view, not on every update spent in that state.
  if ((paused && !was_paused_) || (!now_shown && was_shown_)) _let_go();
  was_paused_ = paused;
  was_shown_ = now_shown;
}

// Without this the battle would go on flying with the last stick and rise values, as no finger
// would be left to reset them. The fingers are cleared even without a battle.
void BattleTouch::_let_go() {
  fingers_.fill(Finger{});
  if (!battle_) return;
  battle_->fly_stick = glm::vec2(0.0f);
  battle_->fly_rise = 0.0f;
}

int64_t BattleTouch::_now() {
  return clock_ms ? clock_ms() : System::ticks_msec();
}

// The inverse of _window(). At scale 2 and a global x of 10, window x 100 becomes 100 / 2 - 10 =
// 40, and (40 + 10) * 2 leads back to 100.
glm::vec2 BattleTouch::_local(glm::vec2 window_px) const {
  const UiRoot* ui = ui_root();
  const float scale = ui ? ui->content_scale() : 1.0f;
  return window_px / scale - global_position();
}

glm::vec2 BattleTouch::_window(glm::vec2 local) const {
  const UiRoot* ui = ui_root();
  const float scale = ui ? ui->content_scale() : 1.0f;
  return (local + global_position()) * scale;
}

// ---------------------------------------------------------------- drawing

bool BattleTouch::_lit(int b) const {
  if (b == SLOWMO) return battle_ && battle_->host() && battle_->host()->slow_motion();
  if (b == XRAY) return Game::get().xray;
  return _touched(b);
}

// Places everything again on each call, so a change of phase or camera shows at once. The returned
// span points into drawn_ and is overwritten by the next call.
std::span<const BattleTouch::Drawn> BattleTouch::drawn() {
  place();
  size_t n = 0;
  if (battle_ && !battle_->follow()) {
    const Finger* thumb = nullptr;
    for (const Finger& f : fingers_)
      if (f.role == Finger::Role::STICK) thumb = &f;
    Drawn& stick = drawn_[n++];
    stick = Drawn{};
    stick.what = Drawn::What::STICK;
    // While held, the stick is drawn around the finger's own centre; otherwise it rests at its
    // placed spot with the knob in the middle.
    stick.spot = TouchSpot::round(thumb ? thumb->centre : stick_.centre_at, stick_.radius);
    stick.knob = thumb ? thumb->knob : glm::vec2(0.0f);
    stick.lit = thumb != nullptr;
    stick.alpha = stick_alpha_;
  }
  for (const Placed& p : buttons()) {
    Drawn& d = drawn_[n++];
    d = Drawn{};
    d.button = p.button;
    d.spot = p.spot;
    d.label = BUTTONS[size_t(p.button)].label;
    d.lit = _lit(p.button);
    d.alpha = p.alpha;
    // The text grows with the button's chosen size and is rounded to a whole font size.
    d.font_size = std::round(BUTTON_FONT * p.size);
  }
  return {drawn_.data(), n};
}

void BattleTouch::draw(Canvas& canvas) {
  if (!font_) font_ = UiStyle::font();
  for (const Drawn& d : drawn()) {
    if (d.what == Drawn::What::STICK) {
      TouchLayout::draw_stick(canvas, d.spot.centre_at, d.spot.radius, d.knob, d.lit, d.alpha);
    } else if (font_) {
      TouchLayout::draw_button(canvas, *font_, d.spot, d.label, d.lit, d.alpha, d.font_size);
    }
  }
}
