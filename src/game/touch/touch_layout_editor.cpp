// The touch layout editor: its panel, its canvas of items, the fingers and the pinch.

#include "game/touch/touch_layout_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "game/core/game_settings.h"
#include "game/core/ui_style.h"
#include "game/touch/touch_layout.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/scene/scene.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/color_rect.h"
#include "platform/ui/hbox_container.h"
#include "platform/ui/label.h"
#include "platform/ui/panel_container.h"
#include "platform/ui/ui_root.h"
#include "platform/ui/vbox_container.h"

namespace {
constexpr glm::vec4 DIM{0.0f, 0.0f, 0.0f, 0.55f};
constexpr float TITLE_SIZE = 34.0f;
constexpr float HINT_SIZE = 18.0f;
constexpr float ROW_SIZE = 22.0f;
constexpr float VALUE_W = 110.0f;  ///< px, the value between a stepper's buttons
constexpr float NAME_W = 300.0f;   ///< px, a stepper's name
constexpr float AREA_LINE = 2.0f;
constexpr glm::vec4 AREA_COLOR{1, 1, 1, 0.15f};
// Also the least opacity a shown item is drawn with here, so one set almost transparent can still
// be found on the canvas.
constexpr float HIDDEN_ALPHA = 0.35f;
constexpr glm::vec4 CROSS{0.9f, 0.15f, 0.12f, 1.0f};
constexpr float CROSS_W = 3.0f;
constexpr float PICK_W = 4.0f;
constexpr float PICK_OUT = 6.0f;  ///< px the pick outline stands outside the item
// Font sizes of the canvas's items, times the item's size factor.
constexpr float STICK_FONT = 22.0f;
constexpr float SLOT_FONT = 20.0f;
constexpr float RECT_FONT = 26.0f;
constexpr float ROUND_FONT = 22.0f;
constexpr float SLOT_GAP = 8.0f;  ///< px between slots, times the size factor
// The panel's nine places: fy in this order, and fx in this order for each.
constexpr std::array<float, 3> PLACE_FY = {0.5f, 0.0f, 1.0f};
constexpr std::array<float, 3> PLACE_FX = {0.5f, 0.25f, 0.75f};
// Both are weighed against covered square px. A side column costs 0.25 * 2000 = 500 and the top or
// bottom row 0.5 * 1000 = 500, so a corner place costs 1000 before any item is covered.
constexpr float COST_X = 2000.0f, COST_Y = 1000.0f;

std::string percent(float v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d%%", int(std::lround(v * 100.0f)));
  return buf;
}

float overlap(const Rect2& a, const Rect2& b) {
  const Rect2 i = a.intersection(b);
  return i.size.x * i.size.y;
}
}  // namespace

// An unknown key falls back to the first registered screen, which lets _load_items() dereference
// the looked-up screen without a check. The condition is evaluated before the string is moved
// from.
TouchLayoutEditor::TouchLayoutEditor(std::string screen)
    : CanvasLayer(LAYER, "TouchLayoutEditor"),
      screen_(TouchLayout::screen(screen) ? std::move(screen) : std::string(TouchLayout::screens()[0].key)) {
  set_process_mode(ProcessMode::ALWAYS);
  set_input_handling(true);
  set_frame_updating(true);
}

TouchLayoutEditor::~TouchLayoutEditor() = default;

TouchLayoutEditor* TouchLayoutEditor::open_on(Scene& scene, const std::string& screen) {
  return scene.root()->add_child(std::make_unique<TouchLayoutEditor>(screen));
}

void TouchLayoutEditor::on_enter_tree() {
  CanvasLayer::on_enter_tree();
  // Entering the tree again must neither add a second panel nor hold the back request twice, since
  // close() releases it only once.
  if (built_) return;
  built_ = true;
  // While the editor is open the back request closes it, as a cancel, instead of quitting.
  Input::get().hold_back_quit();
  // The widgets must exist before _refresh() writes to them. No items are loaded yet, so the first
  // refresh shows the pick hint; relayout() loads them once the canvas has a width.
  _build();
  _refresh();
}

// ---------------------------------------------------------------- the panel

void TouchLayoutEditor::_build() {
  backdrop_ = add_child(std::make_unique<ColorRect>(DIM, "Dim"));
  backdrop_->set_anchors_preset(Control::Preset::FULL_RECT);
  backdrop_->set_mouse_filter(MouseFilter::IGNORE);
  canvas_ = add_child(std::make_unique<Control>("Canvas"));
  canvas_->set_anchors_preset(Control::Preset::FULL_RECT);
  canvas_->set_mouse_filter(MouseFilter::IGNORE);
  canvas_->custom_draw = [this](Canvas& c) { _draw(c); };

  panel_ = add_child(std::make_unique<PanelContainer>("Panel"));
  panel_->set_custom_minimum_size({PANEL_W, 0});
  auto* column = panel_->add_child(std::make_unique<VBoxContainer>("Column"));
  column->add_child(UiStyle::label("TOUCH LAYOUT", TITLE_SIZE));
  column->add_child(UiStyle::label(HINT, HINT_SIZE));
  tabs_ = column->add_child(std::make_unique<HBoxContainer>("Tabs"));
  for (const TouchLayout::Screen& s : TouchLayout::screens()) {
    const std::string key(s.key);
    // The buttons are stored in the order of screens(), because _refresh() pairs button i with
    // screen i.
    tab_buttons_.push_back(
        tabs_->add_child(UiStyle::chip(std::string(s.title), [this, key] { _switch_to(key); })));
  }
  tabs_->set_visible(TouchLayout::screens().size() > 1);
  _build_item_view(column);
  _build_options_view(column);
  auto* bottom = column->add_child(std::make_unique<HBoxContainer>("Bottom"));
  const glm::vec2 btn{0, BTN_H};
  options_button_ = bottom->add_child(UiStyle::button(
      "OPTIONS",
      [this] {
        options_ = !options_;
        // The options view and a picked item exclude each other: opening the options drops the
        // pick, and _touch_down() leaves the options when an item is picked.
        if (options_) selected_.clear();
        _refresh();
      },
      ROW_SIZE, btn));
  reset_button_ = bottom->add_child(UiStyle::button(
      "RESET ALL",
      [this] {
        options_ ? TouchLayout::reset_globals() : TouchLayout::reset_screen(screen_);
        _refresh();
      },
      ROW_SIZE, btn));
  bottom->add_child(UiStyle::button(
      "DONE", [this] { close(); }, ROW_SIZE, btn));
}

// The returned label starts empty and is filled by _refresh(), which runs after each step. It
// therefore shows what the store holds after any clamping, not what the step asked for.
Label* TouchLayoutEditor::_stepper(VBoxContainer* column, const std::string& name,
                                   std::function<void(int)> step) {
  auto* row = column->add_child(std::make_unique<HBoxContainer>(name));
  auto* label = row->add_child(UiStyle::label(name, ROW_SIZE));
  label->set_custom_minimum_size({NAME_W, BTN_H});
  label->set_vertical_alignment(VAlign::CENTER);
  const glm::vec2 btn{BTN_H, BTN_H};
  row->add_child(UiStyle::button(
      "-",
      [this, step] {
        step(-1);
        _refresh();
      },
      ROW_SIZE, btn));
  auto* value = row->add_child(UiStyle::label("", ROW_SIZE));
  value->set_custom_minimum_size({VALUE_W, BTN_H});
  value->set_horizontal_alignment(HAlign::CENTER);
  value->set_vertical_alignment(VAlign::CENTER);
  row->add_child(UiStyle::button(
      "+",
      [this, step] {
        step(+1);
        _refresh();
      },
      ROW_SIZE, btn));
  return value;
}

void TouchLayoutEditor::_build_item_view(VBoxContainer* column) {
  item_view_ = column->add_child(std::make_unique<VBoxContainer>("ItemView"));
  item_name_ = item_view_->add_child(UiStyle::label(PICK_HINT, ROW_SIZE));
  item_rows_ = item_view_->add_child(std::make_unique<VBoxContainer>("ItemRows"));
  item_size_ = _stepper(item_rows_, "SIZE", [this](int d) {
    _step_item("scale", d, TouchLayout::ITEM_SCALE_MIN, TouchLayout::ITEM_SCALE_MAX);
  });
  item_opacity_ = _stepper(item_rows_, "OPACITY",
                           [this](int d) { _step_item("opacity", d, TouchLayout::OPACITY_MIN, 1.0); });
  auto* row = item_rows_->add_child(std::make_unique<HBoxContainer>("HideRow"));
  const glm::vec2 btn{0, BTN_H};
  hide_ = row->add_child(UiStyle::button(
      "HIDE",
      [this] {
        if (selected_.empty()) return;
        // The key's presence is the flag, here as in _refresh() and _draw(), and its value is not
        // read. Showing an item again therefore depends on set_item() dropping the key when it is
        // given false.
        const bool hidden = TouchLayout::item(screen_, selected_).contains("hidden");
        TouchLayout::set_item(screen_, selected_, "hidden", !hidden);
        _refresh();
      },
      ROW_SIZE, btn));
  row->add_child(UiStyle::button(
      "RESET BUTTON",
      [this] {
        if (!selected_.empty()) TouchLayout::reset_item(screen_, selected_);
        _refresh();
      },
      ROW_SIZE, btn));
}

void TouchLayoutEditor::_build_options_view(VBoxContainer* column) {
  options_view_ = column->add_child(std::make_unique<VBoxContainer>("OptionsView"));
  all_size_ = _stepper(options_view_, "ALL BUTTONS SIZE", [](int d) {
    TouchLayout::set_global("scale", _snap(TouchLayout::scale() + 0.1 * d));
  });
  all_opacity_ = _stepper(options_view_, "ALL BUTTONS OPACITY", [](int d) {
    TouchLayout::set_global("opacity", _snap(TouchLayout::opacity() + 0.1 * d));
  });
  auto* row = options_view_->add_child(std::make_unique<HBoxContainer>("StickRow"));
  Label* stick_name = row->add_child(UiStyle::label("STICK", ROW_SIZE));
  stick_name->set_custom_minimum_size({NAME_W, BTN_H});
  stick_name->set_vertical_alignment(VAlign::CENTER);
  stick_ =
      row->add_child(UiStyle::button("FLOATING",
                                     [this] {
                                       TouchLayout::set_global("stick_fixed", !TouchLayout::stick_fixed());
                                       _refresh();
                                     },
                                     ROW_SIZE, {0, BTN_H}));
  dead_zone_ = _stepper(options_view_, "STICK DEAD ZONE", [](int d) {
    // One press moves a single grid unit, 0.05, where the other steppers move 0.1.
    TouchLayout::set_global("dead_zone", _snap(TouchLayout::dead_zone() + double(SNAP) * d));
  });
  sensitivity_ = _stepper(options_view_, "LOOK SENSITIVITY", [](int d) {
    // This value lives in GameSettings, not in the layout store, so it is clamped here and written
    // by GameSettings::save() in close().
    GameSettings::mouse_sens = std::clamp(float(_snap(GameSettings::mouse_sens + 0.1 * d)),
                                          GameSettings::SENS_MIN, GameSettings::SENS_MAX);
  });
}

double TouchLayoutEditor::_snap(double v) {
  // The nearest multiple of SNAP, halves upwards; the tiny nudge keeps 1.95 + 0.1 at 2.05.
  return std::round(std::floor(v / double(SNAP) + 0.5 + 1e-6) * double(SNAP) * 100.0) / 100.0;
}

void TouchLayoutEditor::_step_item(const char* key, int dir, double lo, double hi) {
  if (selected_.empty()) return;
  const nlohmann::json o = TouchLayout::item(screen_, selected_);
  // A missing key stands for a factor of 1.0, the same default that _refresh() shows and a pinch
  // starts from.
  const double now = o.contains(key) ? o[key].get<double>() : 1.0;
  // A pinch stores sizes off the grid, and the first step brings them back to it: 1.23 + 0.1 =
  // 1.33 lies nearest to 27 units and becomes 1.35. Clamping comes last, so the limits hold even
  // after rounding.
  TouchLayout::set_item(screen_, selected_, key, std::clamp(_snap(now + 0.1 * dir), lo, hi));
}

// Rewrites the whole panel from the store and the editor's state, so a handler changes its data
// first and then calls this. items_ must already belong to screen_, as the picked item is looked
// up there.
void TouchLayoutEditor::_refresh() {
  for (size_t i = 0; i < tab_buttons_.size(); ++i)
    tab_buttons_[i]->set_pressed_no_signal(TouchLayout::screens()[i].key == screen_);
  item_view_->set_visible(!options_);
  options_view_->set_visible(options_);
  // Null when nothing is picked or the picked id is not among the loaded items. The rows are then
  // hidden, and the empty object below makes their values fall back to 100%.
  const TouchItemSpec* spec = _spec_of(selected_);
  item_name_->set_text(spec ? spec->label : PICK_HINT);
  item_name_->set_font_color(spec ? UiStyle::ACCENT : UiStyle::WHITE);
  item_rows_->set_visible(spec != nullptr);
  const nlohmann::json o = spec ? TouchLayout::item(screen_, selected_) : nlohmann::json::object();
  item_size_->set_text(percent(o.contains("scale") ? float(o["scale"].get<double>()) : 1.0f));
  item_opacity_->set_text(percent(o.contains("opacity") ? float(o["opacity"].get<double>()) : 1.0f));
  hide_->set_text(o.contains("hidden") ? "SHOW" : "HIDE");
  hide_->set_disabled(!spec || spec->keep);
  all_size_->set_text(percent(TouchLayout::scale()));
  all_opacity_->set_text(percent(TouchLayout::opacity()));
  stick_->set_text(TouchLayout::stick_fixed() ? "FIXED" : "FLOATING");
  dead_zone_->set_text(percent(TouchLayout::dead_zone()));
  char sens[16];
  std::snprintf(sens, sizeof sens, "%.2fx", GameSettings::mouse_sens);
  sensitivity_->set_text(sens);
  options_button_->set_text(options_ ? "BUTTONS" : "OPTIONS");
  reset_button_->set_text(options_ ? "RESET OPTIONS" : "RESET ALL");
  // The panel shrinks to its content.
  panel_->set_size(panel_->combined_minimum_size());
  _place_panel();
}

// ---------------------------------------------------------------- items and the panel's place

void TouchLayoutEditor::_load_items() {
  // relayout() compares against this size, so recording it here is what stops the items from being
  // loaded again every frame.
  canvas_size_ = canvas_->size();
  area_ = TouchLayout::safe_area(*canvas_);
  items_ = TouchLayout::screen(screen_)->layout_items(area_);
}

void TouchLayoutEditor::_switch_to(const std::string& screen) {
  screen_ = screen;
  selected_.clear();
  // A finger still down on the old screen becomes unknown, and input() then ignores its later
  // drags and its lift instead of moving an item of the new screen.
  fingers_.clear();
  pinch_.reset();
  _load_items();
  _refresh();
}

// The pointer leads into items_ and must not be kept across _load_items(), which replaces them.
const TouchItemSpec* TouchLayoutEditor::_spec_of(const std::string& id) const {
  for (const auto& [key, spec] : items_)
    if (key == id) return &spec;
  return nullptr;
}

std::optional<TouchSpot> TouchLayoutEditor::_spot_of(const std::string& id) const {
  const TouchItemSpec* spec = _spec_of(id);
  if (!spec) return std::nullopt;
  return TouchLayout::place(screen_, id, spec->spot, area_, true);
}

std::string TouchLayoutEditor::_item_at(glm::vec2 p) const {
  std::string best;
  // With a strict comparison against infinity, an item whose reach is infinite can never win, and
  // on equal scores the earlier item stays.
  float best_score = std::numeric_limits<float>::infinity();
  for (const auto& [id, spec] : items_) {
    // Asking for hidden items too keeps them pickable, which is the way to reach their SHOW
    // button.
    const std::optional<TouchSpot> spot = TouchLayout::place(screen_, id, spec.spot, area_, true);
    if (!spot) continue;
    const float score = TouchLayout::reach(*spot, p);
    if (score < best_score) best_score = score, best = id;
  }
  return best;
}

Rect2 TouchLayoutEditor::panel_rect() const {
  return panel_ ? Rect2(panel_->position(), panel_->size()) : Rect2();
}

float TouchLayoutEditor::panel_alpha() const {
  // A finger resting on an item does not fade the panel; it needs a drag step beyond MOVE_STEP, or
  // a running pinch.
  bool moving = pinch_.has_value();
  for (const auto& [f, rec] : fingers_) moving = moving || (!rec.id.empty() && rec.moved);
  return moving ? PANEL_FADED : 1.0f;
}

void TouchLayoutEditor::_place_panel() {
  const glm::vec2 size = panel_->combined_minimum_size();
  glm::vec2 best{0.0f};
  float best_cost = std::numeric_limits<float>::infinity();
  for (const float fy : PLACE_FY)
    for (const float fx : PLACE_FX) {
      // The fractions divide the space left beside the panel, not the area itself. With an area of
      // 1920 x 1080 at the origin and a panel of 680 x 600, fx 0.25 and fy 0.5 give 1240 * 0.25 =
      // 310 and 480 * 0.5 = 240.
      const glm::vec2 at = glm::round(area_.position + (area_.size - size) * glm::vec2(fx, fy));
      const Rect2 grown(at - glm::vec2(PANEL_CLEAR), size + glm::vec2(2.0f * PANEL_CLEAR));
      float cost = std::fabs(fx - 0.5f) * COST_X + std::fabs(fy - 0.5f) * COST_Y;
      for (const auto& [id, spec] : items_) {
        const std::optional<TouchSpot> spot = TouchLayout::place(screen_, id, spec.spot, area_, true);
        // The grown rectangle makes an item closer than PANEL_CLEAR count as covered. With the
        // weight of 20, covering 25 square px of the picked item costs as much as a step to a side
        // column.
        if (spot) cost += overlap(grown, spot->bounds()) * (id == selected_ ? SELECTED_WEIGHT : 1.0f);
      }
      // Equal costs keep the earlier place, so the order of PLACE_FY and PLACE_FX decides ties and
      // the centre is preferred.
      if (cost < best_cost) best_cost = cost, best = at;
    }
  panel_->set_position(best);
  panel_->set_size(size);
  panel_->modulate.w = panel_alpha();
}

void TouchLayoutEditor::frame_update(double dt) {
  (void)dt;
  relayout();
}

void TouchLayoutEditor::relayout() {
  if (!canvas_) return;
  // Items come once the canvas has a width, and again for every new size (a turned phone).
  if (canvas_->size().x > 0.0f && canvas_->size() != canvas_size_) {
    _load_items();
    _refresh();
  }
  // Needed every frame, because moving an item in _drag() does not call _refresh(); this is how
  // the panel gets out of the item's way and fades meanwhile.
  _place_panel();
}

// ---------------------------------------------------------------- the canvas

void TouchLayoutEditor::_draw(Canvas& canvas) {
  std::shared_ptr<Font> font = UiStyle::font();
  // The outline appears only where the usable area is smaller than the canvas; otherwise it would
  // just trace the canvas's edge.
  if (area_.size != canvas_size_) canvas.rect_outline(area_, AREA_COLOR, AREA_LINE);
  for (const auto& [id, spec] : items_) {
    const std::optional<TouchSpot> spot = TouchLayout::place(screen_, id, spec.spot, area_, true);
    if (!spot) continue;
    const bool hidden = TouchLayout::item(screen_, id).contains("hidden");
    const float a = hidden ? HIDDEN_ALPHA : std::max(HIDDEN_ALPHA, TouchLayout::alpha(screen_, id));
    const float k = TouchLayout::size_of(screen_, id);
    if (id == "stick" && spot->circle) {
      TouchLayout::draw_stick(canvas, spot->centre_at, spot->radius, {0, 0}, true, a);
      TouchLayout::draw_label(canvas, *font, spot->centre_at, spec.label, a, std::round(STICK_FONT * k));
    } else if (!spec.slots.empty() && !spot->circle) {
      // The slots share the height evenly and each gives up the gap at its lower end, the last one
      // too. Three slots in 240 px at factor 1 are 80 px apart and 72 px high.
      const float h = spot->rect.size.y / float(spec.slots.size());
      for (size_t i = 0; i < spec.slots.size(); ++i) {
        const Rect2 slot({spot->rect.position.x, spot->rect.position.y + h * float(i)},
                         {spot->rect.size.x, h - SLOT_GAP * k});
        TouchLayout::draw_button(canvas, *font, TouchSpot::box(slot), spec.slots[i], false, a,
                                 std::round(SLOT_FONT * k));
      }
    } else {
      TouchLayout::draw_button(canvas, *font, *spot, spec.label, false, a,
                               std::round((spot->circle ? ROUND_FONT : RECT_FONT) * k));
    }
    const Rect2 box = spot->bounds();
    if (hidden) {
      canvas.line(box.position, box.end(), CROSS, CROSS_W);
      canvas.line({box.end().x, box.position.y}, {box.position.x, box.end().y}, CROSS, CROSS_W);
    }
    if (id == selected_) {
      if (spot->circle) {
        canvas.circle_outline(spot->centre_at, spot->radius + PICK_OUT, UiStyle::ACCENT, PICK_W);
      } else {
        // Growing outwards by PICK_OUT on each side moves the corner by 6 px and adds 12 px to the
        // width and height.
        canvas.rect_outline({box.position - glm::vec2(PICK_OUT), box.size + glm::vec2(2.0f * PICK_OUT)},
                            UiStyle::ACCENT, PICK_W);
      }
    }
  }
}

glm::vec2 TouchLayoutEditor::_local(const InputEvent& event) const {
  const UiRoot* ui = canvas_->ui_root();
  const float scale = ui ? ui->content_scale() : 1.0f;
  // The scale is divided out before the canvas's position is subtracted. At scale 1.5 with the
  // canvas at the origin, an event at (600, 300) becomes (400, 200).
  return event.position / scale - canvas_->global_position();
}

void TouchLayoutEditor::input(InputEvent& event) {
  // close() frees the editor only later, so events can still arrive after it and must have no
  // effect.
  if (closing_ || !canvas_) return;
  if (event.type == InputEventType::KEY && event.is_action_pressed("ui_cancel") && !event.echo) {
    event.set_handled();
    close();
    return;
  }
  if (event.type != InputEventType::TOUCH && event.type != InputEventType::DRAG) return;
  const glm::vec2 p = _local(event);
  const bool known = fingers_.count(event.finger) > 0;
  if (event.type == InputEventType::TOUCH && event.pressed) {
    // A touch on the panel belongs to its buttons.
    if (panel_->is_visible() && panel_rect().contains(p)) return;
    // A touch that hits no item is recorded as well: its lift can clear the pick, and it can serve
    // as the second finger of a pinch.
    _touch_down(event.finger, p);
  } else if (!known) {
    // Touches that began on the panel were never recorded, so their drags and lifts pass on
    // unhandled to the panel's buttons.
    return;
  } else if (event.type == InputEventType::DRAG) {
    _drag(event.finger, p);
  } else {
    _lift(event.finger);
  }
  event.set_handled();
}

void TouchLayoutEditor::_touch_down(int finger, glm::vec2 p) {
  const std::string id = _item_at(p);
  Finger rec;
  rec.at = p;
  rec.id = id;
  // Keeping the offset stops the item from jumping under the finger. A touch at (490, 310) on a
  // centre at (500, 300) stores (10, -10), and a drag to (590, 310) then asks for the centre (600,
  // 300).
  if (const std::optional<TouchSpot> spot = _spot_of(id)) rec.off = spot->centre() - p;
  fingers_[finger] = rec;
  // Only the first finger picks. A second one landing on another item leaves the pick alone, so
  // the pinch resizes the item picked before.
  if (!id.empty() && fingers_.size() == 1) {
    selected_ = id;
    options_ = false;
  }
  if (fingers_.size() == 2 && !selected_.empty()) {
    auto it = fingers_.begin();
    const glm::vec2 a = it->second.at, b = std::next(it)->second.at;
    const nlohmann::json o = TouchLayout::item(screen_, selected_);
    // The lower bound on d0 keeps _drag() from dividing by zero or by a tiny distance when the
    // fingers land close together.
    pinch_ = Pinch{std::max(PINCH_MIN, glm::distance(a, b)),
                   o.contains("scale") ? float(o["scale"].get<double>()) : 1.0f};
    // Clearing the ids stops both fingers from dragging items, also after one of them lifts.
    // Marking them as moved keeps the last lift from looking like a tap on empty space, which
    // would drop the pick.
    for (auto& [f, r] : fingers_) r.id.clear(), r.moved = true;
  }
  _refresh();
}

void TouchLayoutEditor::_drag(int finger, glm::vec2 p) {
  Finger& rec = fingers_[finger];
  // The step is measured from the previous event, as rec.at is updated right after. The flag
  // matters for the panel's fading and for the deselecting in _lift(); the item itself follows
  // even shorter steps.
  if (glm::distance(p, rec.at) > MOVE_STEP) rec.moved = true;
  rec.at = p;
  if (pinch_ && fingers_.size() == 2 && !selected_.empty()) {
    auto it = fingers_.begin();
    const float d = glm::distance(it->second.at, std::next(it)->second.at);
    // The size is derived from the pinch's start, not from the last size, so rounding and clamping
    // do not add up. Starting at factor 1.0 with 200 px between the fingers, 300 px asks for 1.5.
    // Nothing is snapped, so the size changes smoothly.
    TouchLayout::set_item(screen_, selected_, "scale",
                          std::clamp(double(pinch_->s0 * d / pinch_->d0), TouchLayout::ITEM_SCALE_MIN,
                                     TouchLayout::ITEM_SCALE_MAX));
    _refresh();
  } else if (!rec.id.empty()) {
    // The limit applies to the centre that is asked for, not to the item's edges.
    const glm::vec2 to = glm::clamp(p + rec.off, area_.position, area_.end());
    TouchLayout::move(screen_, rec.id, to, area_);
  }
}

void TouchLayoutEditor::_lift(int finger) {
  // A copy, because the record is erased before its id and moved flag are tested.
  const Finger rec = fingers_[finger];
  fingers_.erase(finger);
  if (fingers_.size() < 2) pinch_.reset();
  // Only a still tap on empty space drops the pick, and only when no other finger is left. After a
  // tap on an item the id is set, so the item stays picked.
  if (rec.id.empty() && !rec.moved && fingers_.empty() && !selected_.empty()) selected_.clear();
  _refresh();
}

// ---------------------------------------------------------------- closing and read-outs

void TouchLayoutEditor::close() {
  if (closing_) return;
  // Set before anything else, so a listener of `closed` that calls close() again returns at once.
  // Saving and releasing the back request come before the signal, and listeners can still read the
  // editor because freeing comes last.
  closing_ = true;
  TouchLayout::save();
  GameSettings::save();
  Input::get().release_back_quit();
  closed.emit();
  free_later();
}

std::vector<std::string> TouchLayoutEditor::texts() const {
  std::vector<std::string> out;
  std::function<void(const Node*)> walk = [&](const Node* n) {
    const auto* c = dynamic_cast<const Control*>(n);
    // Returning here skips the whole subtree, so the labels inside a hidden view are left out
    // although they are not hidden themselves.
    if (c && !c->is_visible()) return;
    if (const auto* l = dynamic_cast<const Label*>(n)) out.push_back(l->text());
    if (const auto* b = dynamic_cast<const Button*>(n)) out.push_back(b->text());
    for (const auto& child : n->children()) walk(child.get());
  };
  if (panel_) walk(panel_);
  return out;
}

Button* TouchLayoutEditor::button(const std::string& text) const {
  Button* found = nullptr;
  std::function<void(Node*)> walk = [&](Node* n) {
    // Hidden controls are searched too, unlike in texts(). The first match in tree order wins, so
    // the "-" and "+" shared by all steppers lead to the first row, SIZE.
    if (auto* b = dynamic_cast<Button*>(n); b && b->text() == text && !found) found = b;
    for (const auto& child : n->children()) walk(child.get());
  };
  if (panel_) walk(panel_);
  return found;
}
