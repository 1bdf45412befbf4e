#pragma once
#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "game/touch/touch_item_spec.h"
#include "game/touch/touch_spots.h"
#include "game/touch/touch_scene_hold.h"
#include "platform/ui/control.h"

class Font;
class ModeHost;
class Player;

/// The on-screen controls of first-person play on phones, a full-screen layer under the HUD
/// (shown and hidden with it). Its layout screen is "sandbox": the movement stick, nine round
/// buttons, the top bar and the MORE panel of five more. Touches become the same named input
/// actions that keyboard and mouse drive on desktops, and look drags go to the player's `look`,
/// so neither the player nor the session root handles touches itself. It sees every touch
/// before the interface's widgets and consumes none; it only draws.
class TouchControls : public Control {
 public:
  static constexpr std::string_view SCREEN = "sandbox";
  /// Factor on a look drag's motion before it reaches the player's `look`.
  static constexpr float LOOK_GAIN = 1.3f;
  static constexpr float STICK_R = 130.0f;  ///< px, default stick radius
  /// Share of the area's width, on the stick's side, in which a floating stick may start.
  static constexpr float STICK_ZONE = 0.42f;
  /// px, band at the element's top in which no floating stick starts (the bar lives there).
  static constexpr float TOP_ZONE = 130.0f;
  /// A fixed stick is taken by a touch within this many radii of its home.
  static constexpr float FIXED_REACH = 1.4f;
  static constexpr float PAD = 16.0f;         ///< px, the bar's margin from the area's top and right
  static constexpr float BAR_H = 84.0f;       ///< px, height of the bar buttons and the panel's cells
  static constexpr float BAR_GAP = 12.0f;     ///< px between bar buttons
  static constexpr float BAR_NARROW = 96.0f;  ///< px, pause and more
  static constexpr float BAR_WIDE = 190.0f;   ///< px, spawn and arsenal
  static constexpr float CELL_W = 210.0f;     ///< px, a cell of the MORE panel
  static constexpr float CELL_GAP = 12.0f;    ///< px around and between the panel's cells
  static constexpr float PANEL_GAP = 10.0f;   ///< px between MORE and its panel
  /// Label sizes before the button's size factor: bar and panel rectangles, FIRE, other rounds.
  static constexpr float RECT_FONT = 26.0f;
  static constexpr float FIRE_FONT = 30.0f;
  static constexpr float ROUND_FONT = 22.0f;

  /// What a button does with its action on touch-down and on lift.
  enum class Kind {
    FIRE,    ///< pressed while down; its finger's drags turn the view too
    HOLD,    ///< pressed while down
    TOGGLE,  ///< each touch flips it on (pressed) or off
    TAP,     ///< each touch pulses the action
    SWAP,    ///< pulses "weapon_1" with the katana in hand, else "weapon_2"
    MORE,    ///< opens or closes the MORE panel
  };
  /// One button: its id, label, kind and action ("" for none).
  struct Button {
    std::string_view id;
    std::string_view label;
    Kind kind;
    std::string_view action;
  };
  static constexpr std::array<Button, 19> BUTTONS = {{
      {"fire", "FIRE", Kind::FIRE, "fire"},
      {"aim", "AIM", Kind::TOGGLE, "aim"},
      {"jump", "JUMP", Kind::HOLD, "jump"},
      {"crouch", "CROUCH", Kind::TOGGLE, "crouch"},
      {"reload", "RELOAD", Kind::TAP, "reload"},
      {"grab", "GRAB", Kind::TOGGLE, "grab"},
      {"grenade", "FRAG", Kind::TAP, "grenade"},
      {"kick", "KICK", Kind::TAP, "kick"},
      {"sprint", "RUN", Kind::TOGGLE, "sprint"},
      {"arsenal", "ARSENAL", Kind::TAP, "arsenal"},
      {"swap", "SWAP", Kind::SWAP, ""},  // stands where ARSENAL does during a LAN match
      {"spawn", "ZEMRO +", Kind::TAP, "spawn"},
      {"more", "MORE", Kind::MORE, ""},
      {"pause", "II", Kind::TAP, "ui_cancel"},
      {"c4", "C4", Kind::TAP, "c4"},
      {"slowmo", "SLOW-MO", Kind::TAP, "slowmo"},
      {"xray", "X-RAY", Kind::TAP, "xray"},
      {"clear", "CLEAN UP", Kind::TAP, "clear_blood"},
      {"restart", "RESTART", Kind::TAP, "restart"},
  }};
  static constexpr std::array<std::string_view, 9> ROUND = {"fire", "aim",     "jump", "crouch", "reload",
                                                            "grab", "grenade", "kick", "sprint"};
  /// The top bar, laid out from the right edge in this order.
  static constexpr std::array<std::string_view, 4> BAR = {"pause", "more", "spawn", "arsenal"};
  /// The bar buttons' widths, in the bar's order.
  static constexpr std::array<float, 4> BAR_W = {BAR_NARROW, BAR_NARROW, BAR_WIDE, BAR_WIDE};
  /// The MORE panel, in cell order.
  static constexpr std::array<std::string_view, 5> MORE = {"c4", "slowmo", "xray", "clear", "restart"};
  /// GRAB's label while it is lit.
  static constexpr std::string_view DROP = "DROP";
  /// Finger slots the controls track; a touch with another index is ignored.
  static constexpr int FINGERS = 10;

  /// One thing a frame draws, in drawing order.
  struct Drawn {
    enum class What { STICK, BUTTON, PANEL };
    What what = What::BUTTON;
    int button = -1;       ///< index in BUTTONS (buttons only)
    TouchSpot spot;        ///< the stick's base circle, a button's spot or the panel's rectangle
    glm::vec2 knob{0.0f};  ///< the stick's knob offset from its base
    std::string_view label;
    bool lit = false;  ///< a lit button; the stick while held
    float alpha = 1.0f;
    float font_size = 0.0f;
  };

  explicit TouchControls(ModeHost* host);
  ~TouchControls() override;

  /// The default spot of every item for a usable area, in item order.
  static TouchSpots default_spots(const Rect2& area);
  /// The fourteen editable items for a usable area, in item order.
  static TouchItems layout_items(const Rect2& area);
  /// The index of a button in BUTTONS, -1 for an unknown id.
  static constexpr int index_of(std::string_view id) {
    for (size_t i = 0; i < BUTTONS.size(); ++i)
      if (BUTTONS[i].id == id) return int(i);
    return -1;
  }

  ModeHost* host() const { return host_; }

  /// Lays the controls out in the element's usable area now (it does so by itself on entering
  /// the scene, on a resize and when the layout store changed).
  void relayout();
  /// The usable area of the last layout.
  const Rect2& area() const { return area_; }
  /// Where a button stands now; none when it is not shown (hidden in the layout, or ARSENAL and
  /// SWAP by the mode). The panel's buttons are placed whether it is open or not.
  std::optional<TouchSpot> spot_of(std::string_view id) const;
  glm::vec2 stick_home() const { return home_; }
  float stick_radius() const { return radius_; }
  const Rect2& more_panel() const { return panel_; }
  bool more_open() const { return more_open_; }
  /// A toggle's on state.
  bool is_on(std::string_view id) const;
  /// The stick's value after the dead zone (x right, y down), zero at rest.
  glm::vec2 stick_value() const { return stick_; }
  /// What a frame draws now, in order (the stick, the buttons outside the panel, then the open
  /// panel and its buttons).
  std::span<const Drawn> drawn();

  void input(InputEvent& event) override;
  void draw(Canvas& canvas) override;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void tick(double dt) override;
  void frame_update(double dt) override;

 private:
  /// What one finger is doing; FREE is no record at all.
  struct Finger {
    enum class Role { FREE, NONE, BUTTON, STICK, LOOK };
    Role role = Role::FREE;
    int button = -1;
    /// Its button's action is held while it is down (fire and hold buttons, AIM with the katana).
    bool holds = false;
    bool fixed = false;    ///< a stick finger of the fixed stick
    glm::vec2 base{0.0f};  ///< a stick finger's base
    glm::vec2 at{0.0f};    ///< a stick finger's knob point
  };
  /// One button's run-time state.
  struct State {
    std::optional<TouchSpot> spot;
    float size = 1.0f;
    float alpha = 1.0f;
    bool on = false;
    bool pending = false;       ///< its release is asked for
    uint64_t pressed_tick = 0;  ///< the physics tick count at its last press
  };

  Player* _player() const;
  bool _katana() const;
  /// Touches count: visible, not paused, and the player's play input captured.
  bool _live() const;
  /// Notices a pause or a hiding since the last look and lets go softly.
  void _watch();
  void _touch_down(int finger, glm::vec2 p);
  void _drag(int finger, glm::vec2 p, glm::vec2 motion);
  void _lift(int finger);
  void _button_down(Finger& f, int b);
  /// The button under `p` by the lowest reach, the earlier on a tie; -1 for none.
  int _button_at(glm::vec2 p) const;
  bool _in_stick_zone(glm::vec2 p) const;
  bool _stick_held() const;
  void _apply_stick(Finger& f, glm::vec2 p);
  void _stick_zero();
  void _press(int b);
  void _request_release(int b);
  void _toggle(int b);
  /// A finger holds the button's action, or its toggle is on.
  bool _held(int b) const;
  bool _touched(int b) const;
  bool _lit(int b) const;
  bool _any_toggle_on() const;
  /// Soft: fingers, pending releases, the stick, hold and fire buttons and AIM go; toggles that
  /// are on stay pressed. Full: every toggle goes too.
  void _let_go(bool full);
  void _layout_panel(const TouchSpot& anchor, float k);
  /// A finger's point in the element's own coordinates (interface units).
  glm::vec2 _local(glm::vec2 window_px) const;

  ModeHost* host_;
  std::shared_ptr<Font> font_;
  Rect2 area_;
  glm::vec2 laid_size_{-1.0f};
  uint64_t version_ = 0;
  bool laid_out_ = false;
  std::array<State, BUTTONS.size()> state_{};
  /// The shown buttons outside the panel, in item order (the order of hits and drawing).
  std::array<int, BUTTONS.size()> order_{};
  int order_count_ = 0;
  glm::vec2 home_{0.0f};
  float radius_ = STICK_R;
  float stick_alpha_ = 1.0f;
  glm::vec2 stick_{0.0f};
  Rect2 panel_;
  bool more_open_ = false;
  std::array<Finger, FINGERS> fingers_{};
  std::array<Drawn, BUTTONS.size() + 2> drawn_{};
  bool was_paused_ = false;
  bool was_shown_ = true;
  TouchSceneHold scene_hold_;
};
