#pragma once
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/scene/node.h"
#include "platform/scene/signal.h"
#include "platform/ui/canvas_layer.h"
#include "platform/ui/rect2.h"

class Canvas;
class Font;
class Image;
class InputEvent;
class StyleBox;
class UiRoot;

/// Whether a control takes pointer events: STOP takes them and ends their travel, PASS takes
/// them and lets its parents see them too, IGNORE lets the pointer through to what is below.
enum class MouseFilter { STOP, PASS, IGNORE };
/// Whether a control takes keyboard focus: never, on a click only, or also by keyboard
/// navigation.
enum class FocusMode { NONE, CLICK, ALL };
enum class HAlign { LEFT, CENTER, RIGHT };
enum class VAlign { TOP, CENTER, BOTTOM };

/// A rectangle of the interface and the base of every widget. A control sits in its parent's
/// rectangle by anchors (fractions of the parent's size) plus offsets in pixels, unless a
/// container places it; it never shrinks below its minimum size. Controls are nodes of the
/// scene tree, drawn by the UiRoot in tree order (children over parents) inside their
/// CanvasLayer, and take input through `gui_input`. Looks are per-control overrides of fonts,
/// sizes, colours, constants, style boxes and icons, each with the widget's own default.
class Control : public Node {
 public:
  enum Side { SIDE_LEFT, SIDE_TOP, SIDE_RIGHT, SIDE_BOTTOM };
  /// How a container sizes a child along one axis (FILL and EXPAND combine).
  enum SizeFlags : int {
    SIZE_SHRINK_BEGIN = 0,
    SIZE_FILL = 1,
    SIZE_EXPAND = 2,
    SIZE_EXPAND_FILL = 3,
    SIZE_SHRINK_CENTER = 4,
    SIZE_SHRINK_END = 8,
  };
  /// Which way a control grows when its anchored rectangle is smaller than its minimum size.
  enum class Grow { BEGIN, END, BOTH };
  /// Anchor layouts by name: where on the parent the control is pinned.
  enum class Preset {
    TOP_LEFT,
    TOP_RIGHT,
    BOTTOM_LEFT,
    BOTTOM_RIGHT,
    CENTER_LEFT,
    CENTER_TOP,
    CENTER_RIGHT,
    CENTER_BOTTOM,
    CENTER,
    LEFT_WIDE,
    TOP_WIDE,
    RIGHT_WIDE,
    BOTTOM_WIDE,
    VCENTER_WIDE,
    HCENTER_WIDE,
    FULL_RECT,
  };
  static constexpr float DEFAULT_FONT_SIZE = 16;

  explicit Control(std::string name = "");

  /// An empty control that only takes room in a container (a gap of `size`) and lets the
  /// pointer through.
  static std::unique_ptr<Control> spacer(glm::vec2 size);
  ~Control() override;

  // ---- placement ----
  void set_anchor(Side side, float anchor) { anchors_[side] = anchor; }
  float anchor(Side side) const { return anchors_[side]; }
  void set_offset(Side side, float offset) { offsets_[side] = offset; }
  float offset(Side side) const { return offsets_[side]; }
  void set_offsets(float left, float top, float right, float bottom);
  void set_anchors_preset(Preset preset);
  /// Anchors to `preset` and sets offsets that put the control there at its minimum size,
  /// `margin` px in from the parent's edges, growing away from those edges.
  void set_anchors_and_offsets_preset(Preset preset, float margin = 0);
  void set_grow_direction(Grow horizontal, Grow vertical);
  /// Moves the control to `pos` in its parent (changing offsets, keeping its size).
  void set_position(glm::vec2 pos);
  /// Resizes the control (changing the right and bottom offsets).
  void set_size(glm::vec2 size);
  /// Position in the parent control (in the viewport for top-level controls).
  glm::vec2 position() const { return rect_.position; }
  glm::vec2 size() const { return rect_.size; }
  Rect2 rect() const { return rect_; }
  glm::vec2 global_position() const;
  Rect2 global_rect() const { return {global_position(), rect_.size}; }
  void set_custom_minimum_size(glm::vec2 size) { custom_min_ = size; }
  glm::vec2 custom_minimum_size() const { return custom_min_; }
  /// The larger of the custom minimum and what the content needs (computed once per layout
  /// pass: containers ask for it several times on the way down).
  glm::vec2 combined_minimum_size() const;
  void set_h_size_flags(int flags) { h_flags_ = flags; }
  void set_v_size_flags(int flags) { v_flags_ = flags; }
  int h_size_flags() const { return h_flags_; }
  int v_size_flags() const { return v_flags_; }
  /// Share of a box's spare room among expanding siblings.
  void set_stretch_ratio(float ratio) { stretch_ratio_ = ratio; }
  float stretch_ratio() const { return stretch_ratio_; }
  /// Cuts drawing and pointer hits of this control and its children to its rectangle.
  void set_clip_contents(bool on) { clip_contents_ = on; }
  bool clip_contents() const { return clip_contents_; }
  /// A top-level control is placed in the viewport, not in its parent (popups).
  void set_top_level(bool on);
  bool is_top_level() const { return top_level_; }

  // ---- visibility and colour ----
  void set_visible(bool visible);
  void show() { set_visible(true); }
  void hide() { set_visible(false); }
  bool is_visible() const { return visible_; }
  /// Visible itself, and so are its ancestors and its canvas layer.
  bool is_visible_in_tree() const;
  /// Multiplies the colours of this control and its children.
  glm::vec4 modulate{1};
  /// Multiplies the colours of this control only.
  glm::vec4 self_modulate{1};

  // ---- input and focus ----
  MouseFilter mouse_filter() const { return mouse_filter_; }
  void set_mouse_filter(MouseFilter filter) { mouse_filter_ = filter; }
  FocusMode focus_mode() const { return focus_mode_; }
  void set_focus_mode(FocusMode mode);
  /// Takes keyboard focus (nothing happens when it has it already or cannot take it).
  void grab_focus();
  void release_focus();
  bool has_focus() const;
  /// Whether the pointer is over this control (it received mouse_entered last).
  bool is_hovered() const;
  /// Whether focus may land here now, beyond the focus mode (a disabled button says no).
  virtual bool can_take_focus() const { return true; }
  /// An event for this control: pointer events that hit it, keys while it has focus.
  virtual void gui_input(InputEvent& event) { (void)event; }
  /// The pointer position of a pointer event in this control's own coordinates.
  glm::vec2 local_pointer(const InputEvent& event) const;

  Signal<> focus_entered;
  Signal<> focus_exited;
  Signal<> mouse_entered;
  Signal<> mouse_exited;
  /// Raised when layout gives the control a new size.
  Signal<> resized;
  /// Raised when `set_visible` changes the control's own visibility.
  Signal<> visibility_changed;

  // ---- looks ----
  void set_font_override(std::shared_ptr<Font> font) { font_ = std::move(font); }
  void set_font_size_override(float size) { font_size_ = size; }
  void set_color_override(std::string_view name, glm::vec4 color);
  void set_constant_override(std::string_view name, float value);
  void set_stylebox_override(std::string_view name, std::shared_ptr<StyleBox> style);
  void set_icon_override(std::string_view name, std::shared_ptr<Image> icon);
  void remove_color_override(std::string_view name);
  /// Text shown beside the pointer once it has rested on the control a moment ("" for none).
  void set_tooltip_text(std::string text) { tooltip_ = std::move(text); }
  const std::string& tooltip_text() const { return tooltip_; }
  /// The font to draw with: the override, else the interface's default font.
  Font& font() const;
  float font_size() const { return font_size_ > 0 ? font_size_ : default_font_size(); }
  glm::vec4 color(std::string_view name, glm::vec4 fallback) const;
  float constant(std::string_view name, float fallback) const;
  /// The style box override, else null.
  const StyleBox* stylebox(std::string_view name) const;
  const Image* icon(std::string_view name) const;
  /// The font of controls that have no override (a sans-serif system face).
  static std::shared_ptr<Font> default_font();

  // ---- drawing ----
  /// Extra drawing after the control's own, in its local coordinates.
  std::function<void(Canvas&)> custom_draw;
  /// Draws the control itself in local coordinates (children are drawn after, on top).
  virtual void draw(Canvas& canvas) { (void)canvas; }

  // ---- tree ----
  /// The nearest ancestor control, null for a control at the top of its layer.
  Control* parent_control() const;
  /// The child controls laid out by this one: direct children, and controls below plain
  /// (non-control) nodes, in tree order; top-level ones are left out.
  void child_controls(std::vector<Control*>& out) const;
  /// Calls `fn(Control*)` for each of `child_controls` without gathering them.
  template <class F>
  void for_each_child_control(F&& fn) const {
    visit_child_controls(this, fn);
  }
  /// The interface of the scene this control is in, or null outside a scene.
  UiRoot* ui_root() const;
  /// Window pixels per interface pixel (1 outside a scene).
  float ui_scale() const;

  /// Gives the control its rectangle (in its parent) and lays out its children.
  void layout(const Rect2& rect);
  /// The rectangle the anchors and offsets give inside a parent of `parent_size`.
  Rect2 anchored_rect(glm::vec2 parent_size) const;

 protected:
  /// What the content needs, before the custom minimum is applied.
  virtual glm::vec2 minimum_size() const { return glm::vec2(0); }
  /// Places the children in the control's rectangle; by default by their anchors.
  virtual void sort_children();
  virtual float default_font_size() const { return DEFAULT_FONT_SIZE; }
  /// Called when the pointer enters or leaves (before the signals), for hover looks.
  virtual void on_hover_changed(bool hovered) { (void)hovered; }
  /// Called when focus arrives or leaves (before the signals).
  virtual void on_focus_changed(bool focused) { (void)focused; }
  /// Called when `set_visible` changes the control's own visibility (before the signal).
  virtual void on_visibility_changed() {}
  /// Called on every ancestor when a control below it takes focus (scroll areas follow it).
  virtual void descendant_focused(Control* control) { (void)control; }
  /// Marks the event used, so nothing else sees it.
  static void accept_event(InputEvent& event);

 private:
  friend class UiRoot;
  template <class T>
  using Overrides = std::vector<std::pair<std::string, T>>;
  template <class T>
  static const T* find_override(const Overrides<T>& list, std::string_view name);
  template <class T>
  static void put_override(Overrides<T>& list, std::string_view name, T value);
  template <class F>
  static void visit_child_controls(const Node* node, F& fn);

  float anchors_[4] = {0, 0, 0, 0};
  float offsets_[4] = {0, 0, 0, 0};
  Grow grow_h_ = Grow::END;
  Grow grow_v_ = Grow::END;
  Rect2 rect_;
  glm::vec2 global_pos_{0};  ///< set by layout
  mutable glm::vec2 min_cache_{0};
  mutable uint64_t min_cache_pass_ = 0;
  /// The layout pass now running (0: none, sizes are computed afresh on every request).
  static uint64_t layout_pass_;
  static uint64_t last_layout_pass_;
  glm::vec2 custom_min_{0};
  glm::vec2 last_parent_size_{0};
  int h_flags_ = SIZE_FILL;
  int v_flags_ = SIZE_FILL;
  float stretch_ratio_ = 1;
  bool clip_contents_ = false;
  bool top_level_ = false;
  bool visible_ = true;
  MouseFilter mouse_filter_ = MouseFilter::STOP;
  FocusMode focus_mode_ = FocusMode::NONE;

  std::shared_ptr<Font> font_;
  std::string tooltip_;
  float font_size_ = 0;
  Overrides<glm::vec4> colors_;
  Overrides<float> constants_;
  Overrides<std::shared_ptr<StyleBox>> styles_;
  Overrides<std::shared_ptr<Image>> icons_;
};

template <class F>
void Control::visit_child_controls(const Node* node, F& fn) {
  for (const auto& child : node->children()) {
    if (auto* c = dynamic_cast<Control*>(child.get())) {
      if (!c->top_level_) fn(c);
    } else if (!dynamic_cast<const CanvasLayer*>(child.get())) {
      visit_child_controls(child.get(), fn);
    }
  }
}
