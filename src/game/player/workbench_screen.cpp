// The workbench screen around the column: the 3D stage with the shown gun, the slot cards and
// their leader lines, the pop-ups of parts, the tabs, the buttons and the keys.
#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "game/core/game.h"
#include "game/core/sfx.h"
#include "game/core/ui_style.h"
#include "game/player/player.h"
#include "game/player/slot_card.h"
#include "game/player/stage_surface.h"
#include "game/player/workbench.h"
#include "game/weapons/gun_parts.h"
#include "platform/input/input_event.h"
#include "platform/math/math_util.h"
#include "platform/render/camera_3d.h"
#include "platform/render/directional_light_3d.h"
#include "platform/render/environment.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/render_world.h"
#include "platform/scene/scene.h"
#include "platform/text/text_case.h"
#include "platform/ui/button.h"
#include "platform/ui/button_group.h"
#include "platform/ui/hbox_container.h"
#include "platform/ui/label.h"
#include "platform/ui/line_edit.h"
#include "platform/ui/offscreen_view.h"
#include "platform/ui/panel_container.h"
#include "platform/ui/style_box.h"
#include "platform/ui/ui_root.h"
#include "platform/ui/vbox_container.h"

namespace {
// The stage.
constexpr glm::vec3 SKY_TOP{0.75f, 0.77f, 0.8f};
constexpr glm::vec3 SKY_HORIZON{0.45f, 0.46f, 0.48f};
constexpr glm::vec3 GROUND_HORIZON{0.3f, 0.3f, 0.32f};
constexpr glm::vec3 GROUND_BOTTOM{0.12f, 0.12f, 0.13f};
constexpr float AMBIENT_ENERGY = 0.9f;
constexpr float KEY_ENERGY = 2.2f;
constexpr glm::vec3 KEY_ROTATION{-0.85f, -1.2f, 0.0f};
constexpr float RIM_ENERGY = 1.4f;
constexpr glm::vec3 RIM_COLOR{0.75f, 0.82f, 1.0f};
constexpr glm::vec3 RIM_ROTATION{-0.3f, 1.9f, 0.0f};
constexpr float FOV = 30.0f;
constexpr float MIN_LENGTH = 0.55f;  // m: the shortest gun length the distance is framed for
constexpr float DIST_PER_LENGTH = 2.15f;
constexpr float LENS_SHIFT = 0.09f;  // of the camera distance, toward the camera's right
constexpr float TILT_LIMIT = 1.2f;
// Factors on the camera distance for one wheel notch, so a value below 1 brings the gun nearer.
constexpr float ZOOM_IN = 0.9f, ZOOM_OUT = 1.1f;
constexpr float TOP_ROW_Y = -0.005f;  // m: slot points at least this high get an upper card
constexpr float HL_ALPHA = 0.55f;
// Cards and leader lines.
constexpr float CARD_STEP = Workbench::CARD.x + 16;
constexpr float LEADER_WIDTH = 1.5f;
constexpr float LEADER_DOT = 5.0f, LEADER_CORE = 2.5f;
constexpr glm::vec4 LEADER_COLOR{0.55f, 0.72f, 0.95f, 0.7f};
// The pop-up of a slot.
constexpr glm::vec4 POP_FILL{0.09f, 0.095f, 0.105f, 0.97f};
constexpr float POP_MARGIN = 6;
constexpr float POP_GAP = 2;
constexpr float POP_OFFSET = 4;  // from the card's edge
constexpr glm::vec2 ENTRY_MIN{Workbench::CARD.x + 60, 34};
constexpr float ENTRY_SIZE = 15;
constexpr glm::vec4 REFUSED_COLOR{1, 1, 1, 0.3f};
constexpr const char* STOCK_TAG = "  (STOCK)";
constexpr const char* NOT_WITH = "  - NOT WITH ";
// The heading, the buttons and the help line.
constexpr glm::vec2 HEADING_AT{40, 30};
constexpr float HEADING_GAP = 8;
constexpr float HEADING_SIZE = 34;
constexpr float TITLE_SIZE = 14;
constexpr glm::vec4 TITLE_COLOR{1, 1, 1, 0.6f};
constexpr float TAB_GAP = 6;
constexpr float BUTTONS_LEFT = 30, BUTTONS_UP = 150;
constexpr float BUTTON_SIZE = 22;
constexpr glm::vec2 BUTTON_MIN{300, 42};
constexpr float HELP_UP = 40;
constexpr float HELP_SIZE = 13;
constexpr glm::vec4 HELP_COLOR{1, 1, 1, 0.7f};
constexpr const char* HELP =
    "ENTER  apply      V / ESC  cancel      1-6  gun      drag  turn      wheel  zoom      "
    "right-click a card  its own part      x  delete a preset";
constexpr const char* WRITE_FAILED_LINE = "Workbench: COULD NOT WRITE WORKBENCH.CFG";

const std::string& gun_name(int i) {
  return Guns::WEAPONS[size_t(i)].name;
}

// "rifle (45 rds)": the gun and its parts in entry order, or "as it comes".
std::string describe(int gun, const GunBuild& b) {
  std::string parts;
  for (const auto& [slot, id] : b)
    parts += (parts.empty() ? "" : ", ") + GunParts::part_name(gun_name(gun), slot, id);
  return TextCase::lower(gun_name(gun)) + " (" +
         (b.empty() ? std::string("as it comes") : TextCase::lower(parts)) + ")";
}

// Depth-first walk that calls fn on the node itself first and then on its children. A null node is
// accepted, so callers may pass _model before a gun has been built.
template <class F>
void each_mesh(Node* node, F&& fn) {
  if (!node) return;
  if (auto* m = dynamic_cast<MeshInstance3D*>(node)) fn(m);
  for (const auto& c : node->children()) each_mesh(c.get(), fn);
}
}  // namespace

Workbench::~Workbench() = default;

// ---- opening, applying, closing ------------------------------------------------------------

void Workbench::open_on(int gun, bool over) {
  if (is_open()) return;
  _over = over;
  builds = Player::builds;
  _base = builds;
  _trash.clear();
  if (Scene* s = scene()) s->set_paused(true);
  _cover(true);
  _set_open(true);
  set_visible(true);
  if (!_in_menu) {
    if (_host) _host->show_hud(false);
    if (_host) _host->capture_pointer(false);
  }
  const Player* p = _player();
  show_tab(gun >= 0 ? gun : (p ? p->current() : 0));
}

// Copies the changed builds to the player, writes the store and the log, then closes. A gun
// changed and then put back equals its _base entry, so it is skipped. If nothing differs, no file
// is written and the screen just closes.
void Workbench::apply() {
  if (!is_open()) return;
  std::string changed;
  for (int i = 0; i < Guns::COUNT; ++i) {
    const GunBuild& b = builds[size_t(i)];
    if (b == _base[size_t(i)]) continue;
    // A live player takes the build through set_build; without one, as when no game is running,
    // the shared Player::builds is written directly.
    if (Player* p = _player()) {
      p->set_build(i, b);
    } else {
      Player::builds[size_t(i)] = b;
    }
    changed += (changed.empty() ? "" : ", ") + describe(i, b);
  }
  if (!changed.empty()) {
    // This must follow the loop, because save() writes Player::builds and not the working copy.
    // The result is held back so the line about the change is logged ahead of the one about a
    // failed write.
    const bool written = save();
    Game::get().log_event("Workbench: " + changed);
    if (!written) Game::get().log_event(WRITE_FAILED_LINE);
  }
  close();
}

// Discards whatever was not applied, as the next open_on() copies Player::builds afresh. Nodes
// dropped here stay in _trash until that next opening or destruction, since frame_update() does
// nothing while the screen is closed.
void Workbench::close() {
  if (!is_open()) return;
  _close_pop();
  _drag = false;
  _set_open(false);
  set_visible(false);
  _cover(false);
  if (!_over) {
    if (Scene* s = scene()) s->set_paused(false);
    if (!_in_menu) {
      if (_host) _host->show_hud(true);
      if (_host) _host->capture_pointer(true);
    }
  }
  _over = false;
  // Emitted last, once the open state, cover, pause and _over are all reset, so a listener sees
  // the screen fully closed.
  closed.emit();
}

void Workbench::_cover(bool on) {
  // The stage hides the whole view behind it: that world need not be drawn meanwhile.
  if (Scene* s = scene()) s->world().service<RenderWorld>().set_covered(on);
}

// ---- tabs, picks and refreshing --------------------------------------------------------------

void Workbench::show_tab(int i) {
  tab = std::clamp(i, 0, Guns::COUNT - 1);
  _yaw = YAW;
  _tilt = TILT;
  _zoom = 1.0f;
  for (int k = 0; k < Guns::COUNT; ++k)
    if (_tabs[size_t(k)]) _tabs[size_t(k)]->set_pressed_no_signal(k == tab);
  _close_pop();
  _refresh(true);
}

// An empty id means the slot's own part and erases the entry, so a build holds just the slots that
// differ from stock. An unknown slot or part leaves everything unchanged. Clashes are not tested
// here: the pop-up disables the entries that would clash.
void Workbench::pick(std::string_view slot, std::string_view id) {
  const GunSlotRecord* s = GunParts::slot(gun_name(tab), slot);
  if (!s || (!id.empty() && !s->part(id))) return;
  GunBuild b = builds[size_t(tab)];
  if (id.empty()) {
    b.erase(slot);
  } else {
    b.set(slot, id);
  }
  builds[size_t(tab)] = std::move(b);
  // When a pop-up entry was clicked, slot and id view strings held by that entry's callback.
  // Closing moves the entry to _trash instead of destroying it, so the running callback keeps its
  // captures.
  _close_pop();
  _refresh();
}

void Workbench::as_it_comes() {
  builds[size_t(tab)] = GunBuild();
  _close_pop();
  _refresh();
}

// The order matters: the cards are laid out from slot_screen(), which needs the new model, its
// slot points and a placed camera. The highlight comes after the rebuild because it is set on the
// individual meshes, and these have just been replaced.
void Workbench::_refresh(bool framing) {
  _rebuild_model(framing);
  _points = Guns::slot_points(weapon());
  _place_camera();
  _make_cards();
  _rebuild_stats();
  for (int k = 0; k < Guns::COUNT; ++k)
    if (_tabs[size_t(k)])
      _tabs[size_t(k)]->set_text(std::to_string(k + 1) + " " + TextCase::upper(gun_name(k)) +
                                 (builds[size_t(k)].empty() ? "" : " *"));
  if (_title) _title->set_text(TextCase::upper(gun_name(tab)));
  _light(_hot);
  _rebuild_presets();
}

void Workbench::_rebuild_model(bool framing) {
  const WeaponRecord& w = weapon();
  const Aabb box = Guns::bounds(w);
  _center = box.center();
  // Distance follows the gun's length along z, with a floor for short ones: 1.0 m gives 2.15 m,
  // while 0.4 m counts as 0.55 and gives about 1.18 m. A mere change of parts keeps the old
  // distance, so the view does not jump in or out.
  if (framing) _dist = std::max(box.size.z, MIN_LENGTH) * DIST_PER_LENGTH;
  if (!_pivot) return;
  if (_model) _pivot->remove_child(_model);  // freed here, at once
  _model = _pivot->add_child(Guns::build_model(w));
  // Puts the middle of the bounds at the pivot's origin, so the gun turns about its centre.
  _model->set_position(-_center);
}

void Workbench::_place_camera() {
  if (!_pivot || !_camera) return;
  // The yaw acts first, about the gun's upright axis, and the tilt second, about z. The camera
  // sits on the x axis, so z runs across the picture and an up or down drag tips the gun the same
  // way at any yaw. The camera and the lights keep their directions; the gun is what turns.
  const glm::mat4 r = glm::rotate(glm::mat4(1.0f), _tilt, glm::vec3(0, 0, 1)) *
                      glm::rotate(glm::mat4(1.0f), _yaw, glm::vec3(0, 1, 0));
  _pivot->set_basis(Basis(glm::mat3(r)));
  const float d = _dist * _zoom;
  _camera->set_position({-d, 0, 0});
  _camera->look_at({0, 0, 0});
  // Scaled with the distance, so the gun keeps its place beside the centre at every zoom. At d =
  // 2.15 the shift is about 0.19.
  _camera->h_offset = d * LENS_SHIFT;
}

glm::vec2 Workbench::screen_size() const {
  const UiRoot* ui = scene() ? UiRoot::find(scene()) : nullptr;
  return ui ? ui->viewport_size() : glm::vec2(1280, 720);
}

// Slot points are in the model's space, so the model's global transform brings in the centring,
// yaw and tilt before projection. An unknown slot, or a missing camera or model, gives the top
// left corner.
glm::vec2 Workbench::slot_screen(std::string_view slot) const {
  if (!_camera || !_model) return {0, 0};
  for (const auto& [id, p] : _points)
    if (id == slot) return _camera->unproject_position(_model->global_transform().xform(p), screen_size());
  return {0, 0};
}

// ---- the highlight -------------------------------------------------------------------------

void Workbench::_light(const std::string& slot) {
  each_mesh(_model, [&](MeshInstance3D* m) {
    const std::string* tag = m->has_meta("slot") ? std::get_if<std::string>(&m->get_meta("slot")) : nullptr;
    const bool on = !slot.empty() && tag && *tag == slot;
    m->set_overlay_material(on ? _hl : nullptr);
  });
}

std::vector<MeshInstance3D*> Workbench::lit_meshes() const {
  std::vector<MeshInstance3D*> out;
  each_mesh(_model, [&](MeshInstance3D* m) {
    if (m->overlay_material() && m->overlay_material() == _hl) out.push_back(m);
  });
  return out;
}

// ---- cards ---------------------------------------------------------------------------------

void Workbench::_make_cards() {
  if (!_card_area) return;
  // Old cards are parked in _trash because this can run inside a card's own signal: a right click
  // calls pick(), which refreshes and ends up here.
  for (const auto& [slot, c] : _cards) _discard(_card_area->remove_child(c));
  _cards.clear();
  const std::string& wname = gun_name(tab);
  const GunBuild& b = builds[size_t(tab)];
  for (const auto& [slot, rec] : GunParts::slots(wname)) {
    const std::string& id = b.get(slot);
    auto made =
        std::make_unique<SlotCard>(slot, rec.name, GunParts::part_name(wname, slot, id), !id.empty(), CARD);
    // A slot without a point keeps the origin, which lies above TOP_ROW_Y and so gives an upper
    // card.
    glm::vec3 point(0.0f);
    for (const auto& [pid, p] : _points)
      if (pid == slot) point = p;
    // Decided from the height in the model's own space, so turning the gun does not make cards
    // change rows. A y of 0 goes to the upper row, -0.02 to the lower.
    made->set_meta("top", point.y >= TOP_ROW_Y);
    SlotCard* card = _card_area->add_child(std::move(made));
    // Each callback holds its own copy of the slot name, as it outlives this loop.
    const std::string s = slot;
    card->pressed.connect(this, [this, s] { _toggle_pop(s); });
    card->right_pressed.connect(this, [this, s] { pick(s, ""); });
    card->mouse_entered.connect(this, [this, s] {
      // A card rebuilt under a resting pointer is the same slot still: lit again, no sound.
      const bool fresh = _hot != s;
      _hot = s;
      _light(_hot);
      if (fresh) Sfx::get().ui(UiStyle::HOVER_SOUND);
    });
    card->mouse_exited.connect(this, [this, s] {
      // The pointer may already have entered another card by the time this one reports the exit;
      // the newer highlight must then stay.
      if (_hot != s) return;
      _hot.clear();
      _light(_hot);
    });
    _cards.emplace_back(slot, card);
  }
  lay_out_cards(screen_size());
}

SlotCard* Workbench::card(std::string_view slot) const {
  for (const auto& [s, c] : _cards)
    if (s == slot) return c;
  return nullptr;
}

// Gives the left edge of each card in one row, for slot_x sorted from left to right. Each card
// starts halfway between an even spread and the place right under or over its slot, then two
// passes open the gaps to CARD_STEP. An empty row gives an empty result.
std::vector<float> Workbench::row_positions(const std::vector<float>& slot_x, float width) {
  const size_t n = slot_x.size();
  const float x0 = width * ROW_X.x, x1 = width * ROW_X.y - CARD.x;
  std::vector<float> x(n);
  for (size_t k = 0; k < n; ++k) {
    // The even spread uses the middle of n equal shares: with x0 = 0, x1 = 900 and three cards,
    // 150, 450 and 750. A lone card starts from the middle of the range.
    float v = n > 1 ? glm::mix(x0, x1, (float(k) + 0.5f) / float(n)) : (x0 + x1) * 0.5f;
    // Carrying that on, a first card whose slot asks for 50 lands at (150 + 50) / 2 = 100.
    v = glm::mix(v, std::clamp(slot_x[k] - CARD.x * 0.5f, x0, x1), 0.5f);
    x[k] = k == 0 ? v : std::max(v, x[k - 1] + CARD_STEP);
  }
  // The pass to the right may have pushed cards past x1, so this one runs from the last card back.
  // With a step of 200 and x1 = 900, positions 750 and 950 become 700 and 900.
  for (size_t k = n; k-- > 0;) x[k] = k + 1 == n ? std::min(x[k], x1) : std::min(x[k], x[k + 1] - CARD_STEP);
  // In a row too crowded for its width the pass back can run past the left limit; cards are then
  // held at x0 and may overlap.
  for (float& v : x) v = std::max(v, x0);
  return x;
}

void Workbench::lay_out_cards(glm::vec2 size) {
  for (const bool top : {true, false}) {
    std::vector<std::pair<float, SlotCard*>> row;
    for (const auto& [slot, c] : _cards)
      if (std::get<bool>(c->get_meta("top")) == top) row.emplace_back(slot_screen(slot).x, c);
    // Sorting by screen position keeps leader lines from crossing needlessly and meets what
    // row_positions() expects. Being stable, it keeps slots with equal x in card order, so they do
    // not swap places from frame to frame.
    std::stable_sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<float> sx;
    for (const auto& r : row) sx.push_back(r.first);
    const std::vector<float> x = row_positions(sx, size.x);
    const float y = size.y * ROW_Y[top ? 0 : 1];
    for (size_t k = 0; k < row.size(); ++k) {
      row[k].second->set_position({x[k], y});
      row[k].second->set_size(CARD);
    }
  }
}

void Workbench::_draw_leaders(Canvas& canvas) {
  for (const auto& [slot, c] : _cards) {
    const bool top = std::get<bool>(c->get_meta("top"));
    // The line leaves from the middle of the edge facing the gun: the bottom of an upper card, the
    // top of a lower one.
    const glm::vec2 from = c->position() + glm::vec2(CARD.x * 0.5f, top ? CARD.y : 0.0f);
    const glm::vec2 to = slot_screen(slot);
    const glm::vec4 color = slot == _hot ? UiStyle::ACCENT : LEADER_COLOR;
    canvas.line(from, to, color, LEADER_WIDTH);
    canvas.circle(to, LEADER_DOT, color);
    canvas.circle(to, LEADER_CORE, UiStyle::WHITE);
  }
}

// ---- the pop-up of a slot ------------------------------------------------------------------

void Workbench::_toggle_pop(const std::string& slot) {
  // Copied before _close_pop() clears it. A click on the card whose pop-up is open thus just
  // closes it, while another card's click replaces it.
  const std::string was = _pop_slot;
  _close_pop();
  if (was == slot || !_card_area) return;
  const SlotCard* c = card(slot);
  const std::string& wname = gun_name(tab);
  const GunSlotRecord* rec = GunParts::slot(wname, slot);
  if (!c || !rec) return;
  auto pop = std::make_unique<PanelContainer>("PopUp");
  auto style = StyleBox::flat(POP_FILL, glm::vec4(POP_MARGIN));
  style->border_color = UiStyle::ACCENT;
  style->border_width = glm::vec4(1);
  pop->set_panel_style(style);
  auto* list = pop->add_child(std::make_unique<VBoxContainer>("Entries"));
  list->set_separation(POP_GAP);
  const GunBuild& b = builds[size_t(tab)];
  const std::string& fitted = b.get(slot);
  // Adds one choice to the list. An empty id stands for the stock part and is named "Part_stock",
  // which pop_button() relies on to find it. The entry matching the fitted id is shown pressed,
  // set without a signal so that building the list picks nothing.
  const auto entry = [&](const std::string& id, std::string text, bool refused) {
    auto chip = UiStyle::chip(text, [this, slot, id] { pick(slot, id); });
    chip->set_name("Part_" + (id.empty() ? std::string("stock") : id));
    chip->set_custom_minimum_size(ENTRY_MIN);
    chip->set_font_size_override(ENTRY_SIZE);
    chip->set_text_alignment(HAlign::LEFT);
    chip->set_pressed_no_signal(id == fitted);
    if (refused) {
      chip->set_disabled(true);
      chip->set_color_override("font_disabled_color", REFUSED_COLOR);
    }
    list->add_child(std::move(chip));
  };
  entry("", rec->stock + STOCK_TAG, false);
  for (const auto& [id, part] : rec->parts) {
    // Each part is tested against the current build; a non-empty answer names what it clashes
    // with, and the entry is then shown greyed with that name.
    const std::string clash = GunParts::clash(wname, b, slot, id);
    entry(id, clash.empty() ? part.name : part.name + NOT_WITH + clash, !clash.empty());
  }
  // The size is needed before placing, since a lower card's pop-up opens upward: with the card at
  // y = 600 and a height of 200, it starts at 600 - 4 - 200 = 396.
  const glm::vec2 size = pop->combined_minimum_size();
  const bool top = std::get<bool>(c->get_meta("top"));
  const glm::vec2 at = c->position();
  pop->set_position({at.x, top ? at.y + CARD.y + POP_OFFSET : at.y - POP_OFFSET - size.y});
  pop->set_size(size);
  _pop = _card_area->add_child(std::move(pop));
  _pop_slot = slot;
}

void Workbench::_close_pop() {
  if (_pop && _card_area) _discard(_card_area->remove_child(_pop));
  _pop = nullptr;
  _pop_slot.clear();
}

Button* Workbench::pop_button(std::string_view id) const {
  if (!_pop) return nullptr;
  return dynamic_cast<Button*>(
      _pop->find_child("Part_" + (id.empty() ? std::string("stock") : std::string(id)), true));
}

// Takes ownership of a removed node and delays its destruction, because the caller may be running
// inside that node's own callback. frame_update() empties the list.
void Workbench::_discard(std::unique_ptr<Node> node) {
  if (node) _trash.push_back(std::move(node));
}

// ---- readers -------------------------------------------------------------------------------

Button* Workbench::tab_chip(int i) const {
  return Guns::is_valid(i) ? _tabs[size_t(i)] : nullptr;
}

const std::string& Workbench::title_text() const {
  static const std::string kNone;
  return _title ? _title->text() : kNone;
}

// ---- input ---------------------------------------------------------------------------------

void Workbench::input(InputEvent& event) {
  if (!is_open() || event.type != InputEventType::KEY || !event.pressed || event.echo) return;
  const bool typing = _name && _name->has_focus();
  if (event.is_action("ui_cancel")) {
    // In a play view the pause menu takes the cancel action first and cancels this screen.
    if (!_in_menu) return;
    event.set_handled();
    // Cancel peels off one layer at a time: first the focus of the name field, then an open
    // pop-up, and last the screen itself.
    if (typing) {
      _name->release_focus();
    } else if (_pop) {
      _close_pop();
    } else {
      cancel();
    }
    return;
  }
  if (typing) return;  // the field takes every other key
  const Key k = event.key;
  if (k == Key::RETURN || k == Key::KP_ENTER) {
    event.set_handled();
    apply();
  } else if (k == Key::V) {
    event.set_handled();
    cancel();
  } else if (k >= Key::DIGIT_1 && k <= Key::DIGIT_6) {
    event.set_handled();
    // Relies on the digit key codes being consecutive: key 3 gives index 2.
    show_tab(int(k) - int(Key::DIGIT_1));
  }
}

void Workbench::stage_input(InputEvent& event) {
  if (event.type == InputEventType::MOUSE_BUTTON && event.button == 1) {
    _drag = event.pressed;
    if (event.pressed) _close_pop();
  } else if (event.type == InputEventType::MOUSE_MOTION && _drag) {
    // Pointer motion is divided by the UI scale, so the same drag in UI units turns the gun
    // equally at any scale.
    const glm::vec2 d = event.relative / (_surface ? _surface->ui_scale() : 1.0f);
    // Wraps the yaw into -pi to pi so it cannot grow without end; 3.2 becomes about -3.08, which
    // is the same direction.
    _yaw = float(std::remainder(double(_yaw + d.x * TURN), 2.0 * kPi));
    _tilt = std::clamp(_tilt - d.y * TURN, -TILT_LIMIT, TILT_LIMIT);
    _place_camera();
  } else if (event.type == InputEventType::MOUSE_WHEEL && event.wheel.y != 0.0f) {
    // A fractional wheel step still counts as one notch: 0.3 rounds to 0 and is raised to 1. Three
    // notches inward multiply the zoom by 0.9 three times, to 0.729, before the clamp.
    const int notches = std::max(1, int(std::lround(std::abs(event.wheel.y))));
    for (int i = 0; i < notches; ++i) _zoom *= event.wheel.y > 0 ? ZOOM_IN : ZOOM_OUT;
    _zoom = std::clamp(_zoom, ZOOM.x, ZOOM.y);
    _place_camera();
  }
}

// Dropped nodes are freed here, outside the callbacks that dropped them. The cards are laid out
// again each frame so that they follow the slots as the gun turns and the window changes size.
void Workbench::frame_update(double) {
  if (!is_open()) return;
  _trash.clear();
  lay_out_cards(screen_size());
}

// ---- building ------------------------------------------------------------------------------

void Workbench::on_enter_tree() {
  ScreenPanel::on_enter_tree();
  // _stats doubles as the mark that the screen is built, so entering a tree again does not add a
  // second set of children.
  if (!_stats) _build_screen();
}

void Workbench::on_exit_tree() {
  // A view that ends under an open workbench leaves its world uncovered for the next one.
  if (is_open()) _cover(false);
  ScreenPanel::on_exit_tree();
}

std::shared_ptr<Environment> Workbench::stage_environment() {
  auto env = std::make_shared<Environment>();
  env->background = Environment::Background::CLEAR_COLOR;
  env->clear_color = STAGE_BG;
  // The sky colours serve as ambient light for the gun; the backdrop itself stays the flat clear
  // color.
  env->sky_lighting = true;
  env->sky_top = SKY_TOP;
  env->sky_horizon = SKY_HORIZON;
  env->ground_horizon = GROUND_HORIZON;
  env->ground_bottom = GROUND_BOTTOM;
  env->sun_disc = false;
  env->ambient_source = Environment::AmbientSource::SKY;
  env->ambient_energy = AMBIENT_ENERGY;
  env->tone_map = Environment::ToneMap::FILMIC;
  return env;
}

void Workbench::light_stage(Node& view) {
  auto* key = view.make_child<DirectionalLight3D>("Key");
  key->energy = KEY_ENERGY;
  key->set_rotation(KEY_ROTATION);
  auto* rim = view.make_child<DirectionalLight3D>("Rim");
  rim->energy = RIM_ENERGY;
  rim->color = RIM_COLOR;
  rim->set_rotation(RIM_ROTATION);
}

// The layers are made from back to front: the 3D view, the surface that takes the pointer and
// draws the leader lines, then the cards. The view and the card area ignore the mouse themselves,
// which leaves drags between cards to the surface.
void Workbench::_build_stage() {
  _env = stage_environment();
  _stage = make_child<OffscreenView>("Stage");
  _stage->set_anchors_preset(Control::Preset::FULL_RECT);
  _stage->set_mouse_filter(MouseFilter::IGNORE);
  _stage->set_msaa(STAGE_MSAA);
  _stage->set_environment(_env);
  light_stage(*_stage);
  _pivot = _stage->make_child<SpatialNode>("Pivot");
  _camera = _stage->make_child<Camera3D>("Camera");
  _camera->fov_deg = FOV;
  _camera->make_current();

  // One material shared by all lit meshes; lit_meshes() recognises them by comparing against this
  // very pointer.
  _hl = Material::unshaded({glm::vec3(UiStyle::ACCENT), HL_ALPHA});
  _hl->transparency = Transparency::ALPHA;

  _surface = make_child<StageSurface>("Surface");
  _surface->set_anchors_preset(Control::Preset::FULL_RECT);
  _surface->on_pointer = [this](InputEvent& e) { stage_input(e); };
  _surface->custom_draw = [this](Canvas& c) { _draw_leaders(c); };
  _card_area = make_child<Control>("Cards");
  _card_area->set_anchors_preset(Control::Preset::FULL_RECT);
  _card_area->set_mouse_filter(MouseFilter::IGNORE);
}

void Workbench::_build_screen() {
  _build_stage();

  auto* heading = make_child<VBoxContainer>("Heading");
  heading->set_mouse_filter(MouseFilter::IGNORE);
  heading->set_offsets(HEADING_AT.x, HEADING_AT.y, HEADING_AT.x, HEADING_AT.y);
  heading->set_separation(HEADING_GAP);
  heading->add_child(UiStyle::label("WORKBENCH", HEADING_SIZE));
  _title = heading->add_child(UiStyle::label("", TITLE_SIZE, TITLE_COLOR));
  _title->set_name("Title");
  heading->add_child(UiStyle::underline());
  auto* tabs = heading->add_child(std::make_unique<HBoxContainer>("Tabs"));
  tabs->set_separation(TAB_GAP);
  auto group = std::make_shared<ButtonGroup>();
  for (int i = 0; i < Guns::COUNT; ++i) {
    // The captions stay empty here, as _refresh() writes them with the number, the name and a star
    // for a build that is not stock.
    auto chip = UiStyle::chip("", [this, i] { show_tab(i); });
    chip->set_name("Tab_" + std::to_string(i));
    chip->set_button_group(group);
    _tabs[size_t(i)] = tabs->add_child(std::move(chip));
  }

  _build_column();

  auto* buttons = make_child<VBoxContainer>("Buttons");
  buttons->set_anchor(Control::SIDE_TOP, 1.0f);
  buttons->set_anchor(Control::SIDE_BOTTOM, 1.0f);
  // Both vertical anchors are at the bottom edge, so the offsets count up from there: in a view
  // 720 high the buttons start at y = 570.
  buttons->set_offsets(BUTTONS_LEFT, -BUTTONS_UP, BUTTONS_LEFT, -BUTTONS_UP);
  buttons->add_child(UiStyle::button(
      "APPLY", [this] { apply(); }, BUTTON_SIZE, BUTTON_MIN));
  buttons->add_child(UiStyle::button(
      "CANCEL", [this] { cancel(); }, BUTTON_SIZE, BUTTON_MIN));
  buttons->add_child(UiStyle::button(
      "AS IT COMES", [this] { as_it_comes(); }, BUTTON_SIZE, BUTTON_MIN));

  auto line = UiStyle::label(HELP, HELP_SIZE, HELP_COLOR);
  line->set_name("HelpLine");
  line->set_horizontal_alignment(HAlign::CENTER);
  line->set_anchor(Control::SIDE_TOP, 1.0f);
  line->set_anchor(Control::SIDE_BOTTOM, 1.0f);
  line->set_anchor(Control::SIDE_RIGHT, 1.0f);
  line->set_offsets(0, -HELP_UP, 0, -HELP_UP);
  line->set_grow_direction(Control::Grow::BOTH, Control::Grow::BEGIN);
  add_child(std::move(line));

  // Comes last because it fills the title, tabs, cards and column made above; framing is asked for
  // so the camera distance is set before the first view.
  _refresh(true);
}
