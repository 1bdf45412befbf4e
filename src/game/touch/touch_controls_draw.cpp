// The first-person touch controls: what a frame draws and the drawing itself.

#include <cmath>

#include "game/core/game.h"
#include "game/core/ui_style.h"
#include "game/modes/mode_host.h"
#include "game/touch/touch_controls.h"
#include "game/touch/touch_layout.h"
#include "platform/ui/canvas.h"

namespace {
// These are indices into BUTTONS and state_, looked up by id at compile time, so reordering the
// table does not break the comparisons below.
constexpr int FIRE = TouchControls::index_of("fire");
constexpr int GRAB = TouchControls::index_of("grab");
constexpr int MORE_BUTTON = TouchControls::index_of("more");
constexpr int SLOWMO = TouchControls::index_of("slowmo");
constexpr int XRAY = TouchControls::index_of("xray");
/// The open panel: a dark sheet under its buttons with a thin light edge.
constexpr glm::vec4 PANEL_FILL{0.05f, 0.06f, 0.07f, 0.85f};
constexpr glm::vec4 PANEL_EDGE{1.0f, 1.0f, 1.0f, 0.35f};
constexpr float PANEL_EDGE_W = 1.5f;
}  // namespace

// MORE_BUTTON, SLOWMO and XRAY mirror the state they switch rather than the finger, so they stay
// right when something else changes that state. Other buttons light while toggled on or while a
// finger that went down on them is still down.
bool TouchControls::_lit(int b) const {
  if (b == MORE_BUTTON) return more_open_;
  if (b == SLOWMO) return host_ && host_->slow_motion();
  if (b == XRAY) return Game::get().xray;
  return state_[size_t(b)].on || _touched(b);
}

// Entries are in paint order: stick, ordered buttons, then the open panel's sheet and the buttons
// on it. The span points into drawn_, which the next call overwrites, so use it before calling
// again.
std::span<const TouchControls::Drawn> TouchControls::drawn() {
  size_t n = 0;
  const Finger* thumb = nullptr;
  // At most one finger has this role, because _touch_down gives it out only when _stick_held() is
  // false.
  for (const Finger& f : fingers_)
    if (f.role == Finger::Role::STICK) thumb = &f;
  Drawn& stick = drawn_[n++];
  stick = Drawn{};
  stick.what = Drawn::What::STICK;
  stick.spot = TouchSpot::round(thumb ? thumb->base : home_, radius_);
  // _apply_stick keeps `at` within radius_ of `base`, so the knob's centre stays on or inside the
  // rim.
  stick.knob = thumb ? thumb->at - thumb->base : glm::vec2(0.0f);
  stick.lit = thumb != nullptr;
  stick.alpha = stick_alpha_;

  const auto button = [&](int b) {
    const State& s = state_[size_t(b)];
    // A button without a spot takes no entry, so n counts only what is really drawn.
    if (!s.spot) return;
    Drawn& d = drawn_[n++];
    d = Drawn{};
    d.button = b;
    d.spot = *s.spot;
    d.lit = _lit(b);
    d.label = b == GRAB && d.lit ? DROP : BUTTONS[size_t(b)].label;
    d.alpha = s.alpha;
    const float font = !d.spot.circle ? RECT_FONT : b == FIRE ? FIRE_FONT : ROUND_FONT;
    d.font_size = std::round(font * s.size);
  };
  for (int i = 0; i < order_count_; ++i) button(order_[size_t(i)]);
  if (more_open_) {
    Drawn& sheet = drawn_[n++];
    sheet = Drawn{};
    sheet.what = Drawn::What::PANEL;
    sheet.spot = TouchSpot::box(panel_);
    for (std::string_view id : MORE) button(index_of(id));
  }
  return {drawn_.data(), n};
}

void TouchControls::draw(Canvas& canvas) {
  // The font is fetched on the first draw and kept; it must be set before the button case
  // dereferences it.
  if (!font_) font_ = UiStyle::font();
  for (const Drawn& d : drawn()) {
    switch (d.what) {
      case Drawn::What::STICK:
        TouchLayout::draw_stick(canvas, d.spot.centre_at, d.spot.radius, d.knob, d.lit, d.alpha);
        break;
      case Drawn::What::PANEL:
        canvas.rect(d.spot.rect, PANEL_FILL);
        canvas.rect_outline(d.spot.rect, PANEL_EDGE, PANEL_EDGE_W);
        break;
      case Drawn::What::BUTTON:
        TouchLayout::draw_button(canvas, *font_, d.spot, d.label, d.lit, d.alpha, d.font_size);
        break;
    }
  }
}
