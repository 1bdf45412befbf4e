// The weapon chooser: tiles with swaying previews, selecting, and the trip to the workbench.
#include "game/player/arsenal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/gtc/matrix_transform.hpp>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/core/ui_style.h"
#include "game/player/player.h"
#include "game/player/workbench.h"
#include "platform/input/input_event.h"
#include "platform/math/math_util.h"
#include "platform/render/camera_3d.h"
#include "platform/render/directional_light_3d.h"
#include "platform/render/environment.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/render_world.h"
#include "platform/scene/scene.h"
#include "platform/text/text_case.h"
#include "platform/ui/button.h"
#include "platform/ui/color_rect.h"
#include "platform/ui/hbox_container.h"
#include "platform/ui/label.h"
#include "platform/ui/offscreen_view.h"
#include "platform/ui/panel_container.h"
#include "platform/ui/style_box.h"
#include "platform/ui/vbox_container.h"

namespace {
// The column and its tiles.
constexpr float EDGE = 40;
constexpr float ITEM_GAP = 8;
constexpr float HEADING_SIZE = 34;
constexpr float TITLE_SIZE = 14;
constexpr glm::vec4 TITLE_COLOR{1, 1, 1, 0.6f};
constexpr float ROW_GAP_ABOVE = 16;
constexpr float MELEE_GAP_ABOVE = 14;
constexpr float MELEE_SIZE = 20;
constexpr float TILE_GAP = 12;
constexpr float LINE_GAP = 6;
constexpr float NAME_SIZE = 18;
constexpr float TAG_SIZE = 12;
constexpr float LINE_SIZE = 12;
constexpr glm::vec4 LINE_COLOR{1, 1, 1, 0.5f};
constexpr float CHIP_GAP = 6;
constexpr float CHIP_SIZE = 13;
constexpr float CHIP_INSET = 4;  // the chips' own text margin, so two fit the narrowest tile
constexpr glm::vec4 TILE_FILL{0.09f, 0.095f, 0.105f, 0.96f};
constexpr glm::vec4 TILE_BORDER{1, 1, 1, 0.18f};
constexpr float TILE_MARGIN = 10;
constexpr float HELP_UP = 40;
constexpr float HELP_SIZE = 13;
constexpr glm::vec4 HELP_COLOR{1, 1, 1, 0.7f};
constexpr const char* HELP_TAIL =
    "  back to the game      SELECT  take it in hand      MODIFY  build it on the workbench";
constexpr float BACK_SIZE = 26;
constexpr glm::vec2 BACK_MIN{200, 64};
// Used twice on a tile: as the tag in its head and, through `_show`, as the select chip's text
// while that weapon is held.
constexpr const char* IN_HAND = "IN HAND";
constexpr const char* SELECT = "SELECT";

// The plain and the lit look differ only in border width and colour. Fill and margin are common to
// both, so switching looks leaves the content margin as it is.
std::shared_ptr<StyleBox> tile_look(float border, glm::vec4 color) {
  auto s = StyleBox::flat(TILE_FILL, glm::vec4(TILE_MARGIN));
  s->border_width = glm::vec4(border);
  s->border_color = color;
  return s;
}

// Toggle mode is off because a tile chip acts on a press and holds no state of its own; what is in
// hand is told by the text and look that `_show` sets.
std::unique_ptr<Button> tile_chip(const std::string& text, std::function<void()> on_press) {
  auto c = UiStyle::chip(text, std::move(on_press));
  c->set_toggle_mode(false);
  c->set_font_size_override(CHIP_SIZE);
  c->set_text_alignment(HAlign::CENTER);
  c->set_h_size_flags(Control::SIZE_EXPAND_FILL);
  for (const char* look : {"normal", "hover", "pressed", "hover_pressed", "disabled"})
    if (const StyleBox* s = c->stylebox(look)) {
      // The look is copied before its margins are changed, so the box the chip was using keeps its
      // own margins for whatever else draws with it. Only left and right are narrowed.
      auto own = std::make_shared<StyleBox>(*s);
      own->content_margin.x = own->content_margin.z = CHIP_INSET;
      c->set_stylebox_override(look, own);
    }
  return c;
}
}  // namespace

Arsenal::Arsenal(PlayerHost* host) : PlayerScreen("Arsenal", "ARSENAL", host) {
  set_layer(LAYER);
  _titled = false;
  set_input_handling(true);
  set_frame_updating(true);
  // The connection that brings the chooser back is made only here, so the workbench has to be
  // reachable through the host by the time the chooser is constructed.
  if (Workbench* bench = _workbench()) bench->closed.connect(this, [this] { _bench_closed(); });
}

Arsenal::~Arsenal() = default;

// ---- opening, closing, showing -------------------------------------------------------------

void Arsenal::open() {
  // While the workbench is up, `_hide` has already marked the chooser as not open, so `is_open()`
  // alone would let a second opening through on top of the workbench.
  if (is_open() || _at_bench) return;
  ScreenPanel::open();
  _show();
}

void Arsenal::close() {
  if (!is_open()) return;
  // The click that closed the chooser is still news to the gun when the game goes on: it must
  // not fire the weapon just taken.
  if (Player* p = _player()) p->skip_fire_until_released();
  // Releases what `_show` asked for. Left on, the renderer could go on showing the old picture of
  // the hall while the game runs again.
  _keep_hall_still(false);
  // Hides the layer (and so its previews), ends the pause, gives the HUD and the pointer back
  // and raises `closed`.
  ScreenPanel::close();
}

// Common to `open` and the return from the workbench, which is why it does not call
// `ScreenPanel::open`. It refreshes every tile, because the weapon in hand and the builds may have
// changed since the last showing.
void Arsenal::_show() {
  _set_open(true);
  set_visible(true);
  _keep_hall_still(true);
  const Player* p = _player();
  const bool blade = p && p->melee_on();
  // At most one of the two indices is 0 or more: with the blade out no gun tile lights up, and
  // without a player neither row does. -1 matches no tile.
  const int gun = p && !blade ? p->current() : -1;
  const int melee = blade ? (p->melee() ? p->melee()->index : 0) : -1;
  const auto look = [&](GunTile& t, bool in_hand) {
    if (t.tag) t.tag->set_visible(in_hand);
    if (t.tile) t.tile->set_panel_style(in_hand ? _lit : _plain);
    t.lit = in_hand;
    if (t.select) t.select->set_text(in_hand ? IN_HAND : SELECT);
  };
  for (int i = 0; i < Guns::COUNT; ++i) {
    GunTile& t = _guns[size_t(i)];
    // Gun names are set at each showing, not once at building, because the " *" mark follows
    // whether the player's build for that gun is empty.
    if (t.name)
      t.name->set_text(TextCase::upper(Guns::WEAPONS[size_t(i)].name) +
                       (Player::builds[size_t(i)].empty() ? "" : " *"));
    look(t, i == gun);
    _rebuild_gun(i);
  }
  for (int i = 0; i < MELEE_COUNT; ++i) {
    look(_melee[size_t(i)], i == melee);
    _rebuild_melee(i);
  }
  // The melee weapon comes first. An index that is no valid gun, such as the -1 left when there is
  // no player, falls back to the pistol's row, so the table is never read out of range.
  const std::string held = melee >= 0 ? std::string(Melee::WEAPONS[size_t(melee)].name)
                                      : Guns::WEAPONS[size_t(Guns::is_valid(gun) ? gun : Gun::PISTOL)].name;
  if (_title) _title->set_text("IN HAND: " + TextCase::upper(held));
  // Turns the new models and sets the cameras' field of view at once, without waiting for the
  // first `frame_update`.
  _sway();
}

// Unlike `close`, this leaves out `ScreenPanel::close`: `closed` is not raised and the game is not
// resumed, since the player is only moving on to the workbench.
void Arsenal::_hide() {
  // The previews live inside the layer: hidden with it, they are not drawn.
  set_visible(false);
  _set_open(false);
  _keep_hall_still(false);
}

// The paused hall behind the chooser does not change while it is shown, so its last picture
// may stand in for drawing it again under the previews.
void Arsenal::_keep_hall_still(bool still) {
  if (Scene* s = scene()) s->world().service<RenderWorld>().set_still(still);
}

// ---- the tile actions ----------------------------------------------------------------------

void Arsenal::select(int i) {
  if (!is_open() || !Guns::is_valid(i)) return;
  // The second test matters when the blade is out: `current()` still names a gun then, so picking
  // that same gun must equip it to put the blade away. A gun really in hand is neither equipped
  // nor logged again, but the chooser closes all the same.
  if (Player* p = _player(); p && (i != p->current() || p->melee_on())) {
    p->equip(i);
    Game::get().log_event("Arsenal: " + TextCase::lower(Guns::WEAPONS[size_t(i)].name) + " taken");
  }
  close();
}

void Arsenal::select_melee(int i) {
  if (!is_open() || i < 0 || i >= MELEE_COUNT) return;
  // Equips when the blade is away, when there is no melee object yet, or when another melee weapon
  // is held; otherwise the call only closes the chooser.
  if (Player* p = _player(); p && (!p->melee_on() || !p->melee() || p->melee()->index != i)) {
    p->equip_melee(i);
    Game::get().log_event("Arsenal: " + TextCase::lower(std::string(Melee::WEAPONS[size_t(i)].name)) +
                          " taken");
  }
  close();
}

void Arsenal::modify(int i) {
  if (!is_open() || !Guns::is_valid(i)) return;
  Workbench* bench = _workbench();
  // Tested before anything is hidden, so without a workbench the chooser simply stays up.
  if (!bench) return;
  _hide();
  // Set before the workbench opens, because `_bench_closed` ignores a `closed` signal that arrives
  // while this is false.
  _at_bench = true;
  bench->open_on(i, true);
}

void Arsenal::_bench_closed() {
  // The signal comes for every closing of the workbench, also when it was opened from elsewhere;
  // only a trip begun by `modify` may bring the chooser up.
  if (!_at_bench) return;
  _at_bench = false;
  _show();
}

// ---- the previews --------------------------------------------------------------------------

float Arsenal::frame_distance(float length) {
  // At distance d the camera sees a width of 2 * d * tan(FOV / 2), and the length should take up
  // FILL of it. A weapon 0.88 m long gives 0.88 / (0.88 * 0.728), about 1.37 m; one of 0.1 m is
  // framed as 0.3 m, about 0.47 m away.
  return std::max(length, MIN_LENGTH) / (FILL * 2.0f * std::tan(glm::radians(FOV) * 0.5f));
}

// Expects `model` to be a child of the pivot already; it replaces the one shown before. `length`
// is the weapon's extent along z, which runs across the picture because the camera looks along the
// x axis.
void Arsenal::_place(Preview& p, SpatialNode* model, const glm::vec3& center, float length) {
  if (p.model) p.pivot->remove_child(p.model);  // freed here, at once
  p.model = model;
  // Puts the middle of the weapon's box on the pivot's origin, so the sway turns it about its
  // middle and the camera, aimed at the origin, keeps it centred.
  p.model->set_position(-center);
  p.camera->set_position({-frame_distance(length), 0, 0});
  p.camera->look_at({0, 0, 0});
}

void Arsenal::_rebuild_gun(int i) {
  Preview& p = _previews[size_t(i)];
  // Without a pivot the screen has not been built yet, and there is nothing to put a model in.
  if (!p.pivot) return;
  const WeaponRecord& w = Guns::weapon(i, Player::builds[size_t(i)]);
  const Aabb box = Guns::bounds(w);
  _place(p, p.pivot->add_child(Guns::build_model(w)), box.center(), box.size.z);
}

void Arsenal::_rebuild_melee(int i) {
  // Melee previews follow the guns in the one array, so melee weapon 0 sits at index
  // `Guns::COUNT`.
  Preview& p = _previews[size_t(Guns::COUNT + i)];
  if (!p.pivot) return;
  SpatialNode* model = p.pivot->add_child(Melee::build_model(i));
  Aabb box;
  // Only the mesh of the child named "Model" sets the framing; if there is none, the box keeps its
  // default value.
  if (auto* mesh = dynamic_cast<MeshInstance3D*>(model->find_child("Model")); mesh && mesh->mesh())
    box = mesh->mesh()->aabb();
  _place(p, model, box.center(), box.size.z);
}

float Arsenal::sway() const {
  // Swings between -0.15 and 0.75 rad, with one full sway in 2 * pi / 0.7, about 9 seconds.
  return YAW + float(std::sin(_t * SWAY_RATE)) * SWAY;
}

void Arsenal::_sway() {
  // The turn is applied first and the tilt after it, so the axis the weapon turns about keeps one
  // fixed lean, its top away from the camera, throughout the sway.
  const glm::mat4 r = glm::rotate(glm::mat4(1.0f), TILT, glm::vec3(0, 0, 1)) *
                      glm::rotate(glm::mat4(1.0f), sway(), glm::vec3(0, 1, 0));
  for (Preview& p : _previews) {
    if (!p.pivot) continue;
    p.pivot->set_basis(Basis(glm::mat3(r)));
    // The field of view spans the preview's width; the camera's own is vertical.
    const glm::vec2 size = p.view->size();
    // A view that has not been laid out yet has no height; the tile's least size then stands in,
    // 170 / 170, an aspect of 1.
    const float aspect = size.y > 0.0f ? size.x / size.y : TILE_W / STAGE_H;
    // Worked out each frame because tiles stretch with the window. At aspect 1 the vertical angle
    // is the full 40 degrees; at aspect 2 it is 2 * atan(0.364 / 2), about 20.6, and the width
    // seen stays the same.
    p.camera->fov_deg = glm::degrees(2.0f * std::atan(std::tan(glm::radians(FOV) * 0.5f) / aspect));
  }
}

void Arsenal::frame_update(double dt) {
  if (!is_open()) return;
  _t += dt;  // the game's clock: slowed with slow motion
  _sway();
}

// ---- readers -------------------------------------------------------------------------------

std::string Arsenal::line_of(int gun) {
  if (!Guns::is_valid(gun)) return "";
  // Reads the catalogue row and not the player's build, so fitted parts do not change this line.
  const WeaponRecord& w = Guns::WEAPONS[size_t(gun)];
  char text[96];
  // The upper-cased strings are temporaries that live until the end of this statement, long enough
  // for their pointers. A gun without a calibre leaves the first field empty, and text beyond 95
  // bytes is cut.
  std::snprintf(text, sizeof text, "%s · %s · %d RDS", TextCase::upper(w.cal ? w.cal->name : "").c_str(),
                TextCase::upper(std::string(WeaponRecord::name_of(w.action))).c_str(), w.mag);
  return text;
}

// Reads back from the labels themselves, so it reports what the tile holds since the last `_show`.
// A bad index, or a screen not built yet, gives empty texts and false flags.
Arsenal::TileText Arsenal::tile(int i) const {
  TileText out;
  if (!Guns::is_valid(i)) return out;
  const GunTile& t = _guns[size_t(i)];
  out.name = t.name ? t.name->text() : "";
  out.line = t.line ? t.line->text() : "";
  out.in_hand = t.tag && t.tag->is_visible();
  out.lit = t.lit;
  out.chip = t.select ? t.select->text() : "";
  return out;
}

Arsenal::TileText Arsenal::melee_tile(int i) const {
  TileText out;
  if (i < 0 || i >= MELEE_COUNT) return out;
  const GunTile& t = _melee[size_t(i)];
  out.name = t.name ? t.name->text() : "";
  out.line = t.line ? t.line->text() : "";
  out.in_hand = t.tag && t.tag->is_visible();
  out.lit = t.lit;
  out.chip = t.select ? t.select->text() : "";
  return out;
}

const std::string& Arsenal::title_text() const {
  // The function returns a reference, so the empty answer needs a string that outlives the call.
  static const std::string kNone;
  return _title ? _title->text() : kNone;
}

Button* Arsenal::select_button(int i) const {
  return Guns::is_valid(i) ? _guns[size_t(i)].select : nullptr;
}

Button* Arsenal::modify_button(int i) const {
  return Guns::is_valid(i) ? _guns[size_t(i)].modify : nullptr;
}

Button* Arsenal::melee_select_button(int i) const {
  return i >= 0 && i < MELEE_COUNT ? _melee[size_t(i)].select : nullptr;
}

SpatialNode* Arsenal::gun_model(int i) const {
  // The pointer is good only until the next `_show`, which frees each preview's model and builds a
  // new one.
  return i >= 0 && i < PREVIEWS ? _previews[size_t(i)].model : nullptr;
}

OffscreenView* Arsenal::preview(int i) const {
  return i >= 0 && i < PREVIEWS ? _previews[size_t(i)].view : nullptr;
}

Camera3D* Arsenal::preview_camera(int i) const {
  return i >= 0 && i < PREVIEWS ? _previews[size_t(i)].camera : nullptr;
}

// ---- input ---------------------------------------------------------------------------------

void Arsenal::input(InputEvent& event) {
  // Repeats from a held key are skipped, so keeping the key down after opening does not close the
  // chooser again.
  if (!is_open() || !event.is_action_pressed("arsenal") || event.echo) return;
  // Marked before closing, so that the press which closes the chooser is not taken up by another
  // handler as well.
  event.set_handled();
  close();
}

// ---- building ------------------------------------------------------------------------------

void Arsenal::on_enter_tree() {
  ScreenPanel::on_enter_tree();
  // `_title` doubles as the sign that the screen is built; entering the tree a second time must
  // not add a second set of tiles.
  if (!_title) _build_screen();
}

void Arsenal::on_exit_tree() {
  // Leaving the tree while shown skips `close`, so the renderer is released here, ahead of the
  // base class's exit because the call needs `scene()`.
  if (is_open()) _keep_hall_still(false);
  ScreenPanel::on_exit_tree();
}

// Fills both `out` and the preview slot with plain pointers; the scene tree owns the nodes. The
// chips are left to the caller, so a melee tile's `modify` stays null.
PanelContainer* Arsenal::_make_tile(Node* row, int preview, const std::string& line, GunTile& out) {
  auto* tile = row->add_child(std::make_unique<PanelContainer>("Tile"));
  tile->set_panel_style(_plain);
  tile->set_custom_minimum_size({TILE_W, 0});
  tile->set_h_size_flags(Control::SIZE_EXPAND_FILL);
  tile->set_mouse_filter(MouseFilter::IGNORE);
  auto* lines = tile->add_child(std::make_unique<VBoxContainer>("Lines"));
  lines->set_separation(LINE_GAP);
  auto* head = lines->add_child(std::make_unique<HBoxContainer>("Head"));
  out.name = head->add_child(UiStyle::label("", NAME_SIZE));
  out.name->set_h_size_flags(Control::SIZE_EXPAND_FILL);
  out.name->set_clip_text(true);
  out.tag = head->add_child(UiStyle::label(IN_HAND, TAG_SIZE, UiStyle::ACCENT));
  out.tag->set_v_size_flags(Control::SIZE_SHRINK_CENTER);
  out.tag->hide();
  out.line = lines->add_child(UiStyle::label(line, LINE_SIZE, LINE_COLOR));
  out.line->set_clip_text(true);

  Preview& p = _previews[size_t(preview)];
  p.view = lines->add_child(std::make_unique<OffscreenView>("Preview"));
  p.view->set_custom_minimum_size({0, STAGE_H});
  p.view->set_mouse_filter(MouseFilter::IGNORE);
  p.view->set_msaa(Workbench::STAGE_MSAA);
  p.view->set_environment(_env);
  Workbench::light_stage(*p.view);
  p.pivot = p.view->make_child<SpatialNode>("Pivot");
  p.camera = p.view->make_child<Camera3D>("Camera");
  p.camera->make_current();
  out.tile = tile;
  return tile;
}

void Arsenal::_build_screen() {
  // The environment and both looks come first because `_make_tile` hands them to every tile. All
  // previews share the one environment.
  _env = Workbench::stage_environment();
  _plain = tile_look(1, TILE_BORDER);
  _lit = tile_look(2, UiStyle::ACCENT);

  auto* dim = make_child<ColorRect>(DIM, "Dim");
  dim->set_anchors_preset(Control::Preset::FULL_RECT);

  auto* column = make_child<VBoxContainer>("Column");
  column->set_mouse_filter(MouseFilter::IGNORE);
  column->set_anchor(Control::SIDE_LEFT, 0.0f);
  column->set_anchor(Control::SIDE_RIGHT, 1.0f);
  column->set_anchor(Control::SIDE_TOP, 0.5f);
  column->set_anchor(Control::SIDE_BOTTOM, 0.5f);
  // With top and bottom both anchored at half height and no offset, the column has no height of
  // its own; growing both ways keeps it centred however tall its content is.
  column->set_offsets(EDGE, 0, -EDGE, 0);
  column->set_grow_direction(Control::Grow::BOTH, Control::Grow::BOTH);
  column->set_separation(ITEM_GAP);
  column->add_child(UiStyle::label("ARSENAL", HEADING_SIZE));
  _title = column->add_child(UiStyle::label("", TITLE_SIZE, TITLE_COLOR));
  _title->set_name("Title");
  column->add_child(UiStyle::underline());
  const auto gap = [&](float h) {
    // The column's own separation stands on both sides of a spacer.
    auto* s = column->make_child<Control>("Gap");
    // Separations of 8 on each side already make 16, so that is the smallest gap possible: 16
    // gives a spacer of 0, and 14 gives -2, raised to 0.
    s->set_custom_minimum_size({0, std::max(0.0f, h - 2 * ITEM_GAP)});
    s->set_mouse_filter(MouseFilter::IGNORE);
  };
  gap(ROW_GAP_ABOVE);
  auto* guns = column->add_child(std::make_unique<HBoxContainer>("Guns"));
  guns->set_separation(TILE_GAP);
  for (int i = 0; i < Guns::COUNT; ++i) {
    GunTile& t = _guns[size_t(i)];
    _make_tile(guns, i, line_of(i), t)->set_name("Gun_" + std::to_string(i));
    // The line label's parent is the tile's inner column, so the chips land under the preview, the
    // last thing `_make_tile` added there.
    auto* chips = t.line->parent()->add_child(std::make_unique<HBoxContainer>("Chips"));
    chips->set_separation(CHIP_GAP);
    t.select = chips->add_child(tile_chip(SELECT, [this, i] { select(i); }));
    t.modify = chips->add_child(tile_chip("MODIFY", [this, i] { modify(i); }));
  }
  gap(MELEE_GAP_ABOVE);
  column->add_child(UiStyle::label("MELEE", MELEE_SIZE));
  auto* melee = column->add_child(std::make_unique<HBoxContainer>("Melee"));
  melee->set_separation(TILE_GAP);
  for (int i = 0; i < MELEE_COUNT; ++i) {
    GunTile& t = _melee[size_t(i)];
    const Melee::WeaponRow& row = Melee::WEAPONS[size_t(i)];
    _make_tile(melee, Guns::COUNT + i, "TWO-HANDED · " + TextCase::upper(row.kind), t)
        ->set_name("Melee_" + std::to_string(i));
    t.name->set_text(TextCase::upper(row.name));
    auto* chips = t.line->parent()->add_child(std::make_unique<HBoxContainer>("Chips"));
    t.select = chips->add_child(tile_chip(SELECT, [this, i] { select_melee(i); }));
  }
  // Empty cells fill the row up to as many columns as there are guns; since they expand like
  // tiles, a melee tile gets the width of a gun tile and not the whole row.
  for (int k = MELEE_COUNT; k < Guns::COUNT; ++k) {
    auto* cell = melee->make_child<Control>("Empty");
    cell->set_custom_minimum_size({TILE_W, 0});
    cell->set_h_size_flags(Control::SIZE_EXPAND_FILL);
    cell->set_mouse_filter(MouseFilter::IGNORE);
  }

  auto help = UiStyle::label(std::string(GameSettings::phone ? "BACK" : "TAB / ESC") + HELP_TAIL, HELP_SIZE,
                             HELP_COLOR);
  help->set_name("HelpLine");
  help->set_horizontal_alignment(HAlign::CENTER);
  help->set_anchor(Control::SIDE_TOP, 1.0f);
  help->set_anchor(Control::SIDE_BOTTOM, 1.0f);
  help->set_anchor(Control::SIDE_RIGHT, 1.0f);
  // Top and bottom both lie 40 units above the screen's lower edge, and the line grows upwards
  // from there.
  help->set_offsets(0, -HELP_UP, 0, -HELP_UP);
  help->set_grow_direction(Control::Grow::BOTH, Control::Grow::BEGIN);
  add_child(std::move(help));

  if (GameSettings::phone) {
    auto back = UiStyle::button(
        "BACK", [this] { close(); }, BACK_SIZE, BACK_MIN);
    back->set_name("Back");
    back->set_anchor(Control::SIDE_LEFT, 1.0f);
    back->set_anchor(Control::SIDE_RIGHT, 1.0f);
    // All four sides meet at one point, 40 units in from the top right corner; the button grows
    // left and down from it.
    back->set_offsets(-EDGE, EDGE, -EDGE, EDGE);
    back->set_grow_direction(Control::Grow::BEGIN, Control::Grow::END);
    add_child(std::move(back));
  }
}
