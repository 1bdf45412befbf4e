#pragma once
#include <glm/glm.hpp>
#include <vector>

#include "platform/scene/handle.h"
#include "platform/scene/world3d.h"
#include "platform/ui/canvas.h"
#include "platform/ui/control.h"
#include "platform/ui/rect2.h"

class CanvasLayer;
class InputEvent;
class Scene;
struct DrawList2D;

/// The interface of one scene: lays out, draws and routes input to every control in the scene
/// tree, layer by layer, and owns keyboard focus, pointer hover, the pointer capture of a held
/// button and the one open popup. There is one per scene, made on first use; it is kept as a
/// service of the scene's main world so that it ends with the scene.
///
/// The host wires it in: every frame `draw` into the draw list the renderer puts over the 3D
/// image, and the scene's interface stage calls `handle_event` with each input event that no
/// node's `input` used. A touch goes to the control under the finger, which then keeps that
/// finger's drags and lift; touches move neither focus nor hover. A pointer the game has
/// captured (hidden) hovers and presses nothing, and hover and keyboard focus are one
/// highlight: focus moved by a key or by code lets the hover go. Pointer positions arrive in window pixels;
/// the interface works in interface pixels, window pixels divided by the content scale.
class UiRoot : public WorldService {
 public:
  /// Fingers tracked at once; touches with a higher index go unrouted.
  static constexpr int MAX_FINGERS = 10;

  /// The interface of `scene`, made on first use.
  static UiRoot& of(Scene& scene);
  /// The interface of `scene` if it has one already.
  static UiRoot* find(const Scene* scene);

  // ---- viewport ----
  void set_window_size(glm::vec2 size) { window_size_ = glm::max(size, glm::vec2(1)); }
  glm::vec2 window_size() const { return window_size_; }
  /// Window pixels per interface pixel: 2 draws the whole interface twice as large.
  void set_content_scale(float scale) { scale_ = scale > 0.05f ? scale : 0.05f; }
  float content_scale() const { return scale_; }
  /// The size top-level controls are laid out in, in interface pixels.
  glm::vec2 viewport_size() const { return window_size_ / scale_; }
  /// The part of the window not covered by notches or rounded corners, in window pixels.
  void set_safe_area(const Rect2& window_rect);
  /// The safe area in interface pixels (the whole viewport unless one was set).
  Rect2 safe_area() const;

  // ---- frame ----
  /// Places every control for the current viewport.
  void update_layout();
  /// Lays out and draws the whole interface into `out` (cleared first), lowest layer first.
  void draw(DrawList2D& out);
  /// Offers one input event to the interface; true (and the event marked handled) when a
  /// control used it.
  bool handle_event(InputEvent& event);

  // ---- focus, hover, popups ----
  Control* focused() const { return focus_.get(); }
  /// Moves keyboard focus to `control` (null clears it). Raises focus_exited on the old owner,
  /// then focus_entered on the new one; a control that has focus already gets nothing.
  void set_focus(Control* control);
  Control* hovered() const { return hover_.get(); }
  /// How long the pointer rests on a control before its tooltip shows (s).
  static constexpr double TOOLTIP_DELAY_S = 0.5;
  void set_tooltip_delay(double seconds) { tooltip_delay_s_ = seconds; }
  /// The tooltip shown now: the hovered control's text once the pointer has rested on it for
  /// the delay, else "".
  std::string tooltip() const;
  /// Moves focus to the nearest focusable control on that side of the focused one, within its
  /// layer (or the open popup). False when nothing has focus or nothing lies that way.
  bool navigate(Control::Side direction);
  /// Moves focus to the next (or previous) focusable control in tree order, wrapping.
  bool focus_next(bool backwards = false);
  /// Shows `popup` over everything and gives it focus; a click outside closes it.
  void open_popup(Control* popup);
  void close_popup();
  Control* popup() const { return popup_.get(); }
  /// The control a pointer at `point` (interface pixels) would hit.
  Control* control_at(glm::vec2 point) const;

  // ---- used by controls and layers ----
  /// A control or layer was hidden: focus, hover, capture and popup inside it let go.
  void subtree_hidden(const Node* node);
  /// A control became or stopped being top-level: the list of layers is rebuilt.
  void tree_shape_changed() { shape_dirty_ = true; }

 private:
  /// A control at the top of its layer (or top-level), in drawing order.
  struct RootEntry {
    Control* control;
    ObjectId id;
    const CanvasLayer* layer;
    int order;
    uint32_t seq;
  };

  void refresh_roots();
  void collect(Node* node, const CanvasLayer* layer, bool under_control);
  void draw_control(Control* control);
  Control* hit(Control* control, glm::vec2 point) const;
  Control* hit_children(const Node* node, glm::vec2 point) const;
  void set_hover(Control* control);
  /// The pointer is captured by the game (hidden): the interface takes none of its events.
  static bool pointer_hidden();
  void draw_tooltip();
  void dispatch_pointer(Control* target, InputEvent& event);
  void handle_motion(InputEvent& event);
  void handle_button(InputEvent& event);
  void handle_wheel(InputEvent& event);
  void handle_key(InputEvent& event);
  void handle_touch(InputEvent& event);
  /// Calls `fn` for each focusable control in the focus scope of `from`, in tree order.
  template <class F>
  void for_each_focusable(const Control* from, F&& fn) const;
  static const CanvasLayer* layer_of(const Control* control);
  static bool focusable(const Control* control);

  Scene* scene_ = nullptr;
  glm::vec2 window_size_{1280, 720};
  float scale_ = 1;
  Rect2 safe_window_;
  bool has_safe_area_ = false;

  std::vector<RootEntry> roots_;
  uint64_t roots_version_ = 0;
  bool shape_dirty_ = true;
  Handle<Control> focus_;
  Handle<Control> hover_;
  int64_t hover_since_usec_ = 0;
  double tooltip_delay_s_ = TOOLTIP_DELAY_S;
  glm::vec2 pointer_{0};  ///< the last pointer position, interface pixels
  Handle<Control> captured_;
  Handle<Control> popup_;
  int held_buttons_ = 0;
  /// The control each finger went down on; it gets that finger's drags and its lift.
  Handle<Control> finger_owner_[MAX_FINGERS];
  Canvas canvas_;
  std::vector<Control*> scratch_;
};
