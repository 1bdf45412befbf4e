// The pose screen's panels over the stage: the joints, the mode and step, the pad and the resets
// on the left; the stance, the view, the sight, the finger sliders and the presets on the right;
// and bringing them in line with the rig without firing any of them.
#include "game/core/game_settings.h"
#include "game/core/ui_style.h"
#include "game/player/arm_pose_editor.h"
#include "game/player/arm_presets.h"
#include "game/player/arms_bench.h"
#include "game/weapons/guns.h"
#include "platform/input/input.h"
#include "platform/text/text_case.h"
#include "platform/ui/button.h"
#include "platform/ui/button_group.h"
#include "platform/ui/h_slider.h"
#include "platform/ui/hbox_container.h"
#include "platform/ui/label.h"
#include "platform/ui/line_edit.h"
#include "platform/ui/option_button.h"
#include "platform/ui/panel_container.h"
#include "platform/ui/scroll_container.h"
#include "platform/ui/style_box.h"
#include "platform/ui/vbox_container.h"

namespace {
constexpr float SIDE_W = 420.0f;  // width of the left and the right panel
// The panel width less its margin on both sides: 420 - 2 * 12 = 396.
constexpr float INNER_W = SIDE_W - 24.0f;
constexpr float PANEL_TOP_GAP = 12.0f;
constexpr glm::vec4 PANEL_FILL{0.03f, 0.03f, 0.035f, 0.78f};
constexpr float PANEL_MARGIN = 12.0f;
constexpr float CAPTION_FONT = 16.0f;
constexpr glm::vec4 CAPTION_COLOR{1, 1, 1, 0.55f};
constexpr float JOINT_ALPHA = 0.85f;
constexpr float SMALL_FONT = 16.0f, MID_FONT = 17.0f;
constexpr float AXIS_FONT = 24.0f, AXIS_W = 36.0f, PAD_FONT = 30.0f;
constexpr glm::vec2 SLIDER_MIN{250, 52};
constexpr float SLIDER_STEP = 0.01f;
constexpr int GRABBER_PX = 30;
constexpr float SLIDER_CAPTION_FONT = 15.0f;
constexpr glm::vec2 SLIDER_CAPTION_MIN{110, 52};
constexpr glm::vec4 SLIDER_CAPTION_COLOR{1, 1, 1, 0.65f};
constexpr float NOTE_FONT = 13.0f;
constexpr glm::vec4 NOTE_COLOR{1, 1, 1, 0.5f};
constexpr float SAVE_FONT = 24.0f;
constexpr float SIGHT_W = 70.0f, SIGHT_FONT = 18.0f;
constexpr float NAME_FONT = 18.0f;
constexpr int NAME_FIELD_MAX = 24;  // characters: the cleaned name keeps at most 16
constexpr float LIST_MIN_H = 250.0f;
constexpr float PRESET_ROW = 54.0f, DELETE_W = 64.0f;
// The help line: between the panels, from this far above the bottom down to `PAD` above it.
constexpr float HELP_H = 44.0f, HELP_FONT = 17.0f;
constexpr glm::vec4 HELP_COLOR{1, 1, 1, 0.7f};
// The finger sliders of one hand: the setting's key after the hand, its caption, its range.
struct FingerRow {
  const char* key;
  const char* caption;
  // The thumb tip row runs from -1 to 1, so its middle is zero; the other rows start at zero.
  double lo, hi;
};
constexpr std::array<FingerRow, 6> FINGERS{{{"index", "INDEX", 0.0, 1.0},
                                            {"middle", "MIDDLE", 0.0, 1.0},
                                            {"ring", "RING", 0.0, 1.0},
                                            {"little", "LITTLE", 0.0, 1.0},
                                            {"thumb_bend", "THUMB TIP", -1.0, 1.0},
                                            {"palm", "PALM", 0.0, 1.0}}};
constexpr std::array<const char*, 3> AXIS_LETTERS{"X", "Y", "Z"};
// Index 0 is the right hand here, in `_side_btns` and in `_slider_rows`; the three must keep the
// same order. The names also begin the setting keys.
constexpr std::array<const char*, 2> HAND_NAMES{"right", "left"};
}  // namespace

// ---- builders ------------------------------------------------------------------------------

std::unique_ptr<Label> ArmsBench::_caption(const std::string& text) {
  return UiStyle::label(text, CAPTION_FONT, CAPTION_COLOR);
}

// The parent owns the new row; the returned pointer is just for filling it.
HBoxContainer* ArmsBench::_row(Control* parent) {
  auto* row = parent->add_child(std::make_unique<HBoxContainer>());
  row->set_separation(GAP);
  return row;
}

// Returns the column inside the panel, not the panel, so callers add their rows straight to the
// content.
VBoxContainer* ArmsBench::_panel(Control* parent, const std::string& name) {
  auto* panel = parent->add_child(std::make_unique<PanelContainer>(name));
  panel->set_panel_style(StyleBox::flat(PANEL_FILL, glm::vec4(PANEL_MARGIN)));
  auto* column = panel->add_child(std::make_unique<VBoxContainer>());
  column->set_separation(GAP);
  return column;
}

std::unique_ptr<HSlider> ArmsBench::_slider(double lo, double hi) {
  auto s = UiStyle::slider(lo, hi, SLIDER_STEP);
  s->set_custom_minimum_size(SLIDER_MIN);
  s->set_h_size_flags(Control::SIZE_EXPAND_FILL);
  // The slider takes the keyboard focus by a click, after which keys can move it too; the
  // `value_changed` handler in `_build_right` counts on both.
  s->set_focus_mode(FocusMode::CLICK);
  s->set_icon_override("grabber", UiStyle::_square(GRABBER_PX, UiStyle::WHITE));
  s->set_icon_override("grabber_highlight", UiStyle::_square(GRABBER_PX, UiStyle::ACCENT));
  return s;
}

// ---- the panels ----------------------------------------------------------------------------

void ArmsBench::_build_panels() {
  const float top = PAD + ROW + PANEL_TOP_GAP;
  auto* left_holder = _root->add_child(std::make_unique<Control>("Left"));
  // The holder just positions the panel, so it lets the pointer through to the stage behind it.
  left_holder->set_mouse_filter(MouseFilter::IGNORE);
  // Top and bottom offsets are equal: the holder has no height of its own, and the panel's content
  // decides how far down it reaches.
  left_holder->set_offsets(PAD, top, PAD + SIDE_W, top);
  VBoxContainer* left = _panel(left_holder, "LeftPanel");
  _build_left(left);
  auto* right_holder = _root->add_child(std::make_unique<Control>("Right"));
  right_holder->set_mouse_filter(MouseFilter::IGNORE);
  // Both side edges hang on the window's right border, so the offsets are negative and the panel
  // keeps its width when the window is resized.
  right_holder->set_anchor(Control::SIDE_LEFT, 1.0f);
  right_holder->set_anchor(Control::SIDE_RIGHT, 1.0f);
  right_holder->set_offsets(-PAD - SIDE_W, top, -PAD, top);
  _build_right(_panel(right_holder, "RightPanel"));
  _build_help();
}

void ArmsBench::_build_help() {
  auto help = UiStyle::label("", HELP_FONT, HELP_COLOR);
  help->set_name("Help");
  help->set_mouse_filter(MouseFilter::IGNORE);
  help->set_anchor(Control::SIDE_TOP, 1.0f);
  help->set_anchor(Control::SIDE_RIGHT, 1.0f);
  help->set_anchor(Control::SIDE_BOTTOM, 1.0f);
  // Each side leaves room for a panel, its gap to the window edge and one more gap, so the line
  // stays between the panels.
  const float side = PAD + SIDE_W + PAD;
  help->set_offsets(side, -(PAD + HELP_H), -side, -PAD);
  help->set_autowrap(true);
  help->set_horizontal_alignment(HAlign::CENTER);
  help->set_vertical_alignment(VAlign::BOTTOM);
  _help = _root->add_child(std::move(help));
}

// Gives an empty text until `_build_help` has run.
std::string ArmsBench::help_text() const {
  return _help ? _help->text() : "";
}

void ArmsBench::_build_left(VBoxContainer* col) {
  // The title starts empty; `_sync` fills in the selected handle's caption.
  auto joint_title = _caption("");
  joint_title->set_name("JointTitle");
  _joint_title = col->add_child(std::move(joint_title));
  // Each joint button holds the shared group, which therefore lives on after this method returns.
  auto joints = std::make_shared<ButtonGroup>();
  const auto joint = [&](Control* row, int i, float w) {
    const HandleRow& h = HANDLES[size_t(i)];
    auto b = _btn(
        std::string(h.caption), [this, i] { select(i); }, w);
    b->set_name("Joint" + std::to_string(i));
    b->set_color_override("font_color", glm::vec4(h.color, JOINT_ALPHA));
    b->set_button_group(joints);
    _joint_btns[size_t(i)] = row->add_child(std::move(b));
  };
  // Handle 0 gets a full row. The pairs below put handles 4 to 6 in the left column and 1 to 3 in
  // the right one, while every button is stored under its handle's index, which `_sync` relies on.
  joint(_row(col), 0, INNER_W);
  const float half = (INNER_W - GAP) / 2;
  for (const auto& [l, r] : {std::pair{4, 1}, std::pair{5, 2}, std::pair{6, 3}}) {
    HBoxContainer* row = _row(col);
    joint(row, l, half);
    joint(row, r, half);
  }
  col->add_child(_caption("A FINGER ON THE STAGE / THE PAD:"));
  HBoxContainer* modes = _row(col);
  // Four buttons share the row with three gaps between them, so the gaps are taken off before
  // dividing.
  const float quarter = (INNER_W - 3 * GAP) / 4;
  for (const Mode m : {Mode::MOVE, Mode::TURN}) {
    auto b = _btn(
        text_of(m), [this, m] { set_mode(m); }, quarter);
    b->set_name("Mode" + text_of(m));
    // Stored under the enum's value; `_sync` compares that same number with the current mode, and
    // likewise for the steps.
    _mode_btns[size_t(m)] = modes->add_child(std::move(b));
  }
  for (const Step st : {Step::FINE, Step::COARSE}) {
    auto b = _btn(
        text_of(st), [this, st] { set_step(st); }, quarter, true, SMALL_FONT);
    b->set_name("Step" + text_of(st));
    _step_btns[size_t(st)] = modes->add_child(std::move(b));
  }
  // What is left beside the axis letter and two gaps is split between the minus and the plus
  // button.
  const float pad_w = (INNER_W - AXIS_W - 2 * GAP) / 2;
  for (int k = 0; k < 3; ++k) {
    HBoxContainer* row = _row(col);
    auto letter = UiStyle::label(AXIS_LETTERS[size_t(k)], AXIS_FONT, glm::vec4(AXES[size_t(k)], 1.0f));
    letter->set_custom_minimum_size({AXIS_W, ROW});
    letter->set_vertical_alignment(VAlign::CENTER);
    row->add_child(std::move(letter));
    for (const int sign : {-1, 1}) {
      // No click action is given: press and release are connected separately below, so a nudge can
      // begin on the press and end on the release.
      auto b = _btn(sign < 0 ? "-" : "+", {}, pad_w, false, PAD_FONT);
      b->set_name(std::string("Nudge") + AXIS_LETTERS[size_t(k)] + (sign < 0 ? "-" : "+"));
      b->set_color_override("font_color", glm::vec4(AXES[size_t(k)], 1.0f));
      // Axis and sign are captured by value, as both loop variables are gone by the time the
      // button is pressed.
      b->button_down.connect(this, [this, k, sign] { _nudge_down(k, sign); });
      b->button_up.connect(this, [this] { _nudge_up(); });
      row->add_child(std::move(b));
    }
  }
  HBoxContainer* resets = _row(col);
  auto rj = _btn(
      "RESET JOINT", [this] { reset_joint(); }, half, false, MID_FONT);
  rj->set_name("ResetJoint");
  resets->add_child(std::move(rj));
  auto rp = _btn(
      "RESET POSE", [this] { reset_pose(); }, half, false, MID_FONT);
  rp->set_name("ResetPose");
  resets->add_child(std::move(rp));
}

void ArmsBench::_build_right(VBoxContainer* col) {
  const float quarter = (INNER_W - 3 * GAP) / 4, half = (INNER_W - GAP) / 2;
  HBoxContainer* views = _row(col);
  auto stances = std::make_shared<ButtonGroup>();
  // Hip is built first and sits at index 0, aimed at index 1; `_sync` reads the array in that
  // order.
  for (const bool aimed : {false, true}) {
    const std::string text = aimed ? "AIMED" : "HIP";
    auto b = _btn(
        text, [this, aimed] { _set_aimed(aimed); }, quarter, true, MID_FONT);
    b->set_name("Stance" + text);
    b->set_button_group(stances);
    _stance_btns[aimed ? 1 : 0] = views->add_child(std::move(b));
  }
  auto eyes = std::make_shared<ButtonGroup>();
  for (const bool eye : {false, true}) {
    const std::string text = eye ? "EYE" : "ORBIT";
    auto b = _btn(
        text,
        [this, eye] {
          // `set_eye_view` switches the camera but leaves the buttons alone, so the sync has to
          // follow it here.
          set_eye_view(eye);
          _sync();
        },
        quarter, true, MID_FONT);
    b->set_name("View" + text);
    b->set_button_group(eyes);
    _view_btns[eye ? 1 : 0] = views->add_child(std::move(b));
  }
  HBoxContainer* sight_row = _row(col);
  auto sight_caption = _caption("SIGHT");
  sight_caption->set_custom_minimum_size({SIGHT_W, ROW});
  sight_caption->set_vertical_alignment(VAlign::CENTER);
  sight_row->add_child(std::move(sight_caption));
  auto sight = std::make_unique<OptionButton>("Sight");
  // Without keyboard focus the list can't take key presses meant for the rest of the screen.
  sight->set_focus_mode(FocusMode::NONE);
  sight->set_font_override(UiStyle::font());
  sight->set_font_size_override(SIGHT_FONT);
  sight->set_h_size_flags(Control::SIZE_EXPAND_FILL);
  sight->set_custom_minimum_size({0, ROW});
  // The list is built empty; `_sync` fills it from `_sight_items`, so the index passed on counts
  // in that order.
  sight->item_selected.connect(this, [this](int k) { pick_sight(k); });
  _sight = sight_row->add_child(std::move(sight));
  HBoxContainer* sections = _row(col);
  for (int k = 0; k < 2; ++k) {
    const std::string text = k == 0 ? "FINGERS" : "PRESETS";
    auto b = _btn(
        text, [this, k] { _show_section(k); }, half, true, MID_FONT);
    b->set_name("Section" + text);
    // Index 0 is the fingers and 1 the presets, matching `_sections`, because `_show_section`
    // drives both arrays with one number.
    _section_btns[size_t(k)] = sections->add_child(std::move(b));
  }
  // The fingers.
  auto* fingers = col->add_child(std::make_unique<VBoxContainer>("Fingers"));
  fingers->set_separation(GAP);
  _sections[0] = fingers;
  HBoxContainer* sides = _row(fingers);
  // The left hand's button is added first and so stands on the left, though its index is 1.
  for (const Hand hand : {Hand::LEFT, Hand::RIGHT}) {
    const bool right = hand == Hand::RIGHT;
    auto b = _btn(
        right ? "RIGHT HAND" : "LEFT HAND", [this, hand] { _set_side(hand); }, half, true, SMALL_FONT);
    b->set_name(std::string("Side") + HAND_NAMES[right ? 0 : 1]);
    _side_btns[right ? 0 : 1] = sides->add_child(std::move(b));
  }
  // Both hands get their own set of sliders at once; `_sync` then shows the set of the chosen
  // side, so switching hands rebuilds nothing.
  for (int side = 0; side < 2; ++side) {
    auto* rows = fingers->add_child(
        std::make_unique<VBoxContainer>(std::string("Sliders_") + HAND_NAMES[size_t(side)]));
    rows->set_separation(GAP);
    _slider_rows[size_t(side)] = rows;
    for (const FingerRow& f : FINGERS) {
      HBoxContainer* row = _row(rows);
      auto cap = UiStyle::label(f.caption, SLIDER_CAPTION_FONT, SLIDER_CAPTION_COLOR);
      cap->set_custom_minimum_size(SLIDER_CAPTION_MIN);
      cap->set_vertical_alignment(VAlign::CENTER);
      row->add_child(std::move(cap));
      // Hand and key make the editor's setting name: side 0 with "thumb_bend" gives
      // "right_thumb_bend".
      const std::string setting = std::string(HAND_NAMES[size_t(side)]) + "_" + f.key;
      auto s = _slider(f.lo, f.hi);
      s->set_name("Slider_" + setting);
      // The row takes ownership; the raw pointer is kept for the handlers and for `_sliders`.
      HSlider* held = row->add_child(std::move(s));
      held->value_changed.connect(this, [this, setting, held](double v) {
        // The rig follows the slider at every change, while the undo step waits for the end of a
        // drag. A drag from 0.2 to 0.6 thus moves the finger all the way but leaves one step.
        if (_ed) _ed->set_setting(setting, v);
        // A click on the track or a key is one step; a grabber drag is one when it ends.
        if (!held->is_dragging()) _commit();
      });
      // During a drag `value_changed` skips the commit, so without this connection the drag would
      // stay pending until some later commit.
      held->drag_ended.connect(this, [this](bool) { _commit(); });
      // `_sync` walks this list to bring each slider to the value of its setting.
      _sliders.emplace_back(setting, held);
    }
  }
  // The presets.
  auto* presets = col->add_child(std::make_unique<VBoxContainer>("Presets"));
  presets->set_separation(GAP);
  _sections[1] = presets;
  auto title = _caption("");
  // The title holds the gun's name, so a long one is cut off instead of widening the panel.
  title->set_clip_text(true);
  title->set_name("PresetTitle");
  _preset_title = presets->add_child(std::move(title));
  auto* scroll = presets->add_child(std::make_unique<ScrollContainer>("PresetScroll"));
  // With sideways scrolling off, the entries have to fit the list's width and scroll just up and
  // down.
  scroll->set_horizontal_enabled(false);
  scroll->set_custom_minimum_size({0, LIST_MIN_H});
  _preset_list = scroll->add_child(std::make_unique<VBoxContainer>("PresetList"));
  _preset_list->set_separation(4);
  _preset_list->set_h_size_flags(Control::SIZE_EXPAND_FILL);
  auto name = std::make_unique<LineEdit>("Name");
  // An empty field is a valid input: `save_as` then picks the name itself.
  name->set_placeholder("NAME (OR SAVE OVER THE LIT ONE)");
  name->set_max_length(NAME_FIELD_MAX);
  name->set_custom_minimum_size({0, ROW});
  name->set_font_override(UiStyle::font());
  name->set_font_size_override(NAME_FONT);
  // Enter in the field and the save button take the same path, so the two can't drift apart.
  name->text_submitted.connect(this, [this](const std::string&) { _save_from_field(); });
  _name_edit = presets->add_child(std::move(name));
  // Below both sections.
  auto note = UiStyle::label("", NOTE_FONT, NOTE_COLOR);
  note->set_autowrap(true);
  // The fixed width gives the wrapping a line length; the height of zero lets the note take no
  // more room than its text needs.
  note->set_custom_minimum_size({INNER_W, 0});
  _preset_note = col->add_child(std::move(note));
  auto save = _btn(
      SAVE, [this] { _save_from_field(); }, INNER_W, false, SAVE_FONT);
  save->set_name("Save");
  save->set_stylebox_override("normal", StyleBox::flat(glm::vec4(glm::vec3(UiStyle::ACCENT), 0.55f)));
  save->set_color_override("font_color", UiStyle::WHITE);
  // Kept so that `_sync_history` can swap the caption between the plain and the marked one.
  _save_btn = col->add_child(std::move(save));
  // Called last, when both sections and their buttons exist, so the panel opens on the fingers.
  _show_section(0);
}

// ---- small actions -------------------------------------------------------------------------

void ArmsBench::set_step(Step s) {
  step = s;
  _sync();
}

void ArmsBench::_set_side(Hand h) {
  _side = h;
  _sync();
}

void ArmsBench::_set_aimed(bool on) {
  if (!_ed) return;
  // An edit made in the old stance is committed before the switch, and whatever the switch changes
  // in the pose becomes a step of its own.
  _commit();
  _ed->set_aimed(on);
  _commit();
  _sync();
}

void ArmsBench::_show_section(int k) {
  for (int i = 0; i < 2; ++i) {
    if (_sections[size_t(i)]) _sections[size_t(i)]->set_visible(i == k);
    // Set without a signal, so showing the pressed state doesn't run the button's action again.
    if (_section_btns[size_t(i)]) _section_btns[size_t(i)]->set_pressed_no_signal(i == k);
  }
}

void ArmsBench::_save_from_field() {
  const std::string why = save_as(_name_edit ? _name_edit->text() : "");
  // After a failed save the typed name and the focus stay, so the player can try again without
  // retyping.
  if (why.empty() && _name_edit) {
    _name_edit->set_text("");
    _name_edit->release_focus();
  }
  // The save may have added a preset or changed the lit one, so the list is rebuilt before the
  // note is shown.
  _show_presets();
  if (_preset_note) _preset_note->set_text(_note);
}

bool ArmsBench::_name_focused() const {
  return _name_edit && _name_edit->has_focus();
}

void ArmsBench::_leave_name_field() {
  // `_name_focused` also covers a field that hasn't been built yet.
  if (_name_focused()) _name_edit->release_focus();
}

// Rebuilds the whole list for the current gun. It runs after saving, choosing and deleting, since
// each of these can change the entries or which one is lit.
void ArmsBench::_show_presets() {
  if (!_preset_list) return;
  const std::string& gun = Guns::WEAPONS[size_t(tab)].name;
  if (_preset_title) _preset_title->set_text(TextCase::upper(gun) + " - THE LIT ONE IS THE GAME'S");
  // Entries are kept until the next frame: the press that rebuilds the list may be one of them.
  while (!_preset_list->children().empty())
    _old_entries.push_back(_preset_list->remove_child(_preset_list->children().back().get()));
  const auto it = ArmPresets::active.find(gun);
  // A gun without an active preset gives an empty name, which is the name of the "GAME'S OWN"
  // entry, so that entry is the lit one.
  const std::string lit = it == ArmPresets::active.end() ? "" : it->second;
  const auto entry = [&](const std::string& text, const std::string& name, Control* row) {
    auto b = _btn(
        text,
        [this, name] {
          use(name);
          _show_presets();
        },
        0, true, MID_FONT);
    b->set_name("Preset_" + name);
    b->set_h_size_flags(Control::SIZE_EXPAND_FILL);
    b->set_text_alignment(HAlign::LEFT);
    b->set_custom_minimum_size({0, PRESET_ROW});
    // Pressed without a signal; a signal here could choose the preset again while the list is
    // being built.
    b->set_pressed_no_signal(name == lit);
    row->add_child(std::move(b));
  };
  // The empty name leads `use` to start over from the gun's own pose. This entry gets no delete
  // button.
  entry("GAME'S OWN", "", _preset_list);
  for (const ArmPresets::Preset& p : ArmPresets::presets_for(gun)) {
    HBoxContainer* row = _row(_preset_list);
    entry(p.name, p.name, row);
    // Copied for the delete action, which runs after the loop's reference has ended.
    const std::string name = p.name;
    auto x = _btn(
        "X",
        [this, name] {
          // Deleting sets `_note`, empty on success, and that text replaces whatever the note
          // showed before. The pose in the editor isn't touched here.
          _delete(name);
          _show_presets();
          if (_preset_note) _preset_note->set_text(_note);
        },
        DELETE_W, false);
    x->set_name("Delete_" + name);
    x->set_custom_minimum_size({DELETE_W, PRESET_ROW});
    row->add_child(std::move(x));
  }
}

// Copies the state of the editor and the screen into the controls. The buttons and sliders are set
// without signals; otherwise syncing would act like the player's own input and could commit or
// call back into here.
void ArmsBench::_sync() {
  if (!_ed) return;
  for (const auto& [setting, slider] : _sliders)
    if (const std::optional<double> v = _ed->setting(setting)) slider->set_value_no_signal(*v);
  for (int i = 0; i < 2; ++i) {
    // Index 1 is aimed: in the hip stance i = 0 gives false == false, so the first button is
    // pressed and the second is not.
    if (_stance_btns[size_t(i)]) _stance_btns[size_t(i)]->set_pressed_no_signal((i == 1) == _ed->aimed());
    if (_view_btns[size_t(i)]) _view_btns[size_t(i)]->set_pressed_no_signal((i == 1) == _eye_view);
    if (_mode_btns[size_t(i)]) _mode_btns[size_t(i)]->set_pressed_no_signal(int(mode) == i);
    if (_step_btns[size_t(i)]) _step_btns[size_t(i)]->set_pressed_no_signal(int(step) == i);
    // Index 0 stands for the right hand, so one test picks both the pressed button and the visible
    // slider rows.
    const bool shown = (i == 0) == (_side == Hand::RIGHT);
    if (_side_btns[size_t(i)]) _side_btns[size_t(i)]->set_pressed_no_signal(shown);
    if (_slider_rows[size_t(i)]) _slider_rows[size_t(i)]->set_visible(shown);
  }
  // A handle that can't turn blocks the turn mode while it is selected.
  if (Button* turn = _mode_btns[size_t(Mode::TURN)]) turn->set_disabled(!HANDLES[size_t(_sel)].turns);
  for (int i = 0; i < int(HANDLES.size()); ++i)
    if (_joint_btns[size_t(i)]) _joint_btns[size_t(i)]->set_pressed_no_signal(i == _sel);
  // A touch screen may be plugged in while the screen is open.
  const bool touch = GameSettings::phone || Input::get().has_touch_screen();
  if (_help) _help->set_text(touch ? HELP_TOUCH : HELP_DESKTOP);
  if (_joint_title) _joint_title->set_text("JOINT  \u00b7  " + std::string(HANDLES[size_t(_sel)].caption));
  if (_sight) {
    // The items are refilled at each sync, which drops the selection, so it is set again from
    // `_sight_index`; an empty list has nothing to select.
    _sight->clear();
    for (const std::string& item : _sight_items) _sight->add_item(item);
    if (!_sight_items.empty()) _sight->select(_sight_index);
  }
  _sync_history();
}
