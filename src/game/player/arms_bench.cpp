// The pose screen's life: building the stage, opening and closing, the keys, the gun tabs and
// their sight list, and fitting the layout to the window.
#include "game/player/arms_bench.h"

#include <algorithm>

#include "game/core/game_settings.h"
#include "game/core/ui_style.h"
#include "game/player/arm_pose_editor.h"
#include "game/player/arm_presets.h"
#include "game/player/arms_bench_stage.h"
#include "game/player/player.h"
#include "game/player/workbench.h"
#include "game/weapons/gun_parts.h"
#include "game/weapons/guns.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/render/camera_3d.h"
#include "platform/render/directional_light_3d.h"
#include "platform/render/environment.h"
#include "platform/render/render_world.h"
#include "platform/scene/scene.h"
#include "platform/text/text_case.h"
#include "platform/ui/button.h"
#include "platform/ui/button_group.h"
#include "platform/ui/hbox_container.h"
#include "platform/ui/label.h"
#include "platform/ui/line_edit.h"
#include "platform/ui/offscreen_view.h"
#include "platform/ui/style_box.h"
#include "platform/ui/ui_root.h"

namespace {
// The stage's lights: a key light from above and in front, a cool rim light from behind.
constexpr glm::vec3 KEY_ROTATION{-0.85f, 0.6f, 0.0f};
constexpr float KEY_ENERGY = 2.0f;
constexpr glm::vec3 RIM_ROTATION{-0.3f, 2.6f, 0.0f};
constexpr float RIM_ENERGY = 1.2f;
constexpr glm::vec3 RIM_COLOR{0.75f, 0.82f, 1.0f};
// The top bar: its buttons' widths and fonts.
constexpr float DONE_W = 150, DONE_FONT = 22;
constexpr float TITLE_FONT = 26, TITLE_MIN_W = 170;
constexpr float TAB_FONT = 18;
constexpr float HISTORY_W = 120;
// A chip of the panels: its font and how a disabled one looks.
constexpr float BUTTON_FONT = 19;
constexpr glm::vec4 DISABLED_TEXT{1, 1, 1, 0.2f};
constexpr glm::vec4 DISABLED_FILL{1, 1, 1, 0.02f};
// The pad's repeat, split for reading.
constexpr double REPEAT_DELAY_S = ArmsBench::REPEAT[0];
constexpr double REPEAT_EVERY_S = ArmsBench::REPEAT[1];
// Frame times summed in floating point land a hair off a repeat's due time; a step due exactly
// at a frame's end is not taken early by that rounding.
constexpr double REPEAT_ROUNDING_S = 1e-9;

// The multisampling setting's index (off, 2x, 4x, 8x) as samples.
int msaa_samples(int index) {
  return index <= 0 ? 0 : 1 << std::min(index, 3);
}

bool has_display() {
  return GameSettings::hooks.has_display && GameSettings::hooks.has_display();
}

const std::string& gun_name(int i) {
  return Guns::WEAPONS[size_t(i)].name;
}
}  // namespace

Rect2 ArmsBench::safe_override;

ArmsBench::ArmsBench() : ScreenPanel("ArmPoses", "ARM POSES", nullptr) {
  set_layer(LAYER);
  _titled = false;
  _restore_pause = true;
  set_input_handling(true);
  set_frame_updating(true);
}

ArmsBench::~ArmsBench() = default;

void ArmsBench::on_enter_tree() {
  ScreenPanel::on_enter_tree();
  if (_vp) return;
  _build_stage();
  _build_ui();
}

// ---- building ------------------------------------------------------------------------------

void ArmsBench::_build_stage() {
  // 1. The view renders only while drawn: while the layer is shown.
  _env = Workbench::stage_environment();
  _vp = make_child<OffscreenView>("Stage");
  _vp->set_anchors_preset(Control::Preset::FULL_RECT);
  _vp->set_mouse_filter(MouseFilter::IGNORE);
  const bool phone = GameSettings::phone;
  _vp->set_msaa(phone ? msaa_samples(GameSettings::msaa) : Workbench::STAGE_MSAA);
  _vp->set_render_scale(phone ? GameSettings::render_scale : 1.0f);
  // 2.
  _vp->set_environment(_env);
  // 3.
  auto* key = _vp->make_child<DirectionalLight3D>("Key");
  key->energy = KEY_ENERGY;
  key->set_rotation(KEY_ROTATION);
  auto* rim = _vp->make_child<DirectionalLight3D>("Rim");
  rim->energy = RIM_ENERGY;
  rim->color = RIM_COLOR;
  rim->set_rotation(RIM_ROTATION);
  // 4.
  _cam = _vp->make_child<Camera3D>("Camera");
  _cam->fov_deg = FOV;
  _cam->near = NEAR;
  _place_camera();

  _stage = make_child<ArmsBenchStage>("StageSurface");
  _stage->set_anchors_preset(Control::Preset::FULL_RECT);
  _stage->on_event = [this](InputEvent& e) { stage_input(e); };
  _stage->custom_draw = [this](Canvas& c) { _draw_stage(c); };
}

std::unique_ptr<Button> ArmsBench::_btn(const std::string& text, std::function<void()> on_press, float w,
                                        bool toggle, float size) {
  auto b = UiStyle::chip(text, std::move(on_press));
  b->set_toggle_mode(toggle);
  b->set_custom_minimum_size({w, ROW});
  b->set_font_size_override(size > 0 ? size : BUTTON_FONT);
  b->set_color_override("font_disabled_color", DISABLED_TEXT);
  b->set_stylebox_override("disabled", StyleBox::flat(DISABLED_FILL));
  return b;
}

void ArmsBench::_build_ui() {
  _root = make_child<Control>("Layout");
  _root->set_mouse_filter(MouseFilter::IGNORE);
  // The top bar, across the panels' area.
  auto* bar = _root->add_child(std::make_unique<HBoxContainer>("TopBar"));
  bar->set_anchor(Control::SIDE_RIGHT, 1.0f);
  bar->set_offsets(PAD, PAD, -PAD, PAD + ROW);
  bar->set_separation(GAP);
  bar->set_mouse_filter(MouseFilter::IGNORE);
  auto done = _btn(
      "DONE", [this] { close(); }, DONE_W, false, DONE_FONT);
  done->set_name("Done");
  _done = bar->add_child(std::move(done));
  auto title = UiStyle::label("ARM POSES", TITLE_FONT);
  title->set_custom_minimum_size({TITLE_MIN_W, ROW});
  title->set_horizontal_alignment(HAlign::CENTER);
  title->set_vertical_alignment(VAlign::CENTER);
  bar->add_child(std::move(title));
  auto tabs = std::make_shared<ButtonGroup>();
  for (int i = 0; i < Guns::COUNT; ++i) {
    auto tab_btn = _btn(
        TextCase::upper(gun_name(i)), [this, i] { _show_tab(i); }, 0, true, TAB_FONT);
    tab_btn->set_name("Gun" + std::to_string(i));
    tab_btn->set_button_group(tabs);
    _tabs[size_t(i)] = bar->add_child(std::move(tab_btn));
  }
  auto filler = std::make_unique<Control>("Filler");
  filler->set_h_size_flags(Control::SIZE_EXPAND_FILL);
  filler->set_mouse_filter(MouseFilter::IGNORE);
  bar->add_child(std::move(filler));
  auto undo_btn = _btn(
      "UNDO", [this] { undo(); }, HISTORY_W, false);
  undo_btn->set_name("Undo");
  _undo_btn = bar->add_child(std::move(undo_btn));
  auto redo_btn = _btn(
      "REDO", [this] { redo(); }, HISTORY_W, false);
  redo_btn->set_name("Redo");
  _redo_btn = bar->add_child(std::move(redo_btn));
  _build_panels();
}

// ---- opening and closing -------------------------------------------------------------------

void ArmsBench::open_on(int gun) {
  // 1.
  if (is_open()) return;
  // 2.
  ArmPresets::load_saved();
  // 3.
  Scene* s = scene();
  _was_paused = s && s->is_paused();
  _was_back = Input::get().back_quits();
  Input::get().hold_back_quit();
  if (s) s->set_paused(true);
  _set_open(true);
  set_visible(true);
  _cover(true);
  // 4.
  const int shown = gun >= 0 ? std::min(gun, Guns::COUNT - 1) : tab;
  // 5.
  if (!_ed) {
    auto made = ArmPoseEditor::scene();
    made->_posed = -1;
    made->_other.reset();
    made->set_aimed(false);
    made->set_gun(shown);
    tab = made->gun();
    _ed = _vp->add_child(std::move(made));
    _cam->make_current();
  }
  _ed->set_frame_updating(true);
  // 6.
  _fit();
  _show_tab(shown);
}

void ArmsBench::close() {
  if (!is_open()) return;
  _commit();
  _leave_name_field();
  _touches.clear();
  _pinch.reset();
  _drag = {};
  _nudge.reset();
  _set_open(false);
  set_visible(false);
  _cover(false);
  // Nothing shows the rig while the screen is closed: its arms need not be laid meanwhile.
  if (_ed) _ed->set_frame_updating(false);
  if (Scene* s = scene()) s->set_paused(_was_paused);
  Input::get().release_back_quit();
  closed.emit();
}

void ArmsBench::on_exit_tree() {
  // A view that ends under the open screen leaves its world uncovered for the next one.
  if (is_open()) _cover(false);
  ScreenPanel::on_exit_tree();
}

void ArmsBench::_cover(bool on) {
  // The stage hides the whole view behind it: that world need not be drawn meanwhile.
  if (Scene* s = scene()) s->world().service<RenderWorld>().set_covered(on);
}

// ---- keys ----------------------------------------------------------------------------------

void ArmsBench::input(InputEvent& event) {
  if (!is_open() || event.type != InputEventType::KEY || !event.pressed) return;
  // 1.
  if (_name_focused()) {
    if (event.is_action("ui_cancel") && !event.echo) {
      event.set_handled();
      _leave_name_field();
    }
    return;
  }
  if (event.echo) return;
  // 2. The phone's back request arrives as the cancel action, so it closes the same way.
  if (event.is_action("ui_cancel")) {
    event.set_handled();
    close();
    return;
  }
  // 3.
  const Key k = event.key;
  if (k >= Key::DIGIT_1 && k <= Key::DIGIT_6 && !event.ctrl) {
    event.set_handled();
    _show_tab(int(k) - int(Key::DIGIT_1));
  } else if (event.ctrl && (k == Key::Y || (k == Key::Z && event.shift))) {
    event.set_handled();
    redo();
  } else if (event.ctrl && k == Key::Z) {
    event.set_handled();
    undo();
  } else if (event.ctrl && k == Key::S) {
    event.set_handled();
    _save_from_field();
  }
}

// ---- gun tabs ------------------------------------------------------------------------------

void ArmsBench::_show_tab(int i) {
  if (!_ed) return;
  // 1.
  if (!_shown.empty()) _commit();
  // 2.
  tab = std::clamp(i, 0, Guns::COUNT - 1);
  _ed->set_gun(tab);
  _ed->set_sight(Player::builds[size_t(tab)].get("sight"));
  // 3.
  const std::string& name = gun_name(tab);
  if (_shown.insert(name).second) {
    if (const ArmPose* p = ArmPresets::pose_for(name)) _put(*p);
  }
  // 4.
  for (int k = 0; k < Guns::COUNT; ++k)
    if (_tabs[size_t(k)]) _tabs[size_t(k)]->set_pressed_no_signal(k == tab);
  _sight_items.clear();
  _sight_index = 0;
  const GunSlotRecord* slot = GunParts::slot(name, "sight");
  _sight_items.push_back(slot ? slot->stock : "-");
  if (slot) {
    for (size_t k = 0; k < slot->parts.size(); ++k) {
      const std::string& id = slot->parts[k].first;
      _sight_items.push_back(GunParts::part_name(name, "sight", id));
      if (id == _ed->sight()) _sight_index = int(k + 1);
    }
  }
  // 5.
  _frame();
  _commit();
  _sync();
  _show_presets();
}

void ArmsBench::pick_sight(int k) {
  if (!_ed || k < 0 || k >= int(_sight_items.size())) return;
  const GunSlotRecord* slot = GunParts::slot(gun_name(tab), "sight");
  const bool part = slot && k > 0 && size_t(k) <= slot->parts.size();
  _ed->set_sight(part ? slot->parts[size_t(k - 1)].first : "");
  _sight_index = part ? k : 0;
}

void ArmsBench::_put(const ArmPose& p) {
  if (!_ed) return;
  _ed->_laying = 0;
  _ed->_apply(p);
  _sync();
}

// ---- every frame ---------------------------------------------------------------------------

void ArmsBench::frame_update(double dt) {
  (void)dt;
  if (!is_open()) return;
  _old_entries.clear();
  if (UiRoot* ui = UiRoot::find(scene()); ui && ui->viewport_size() != _fitted) _fit();
  // The first snapshot of a gun comes once the rig has laid its hands.
  if (!_has_history()) _commit();
  // The pad repeats in real time: the screen runs while the game stands still.
  _advance_nudge(scene() ? scene()->real_frame_delta() : dt);
}

void ArmsBench::_advance_nudge(double real_dt) {
  if (!_nudge) return;
  _nudge->held_s += real_dt;
  while (_nudge && _nudge->held_s > REPEAT_DELAY_S + REPEAT_ROUNDING_S) {
    _nudge->held_s -= REPEAT_EVERY_S;
    nudge(_nudge->axis, _nudge->sign);
  }
}

// ---- the layout ----------------------------------------------------------------------------

void ArmsBench::_fit() {
  const UiRoot* ui = UiRoot::find(scene());
  const glm::vec2 size = ui ? ui->viewport_size() : glm::vec2(1280, 720);
  _fitted = size;
  _scale = std::max(1.0f, std::min(size.x / FIT_SIZE.x, size.y / FIT_SIZE.y));
  const glm::vec2 area = size / _scale;
  _panels = _safe(area);
  if (!_root) return;
  // The interface has one scale for every layer, so the panels' area is carried back to its
  // units here: the layout stays in proportion to the window, at the layer's scale.
  _root->set_position(_panels.position * _scale);
  _root->set_size(_panels.size * _scale);
}

Rect2 ArmsBench::_safe(glm::vec2 area) const {
  const Rect2 whole({0, 0}, area);
  const UiRoot* ui = UiRoot::find(scene());
  const float window_per_unit = (ui ? ui->content_scale() : 1.0f) * _scale;
  // 1.
  if (safe_override.size.x > 0 && safe_override.size.y > 0) {
    const Rect2 r(safe_override.position / window_per_unit, safe_override.size / window_per_unit);
    return r.intersection(whole);
  }
  // 2.
  if (!GameSettings::phone || !has_display() || !ui) return whole;
  // 3.
  const Rect2 shown = ui->safe_area();  // interface units
  if (shown.size.x <= 0 || shown.size.y <= 0) return whole;
  const Rect2 mapped(shown.position / _scale, shown.size / _scale);
  if (!mapped.intersects(whole)) return whole;
  const Rect2 r = mapped.intersection(whole);
  const bool covers = r.size.x > area.x * 0.5f && r.size.y > area.y * 0.5f;
  return covers ? r : whole;
}

// ---- names ---------------------------------------------------------------------------------

std::string ArmsBench::text_of(Mode m) {
  return m == Mode::MOVE ? "MOVE" : "TURN";
}

std::string ArmsBench::text_of(Step s) {
  return s == Step::FINE ? "FINE" : "COARSE";
}

std::string ArmsBench::text_of(const Drag& d) {
  switch (d.kind) {
    case DragKind::NONE:
      return "";
    case DragKind::VIEW:
      return "view";
    case DragKind::MOVE:
      return "move";
    case DragKind::BALL:
      return "ball";
    case DragKind::ARROW:
      return "x" + std::to_string(d.axis);
    case DragKind::RING:
      return "r" + std::to_string(d.axis);
    case DragKind::PINCH:
      return "pinch";
    case DragKind::SPENT:
      return "none";
  }
  return "";
}

std::string ArmsBench::text_of(const Pick& p) {
  switch (p.what) {
    case Target::NOTHING:
      return "";
    case Target::HANDLE:
      return "h" + std::to_string(p.index);
    case Target::CENTRE:
      return "move";
    case Target::ARROW:
      return "x" + std::to_string(p.index);
    case Target::RING:
      return "r" + std::to_string(p.index);
  }
  return "";
}
