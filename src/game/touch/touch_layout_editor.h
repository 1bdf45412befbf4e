#pragma once
#include <array>
#include <glm/glm.hpp>
#include <map>
#include <optional>
#include <string>

#include "game/core/layers.h"
#include "game/touch/touch_item_spec.h"
#include "platform/scene/signal.h"
#include "platform/ui/canvas_layer.h"

class Button;
class Canvas;
class ColorRect;
class Control;
class HBoxContainer;
class InputEvent;
class Label;
class PanelContainer;
class Scene;
class VBoxContainer;

/// The full-screen editor of the touch layout on phones. Over a dimmed view it draws the items
/// of one layout screen where the controls would place them; a finger drags an item, two
/// fingers resize the picked one, and the panel steps its size and opacity, hides or resets it,
/// switches screens and sets the store's global options and the look sensitivity. Every change
/// goes to the store at once; closing writes the layout and the settings. It lives at the
/// scene's root above the pause menu, keeps running while the game is paused, and frees itself
/// when it closes.
class TouchLayoutEditor : public CanvasLayer {
 public:
  static constexpr int LAYER = Layers::C_TOUCH_EDITOR;
  static constexpr float PANEL_W = 680.0f;  ///< px, the panel's least width
  static constexpr float BTN_H = 60.0f;     ///< px, the panel's buttons
  /// A drag step longer than this (px) counts the finger as moved.
  static constexpr float MOVE_STEP = 4.0f;
  /// A pinch starts from at least this distance between the fingers (px).
  static constexpr float PINCH_MIN = 20.0f;
  /// Steppers round to this grid.
  static constexpr float SNAP = 0.05f;
  /// The panel keeps this far from items when it picks its place (px).
  static constexpr float PANEL_CLEAR = 16.0f;
  /// Covering the picked item counts this many times as much as covering another.
  static constexpr float SELECTED_WEIGHT = 20.0f;
  /// The panel's opacity while a finger moves an item or pinches.
  static constexpr float PANEL_FADED = 0.25f;
  static constexpr const char* HINT = "DRAG A BUTTON TO MOVE IT  \xC2\xB7  PINCH TO RESIZE";
  static constexpr const char* PICK_HINT = "TAP A BUTTON TO PICK IT";

  /// `screen` must be a registered layout screen; anything else edits "sandbox".
  explicit TouchLayoutEditor(std::string screen);
  ~TouchLayoutEditor() override;

  /// Creates the editor at the scene's root over everything and returns it.
  static TouchLayoutEditor* open_on(Scene& scene, const std::string& screen);
  /// Saves the layout and the settings, gives the back request back, raises `closed` and frees
  /// the editor at the end of the frame; a second call does nothing.
  void close();

  const std::string& screen() const { return screen_; }
  /// The picked item's id, "" for none.
  const std::string& selected() const { return selected_; }
  bool options_view() const { return options_; }
  /// The usable area the items are placed in (the canvas's coordinates).
  const Rect2& area() const { return area_; }
  /// The screen's items for that area, in item order.
  const TouchItems& items() const { return items_; }
  /// Where the panel stands now, and at what opacity.
  Rect2 panel_rect() const;
  float panel_alpha() const;
  /// The texts the panel shows now, top to bottom (the visible labels and buttons).
  std::vector<std::string> texts() const;
  /// Takes the canvas's size as it stands now (items again for a new size) and places the
  /// panel; the editor does this every frame.
  void relayout();
  /// The panel's button showing `text`, or null.
  Button* button(const std::string& text) const;

  Signal<> closed;

  void input(InputEvent& event) override;

 protected:
  void on_enter_tree() override;
  void frame_update(double dt) override;

 private:
  /// What one finger is doing.
  struct Finger {
    glm::vec2 at{0.0f};
    std::string id;       ///< the item it moves, "" for none
    glm::vec2 off{0.0f};  ///< the item's centre minus the touch-down point
    bool moved = false;
  };
  struct Pinch {
    float d0 = PINCH_MIN;
    float s0 = 1.0f;
  };

  void _build();
  void _build_item_view(VBoxContainer* column);
  void _build_options_view(VBoxContainer* column);
  /// A row "name  -  value  +" whose buttons call `step` with -1 or +1; returns the value label.
  Label* _stepper(VBoxContainer* column, const std::string& name, std::function<void(int)> step);
  void _load_items();
  void _switch_to(const std::string& screen);
  void _refresh();
  void _place_panel();
  void _draw(Canvas& canvas);
  void _touch_down(int finger, glm::vec2 p);
  void _drag(int finger, glm::vec2 p);
  void _lift(int finger);
  /// The placed spot of an item (shown even when hidden).
  std::optional<TouchSpot> _spot_of(const std::string& id) const;
  const TouchItemSpec* _spec_of(const std::string& id) const;
  /// The item under `p`: the lowest reach, the earlier on a tie; "" when all miss.
  std::string _item_at(glm::vec2 p) const;
  /// A finger's point in the canvas's coordinates.
  glm::vec2 _local(const InputEvent& event) const;
  void _step_item(const char* key, int dir, double lo, double hi);
  static double _snap(double v);

  std::string screen_;
  TouchItems items_;
  Rect2 area_;
  glm::vec2 canvas_size_{0.0f};
  std::string selected_;
  bool options_ = false;
  std::map<int, Finger> fingers_;
  std::optional<Pinch> pinch_;
  bool closing_ = false;
  bool built_ = false;

  ColorRect* backdrop_ = nullptr;
  Control* canvas_ = nullptr;
  PanelContainer* panel_ = nullptr;
  HBoxContainer* tabs_ = nullptr;
  std::vector<Button*> tab_buttons_;
  VBoxContainer* item_view_ = nullptr;
  VBoxContainer* item_rows_ = nullptr;
  Label* item_name_ = nullptr;
  Label* item_size_ = nullptr;
  Label* item_opacity_ = nullptr;
  Button* hide_ = nullptr;
  VBoxContainer* options_view_ = nullptr;
  Label* all_size_ = nullptr;
  Label* all_opacity_ = nullptr;
  Button* stick_ = nullptr;
  Label* dead_zone_ = nullptr;
  Label* sensitivity_ = nullptr;
  Button* options_button_ = nullptr;
  Button* reset_button_ = nullptr;
};
