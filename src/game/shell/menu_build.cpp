// The main menu's interface: the band, the three columns, the panels, the foot line and the
// theme plate, and the moves between them.
#include <array>
#include <cstdio>
#include <filesystem>

#include "game/core/game_settings.h"
#include "game/core/ui_style.h"
#include "game/lan/lan_menu.h"
#include "game/modes/battle_setup.h"
#include "game/modes/halloween_setup.h"
#include "game/modes/sandbox_setup.h"
#include "game/player/arms_bench.h"
#include "game/player/workbench.h"
#include "game/shell/main.h"
#include "game/shell/menu.h"
#include "game/shell/settings_menu.h"
#include "platform/scene/scene.h"
#include "platform/storage/damaged_files.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_layer.h"
#include "platform/ui/hbox_container.h"
#include "platform/ui/label.h"
#include "platform/ui/vbox_container.h"

namespace {
// Searches depth first and tests each button before going into its own children; the starting node
// itself is not tested. Hidden columns are searched too, so a text used twice gives the first in
// child order: BACK is found in the modes column, not in the creative one.
Button* find_button(const Node* node, const std::string& text) {
  for (const auto& c : node->children()) {
    if (auto* b = dynamic_cast<Button*>(c.get()); b && b->text() == text) return b;
    if (Button* b = find_button(c.get(), text)) return b;
  }
  return nullptr;
}

// A file's own name in the menu's capitals.
std::string shown_name(const std::string& path) {
  // Only the last part of the path is kept: "saves/profile.json" becomes "PROFILE.JSON". The loop
  // changes a to z alone, so the bytes of accented or other non-ASCII letters pass through
  // untouched.
  std::string name = std::filesystem::path(path).filename().string();
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return name;
}
}  // namespace

// `_ui` has to exist first, because the helpers called from here all hang their controls under it.
// The columns come before `_build_panels`, so the button fields that the panels return the focus
// to are set by then.
void Menu::_build_interface() {
  auto layer = std::make_unique<CanvasLayer>(INTERFACE_LAYER, "Interface");
  // The interface keeps processing while the scene is paused.
  layer->set_process_mode(ProcessMode::ALWAYS);
  _ui = add_child(std::move(layer));
  _build_band();

  _main_column = _column("MainColumn", TITLE, SUBTITLE, true);
  // Relies on `UiStyle::heading` having put the title and the subtitle in as the first two
  // children. Buttons are appended after them, so these indexes hold.
  _title = dynamic_cast<Label*>(_main_column->child(0));
  _subtitle = dynamic_cast<Label*>(_main_column->child(1));
  // The handlers capture `this` and read the fields when pressed, not now. That is why they may
  // name buttons and panels that are created further down, such as `_sandbox_button` here.
  _start_test = _add_button(_main_column, START_TEST, [this] { _show_modes(_sandbox_button); });
  // On a phone no LAN button is made and `_lan_button` is not set here, although `_build_panels`
  // still creates the LAN panel.
  if (!GameSettings::phone) _lan_button = _add_button(_main_column, LAN, [this] { _open_lan(); });
  _creative_button = _add_button(_main_column, CREATIVE_SPACE, [this] { _show_creative(_workbench_button); });
  _settings_button = _add_button(_main_column, SETTINGS, [this] { _open_settings(); });
  _add_button(_main_column, QUIT, [this] { _quit(); });
  // Made directly and not through `_add_button`, which passes on only the text and the handler,
  // while this button needs its own size and style.
  _main_column->add_child(UiStyle::button(
      PRIVACY_POLICY, [this] { _open_privacy_policy(); }, PRIVACY_SIZE, PRIVACY_BUTTON));

  _modes_column = _column("ModesColumn", START_TEST, MODES_SUBTITLE, false);
  // `_open_setup` takes one pointer for each kind of setup; each mode button fills its own place
  // and leaves the other two null.
  _sandbox_button = _add_button(_modes_column, SANDBOX, [this] { _open_setup(_sandbox, nullptr, nullptr); });
  _add_line(_modes_column, SANDBOX_LINE);
  _battle_button = _add_button(_modes_column, BATTLE, [this] { _open_setup(nullptr, _battle, nullptr); });
  _add_line(_modes_column, BATTLE_LINE);
  _halloween_button =
      _add_button(_modes_column, HALLOWEEN, [this] { _open_setup(nullptr, nullptr, _halloween); });
  _add_line(_modes_column, HALLOWEEN_LINE);
  // Going back puts the focus on the button that led into this column.
  _add_button(_modes_column, BACK, [this] { _show_main(_start_test); });

  _creative_column = _column("CreativeColumn", CREATIVE_SPACE, CREATIVE_SUBTITLE, false);
  _workbench_button = _add_button(_creative_column, WORKBENCH, [this] { _open_workbench(); });
  _add_line(_creative_column, WORKBENCH_LINE);
  _map_editor_button = _add_button(_creative_column, MAP_EDITOR, [this] { _open_map_editor(); });
  _add_line(_creative_column, MAP_EDITOR_LINE);
  _arm_poses_button = _add_button(_creative_column, ARM_POSES, [this] { _open_arm_poses(); });
  _add_line(_creative_column, ARM_POSES_LINE);
  _add_button(_creative_column, BACK, [this] { _show_main(_creative_button); });
  // Only the main column is visible at the start. From here on `_show_main`, `_show_modes` and
  // `_show_creative` each show one column and hide the other two.
  _modes_column->hide();
  _creative_column->hide();

  _build_panels();

  _foot = _ui->add_child(UiStyle::label(_night ? FOOT_NIGHT : FOOT_DAY, FOOT_SIZE, FOOT_COLOR));
  _foot->set_anchor(Control::SIDE_LEFT, 0);
  _foot->set_anchor(Control::SIDE_RIGHT, 0);
  _foot->set_anchor(Control::SIDE_TOP, 1);
  _foot->set_anchor(Control::SIDE_BOTTOM, 1);
  // Left equals right and top equals bottom, so the box starts with no size and the text gives it
  // one, growing right and upwards from a point FOOT_BOTTOM above the lower edge.
  _foot->set_offsets(COLUMN_LEFT, -FOOT_BOTTOM, COLUMN_LEFT, -FOOT_BOTTOM);
  _foot->set_grow_direction(Control::Grow::END, Control::Grow::BEGIN);

  _build_theme_plate();
  _build_notice();
}

// An empty `kept_as` selects the FILE_LEFT wording, which names just the file; otherwise FILE_KEPT
// names the file and then its kept copy.
std::string Menu::notice_line(const std::string& path, const std::string& kept_as) {
  const std::string file = shown_name(path);
  // `snprintf` cuts a longer line at 511 characters and still ends it with a zero, so a very long
  // file name shortens the notice instead of overrunning the buffer.
  char line[512];
  if (kept_as.empty()) {
    std::snprintf(line, sizeof line, FILE_LEFT, file.c_str());
  } else {
    std::snprintf(line, sizeof line, FILE_KEPT, file.c_str(), shown_name(kept_as).c_str());
  }
  return line;
}

// Joins the reports into one label, a line for each, with a line break before every line but the
// first. With no reports there is no label and `_notice` is not set here.
void Menu::_build_notice() {
  std::string text;
  for (const DamagedFiles::Report& r : DamagedFiles::take())
    text += (text.empty() ? "" : "\n") + notice_line(r.path, r.kept_as);
  if (text.empty()) return;
  _notice = _ui->add_child(UiStyle::label(text, NOTICE_SIZE, UiStyle::ACCENT));
  _notice->set_name("DamagedFiles");
  _notice->set_anchor(Control::SIDE_LEFT, 0);
  _notice->set_anchor(Control::SIDE_RIGHT, 0);
  _notice->set_anchor(Control::SIDE_TOP, 0);
  _notice->set_anchor(Control::SIDE_BOTTOM, 0);
  _notice->set_offsets(COLUMN_LEFT, NOTICE_TOP, COLUMN_LEFT, NOTICE_TOP);
  // Grows downwards, so further lines extend the notice below NOTICE_TOP and the first line stays
  // where it is.
  _notice->set_grow_direction(Control::Grow::END, Control::Grow::END);
  _notice->set_mouse_filter(MouseFilter::IGNORE);
}

// The heading goes in first, so whatever the caller adds afterwards stacks below it in call order.
// The accent colour needs both `night_title` and `_night`; the main column alone asks for it. The
// column belongs to `_ui`, and the returned pointer does not own it.
VBoxContainer* Menu::_column(const std::string& name, const std::string& title, const std::string& subtitle,
                             bool night_title) {
  auto* column = _ui->make_child<VBoxContainer>(name);
  column->set_mouse_filter(MouseFilter::IGNORE);
  _place_left(column);
  UiStyle::heading(column, title, subtitle, night_title && _night ? UiStyle::ACCENT : UiStyle::WHITE);
  return column;
}

// The column owns the new button; the returned pointer is for later focus and lookup.
Button* Menu::_add_button(VBoxContainer* column, const std::string& text, std::function<void()> on_press) {
  return column->add_child(UiStyle::button(text, std::move(on_press)));
}

// The box stacks its children in the order they are added, so a call right after `_add_button`
// puts the line under that button.
void Menu::_add_line(VBoxContainer* column, const std::string& text) {
  column->add_child(UiStyle::label(text, LINE_SIZE, LINE_COLOR));
}

// Pins a control 90 px from the left edge, vertically centred, growing both ways from the middle.
void Menu::_place_left(Control* c) {
  c->set_anchor(Control::SIDE_LEFT, 0);
  c->set_anchor(Control::SIDE_RIGHT, 0);
  // Both vertical anchors sit at half the parent's height with zero offsets, so content 400 high
  // reaches 200 above the middle and 200 below it.
  c->set_anchor(Control::SIDE_TOP, 0.5f);
  c->set_anchor(Control::SIDE_BOTTOM, 0.5f);
  c->set_offsets(COLUMN_LEFT, 0, COLUMN_LEFT, 0);
  c->set_grow_direction(Control::Grow::END, Control::Grow::BOTH);
}

void Menu::_build_band() {
  _band = _ui->make_child<Control>("Band");
  _band->set_mouse_filter(MouseFilter::IGNORE);
  _band->set_anchor(Control::SIDE_LEFT, 0);
  _band->set_anchor(Control::SIDE_RIGHT, 0);
  _band->set_anchor(Control::SIDE_TOP, 0);
  _band->set_anchor(Control::SIDE_BOTTOM, 1);
  // Both horizontal anchors are 0, so the right offset is the band's width in pixels.
  // `_widen_band` changes that one value.
  _band->set_offsets(0, 0, BAND_WIDTH, 0);
  // Reads the size at each draw, so the gradient stretches along while the band is being widened.
  // The handler is stored in the band itself, so the captured pointer lives as long as the handler
  // does.
  _band->custom_draw = [band = _band](Canvas& canvas) {
    std::array<Canvas::ColorStop, std::size(BAND_STOPS)> stops;
    // In each entry of BAND_STOPS x is the position along the gradient and y the opacity given to
    // DARK there.
    for (size_t i = 0; i < stops.size(); ++i) stops[i] = {BAND_STOPS[i].x, glm::vec4(DARK, BAND_STOPS[i].y)};
    canvas.gradient({{0, 0}, band->size()}, stops);
  };
}

void Menu::_build_theme_plate() {
  auto* plate = _ui->make_child<VBoxContainer>("ThemePlate");
  plate->set_anchor(Control::SIDE_LEFT, 1);
  plate->set_anchor(Control::SIDE_RIGHT, 1);
  plate->set_anchor(Control::SIDE_TOP, 0);
  plate->set_anchor(Control::SIDE_BOTTOM, 0);
  // Measured back from the right edge: with a margin of 20 and a width of 200 the plate would run
  // from -220 to -20. Top and bottom are equal, so the height comes from the contents and grows
  // downwards.
  plate->set_offsets(-PLATE_RIGHT - PLATE_WIDTH, PLATE_TOP, -PLATE_RIGHT, PLATE_TOP);
  plate->set_grow_direction(Control::Grow::BEGIN, Control::Grow::END);
  plate->set_custom_minimum_size({PLATE_WIDTH, 0});
  plate->set_mouse_filter(MouseFilter::IGNORE);
  plate->custom_draw = [plate](Canvas& canvas) {
    canvas.rect({{0, 0}, plate->size()}, glm::vec4(DARK, PLATE_ALPHA));
  };
  _theme_button = plate->add_child(UiStyle::button(
      THEME, [this] { _next_theme(); }, THEME_BUTTON_SIZE, THEME_BUTTON));
  const int theme = GameSettings::menu_theme;
  // Guards the lookup below: with three names, 0 to 2 are known, while -1 or 3 gives an empty
  // label instead of a read outside the array.
  const bool known = theme >= 0 && theme < int(GameSettings::THEME_NAMES.size());
  // The name stands in line with the button's text, a little above the plate's lower edge.
  auto* row = plate->make_child<HBoxContainer>("ThemeNameRow");
  row->set_mouse_filter(MouseFilter::IGNORE);
  row->add_child(Control::spacer({UiStyle::BUTTON_TEXT_INSET, 0}));
  _theme_name = row->add_child(UiStyle::label(known ? GameSettings::THEME_NAMES[size_t(theme)] : "",
                                              THEME_NAME_SIZE, _night ? UiStyle::ACCENT : THEME_NAME_DAY));
  plate->add_child(Control::spacer({0, PLATE_PADDING}));
}

// Each panel that replaces a column gets a `closed` handler that undoes its opening: the band
// narrows again and the column it came from returns, with the focus on the button that opened it.
void Menu::_build_panels() {
  _settings = _ui->add_child(std::make_unique<SettingsMenu>());
  _place_left(_settings);
  _settings->closed.connect(this, [this] {
    _widen_band(false);
    _show_main(_settings_button);
  });

  _sandbox = _ui->add_child(std::make_unique<SandboxSetup>());
  _battle = _ui->add_child(std::make_unique<BattleSetup>());
  _halloween = _ui->add_child(std::make_unique<HalloweenSetup>());
  // Holds the addresses of the button fields, so one loop can serve all three panels. The handler
  // copies that address, which points into the menu and not into this local array, so it stays
  // valid after the function returns.
  const std::array<std::pair<SetupPanel*, Button**>, 3> setups{
      {{_sandbox, &_sandbox_button}, {_battle, &_battle_button}, {_halloween, &_halloween_button}}};
  for (const auto& [panel, button] : setups) {
    _place_left(panel);
    panel->closed.connect(this, [this, button] {
      _widen_band(false);
      _show_modes(*button);
    });
  }
  _sandbox->start.connect(this, [this] { _start_sandbox(); });
  _battle->start.connect(this, [this] { _start_battle(); });
  // Halloween and LAN share `_on_start`: this call passes true last with the solo mode, the LAN
  // one passes false with the mode chosen in its panel.
  _halloween->start.connect(this, [this] { _on_start(false, LanMode::SOLO, true); });

  _lan = _ui->add_child(std::make_unique<LanMenu>());
  _place_left(_lan);
  _lan->closed.connect(this, [this] {
    _widen_band(false);
    _show_main(_lan_button);
  });
  _lan->start_match.connect(this, [this](LanMode mode) { _on_start(false, mode, false); });

  // The two benches are children of the menu and not of `_ui`, so `button` does not search them.
  // Opening them hides no column and leaves the band alone, so closing only has to give the focus
  // back.
  _workbench = add_child(std::make_unique<Workbench>(main, true));
  _workbench->closed.connect(this, [this] { UiStyle::focus_quietly(_workbench_button); });
  auto bench = std::make_unique<ArmsBench>();
  bench->set_name("ArmPoses");
  _arms = add_child(std::move(bench));
  _arms->closed.connect(this, [this] { UiStyle::focus_quietly(_arm_poses_button); });
}

Button* Menu::button(const std::string& text) const {
  return _ui ? find_button(_ui, text) : nullptr;
}

// ---- moving between columns and panels ----------------------------------------------------

void Menu::_show_main(Button* focus) {
  _modes_column->hide();
  _creative_column->hide();
  _main_column->show();
  // Settings and LAN hide the foot line when they open, and both come back through here.
  _foot->show();
  UiStyle::focus_quietly(focus);
}

// Leaves the foot line alone, because the setup panels that return here never hid it.
void Menu::_show_modes(Button* focus) {
  _main_column->hide();
  _creative_column->hide();
  _modes_column->show();
  UiStyle::focus_quietly(focus);
}

void Menu::_show_creative(Button* focus) {
  _main_column->hide();
  _modes_column->hide();
  _creative_column->show();
  UiStyle::focus_quietly(focus);
}

// Exactly one argument is set in each call. The panel's `closed` handler later narrows the band
// and shows the modes column again.
void Menu::_open_setup(SandboxSetup* sandbox, BattleSetup* battle, HalloweenSetup* night) {
  _modes_column->hide();
  _widen_band(true);
  if (sandbox) sandbox->open();
  if (battle) battle->open();
  if (night) night->open();
}

void Menu::_open_lan() {
  // Does nothing once a start is under way or while the panel is already up, so a repeated call
  // does not open it twice.
  if (_starting || _lan->is_visible()) return;
  _main_column->hide();
  _modes_column->hide();
  _creative_column->hide();
  _foot->hide();
  _widen_band(true);
  _lan->open();
}

void Menu::_open_settings() {
  _main_column->hide();
  _foot->hide();
  _widen_band(true);
  _settings->open();
}

void Menu::_open_workbench() {
  if (_starting) return;
  _workbench->open();
}

void Menu::_open_arm_poses() {
  if (_starting) return;
  // -1 stands for no particular gun; the pause menu passes the same value when no gun is in hand.
  _arms->open_on(-1);
}

void Menu::_widen_band(bool wide) {
  // A tween still running would go on writing the same offset as the new one, so it is stopped
  // first.
  if (Tween* old = _band_tween.get()) old->kill();
  Control* band = _band;
  Tween* t = scene()->create_tween(this);
  // Runs in real time, whatever the scene's time scale is.
  t->set_ignore_time_scale(true);
  // Starts from the present offset and not from a fixed width. If a panel closes while the band is
  // still widening, it turns back from where it stands without a jump.
  t->tween_float([band](float w) { band->set_offset(Control::SIDE_RIGHT, w); },
                 band->offset(Control::SIDE_RIGHT), wide ? BAND_WIDE : BAND_WIDTH, BAND_TIME)
      .set_trans(TransitionType::SINE);
  _band_tween = t;
}
