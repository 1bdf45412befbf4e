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

class Battle;
class Font;

/// The touch controls of the battle's spectator camera on phones, a full-screen layer at the top
/// of the battle's interface. Its layout screen is "battle": the top bar, UP and DOWN, the button
/// stack whose buttons follow the battle's phase, and the fly stick. Every gesture ends in an
/// operation or field of the battle, in the x-ray switch or in a pulse of "ui_cancel"; it moves
/// nothing itself. It only draws, lets every touch pass to the widgets beneath and takes only
/// the touch-downs none of them took. It hides itself while the player plays a fighter (the
/// first-person controls take over then).
class BattleTouch : public Control {
 public:
  static constexpr std::string_view SCREEN = "battle";
  static constexpr float SIDE_W = 190.0f;  ///< px, the side column's width
  static constexpr float PAD = 16.0f;
  static constexpr float BAR_H = 84.0f;
  static constexpr float GAP = 12.0f;
  static constexpr float STICK_R = 130.0f;
  /// px: a touch whose path stays shorter than this is a tap candidate.
  static constexpr float TAP_MOVE = 24.0f;
  /// s: a tap must also end sooner than this after it began.
  static constexpr double TAP_T = 0.4;
  /// Slots of the button stack.
  static constexpr int STACK_N = 5;
  /// Label size of every button before its size factor.
  static constexpr float BUTTON_FONT = 26.0f;
  /// Finger slots the controls track; a touch with another index is ignored.
  static constexpr int FINGERS = 10;

  /// What a touch-down on a button does: TAP acts once, HOLD counts while a finger is on it.
  enum class Kind { TAP, HOLD };
  struct Button {
    std::string_view id;
    std::string_view label;
    Kind kind;
  };
  static constexpr std::array<Button, 12> BUTTONS = {{
      {"pause", "II", Kind::TAP},
      {"slowmo", "SLOW-MO", Kind::TAP},
      {"xray", "X-RAY", Kind::TAP},
      {"up", "UP", Kind::HOLD},
      {"down", "DOWN", Kind::HOLD},
      {"undo", "UNDO", Kind::TAP},
      {"follow", "FOLLOW", Kind::TAP},
      {"prev", "PREV", Kind::TAP},
      {"next", "NEXT", Kind::TAP},
      {"free", "FREE CAM", Kind::TAP},
      {"end", "END BATTLE", Kind::TAP},
      {"control", "TAKE OVER", Kind::TAP},
  }};
  static constexpr int index_of(std::string_view id) {
    for (size_t i = 0; i < BUTTONS.size(); ++i)
      if (BUTTONS[i].id == id) return int(i);
    return -1;
  }

  /// One placed button: its index in BUTTONS, where it stands, its size factor and opacity.
  struct Placed {
    int button = -1;
    TouchSpot spot;
    float size = 1.0f;
    float alpha = 1.0f;
  };
  /// One thing a frame draws, in drawing order.
  struct Drawn {
    enum class What { STICK, BUTTON };
    What what = What::BUTTON;
    int button = -1;       ///< index in BUTTONS (buttons only)
    TouchSpot spot;        ///< the stick's base circle or the button's spot
    glm::vec2 knob{0.0f};  ///< the stick's knob offset from its base
    std::string_view label;
    bool lit = false;  ///< a lit button; the stick while held
    float alpha = 1.0f;
    float font_size = 0.0f;
  };

  /// The millisecond clock that times taps (tests turn it to their own).
  inline static int64_t (*clock_ms)() = nullptr;

  explicit BattleTouch(Battle* battle);
  ~BattleTouch() override;

  /// The default spot of every item for a usable area and a left margin the stick keeps
  /// clear of, in item order.
  static TouchSpots default_spots(const Rect2& area, float margin = 0.0f);
  /// The seven editable items for a usable area, in item order.
  static TouchItems layout_items(const Rect2& area);

  Battle* battle() const { return battle_; }
  /// Places everything afresh from the battle's phase, camera and the layout store.
  void place();
  /// The usable area and the stick's left margin of the last placement.
  const Rect2& area() const { return area_; }
  float margin() const { return margin_; }
  /// The placed buttons of the last placement, in hit and drawing order (the stack's last).
  std::span<const Placed> buttons() const { return {placed_.data(), size_t(placed_count_)}; }
  /// Where a button stood at the last placement; none when it was not placed.
  std::optional<TouchSpot> spot_of(std::string_view id) const;
  /// The placed stick: centre and radius.
  const TouchSpot& stick() const { return stick_; }
  /// What a frame draws now, from a fresh placement.
  std::span<const Drawn> drawn();

  void input(InputEvent& event) override;
  void unhandled_input(InputEvent& event) override;
  void draw(Canvas& canvas) override;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void tick(double dt) override;
  void frame_update(double dt) override;

 private:
  /// What one finger is doing; FREE is no record at all.
  struct Finger {
    enum class Role { FREE, BUTTON, STICK, LOOK };
    Role role = Role::FREE;
    int button = -1;
    glm::vec2 from{0.0f};    ///< the touch-down point
    glm::vec2 at{0.0f};      ///< the latest point
    float path = 0.0f;       ///< px travelled
    int64_t t = 0;           ///< the millisecond clock at touch-down
    glm::vec2 centre{0.0f};  ///< a stick finger's base
    glm::vec2 knob{0.0f};    ///< a stick finger's knob offset
  };

  static int64_t _now();
  /// Hidden while the player plays a fighter; lets go on a pause or a hiding.
  void _watch();
  bool _shown() const;
  void _touch_down(int finger, glm::vec2 p);
  void _drag(int finger, glm::vec2 p, glm::vec2 motion);
  void _lift(int finger, bool may_tap);
  void _press(int b);
  /// The placed button under `p` by the lowest reach, the earlier on a tie; -1 for none.
  int _button_at(glm::vec2 p) const;
  bool _in_stick_zone(glm::vec2 p) const;
  bool _stick_held() const;
  void _place_stack(const TouchSpot& stack, float size, float alpha);
  void _add(int b, const TouchSpot& spot, float size, float alpha);
  /// (UP held) - (DOWN held) into the battle's climb.
  void _update_rise();
  bool _touched(int b) const;
  bool _lit(int b) const;
  void _let_go();
  /// A finger's point in the element's own coordinates (interface units), and back.
  glm::vec2 _local(glm::vec2 window_px) const;
  glm::vec2 _window(glm::vec2 local) const;

  Battle* battle_;
  std::shared_ptr<Font> font_;
  Rect2 area_;
  float margin_ = 0.0f;
  std::array<Placed, BUTTONS.size()> placed_{};
  int placed_count_ = 0;
  TouchSpot stick_;
  float stick_alpha_ = 1.0f;
  std::array<Finger, FINGERS> fingers_{};
  std::array<Drawn, BUTTONS.size() + 1> drawn_{};
  bool was_paused_ = false;
  bool was_shown_ = true;
  TouchSceneHold scene_hold_;
};
