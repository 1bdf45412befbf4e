#pragma once
#include <array>
#include <functional>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/core/layers.h"
#include "game/core/screen_panel.h"
#include "game/player/arm_pose.h"
#include "platform/math/basis.h"
#include "platform/math/transform3d.h"
#include "platform/ui/rect2.h"

class ArmPoseEditor;
class ArmsBenchStage;
class Button;
class Camera3D;
class Canvas;
class Control;
class Environment;
class HBoxContainer;
class HSlider;
class Label;
class LineEdit;
class OptionButton;
class VBoxContainer;
class InputEvent;
class OffscreenView;
class SpatialNode;

/// The "ARM POSES" screen: the pose rig on a live 3D stage (a gun in both first-person arms),
/// seven coloured joint handles picked and dragged with the mouse or the fingers, a gizmo of
/// arrows and turning rings on the selected one, an orbit camera and a pad of step buttons.
/// It pauses the game while open and keeps its rig, its camera and the per-gun memory of the
/// rig for its whole life.
class ArmsBench : public ScreenPanel {
 public:
  static constexpr int LAYER = Layers::C_WORKBENCH;  ///< with the workbench, below the pause menu

  /// What a one-finger drag and the pad do to the selected handle.
  enum class Mode { MOVE, TURN };
  /// The pad's step size.
  enum class Step { FINE, COARSE };
  /// The hand whose finger sliders show.
  enum class Hand { RIGHT, LEFT };
  /// What lies under the pointer: a handle's dot, the gizmo's centre, one of its arrows or
  /// one of its rings (with `index` the handle or the axis).
  enum class Target { NOTHING, HANDLE, CENTRE, ARROW, RING };
  struct Pick {
    Target what = Target::NOTHING;
    int index = -1;
    bool operator==(const Pick&) const = default;
  };
  /// The running drag: the orbit, a free move in the screen plane, a free turn, along an arrow,
  /// on a ring, a two-finger pinch, or a finger left over after a pinch (which does nothing).
  enum class DragKind { NONE, VIEW, MOVE, BALL, ARROW, RING, PINCH, SPENT };
  struct Drag {
    DragKind kind = DragKind::NONE;
    int axis = -1;  ///< of an arrow or a ring
    bool operator==(const Drag&) const = default;
  };

  /// One joint handle: its node inside the rig, its caption and colour, whether it turns.
  struct HandleRow {
    std::string_view node;
    std::string_view caption;
    glm::vec3 color;
    bool turns;
  };
  static constexpr std::array<HandleRow, 7> HANDLES{{
      {"Gun", "GUN", {0.95f, 0.75f, 0.3f}, true},
      {"Gun/RightHand", "R HAND", {0.45f, 0.75f, 1.0f}, true},
      {"Gun/RightHand/RightThumb", "R THUMB", {0.45f, 0.75f, 1.0f}, true},
      {"RightElbow", "R ELBOW", {0.45f, 0.75f, 1.0f}, false},
      {"Gun/LeftHand", "L HAND", {0.55f, 0.9f, 0.5f}, true},
      {"Gun/LeftHand/LeftThumb", "L THUMB", {0.55f, 0.9f, 0.5f}, true},
      {"LeftElbow", "L ELBOW", {0.55f, 0.9f, 0.5f}, false},
  }};
  /// Colours of the gizmo's axes X, Y, Z (and of the pad's rows).
  static constexpr std::array<glm::vec3, 3> AXES{
      {{0.95f, 0.3f, 0.3f}, {0.4f, 0.9f, 0.35f}, {0.3f, 0.55f, 1.0f}}};
  static constexpr float GIZMO_PX = 110.0f;  ///< arrow length on screen, pixels
  static constexpr float RING = 0.7f;        ///< ring radius as a share of the arrow length
  static constexpr int RING_STEPS = 48;      ///< segments of a ring
  /// How near (px) the pointer must come to an arrow or a ring line: mouse, finger.
  static constexpr std::array<float, 2> PICK_PX{10.0f, 30.0f};
  /// How near (px) it must come to a handle's dot or the gizmo's centre: mouse, finger.
  static constexpr std::array<float, 2> DOT_PX{13.0f, 44.0f};
  static constexpr float TURN = 0.008f;          ///< orbit turn per pixel of drag, radians
  static constexpr float BALL = 0.012f;          ///< free turn of a handle per pixel of drag, radians
  static constexpr glm::vec2 DIST{0.25f, 2.0f};  ///< least and greatest camera distance, m
  static constexpr float TILT_MAX = 1.4f;        ///< the orbit's tilt either way, radians
  static constexpr float WHEEL_IN = 0.9f, WHEEL_OUT = 1.1f;  ///< zoom per wheel notch
  /// One pad step: metres and degrees.
  struct StepSize {
    double metres, degrees;
  };
  static constexpr std::array<StepSize, 2> STEP{{{0.002, 1.0}, {0.01, 5.0}}};
  /// A held pad button: delay before repeating, then interval, seconds of real time.
  static constexpr std::array<double, 2> REPEAT{0.4, 0.06};
  /// An arrow shorter than this on screen is seen end-on and takes no drag (px).
  static constexpr float END_ON_PX = 2.0f;
  /// The stage camera's lens.
  static constexpr float FOV = 50.0f;
  static constexpr float NEAR = 0.01f;
  /// The layout's design size: a larger window scales the layer up, a smaller one never down.
  static constexpr glm::vec2 FIT_SIZE{2000.0f, 900.0f};

  static constexpr float PAD = 16.0f;  ///< margin from the layout area's edges
  static constexpr float ROW = 70.0f;  ///< height of buttons and rows
  static constexpr float GAP = 8.0f;   ///< spacing in rows and columns
  /// Most undo steps kept per gun.
  static constexpr int UNDO_MAX = 80;
  /// The save button's text, and with the mark of a pose that differs from the one last saved
  /// or chosen.
  static constexpr const char* SAVE = "SAVE";
  static constexpr const char* SAVE_MARKED = "SAVE  \u2022";
  /// The pose keys that hold each handle's place, by handle: at the hip and, where they
  /// differ, in the aim record.
  struct JointKeys {
    std::vector<std::string_view> hip, aimed;
  };
  static inline const std::array<JointKeys, 7> KEYS{{
      {{"hip", "hip_rot"}, {"gun", "gun_rot"}},
      {{"right_pos", "right_rot"}, {}},
      {{"right_thumb", "right_thumb_pos"}, {}},
      {{"right_pole"}, {}},
      {{"left_pos", "left_rot"}, {}},
      {{"left_thumb", "left_thumb_pos"}, {}},
      {{"left_pole"}, {}},
  }};
  /// The help line under the stage: on a phone or with a touch screen, else for mouse and keys.
  static constexpr const char* HELP_TOUCH =
      "TAP A JOINT  \u00b7  1 FINGER: MOVE / TURN IT  \u00b7  ON AN ARROW / RING: ONE AXIS  \u00b7  "
      "2 FINGERS: LOOK ROUND  \u00b7  PINCH: ZOOM";
  static constexpr const char* HELP_DESKTOP =
      "CLICK A DOT  PICK IT    DRAG AN ARROW / RING / THE MIDDLE  MOVE / TURN IT    DRAG ELSEWHERE  "
      "LOOK ROUND    WHEEL  ZOOM    CTRL+Z / Y  UNDO / REDO    1-6  GUN";
  /// One gun's history for the screen's life.
  struct History {
    /// Oldest first, at most `UNDO_MAX`; the steps undone, the latest undone last.
    std::vector<ArmPose> undo, redo;
    /// The pose at the last commit, and at the gun's first commit (what the resets go back to).
    std::optional<ArmPose> last, base;
    /// The comparison text of the pose last saved as a preset or last chosen.
    std::string saved;
  };

  /// When it has an area, it replaces the display's safe area (window pixels) in the fit.
  static Rect2 safe_override;

  ArmsBench();
  ~ArmsBench() override;

  /// Shows the screen, on gun index `gun` when it is 0 or more (else the tab shown last);
  /// nothing when open.
  void open_on(int gun);
  void open() override { open_on(-1); }
  /// Hides the screen, restoring the pause state and the quit-on-back setting found at
  /// opening; nothing when closed.
  void close() override;

  /// The index of the gun shown.
  int tab = 0;
  Mode mode = Mode::TURN;
  Step step = Step::FINE;

  /// Selects handle `i` (ignored outside the table).
  void select(int i);
  /// One pad step on the selected handle's own axis `k` (0 X, 1 Y, 2 Z), sign -1 or +1.
  void nudge(int k, int sign);
  /// A pad button pressed (one step, then repeats while held) and released.
  void _nudge_down(int k, int sign);
  void _nudge_up();
  /// Sets the mode; "TURN" is refused while an elbow is selected.
  void set_mode(Mode m);
  void set_step(Step s);
  /// The preset name field.
  LineEdit* name_edit() const { return _name_edit; }
  /// Looks through the rig's eye instead of the orbit camera, or back.
  void set_eye_view(bool on);
  bool eye_view() const { return _eye_view; }
  /// Shows gun tab `i` (clamped to the catalogue).
  void _show_tab(int i);
  /// The rig's sight becomes item `k` of the sight list (0: none).
  void pick_sight(int k);
  /// The sight list: the stock text (or "-"), then the shown name of each sight part.
  const std::vector<std::string>& sight_items() const { return _sight_items; }
  int sight_index() const { return _sight_index; }
  /// Ends any hand laying of the rig and lays `p` on it.
  void _put(const ArmPose& p);
  /// Zooms the orbit by factor k (kept within `DIST`).
  void _zoom(float k);
  /// Orbits by a drag of `d` pixels (nothing in the eye view).
  void _orbit(glm::vec2 d);
  /// What the pointer at `p` would take: mouse or finger distances.
  Pick _pick(glm::vec2 p, bool finger) const;
  /// Applies the running drag for a pointer at `p` that moved by `rel` pixels.
  void _drag_by(glm::vec2 p, glm::vec2 rel);
  /// Fits the layout to the interface's size.
  void _fit();
  /// What the stage control does with a pointer or touch event (window pixels).
  void stage_input(InputEvent& event);

  // ---- the history and the presets
  /// One history step back or forward; nothing without one.
  void undo();
  void redo();
  bool can_undo() const;
  bool can_redo() const;
  /// The selected joint's place and turn in the shown stance back as the gun was first shown
  /// (never the finger settings); the whole pose back so. One step each.
  void reset_joint();
  void reset_pose();
  /// Saves the rig's pose as a preset of the shown gun under the typed name cleaned, or over
  /// the lit preset, or under the first free "POSE %d"; "" on success, else the store's message.
  std::string save_as(std::string_view typed);
  /// Chooses a preset of the shown gun by name, or the game's own pose with "".
  void use(std::string_view name);
  /// Deletes a preset of the shown gun; the stage keeps its pose.
  void _delete(std::string_view name);
  /// The save button's text.
  std::string save_text() const;
  /// The line under the presets: what the last save or delete said.
  const std::string& note() const { return _note; }
  /// The help line's text as shown.
  std::string help_text() const;
  /// The shown gun's history, null before its first commit.
  const History* history() const;

  // ---- readers
  /// The screen position of handle i, none when it lies behind the camera.
  std::optional<glm::vec2> handle_at(int i) const;
  float view_distance() const { return _dist; }
  float view_yaw() const { return _yaw; }
  float view_tilt() const { return _tilt; }
  glm::vec3 view_focus() const { return _focus; }
  /// The orbit camera's position in the stage.
  glm::vec3 camera_position() const;
  int selected() const { return _sel; }
  Drag drag() const { return _drag; }
  Pick hover() const { return _hover; }
  Hand side() const { return _side; }
  /// The layer's scale and the panels' area (layout units).
  float scale() const { return _scale; }
  const Rect2& panel_area() const { return _panels; }
  ArmPoseEditor* rig() const { return _ed; }
  OffscreenView* stage() const { return _vp; }
  Camera3D* orbit_camera() const { return _cam; }
  /// Whether a pad button is held.
  bool nudging() const { return _nudge.has_value(); }
  /// The gizmo of the selected handle: origin, orthonormal axes and arrow length (m).
  struct Gizmo {
    glm::vec3 o{0.0f};
    Basis axes;
    float l = 0.0f;
  };
  Gizmo _gizmo() const;
  /// The current camera as the screen geometry uses it, taken once per query: its projection
  /// onto the view's pixels and its place.
  struct Lens {
    glm::mat4 clip{1.0f};
    Transform3D view;
    glm::vec2 size{1.0f};
    float fov_deg = 50.0f;
    bool ok = false;
  };
  Lens _lens() const;
  /// The 49 screen points of ring k of `g`, none when one of them lies behind the camera.
  std::vector<glm::vec2> _ring(const Gizmo& g, int k) const;
  std::vector<glm::vec2> _ring(const Lens& lens, const Gizmo& g, int k) const;
  /// A stage point on screen, none when it lies behind the current camera.
  std::optional<glm::vec2> _screen(const glm::vec3& p) const;
  static std::optional<glm::vec2> _screen(const Lens& lens, const glm::vec3& p);
  Gizmo _gizmo(const Lens& lens) const;
  /// Metres per pixel at a stage point.
  float _px(const glm::vec3& p) const;
  static float _to_segment(glm::vec2 p, glm::vec2 a, glm::vec2 b);
  /// The view's size in pixels.
  glm::vec2 _view_size() const;

  static std::string text_of(Mode m);
  static std::string text_of(Step s);
  static std::string text_of(const Drag& d);
  static std::string text_of(const Pick& p);

  /// The screen's keys while it is open, ahead of the widgets.
  void input(InputEvent& event) override;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void frame_update(double dt) override;

 private:
  void _build_stage();
  void _build_ui();
  void _build_panels();
  void _build_left(VBoxContainer* col);
  void _build_right(VBoxContainer* col);
  void _build_help();
  static std::unique_ptr<Label> _caption(const std::string& text);
  HBoxContainer* _row(Control* parent);
  VBoxContainer* _panel(Control* parent, const std::string& name);
  static std::unique_ptr<HSlider> _slider(double lo, double hi);
  void _set_side(Hand h);
  void _set_aimed(bool on);
  void _show_section(int k);
  void _show_presets();
  /// Saves under the name field's text; on success the field is cleared and left.
  void _save_from_field();
  /// A chip of the panels: a toggle or a push button at least `w` wide and `ROW` high.
  std::unique_ptr<Button> _btn(const std::string& text, std::function<void()> on_press, float w = 0,
                               bool toggle = true, float size = 0);
  /// Marks the view behind the screen as covered by the stage, or no longer.
  void _cover(bool on);
  /// One history step of the shown gun when the rig's pose changed since the last commit;
  /// nothing while the rig lays its hands or has no model.
  void _commit();
  /// The comparison text of a pose under the shown gun's name.
  std::string _key(const ArmPose& p) const;
  /// The shown gun's history, made on first use.
  History& _h();
  bool _has_history() const;
  /// The rig forgets this gun and lays its built-in pose, as one step.
  void _start_over();
  std::string _free_name() const;
  /// Brings the history's widgets in line.
  void _sync_history();
  /// Brings the panels in line with the rig.
  void _sync();
  void _frame();
  void _place_camera();
  Camera3D* _current_camera() const;
  SpatialNode* _handle(int i) const;
  bool _turns(int i) const;
  void _end_drag();
  void _mouse_button(InputEvent& event);
  void _mouse_motion(InputEvent& event);
  void _on_touch(InputEvent& event);
  void _on_finger_drag(InputEvent& event);
  /// The midpoint and spread of the first two fingers down.
  std::pair<glm::vec2, float> _two() const;
  /// Starts the drag that a press on `pk` takes (a handle selected; empty stage: `empty`).
  void _start_drag(const Pick& pk, Drag empty);
  /// Sets a handle's stage position or rotation.
  void _set_stage_position(SpatialNode& h, const glm::vec3& p);
  void _set_stage_basis(SpatialNode& h, const Basis& b);
  /// The phone's back request: leaves the name field, else closes.
  void _back_request();
  void _advance_nudge(double real_dt);
  void _draw_stage(Canvas& c) const;
  void _draw_handles(Canvas& c) const;
  void _draw_gizmo(Canvas& c) const;
  /// Whether a part of the gizmo shows lit: dragged, or hovered while no drag runs.
  bool _hot(Target what, int axis) const;
  /// The panels' area: the safe area in layout units, or the whole area.
  Rect2 _safe(glm::vec2 area) const;
  bool _name_focused() const;
  void _leave_name_field();

  std::shared_ptr<Environment> _env;
  OffscreenView* _vp = nullptr;
  Camera3D* _cam = nullptr;
  ArmPoseEditor* _ed = nullptr;
  ArmsBenchStage* _stage = nullptr;
  Control* _root = nullptr;
  Button* _done = nullptr;
  std::array<Button*, 6> _tabs{};
  Button* _undo_btn = nullptr;
  Button* _redo_btn = nullptr;
  Button* _save_btn = nullptr;
  std::array<Button*, 7> _joint_btns{};
  std::array<Button*, 2> _mode_btns{}, _step_btns{}, _stance_btns{}, _view_btns{}, _side_btns{},
      _section_btns{};
  std::array<Control*, 2> _sections{}, _slider_rows{};
  std::vector<std::pair<std::string, HSlider*>> _sliders;
  OptionButton* _sight = nullptr;
  Label* _joint_title = nullptr;
  Label* _preset_title = nullptr;
  Label* _preset_note = nullptr;
  VBoxContainer* _preset_list = nullptr;
  LineEdit* _name_edit = nullptr;
  Label* _help = nullptr;
  /// Preset entries taken out of the list, freed at the next frame.
  std::vector<std::unique_ptr<Node>> _old_entries;

  bool _eye_view = false;
  glm::vec3 _focus{0.06f, -0.14f, -0.28f};
  float _yaw = 1.0f, _tilt = 0.3f, _dist = 0.8f;
  int _sel = 1;
  Drag _drag;
  Pick _hover;
  /// The fingers on the stage in the order they came down.
  std::vector<std::pair<int, glm::vec2>> _touches;
  std::optional<std::pair<glm::vec2, float>> _pinch;
  /// Guns already shown in this screen's life, by name.
  std::set<std::string> _shown;
  struct Held {
    int axis, sign;
    double held_s;
  };
  std::optional<Held> _nudge;
  std::string _note;
  /// Each gun's history by gun name.
  std::map<std::string, History> _hist;
  Hand _side = Hand::RIGHT;
  bool _was_back = true;
  bool _opened = false;
  std::vector<std::string> _sight_items;
  int _sight_index = 0;
  float _scale = 1.0f;
  Rect2 _panels;
  glm::vec2 _fitted{0.0f};
};
