// Building the HUD: every element in its place, desktop layout first, then the phone moves.
#include "game/core/game_settings.h"
#include "game/core/ui_style.h"
#include "game/shell/body_chart.h"
#include "game/shell/hud.h"
#include "game/shell/hud_crosshair.h"
#include "game/shell/hud_scope.h"
#include "platform/ui/color_rect.h"
#include "platform/ui/label.h"
#include "platform/ui/panel_container.h"
#include "platform/ui/style_box.h"
#include "platform/ui/vbox_container.h"

namespace {
constexpr glm::vec4 white(float a) {
  return {1, 1, 1, a};
}

// Font sizes passed to _label. SMALL_SIZE serves the status, legend, help, weapon name and weapon
// detail alike, so a change to it resizes all five.
constexpr float TITLE_SIZE = 17;
constexpr float SMALL_SIZE = 11;
constexpr float COUNTER_SIZE = 13;
constexpr float LINE_SIZE = 12;
constexpr float TIME_SIZE = 15;
constexpr float COUNT_SIZE = 30;
constexpr float DEATH_SIZE = 40;
constexpr glm::vec4 PANEL_MARGINS{10, 6, 10, 6};

// Pins a control's corner at an anchor point of the screen plus an offset; it keeps its
// minimum size and grows away from the pinned corner.
void pin(Control* c, glm::vec2 anchor, glm::vec2 offset, Control::Grow h, Control::Grow v) {
  // Both sides of each axis share one anchor and one offset, so the rectangle starts with no size
  // and the minimum size alone decides how far it grows. Negative offsets move in from the right
  // or bottom edge: anchor {1, 1} with {-20, -10} puts the corner 20 px left of and 10 px above
  // the bottom right.
  c->set_anchor(Control::SIDE_LEFT, anchor.x);
  c->set_anchor(Control::SIDE_RIGHT, anchor.x);
  c->set_anchor(Control::SIDE_TOP, anchor.y);
  c->set_anchor(Control::SIDE_BOTTOM, anchor.y);
  c->set_offsets(offset.x, offset.y, offset.x, offset.y);
  c->set_grow_direction(h, v);
}

// Moves the control into the parent, which owns it from then on; the returned pointer is only
// borrowed. The mouse is ignored because a layer over the whole screen could otherwise take clicks
// meant for what lies beneath.
template <class T>
T* screen_wide(Node* parent, std::unique_ptr<T> c) {
  T* raw = parent->add_child(std::move(c));
  raw->set_anchors_preset(Control::Preset::FULL_RECT);
  raw->set_offsets(0, 0, 0, 0);
  raw->set_mouse_filter(MouseFilter::IGNORE);
  return raw;
}

VBoxContainer* column(Node* parent, const std::string& name, float separation) {
  auto* box = parent->add_child(std::make_unique<VBoxContainer>(name));
  box->set_separation(separation);
  box->set_mouse_filter(MouseFilter::IGNORE);
  return box;
}
}  // namespace

// Children draw in the order they are added, so the order of these calls is also the stacking
// order: the death text comes out over everything built before it.
void Hud::_build() {
  using G = Control::Grow;
  // Whole-screen layers first, so text draws over them.
  _tint = screen_wide(this, std::make_unique<ColorRect>(glm::vec4(TINT_COLOR.x, 0, 0, 0), "PainTint"));
  _scope = screen_wide(this, std::make_unique<HudScope>());
  _scope->hide();
  _crosshair = screen_wide(this, std::make_unique<HudCrosshair>());

  _build_title_block();
  _build_centre_block();
  _build_time_panel();
  _build_telemetry_panel();
  _build_weapon_panel();
  _build_health();

  _chart = add_child(std::make_unique<BodyChart>());
  _chart->set_mouse_filter(MouseFilter::IGNORE);
  // On desktop the chart takes the same corner and margins as the weapon panel, and it starts
  // hidden.
  pin(_chart, {1, 1}, {-MARGIN_SIDE, -MARGIN_BOTTOM}, G::BEGIN, G::BEGIN);
  _chart->hide();

  _death = _label(this, DEATH_TEXT, DEATH_SIZE, DEATH_COLOR);
  _death->set_name("DeathText");
  _death->set_horizontal_alignment(HAlign::CENTER);
  pin(_death, {0.5f, 0.5f}, {0, 0}, G::BOTH, G::BOTH);
  _death->hide();

  // Has to come last: it pins two panels and the chart a second time and measures the chart, so
  // they must already exist.
  if (GameSettings::phone) _place_for_phone();
}

void Hud::_build_title_block() {
  auto* block = column(this, "TitleBlock", 2);
  _title_block = block;
  pin(block, {0, 0}, {MARGIN_SIDE, MARGIN_TOP}, Control::Grow::END, Control::Grow::END);
  _title = _label(block, TITLE, TITLE_SIZE, white(1));
  // Reads the subtitle as it stands now, so _subtitle has to be set before the build to appear in
  // this first text.
  _status = _label(block, status_text(_subtitle, 0, false), SMALL_SIZE, white(0.55f));
  std::string legend;
  for (const char* line : XRAY_LEGEND) {
    // The break goes before a line and only once there is text, so entries A and B give "A\nB"
    // with no empty line at the end.
    if (!legend.empty()) legend += '\n';
    legend += line;
  }
  _legend = _label(block, legend, SMALL_SIZE, white(0.8f));
  _legend->hide();
  _help_text = help_text(HELP_SANDBOX, false);
  _help = _label(block, _help_text, SMALL_SIZE, white(0.7f));
  _help->set_autowrap(true);  // to the room beside the centre block, set each frame
  if (GameSettings::phone) _help->hide();
}

void Hud::_build_centre_block() {
  auto* block = column(this, "CentreBlock", LINE_GAP);
  _centre_block = block;
  // The block is pinned at the middle and grows both ways, so this width lies half to the left and
  // half to the right of the screen's centre line.
  block->set_custom_minimum_size({CENTRE_WIDTH, 0});
  pin(block, {0.5f, 0}, {0, MARGIN_TOP}, Control::Grow::BOTH, Control::Grow::END);
  _counter = _label(block, counter_text(0), COUNTER_SIZE, white(1));
  _notice = _label(block, "", LINE_SIZE, white(0.9f));
  // The loop variable is a reference to the pointer, so each new label lands in the member array;
  // with a copy the loops below would read pointers that were never set.
  for (Label*& l : _log_labels) l = _label(block, "", LINE_SIZE, white(0.92f));
  // One line each, cut at the end with an ellipsis where it is wider than the block: a long
  // line never widens the block into its neighbours or pushes the lines below it, and its
  // start, which names the body, always shows.
  _notice->set_clip_text(true);
  _notice->set_ellipsis(true);
  for (Label* l : _log_labels) {
    l->set_clip_text(true);
    l->set_ellipsis(true);
  }
  _counter->set_horizontal_alignment(HAlign::CENTER);
  _notice->set_horizontal_alignment(HAlign::CENTER);
  for (Label* l : _log_labels) l->set_horizontal_alignment(HAlign::CENTER);
}

void Hud::_build_time_panel() {
  _time_panel = _panel("TimePanel");
  pin(_time_panel, {1, 0}, {-MARGIN_SIDE, MARGIN_TOP}, Control::Grow::BEGIN, Control::Grow::END);
  auto* box = column(_time_panel, "Lines", 2);
  _time = _label(box, time_text(1.0), TIME_SIZE, white(1));
  _time->set_horizontal_alignment(HAlign::RIGHT);
}

// Pinned by its bottom left corner and growing upwards, so extra wound lines push the top edge up
// while the bottom edge stays put. It stays hidden until _update_focus has a ragdoll to show.
void Hud::_build_telemetry_panel() {
  _telemetry_panel = _panel("TelemetryPanel");
  _telemetry_panel->set_custom_minimum_size({TELEMETRY_MIN_WIDTH, 0});
  pin(_telemetry_panel, {0, 1}, {MARGIN_SIDE, -MARGIN_BOTTOM}, Control::Grow::END, Control::Grow::BEGIN);
  _telemetry = _label(_telemetry_panel, "", LINE_SIZE, white(0.9f));
  _telemetry_panel->hide();
}

void Hud::_build_weapon_panel() {
  _weapon_panel = _panel("WeaponPanel");
  pin(_weapon_panel, {1, 1}, {-MARGIN_SIDE, -MARGIN_BOTTOM}, Control::Grow::BEGIN, Control::Grow::BEGIN);
  auto* box = column(_weapon_panel, "Lines", 0);
  _weapon_name = _label(box, "PISTOL", SMALL_SIZE, white(0.6f));
  _weapon_count = _label(box, "12 / 12", COUNT_SIZE, white(1));
  _weapon_detail = _label(box, "9mm", SMALL_SIZE, white(0.6f));
  for (Label* l : {_weapon_name, _weapon_count, _weapon_detail}) l->set_horizontal_alignment(HAlign::RIGHT);
}

void Hud::_build_health() {
  auto* block = column(this, "Health", 4);
  _health_block = block;
  pin(block, {0.5f, 1}, {0, -MARGIN_BOTTOM}, Control::Grow::BOTH, Control::Grow::BEGIN);
  _health = _label(block, "HEALTH 100", COUNTER_SIZE, white(1));
  _health->set_horizontal_alignment(HAlign::CENTER);
  auto* track = block->add_child(std::make_unique<ColorRect>(white(0.15f), "Track"));
  track->set_custom_minimum_size(HEALTH_BAR);
  // The column would otherwise stretch the track to its own width, and the bar, which is sized in
  // fixed pixels, would no longer fill it at full health.
  track->set_h_size_flags(Control::SIZE_SHRINK_CENTER);
  track->set_mouse_filter(MouseFilter::IGNORE);
  _health_bar = track->add_child(std::make_unique<ColorRect>(health_color(1), "Bar"));
  _health_bar->set_mouse_filter(MouseFilter::IGNORE);
  // The offsets are relative to the track, the bar's parent, so the bar starts out covering it
  // exactly, in the colour for a health share of 1.
  _health_bar->set_offsets(0, 0, HEALTH_BAR.x, HEALTH_BAR.y);
}

// Each pin call replaces the anchors, offsets and grow directions, so nothing of the desktop
// position remains. Elements not named here keep their desktop place.
void Hud::_place_for_phone() {
  using G = Control::Grow;
  pin(_time_panel, {1, 0}, {-MARGIN_SIDE, PHONE_TIME_TOP}, G::BEGIN, G::END);
  pin(_weapon_panel, {1, 0}, {-MARGIN_SIDE, PHONE_WEAPON_TOP}, G::BEGIN, G::END);
  pin(_chart, {0, 0}, PHONE_CHART, G::END, G::END);
  // Telemetry starts to the right of the chart: a chart at x 10 that is 120 wide, with a gap of 8,
  // would give 138. The width is measured once, so a chart that grows later does not move the
  // panel.
  const float left = PHONE_CHART.x + _chart->combined_minimum_size().x + PHONE_CHART_GAP;
  pin(_telemetry_panel, {0, 0}, {left, PHONE_TELEMETRY_TOP}, G::END, G::END);
}

Label* Hud::_label(Node* parent, const std::string& text, float size, glm::vec4 color) {
  Label* l = parent->add_child(UiStyle::label(text, size, color));
  l->set_outline(OUTLINE_PX, OUTLINE);
  return l;
}

// The panel becomes a direct child of the HUD, whereas _label takes its parent as an argument.
// Every panel gets a style object of its own.
PanelContainer* Hud::_panel(const std::string& name) {
  auto* p = add_child(std::make_unique<PanelContainer>(name));
  auto style = StyleBox::flat(PANEL_FILL, PANEL_MARGINS);
  style->border_color = PANEL_BORDER;
  style->border_width = glm::vec4(1);
  p->set_panel_style(style);
  p->set_mouse_filter(MouseFilter::IGNORE);
  return p;
}
