/*
 * Implements placement, visibility, focus and style lookup for every control. Layout runs from
 * parent to child: layout stores the rectangle and global position, then sort_children hands each
 * child the rectangle that anchored_rect computes from its anchors, offsets and minimum size.
 * Setters such as set_position work the same formula backwards, using the parent size remembered
 * from that pass. Focus and hover are not stored here but asked of the scene's UiRoot, which is
 * also told when a control is hidden or changes its top-level state.
 */
#include "platform/ui/control.h"

#include <algorithm>

#include "platform/input/input_event.h"
#include "platform/render/font.h"
#include "platform/render/image.h"
#include "platform/scene/scene.h"
#include "platform/ui/canvas_layer.h"
#include "platform/ui/style_box.h"
#include "platform/ui/ui_root.h"

namespace {
struct PresetAnchors {
  float left, top, right, bottom;
};
// Anchors per preset, in the order of Control::Preset.
constexpr PresetAnchors PRESET_ANCHORS[] = {
    {0, 0, 0, 0},              // TOP_LEFT
    {1, 0, 1, 0},              // TOP_RIGHT
    {0, 1, 0, 1},              // BOTTOM_LEFT
    {1, 1, 1, 1},              // BOTTOM_RIGHT
    {0, 0.5f, 0, 0.5f},        // CENTER_LEFT
    {0.5f, 0, 0.5f, 0},        // CENTER_TOP
    {1, 0.5f, 1, 0.5f},        // CENTER_RIGHT
    {0.5f, 1, 0.5f, 1},        // CENTER_BOTTOM
    {0.5f, 0.5f, 0.5f, 0.5f},  // CENTER
    {0, 0, 0, 1},              // LEFT_WIDE
    {0, 0, 1, 0},              // TOP_WIDE
    {1, 0, 1, 1},              // RIGHT_WIDE
    {0, 1, 1, 1},              // BOTTOM_WIDE
    {0, 0.5f, 1, 0.5f},        // VCENTER_WIDE
    {0.5f, 0, 0.5f, 1},        // HCENTER_WIDE
    {0, 0, 1, 1},              // FULL_RECT
};

// Offsets for one axis of a preset: pinned to the start, the end, the middle or stretched.
void preset_axis(float a0, float a1, float min, float margin, float& o0, float& o1, Control::Grow& grow) {
  // Differing anchors stretch the axis, so the margin insets both ends and the minimum plays no
  // part in the offsets.
  if (a0 != a1) {
    o0 = margin;
    o1 = -margin;
    grow = Control::Grow::END;
  } else if (a0 == 0) {
    o0 = margin;
    o1 = margin + min;
    grow = Control::Grow::END;
  } else if (a0 == 1) {
    // With minimum 40 and margin 10 the offsets are -50 and -10, so in a parent 200 wide the
    // control spans 150 to 190.
    o0 = -margin - min;
    o1 = -margin;
    grow = Control::Grow::BEGIN;
  } else {
    // Centred on the anchor; the margin is not used here because no parent edge is involved.
    o0 = -min * 0.5f;
    o1 = min * 0.5f;
    grow = Control::Grow::BOTH;
  }
}

// Fits one axis of an anchored span to the minimum size, growing the chosen way.
void grow_axis(float& lo, float& hi, float min, Control::Grow grow) {
  // A span that already holds the minimum is kept as it is, whatever the grow direction.
  if (hi - lo >= min) return;
  switch (grow) {
    case Control::Grow::END:
      hi = lo + min;
      break;
    case Control::Grow::BEGIN:
      lo = hi - min;
      break;
    case Control::Grow::BOTH: {
      // Grows evenly about the middle: 10 to 20 with minimum 30 has centre 15 and becomes 0 to 30.
      const float c = (lo + hi) * 0.5f;
      lo = c - min * 0.5f;
      hi = lo + min;
      break;
    }
  }
}
}  // namespace

std::unique_ptr<Control> Control::spacer(glm::vec2 size) {
  auto gap = std::make_unique<Control>("Gap");
  gap->set_custom_minimum_size(size);
  gap->set_mouse_filter(MouseFilter::IGNORE);
  return gap;
}

Control::Control(std::string name) : Node(std::move(name)) {}

Control::~Control() = default;

// ---- placement --------------------------------------------------------------------------

void Control::set_offsets(float left, float top, float right, float bottom) {
  offsets_[SIDE_LEFT] = left;
  offsets_[SIDE_TOP] = top;
  offsets_[SIDE_RIGHT] = right;
  offsets_[SIDE_BOTTOM] = bottom;
}

// Changes only the anchors; the existing offsets stay and now count from the new anchor points.
void Control::set_anchors_preset(Preset preset) {
  const PresetAnchors& a = PRESET_ANCHORS[int(preset)];
  anchors_[SIDE_LEFT] = a.left;
  anchors_[SIDE_TOP] = a.top;
  anchors_[SIDE_RIGHT] = a.right;
  anchors_[SIDE_BOTTOM] = a.bottom;
}

void Control::set_anchors_and_offsets_preset(Preset preset, float margin) {
  set_anchors_preset(preset);
  // The anchors must be set before this point, since preset_axis picks its case from them. The
  // minimum is measured now; if it grows later, anchored_rect widens the span in the grow
  // direction chosen here.
  const glm::vec2 min = combined_minimum_size();
  preset_axis(anchors_[SIDE_LEFT], anchors_[SIDE_RIGHT], min.x, margin, offsets_[SIDE_LEFT],
              offsets_[SIDE_RIGHT], grow_h_);
  preset_axis(anchors_[SIDE_TOP], anchors_[SIDE_BOTTOM], min.y, margin, offsets_[SIDE_TOP],
              offsets_[SIDE_BOTTOM], grow_v_);
}

void Control::set_grow_direction(Grow horizontal, Grow vertical) {
  grow_h_ = horizontal;
  grow_v_ = vertical;
}

void Control::set_position(glm::vec2 pos) {
  // Inverts anchored_rect: with a parent 200 wide and a left anchor of 1, position 150 stores
  // offset -50. The remembered parent size starts at zero, so until a layout supplies it the
  // anchors contribute nothing.
  const glm::vec2 p = last_parent_size_;
  offsets_[SIDE_LEFT] = pos.x - anchors_[SIDE_LEFT] * p.x;
  offsets_[SIDE_RIGHT] = pos.x + rect_.size.x - anchors_[SIDE_RIGHT] * p.x;
  offsets_[SIDE_TOP] = pos.y - anchors_[SIDE_TOP] * p.y;
  offsets_[SIDE_BOTTOM] = pos.y + rect_.size.y - anchors_[SIDE_BOTTOM] * p.y;
  // Updates the local rectangle at once, so position() agrees before the next layout; the global
  // position is left for layout to compute.
  rect_.position = pos;
}

void Control::set_size(glm::vec2 size) {
  const glm::vec2 p = last_parent_size_;
  // Holds the left edge and solves for the right offset. With parent width 200, anchors 0 and 1,
  // left offset 10 and size 50 it becomes 10 + 0 + 50 - 200 = -140, which puts the right edge at
  // 60.
  offsets_[SIDE_RIGHT] =
      offsets_[SIDE_LEFT] + anchors_[SIDE_LEFT] * p.x + size.x - anchors_[SIDE_RIGHT] * p.x;
  offsets_[SIDE_BOTTOM] =
      offsets_[SIDE_TOP] + anchors_[SIDE_TOP] * p.y + size.y - anchors_[SIDE_BOTTOM] * p.y;
  // The offsets keep the requested size while the rectangle is raised to the minimum, just as
  // anchored_rect would do from those offsets.
  rect_.size = glm::max(size, combined_minimum_size());
}

glm::vec2 Control::global_position() const {
  return global_pos_;
}

uint64_t Control::layout_pass_ = 0;
uint64_t Control::last_layout_pass_ = 0;

glm::vec2 Control::combined_minimum_size() const {
  // The cached value counts only while the pass that stored it is running, so a new pass number
  // invalidates every control's cache without visiting it. Content changed in mid-pass is not seen
  // once its minimum has been cached.
  if (layout_pass_ != 0 && min_cache_pass_ == layout_pass_) return min_cache_;
  const glm::vec2 m = glm::max(custom_min_, minimum_size());
  if (layout_pass_ != 0) {
    min_cache_ = m;
    min_cache_pass_ = layout_pass_;
  }
  return m;
}

void Control::set_top_level(bool on) {
  if (top_level_ == on) return;
  top_level_ = on;
  // Parents leave top-level children out of their layout walk, so this flag changes the tree's
  // shape as layout sees it.
  if (UiRoot* root = UiRoot::find(scene())) root->tree_shape_changed();
}

Rect2 Control::anchored_rect(glm::vec2 parent_size) const {
  float l = anchors_[SIDE_LEFT] * parent_size.x + offsets_[SIDE_LEFT];
  float r = anchors_[SIDE_RIGHT] * parent_size.x + offsets_[SIDE_RIGHT];
  float t = anchors_[SIDE_TOP] * parent_size.y + offsets_[SIDE_TOP];
  float b = anchors_[SIDE_BOTTOM] * parent_size.y + offsets_[SIDE_BOTTOM];
  // Applied after the anchors, so a small parent or negative span still yields at least the
  // minimum size.
  const glm::vec2 min = combined_minimum_size();
  grow_axis(l, r, min.x, grow_h_);
  grow_axis(t, b, min.y, grow_v_);
  return {{l, t}, {r - l, b - t}};
}

void Control::layout(const Rect2& rect) {
  // Compared before rect_ is overwritten, otherwise the change could not be detected.
  const bool new_size = rect.size != rect_.size;
  rect_ = rect;
  const Control* pc = top_level_ ? nullptr : parent_control();
  // Reads the parent's global position, so the parent must be placed first. A parent at 100 and a
  // local position of 20 give 120.
  global_pos_ = (pc ? pc->global_pos_ : glm::vec2(0)) + rect_.position;
  sort_children();
  // Emitted after the children are placed, so listeners see the finished layout of this subtree,
  // and a mere move raises nothing.
  if (new_size) resized.emit();
}

void Control::sort_children() {
  const glm::vec2 size = rect_.size;
  for_each_child_control([size](Control* c) {
    // Kept for set_position and set_size, which need the parent size to turn pixels into offsets.
    c->last_parent_size_ = size;
    c->layout(c->anchored_rect(size));
  });
}

// ---- tree -------------------------------------------------------------------------------

Control* Control::parent_control() const {
  // Plain nodes are skipped and a canvas layer ends the search, mirroring visit_child_controls, so
  // both directions agree on who is whose parent.
  for (Node* n = parent(); n; n = n->parent()) {
    if (auto* c = dynamic_cast<Control*>(n)) return c;
    if (dynamic_cast<CanvasLayer*>(n)) return nullptr;
  }
  return nullptr;
}

void Control::child_controls(std::vector<Control*>& out) const {
  out.clear();
  for_each_child_control([&out](Control* c) { out.push_back(c); });
}

UiRoot* Control::ui_root() const {
  return scene() ? &UiRoot::of(*scene()) : nullptr;
}

float Control::ui_scale() const {
  const UiRoot* root = UiRoot::find(scene());
  return root ? root->content_scale() : 1.0f;
}

// ---- visibility -------------------------------------------------------------------------

void Control::set_visible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  // The root is told before the hook and signal run, and only on hiding; showing needs no such
  // notice.
  if (!visible)
    if (UiRoot* root = UiRoot::find(scene())) root->subtree_hidden(this);
  on_visibility_changed();
  visibility_changed.emit();
}

bool Control::is_visible_in_tree() const {
  // Walks every ancestor, even past a top-level control: a popup placed in the viewport is still
  // hidden along with its parents.
  for (const Node* n = this; n; n = n->parent()) {
    if (auto* c = dynamic_cast<const Control*>(n)) {
      if (!c->visible_) return false;
    } else if (auto* l = dynamic_cast<const CanvasLayer*>(n)) {
      if (!l->is_visible()) return false;
    }
  }
  return true;
}

// ---- focus and pointer ------------------------------------------------------------------

void Control::set_focus_mode(FocusMode mode) {
  focus_mode_ = mode;
  // A control that may no longer hold focus gives it up at once.
  if (mode == FocusMode::NONE && has_focus()) release_focus();
}

void Control::grab_focus() {
  if (UiRoot* root = ui_root()) root->set_focus(this);
}

void Control::release_focus() {
  UiRoot* root = UiRoot::find(scene());
  // Clears focus only when this control owns it, so a late release cannot take it from another
  // control.
  if (root && root->focused() == this) root->set_focus(nullptr);
}

bool Control::has_focus() const {
  const UiRoot* root = UiRoot::find(scene());
  return root && root->focused() == this;
}

bool Control::is_hovered() const {
  const UiRoot* root = UiRoot::find(scene());
  return root && root->hovered() == this;
}

glm::vec2 Control::local_pointer(const InputEvent& event) const {
  // The event is in window pixels, so it is scaled down before subtracting: 300 at scale 2 with
  // the control at 100 gives 50.
  return event.position / ui_scale() - global_pos_;
}

void Control::accept_event(InputEvent& event) {
  event.set_handled();
}

// ---- looks ------------------------------------------------------------------------------

template <class T>
const T* Control::find_override(const Overrides<T>& list, std::string_view name) {
  // A linear search by exact name. The returned pointer goes into the vector, so it must be used
  // before the list is changed.
  for (const auto& [key, value] : list)
    if (key == name) return &value;
  return nullptr;
}

template <class T>
void Control::put_override(Overrides<T>& list, std::string_view name, T value) {
  // Replaces an existing entry in place, so a name appears at most once and lookups need not
  // choose between duplicates.
  for (auto& [key, v] : list) {
    if (key == name) {
      v = std::move(value);
      return;
    }
  }
  list.emplace_back(std::string(name), std::move(value));
}

void Control::set_color_override(std::string_view name, glm::vec4 color) {
  put_override(colors_, name, color);
}

void Control::remove_color_override(std::string_view name) {
  std::erase_if(colors_, [name](const auto& e) { return e.first == name; });
}

void Control::set_constant_override(std::string_view name, float value) {
  put_override(constants_, name, value);
}

void Control::set_stylebox_override(std::string_view name, std::shared_ptr<StyleBox> style) {
  put_override(styles_, name, std::move(style));
}

void Control::set_icon_override(std::string_view name, std::shared_ptr<Image> icon) {
  put_override(icons_, name, std::move(icon));
}

glm::vec4 Control::color(std::string_view name, glm::vec4 fallback) const {
  const glm::vec4* c = find_override(colors_, name);
  return c ? *c : fallback;
}

float Control::constant(std::string_view name, float fallback) const {
  const float* c = find_override(constants_, name);
  return c ? *c : fallback;
}

const StyleBox* Control::stylebox(std::string_view name) const {
  const auto* s = find_override(styles_, name);
  // A null style stored as an override reads the same as no override.
  return s ? s->get() : nullptr;
}

const Image* Control::icon(std::string_view name) const {
  const auto* i = find_override(icons_, name);
  return i ? i->get() : nullptr;
}

Font& Control::font() const {
  return font_ ? *font_ : *default_font();
}

std::shared_ptr<Font> Control::default_font() {
  // A function-local static: the font is loaded on the first call and shared by every later one.
  static std::shared_ptr<Font> font = [] {
    auto f = std::make_shared<Font>();
    // Failing to load leaves a font that still draws through fallback faces.
    f->load_system({"DejaVu Sans", "sans-serif"});
    return f;
  }();
  return font;
}
