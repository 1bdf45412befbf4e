// The map editor: entering, its daylight scene, the side panel's two pages and the view buttons.

#include "game/modes/map_editor.h"

#include <cstdio>

#include "game/core/game_settings.h"
#include "game/core/gun.h"
#include "game/core/layers.h"
#include "game/core/ui_style.h"
#include "game/modes/custom_level.h"
#include "game/modes/day_sky.h"
#include "game/modes/map_pieces.h"
#include "game/modes/map_store.h"
#include "platform/render/camera_3d.h"
#include "platform/render/directional_light_3d.h"
#include "platform/render/environment.h"
#include "platform/render/material.h"
#include "platform/render/render_world.h"
#include "platform/scene/world3d.h"
#include "platform/text/text_case.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas_layer.h"
#include "platform/ui/color_rect.h"
#include "platform/ui/grid_container.h"
#include "platform/ui/hbox_container.h"
#include "platform/ui/label.h"
#include "platform/ui/line_edit.h"
#include "platform/ui/margin_container.h"
#include "platform/ui/panel_container.h"
#include "platform/ui/scroll_container.h"
#include "platform/ui/vbox_container.h"

namespace {
// Daylight: a light grey sky lighting the scene, filmic tones, the sun as in play.
constexpr float AMBIENT_ENERGY = 0.7f;
constexpr float SUN_ENERGY = 0.9f;
constexpr float SHADOW_DISTANCE = 120.0f;  // m, the whole of a large arena from far up
// The preview: unshaded, see-through green.
constexpr glm::vec4 GHOST_COLOR{0.35f, 1.0f, 0.55f, 0.45f};
// The panel.
constexpr glm::vec4 PANEL_BACK{0.04f, 0.04f, 0.05f, 0.88f};
constexpr float PANEL_PAD = 14.0f;
constexpr float TITLE_SIZE = 30.0f;
constexpr float SUBTITLE_SIZE = 11.0f;
constexpr float BIG_BUTTON_SIZE = 24.0f;
constexpr glm::vec2 BIG_BUTTON{160.0f, 48.0f};
constexpr float STATUS_SIZE = 15.0f;
constexpr float STATUS_MIN_H = 40.0f;  // room for two wrapped lines, so the help never jumps
constexpr float HELP_SIZE = 11.0f;
constexpr glm::vec4 HELP_COLOR{1, 1, 1, 0.45f};
constexpr float CHIP_W = 160.0f;         // px, one of the two piece columns
constexpr float SIZE_CHIP_FONT = 13.0f;  // three size chips in one row of the panel
constexpr float FIELD_H = 38.0f;
constexpr glm::vec4 MARKER_BLUE{0.3f, 0.65f, 1.0f, 1.0f};
constexpr glm::vec4 RED{0.9f, 0.2f, 0.15f, 1.0f};
// The view buttons' plate in the bottom-right corner.
constexpr glm::vec4 PLATE{0.0f, 0.0f, 0.0f, 0.6f};
constexpr float PLATE_MARGIN = 16.0f;
constexpr float VIEW_BUTTON_SIZE = 16.0f;
constexpr glm::vec2 VIEW_BUTTON{110.0f, 40.0f};
// The escapes spell a UTF-8 middle dot. The space after each one matters: a hex digit there would
// be read as part of the escape.
constexpr const char* HELP[] = {"CLICK - PUT \xC2\xB7 RIGHT CLICK - TAKE AWAY",
                                "DRAG / WASD - MOVE \xC2\xB7 WHEEL - ZOOM \xC2\xB7 Q E - TURN THE VIEW",
                                "CTRL+Z - UNDO"};

// SIZES holds half the side length, so it is doubled for display: an entry of 20 would read 40 M.
std::string size_text(size_t i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s %d M", MapPieces::SIZE_NAMES[i], int(MapPieces::SIZES[i] * 2.0f));
  return buf;
}

// A hidden control is skipped with everything below it, so buttons on the page not showing are
// never found. Nodes that are not controls are still walked through.
void collect_buttons(const Node* node, std::vector<Button*>& out) {
  for (const auto& c : node->children()) {
    auto* control = dynamic_cast<Control*>(c.get());
    if (control && !control->is_visible()) continue;
    if (auto* b = dynamic_cast<Button*>(c.get())) out.push_back(b);
    collect_buttons(c.get(), out);
  }
}

void collect_texts(const Node* node, std::vector<std::string>& out) {
  for (const auto& c : node->children()) {
    auto* control = dynamic_cast<Control*>(c.get());
    if (control && !control->is_visible()) continue;
    if (auto* b = dynamic_cast<Button*>(c.get())) out.push_back(b->text());
    if (auto* l = dynamic_cast<Label*>(c.get())) out.push_back(l->text());
    collect_texts(c.get(), out);
  }
}
}  // namespace

MapEditor::MapEditor() : SpatialNode("MapEditor") {
  set_process_mode(ProcessMode::ALWAYS);
  set_input_handling(true);
  set_frame_updating(true);
}

MapEditor::~MapEditor() = default;

CustomLevel* MapEditor::level() const {
  return level_.get();
}

void MapEditor::on_enter_tree() {
  SpatialNode::on_enter_tree();
  if (built_) return;
  built_ = true;
  // Comes before the scene is built, because the sun's shadow setting reads GameSettings::phone.
  if (!_settings_applied) {
    _settings_applied = true;
    GameSettings::load_and_apply();
  }
  testing = false;
  // Work continues from the draft if there is one; otherwise the editor opens on a blank map.
  map_ = draft ? *draft : MapPieces::blank();
  _build_environment();
  // The panel is built before the calls below, since showing the name, size and tools writes to
  // widgets that exist only after this step.
  _build_panel();
  rebuild();
  frame_camera();
  select(selected_);
  _show_name_and_size();
}

void MapEditor::_build_environment() {
  std::shared_ptr<Environment> env = DaySky::environment(AMBIENT_ENERGY);
  world3d()->service<RenderWorld>().set_environment(env);

  auto* sun = make_child<DirectionalLight3D>("Sun");
  sun->set_rotation(DaySky::SUN_ROTATION);
  sun->energy = SUN_ENERGY;
  sun->shadow_enabled = !GameSettings::phone;
  sun->shadow_max_distance = SHADOW_DISTANCE;

  camera_ = make_child<Camera3D>("Camera");
  camera_->fov_deg = FOV_DEG;
  camera_->make_current();

  ghost_mat_ = Material::unshaded(GHOST_COLOR);
  // Without alpha blending the 0.45 alpha in GHOST_COLOR would have no effect and the preview
  // would hide what is behind it.
  ghost_mat_->transparency = Transparency::ALPHA;
}

// ---------------------------------------------------------------- the panel

void MapEditor::_build_panel() {
  ui_ = make_child<CanvasLayer>(Layers::C_MENU, "Ui");
  auto* back = ui_->make_child<ColorRect>(PANEL_BACK, "PanelBack");
  back->set_anchors_preset(Control::Preset::LEFT_WIDE);
  back->set_offset(Control::SIDE_RIGHT, PANEL_W);
  // The panel takes the mouse itself, so a click between its buttons does not pass through to the
  // map.
  back->set_mouse_filter(MouseFilter::STOP);
  panel_ = back;
  auto* scroll = back->make_child<ScrollContainer>("Scroll");
  scroll->set_anchors_preset(Control::Preset::FULL_RECT);
  scroll->set_horizontal_enabled(false);
  auto* margin = scroll->make_child<MarginContainer>("Margin");
  margin->set_margins(PANEL_PAD);
  // The content is held to the panel's width, as the scroll area moves only vertically.
  margin->set_custom_minimum_size({PANEL_W, 0});
  auto* pad = margin->make_child<VBoxContainer>("Pages");
  main_page_ = pad->make_child<VBoxContainer>("Main");
  maps_page_ = pad->make_child<VBoxContainer>("Maps");
  _build_main_page(main_page_);
  _build_maps_page(maps_page_);
  // Both pages stay in the tree and are switched by visibility. Each has a BACK button, and
  // button() finds the right one because it ignores the hidden page.
  maps_page_->hide();
  _build_view_buttons();
}

// The chip gets no callback of its own; the connection below does all the work.
std::unique_ptr<Button> MapEditor::_action_chip(const std::string& text, std::function<void()> act,
                                                glm::vec4 color) {
  auto chip = UiStyle::chip(text, nullptr, color);
  Button* raw = chip.get();
  // A chip that acts rather than chooses shows no pressed state afterwards.
  raw->pressed.connect(raw, [raw, act] {
    // Unpressing comes before act(), so nothing here touches the chip once the action has run,
    // which matters for an action that rebuilds the row the chip sits in.
    raw->set_pressed_no_signal(false);
    act();
  });
  return chip;
}

void MapEditor::_build_main_page(VBoxContainer* col) {
  col->add_child(UiStyle::label(TITLE, TITLE_SIZE));
  col->add_child(UiStyle::label(SUBTITLE, SUBTITLE_SIZE, UiStyle::HEADING_SUBTITLE_COLOR));
  col->add_child(UiStyle::underline());

  col->add_child(UiStyle::caption("NAME"));
  name_field_ = col->make_child<LineEdit>("Name");
  name_field_->set_max_length(MapPieces::NAME_CHARS);
  name_field_->set_custom_minimum_size({0, FIELD_H});
  name_field_->set_font_override(UiStyle::font());
  // Typing only marks the map as changed; the text is not copied into map_ here.
  name_field_->text_changed.connect(this, [this](const std::string&) { dirty_ = true; });
  // Enter gives up the focus, so the next key presses are no longer typed into the name.
  name_field_->text_submitted.connect(this, [this](const std::string&) { name_field_->release_focus(); });

  col->add_child(UiStyle::caption("SIZE"));
  auto* sizes = col->make_child<HBoxContainer>("Sizes");
  // Chip i stands for SIZES[i], and map_.size holds that same index. _show_name_and_size relies on
  // this order.
  for (size_t i = 0; i < MapPieces::SIZES.size(); ++i)
    size_chips_.push_back(sizes->add_child(UiStyle::chip(size_text(i), [this, i] { set_size(int(i)); })));
  for (Button* chip : size_chips_) chip->set_font_size_override(SIZE_CHIP_FONT);

  col->add_child(UiStyle::caption("PIECES  (1-9)"));
  auto* kinds = col->make_child<GridContainer>(2, "Pieces");
  for (const MapPieces::Kind& k : MapPieces::PIECES) {
    // The callback keeps its own copy of the key, as it runs long after this loop has ended.
    const std::string key = k.key;
    const glm::vec4 color = k.cls == MapPieces::Class::MARKER ? MARKER_BLUE : UiStyle::ACCENT;
    Button* chip = kinds->add_child(UiStyle::chip(
        k.shown, [this, key] { select(key); }, color));
    chip->set_custom_minimum_size({CHIP_W, UiStyle::CHIP_MIN_HEIGHT});
    // Pushed in the order of PIECES, because _show_tools matches chip i with piece i.
    kind_chips_.push_back(chip);
  }
  // Left without text here; _show_tools fills in the gun's name and shows the chip only while the
  // gun piece is selected.
  gun_chip_ = col->add_child(UiStyle::chip(
      "", [this] { next_gun(); }, MARKER_BLUE));

  col->add_child(UiStyle::caption("TOOLS"));
  auto* tools = col->make_child<HBoxContainer>("Tools");
  tools->add_child(_action_chip("TURN (R)", [this] { turn(); }));
  // A plain chip rather than an action chip, because erasing is a mode and the chip has to stay
  // pressed while it is on. Turn and undo act once, so they spring back.
  erase_chip_ = tools->add_child(UiStyle::chip(
      "ERASE (X)", [this] { toggle_erase(); }, RED));
  tools->add_child(_action_chip("UNDO", [this] { undo(); }));

  col->add_child(UiStyle::caption("FILE"));
  auto* file = col->make_child<HBoxContainer>("File");
  file->add_child(_action_chip("NEW", [this] { new_map(); }));
  file->add_child(_action_chip("SAVE", [this] { save(); }));
  file->add_child(_action_chip("MAPS", [this] { open_maps(); }));

  auto* big = col->make_child<HBoxContainer>("Leave");
  big->add_child(UiStyle::button(
      TEST, [this] { test(); }, BIG_BUTTON_SIZE, BIG_BUTTON));
  big->add_child(UiStyle::button(
      BACK, [this] { back(); }, BIG_BUTTON_SIZE, BIG_BUTTON));

  status_label_ = col->add_child(UiStyle::label("", STATUS_SIZE));
  // Long messages wrap inside the panel instead of widening it.
  status_label_->set_autowrap(true);
  status_label_->set_custom_minimum_size({0, STATUS_MIN_H});
  for (const char* line : HELP) {
    Label* help = col->add_child(UiStyle::label(line, HELP_SIZE, HELP_COLOR));
    help->set_autowrap(true);
  }
}

void MapEditor::_build_maps_page(VBoxContainer* col) {
  col->add_child(UiStyle::label(MAPS_TITLE, TITLE_SIZE));
  col->add_child(UiStyle::label(MAPS_SUBTITLE, SUBTITLE_SIZE, UiStyle::HEADING_SUBTITLE_COLOR));
  col->add_child(UiStyle::underline());
  // Empty until _rebuild_list fills it with one row per stored map.
  list_ = col->make_child<VBoxContainer>("List");
  // This BACK closes the list and returns to the main page, while the one on the main page leaves
  // the editor.
  col->add_child(UiStyle::button(
      BACK, [this] { close_maps(); }, BIG_BUTTON_SIZE, BIG_BUTTON));
}

void MapEditor::_build_view_buttons() {
  auto* plate = ui_->make_child<PanelContainer>("ViewButtons");
  plate->set_anchors_and_offsets_preset(Control::Preset::BOTTOM_RIGHT, PLATE_MARGIN);
  // The plate is anchored at the bottom-right corner, so it must grow up and to the left to stay
  // on screen as its buttons set its size.
  plate->set_grow_direction(Control::Grow::BEGIN, Control::Grow::BEGIN);
  auto* tint = plate->make_child<ColorRect>(PLATE, "Plate");
  // The tint is only a background and must not take clicks meant for the buttons.
  tint->set_mouse_filter(MouseFilter::IGNORE);
  auto* row = plate->make_child<HBoxContainer>("Row");
  // The reciprocal makes the two zoom buttons undo each other: with a factor of 1.25, one step out
  // is 0.8, and 1.25 * 0.8 = 1.
  row->add_child(UiStyle::button(
      "ZOOM -", [this] { zoom_by(1.0f / BUTTON_ZOOM); }, VIEW_BUTTON_SIZE, VIEW_BUTTON));
  row->add_child(UiStyle::button(
      "ZOOM +", [this] { zoom_by(BUTTON_ZOOM); }, VIEW_BUTTON_SIZE, VIEW_BUTTON));
  row->add_child(UiStyle::button(
      "TURN VIEW", [this] { turn_view(BUTTON_TURN_DEG); }, VIEW_BUTTON_SIZE, VIEW_BUTTON));
  view_plate_ = plate;
}

void MapEditor::_rebuild_list() {
  list_pending_ = false;
  // The children are copied to a list of their own first, since removing them while walking
  // children() would change the container under the loop.
  for (Node* c : [&] {
         std::vector<Node*> v;
         for (const auto& n : list_->children()) v.push_back(n.get());
         return v;
       }())
    list_->remove_child(c);
  for (const MapEntry& e : MapStore::list()) {
    auto* row = list_->make_child<HBoxContainer>("Row");
    // Each row's callbacks hold a copy of the id, because the entry e is gone from scope by the
    // time a chip is pressed.
    const std::string id = e.id;
    row->add_child(_action_chip(e.name + (e.builtin ? GAMES : ""), [this, id] { load(id); }));
    // Built-in maps can be loaded but get no delete chip, so their rows hold one button instead of
    // two.
    if (e.builtin) continue;
    // The label is chosen when the row is built, so a change of armed_ shows only after the list
    // is rebuilt. Only the row whose id is armed asks for confirmation.
    row->add_child(UiStyle::chip(
        armed_ == id ? SURE : DEL, [this, id] { press_delete(id); }, RED));
  }
}

// Copies map_ into the panel, never the other way. The chips are set without a signal, so showing
// the size does not call set_size again.
void MapEditor::_show_name_and_size() {
  name_field_->set_text(map_.name);
  for (size_t i = 0; i < size_chips_.size(); ++i) size_chips_[i]->set_pressed_no_signal(int(i) == map_.size);
}

// Brings the tool chips in line with selected_, gun_kind_ and erase_. It has to run after each
// change to them, since a clicked chip has already toggled itself. If no piece has the selected
// key, no piece chip is pressed.
void MapEditor::_show_tools() {
  for (size_t i = 0; i < kind_chips_.size(); ++i)
    kind_chips_[i]->set_pressed_no_signal(MapPieces::PIECES[i].key == selected_);
  gun_chip_->set_visible(selected_ == "gun");
  // gun_kind_ is used directly as an index, so it must always be a valid position in Gun::NAMES.
  gun_chip_->set_text("GUN: " + TextCase::upper(std::string(Gun::NAMES[size_t(gun_kind_)])) + "  >");
  // This chip steps to the next gun with each press and has no on state to show.
  gun_chip_->set_pressed_no_signal(false);
  erase_chip_->set_pressed_no_signal(erase_);
}

void MapEditor::_say(const std::string& text) {
  status_ = text;
  // The unsaved warning counts only while it is the message on display. Any other text drops it,
  // so the user has to be warned again.
  if (text != UNSAVED) warning_ = false;
  status_label_->set_text(text);
}

// ---------------------------------------------------------------- reading the panel

std::vector<std::vector<std::string>> MapEditor::rows() const {
  // One entry per map in list order: the shown name, with its suffix for built-in maps, then the
  // delete chip's text where there is one.
  std::vector<std::vector<std::string>> out;
  for (const auto& row : list_->children()) {
    std::vector<std::string> texts;
    for (const auto& c : row->children())
      if (auto* b = dynamic_cast<Button*>(c.get())) texts.push_back(b->text());
    out.push_back(std::move(texts));
  }
  return out;
}

// Returns the first visible match in tree order, parents before their children, or null if no
// visible button has exactly this text.
Button* MapEditor::button(const std::string& text) const {
  std::vector<Button*> all;
  collect_buttons(ui_, all);
  for (Button* b : all)
    if (b->text() == text) return b;
  return nullptr;
}

// Gathers button and label texts from what is showing, including the view buttons, which sit under
// the same ui_ layer as the panel.
std::vector<std::string> MapEditor::texts() const {
  std::vector<std::string> out;
  collect_texts(ui_, out);
  return out;
}
