#include "platform/ui/ui_root.h"

#include <algorithm>
#include <cmath>

#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/render/draw_list_2d.h"
#include "platform/scene/scene.h"
#include "platform/system/system.h"
#include "platform/ui/canvas_layer.h"

namespace {
// Navigation actions and the side each moves focus to.
struct NavAction {
  const char* action;
  Control::Side side;
};
constexpr NavAction NAV_ACTIONS[] = {
    {"ui_up", Control::SIDE_TOP},
    {"ui_down", Control::SIDE_BOTTOM},
    {"ui_left", Control::SIDE_LEFT},
    {"ui_right", Control::SIDE_RIGHT},
};
// A candidate off to the side costs this much per pixel more than one straight ahead, so a
// column's next button beats a nearer one in the neighbouring column.
constexpr float SIDEWAYS_WEIGHT = 2.0f;

struct NavScore {
  bool ahead;
  float score;
  float center_dist2;
};

NavScore nav_score(const Rect2& from, const Rect2& to, Control::Side side) {
  const glm::vec2 fc = from.center(), tc = to.center();
  const bool vertical = side == Control::SIDE_TOP || side == Control::SIDE_BOTTOM;
  const float sign = (side == Control::SIDE_BOTTOM || side == Control::SIDE_RIGHT) ? 1.0f : -1.0f;
  const int ax = vertical ? 1 : 0, cross = vertical ? 0 : 1;
  NavScore s{};
  s.ahead = (tc[ax] - fc[ax]) * sign > 0.5f;
  // Gap along the direction between the facing edges, and the sideways gap (0 when overlapping).
  const float gap = sign > 0 ? to.position[ax] - from.end()[ax] : from.position[ax] - to.end()[ax];
  const float side_gap =
      std::max({0.0f, to.position[cross] - from.end()[cross], from.position[cross] - to.end()[cross]});
  s.score = std::max(gap, 0.0f) + SIDEWAYS_WEIGHT * side_gap;
  s.center_dist2 = glm::dot(tc - fc, tc - fc);
  return s;
}
}  // namespace

UiRoot& UiRoot::of(Scene& scene) {
  UiRoot& root = scene.world().service<UiRoot>();
  root.scene_ = &scene;
  return root;
}

UiRoot* UiRoot::find(const Scene* scene) {
  // Controls ask for their interface many times a frame; the last answer is kept, keyed by
  // the scene's id so that a new scene at the same address is never mistaken for the old one.
  static ObjectId cached_scene;
  static UiRoot* cached = nullptr;
  if (!scene) return nullptr;
  if (cached && scene->id() == cached_scene) return cached;
  UiRoot* root = const_cast<Scene*>(scene)->world().find_service<UiRoot>();
  if (root) {
    cached_scene = scene->id();
    cached = root;
  }
  return root;
}

void UiRoot::set_safe_area(const Rect2& window_rect) {
  safe_window_ = window_rect;
  has_safe_area_ = true;
}

Rect2 UiRoot::safe_area() const {
  if (!has_safe_area_) return {{0, 0}, viewport_size()};
  return {safe_window_.position / scale_, safe_window_.size / scale_};
}

// ---- the list of layers -------------------------------------------------------------------

void UiRoot::collect(Node* node, const CanvasLayer* layer, bool under_control) {
  if (auto* l = dynamic_cast<CanvasLayer*>(node)) {
    layer = l;
    under_control = false;
  } else if (auto* c = dynamic_cast<Control*>(node)) {
    if (!under_control || c->is_top_level())
      roots_.push_back({c, c->id(), layer, 0, uint32_t(roots_.size())});
    under_control = true;
  }
  for (const auto& child : node->children()) collect(child.get(), layer, under_control);
}

void UiRoot::refresh_roots() {
  if (!scene_) return;
  if (!shape_dirty_ && roots_version_ == scene_->tree_version()) {
    // Layers may have been reordered since; the order is read afresh every time.
    for (RootEntry& e : roots_)
      if (Object::is_alive(e.id)) e.order = e.layer ? e.layer->layer() : 0;
  } else {
    roots_.clear();
    collect(scene_->root(), nullptr, false);
    for (RootEntry& e : roots_) e.order = e.layer ? e.layer->layer() : 0;
    roots_version_ = scene_->tree_version();
    shape_dirty_ = false;
  }
  std::sort(roots_.begin(), roots_.end(), [](const RootEntry& a, const RootEntry& b) {
    return a.order != b.order ? a.order < b.order : a.seq < b.seq;
  });
}

// ---- layout and drawing -----------------------------------------------------------------

void UiRoot::update_layout() {
  refresh_roots();
  const glm::vec2 viewport = viewport_size();
  // Minimum sizes are cached for the length of the pass (a nested pass shares the outer one).
  const bool outer = Control::layout_pass_ == 0;
  if (outer) Control::layout_pass_ = ++Control::last_layout_pass_;
  for (const RootEntry& e : roots_) {
    if (!Object::is_alive(e.id)) continue;
    e.control->last_parent_size_ = viewport;
    e.control->layout(e.control->anchored_rect(viewport));
  }
  if (outer) Control::layout_pass_ = 0;
}

void UiRoot::draw(DrawList2D& out) {
  out.clear();
  out.scale = scale_;
  update_layout();
  canvas_.begin(out, scale_);
  // Every command then carries a clip inside the window, whatever the controls ask for.
  canvas_.push_clip({{0, 0}, viewport_size()});
  const Control* popup = popup_.get();
  for (const RootEntry& e : roots_) {
    if (!Object::is_alive(e.id) || e.control == popup || !e.control->is_visible_in_tree()) continue;
    draw_control(e.control);
  }
  if (popup && popup_->is_visible_in_tree()) draw_control(popup_.get());
  draw_tooltip();
}

std::string UiRoot::tooltip() const {
  const Control* c = hover_.get();
  if (!c || c->tooltip_text().empty() || !c->is_visible_in_tree()) return "";
  const double rested_s = double(System::ticks_usec() - hover_since_usec_) * 1e-6;
  return rested_s >= tooltip_delay_s_ ? c->tooltip_text() : "";
}

void UiRoot::draw_tooltip() {
  const std::string text = tooltip();
  if (text.empty()) return;
  // A dark box below and right of the pointer, kept inside the viewport.
  constexpr float kSize = 13, kPad = 6;
  constexpr glm::vec2 kOffset{14, 18};
  Font& font = hover_->font();
  const glm::vec2 box{Canvas::text_width(font, text, kSize, scale_) + 2 * kPad,
                      Canvas::line_height(font, kSize, scale_) + 2 * kPad};
  const glm::vec2 view = viewport_size();
  const glm::vec2 at = glm::clamp(pointer_ + kOffset, glm::vec2(0), glm::max(view - box, glm::vec2(0)));
  canvas_.set_origin({0, 0});
  canvas_.rect({at, box}, {0.06f, 0.06f, 0.07f, 0.95f});
  canvas_.rect_outline({at, box}, {1, 1, 1, 0.25f});
  canvas_.text(font, at + glm::vec2(kPad), text, kSize, {1, 1, 1, 0.9f});
}

void UiRoot::draw_control(Control* c) {
  if (!c->visible_ || c->modulate.w <= 0) return;
  canvas_.push_modulate(c->modulate);
  canvas_.set_origin(c->global_pos_);
  if (c->clip_contents_) canvas_.push_clip({{0, 0}, c->rect_.size});
  canvas_.push_modulate(c->self_modulate);
  c->draw(canvas_);
  if (c->custom_draw) {
    canvas_.set_origin(c->global_pos_);
    c->custom_draw(canvas_);
  }
  canvas_.pop_modulate();
  c->for_each_child_control([this](Control* child) { draw_control(child); });
  if (c->clip_contents_) canvas_.pop_clip();
  canvas_.pop_modulate();
}

// ---- hit testing --------------------------------------------------------------------------

Control* UiRoot::hit_children(const Node* node, glm::vec2 point) const {
  const auto& kids = node->children();
  for (size_t i = kids.size(); i-- > 0;) {
    const Node* child = kids[i].get();
    if (auto* c = dynamic_cast<const Control*>(child)) {
      if (c->is_top_level()) continue;
      if (Control* h = hit(const_cast<Control*>(c), point)) return h;
    } else if (!dynamic_cast<const CanvasLayer*>(child)) {
      if (Control* h = hit_children(child, point)) return h;
    }
  }
  return nullptr;
}

Control* UiRoot::hit(Control* c, glm::vec2 point) const {
  if (!c->visible_) return nullptr;
  const Rect2 r = c->global_rect();
  if (c->clip_contents_ && !r.contains(point)) return nullptr;
  if (Control* h = hit_children(c, point)) return h;
  if (c->mouse_filter_ != MouseFilter::IGNORE && r.contains(point)) return c;
  return nullptr;
}

Control* UiRoot::control_at(glm::vec2 point) const {
  if (Control* popup = popup_.get()) return popup->is_visible_in_tree() ? hit(popup, point) : nullptr;
  for (size_t i = roots_.size(); i-- > 0;) {
    const RootEntry& e = roots_[i];
    if (!Object::is_alive(e.id) || !e.control->is_visible_in_tree()) continue;
    if (Control* h = hit(e.control, point)) return h;
  }
  return nullptr;
}

// ---- input --------------------------------------------------------------------------------

bool UiRoot::handle_event(InputEvent& event) {
  if (event.handled) return true;
  // New controls have no rectangles until laid out; a tree change since the last frame would
  // otherwise route this event by stale geometry.
  if (scene_ && (shape_dirty_ || roots_version_ != scene_->tree_version())) update_layout();
  switch (event.type) {
    case InputEventType::MOUSE_MOTION:
      handle_motion(event);
      break;
    case InputEventType::MOUSE_BUTTON:
      handle_button(event);
      break;
    case InputEventType::MOUSE_WHEEL:
      handle_wheel(event);
      break;
    case InputEventType::KEY:
    case InputEventType::TEXT:
      handle_key(event);
      break;
    case InputEventType::TOUCH:
    case InputEventType::DRAG:
      handle_touch(event);
      break;
  }
  return event.handled;
}

void UiRoot::set_hover(Control* control) {
  Control* old = hover_.get();
  if (old == control) return;
  hover_ = control;
  hover_since_usec_ = System::ticks_usec();
  if (old) {
    old->on_hover_changed(false);
    old->mouse_exited.emit();
  }
  if (control && hover_.get() == control) {
    control->on_hover_changed(true);
    control->mouse_entered.emit();
  }
}

void UiRoot::dispatch_pointer(Control* target, InputEvent& event) {
  // The wheel travels on past controls that stop the pointer, so a list of buttons inside a
  // scroll area still scrolls; it counts as used once it passed one.
  const bool wheel = event.type == InputEventType::MOUSE_WHEEL;
  bool stopped = false;
  for (Control* c = target; c; c = c->is_top_level() ? nullptr : c->parent_control()) {
    if (c->mouse_filter_ == MouseFilter::IGNORE) continue;
    c->gui_input(event);
    if (event.handled) return;
    if (c->mouse_filter_ == MouseFilter::STOP) {
      stopped = true;
      if (!wheel) break;
    }
  }
  if (stopped) event.set_handled();
}

bool UiRoot::pointer_hidden() {
  return Input::get().is_pointer_captured();
}

void UiRoot::handle_motion(InputEvent& event) {
  const glm::vec2 p = event.position / scale_;
  const bool moved = p != pointer_;
  pointer_ = p;
  // A captured pointer is hidden and hovers nothing; let go, it lights nothing where it rests
  // (the system may put it back there with a motion of its own) until it moves.
  if (pointer_hidden()) {
    set_hover(nullptr);
    return;
  }
  // While a button is held the pressed control keeps the pointer (a slider drag), and hover
  // waits until the release.
  if (!captured_ && moved) set_hover(control_at(p));
  if (Control* target = captured_ ? captured_.get() : hover_.get()) dispatch_pointer(target, event);
}

void UiRoot::handle_button(InputEvent& event) {
  const glm::vec2 p = event.position / scale_;
  const int bit = 1 << std::clamp(event.button, 0, 30);
  const bool hidden = pointer_hidden();
  pointer_ = p;
  if (event.pressed) {
    if (hidden) return;  // the game's click
    if (Control* popup = popup_.get(); popup && !popup->global_rect().contains(p)) {
      close_popup();
      event.set_handled();
      return;
    }
    Control* target = control_at(p);
    // A tap arrives without motion before it: hover follows the press.
    if (!captured_) set_hover(target);
    if (!target) return;
    if (!captured_) captured_ = target;
    held_buttons_ |= bit;
    if (target->focus_mode_ != FocusMode::NONE && target->can_take_focus()) set_focus(target);
    dispatch_pointer(captured_ ? captured_.get() : target, event);
    return;
  }
  // A release still ends the press it belongs to, even once the pointer is captured.
  Control* target = captured_ ? captured_.get() : hidden ? nullptr : control_at(p);
  held_buttons_ &= ~bit;
  if (held_buttons_ == 0) captured_.reset();
  if (target) dispatch_pointer(target, event);
  if (!captured_ && !hidden) set_hover(control_at(p));
}

void UiRoot::handle_wheel(InputEvent& event) {
  if (pointer_hidden()) return;
  if (Control* target = control_at(event.position / scale_)) dispatch_pointer(target, event);
}

void UiRoot::handle_touch(InputEvent& event) {
  if (event.finger < 0 || event.finger >= MAX_FINGERS) return;
  Handle<Control>& owner = finger_owner_[event.finger];
  if (event.type == InputEventType::TOUCH && event.pressed) owner = control_at(event.position / scale_);
  Control* target = owner.get();
  if (event.type == InputEventType::TOUCH && !event.pressed) owner.reset();
  if (target && target->is_visible_in_tree()) dispatch_pointer(target, event);
}

void UiRoot::handle_key(InputEvent& event) {
  Control* f = focus_.get();
  if (f && !f->is_visible_in_tree()) {
    set_focus(nullptr);
    f = nullptr;
  }
  if (!f) return;
  for (Control* c = f; c; c = c->is_top_level() ? nullptr : c->parent_control()) {
    c->gui_input(event);
    if (event.handled) return;
  }
  if (event.type != InputEventType::KEY || !event.pressed) return;
  for (const NavAction& nav : NAV_ACTIONS) {
    if (event.is_action_pressed(nav.action)) {
      navigate(nav.side);
      // Used even at the edge, so an arrow key in a menu never leaks into play.
      event.set_handled();
      return;
    }
  }
  if (event.is_action_pressed("ui_focus_next") || event.is_action_pressed("ui_focus_prev")) {
    focus_next(event.is_action_pressed("ui_focus_prev"));
    event.set_handled();
  }
}

// ---- focus --------------------------------------------------------------------------------

void UiRoot::set_focus(Control* control) {
  Control* old = focus_.get();
  if (control == old) return;
  if (control && control->focus_mode_ == FocusMode::NONE) return;
  focus_ = control;
  // One highlight: focus going elsewhere than under the pointer (a key, or the code) lets the
  // hover go, and the pointer lights a row again when it next moves.
  if (control && hover_.get() && hover_.get() != control) set_hover(nullptr);
  if (old) {
    old->on_focus_changed(false);
    old->focus_exited.emit();
  }
  // A focus_exited handler may have moved focus elsewhere already.
  if (!control || focus_.get() != control) return;
  control->on_focus_changed(true);
  control->focus_entered.emit();
  for (Control* a = control->parent_control(); a; a = a->parent_control()) a->descendant_focused(control);
}

const CanvasLayer* UiRoot::layer_of(const Control* control) {
  for (const Node* n = control->parent(); n; n = n->parent())
    if (auto* l = dynamic_cast<const CanvasLayer*>(n)) return l;
  return nullptr;
}

bool UiRoot::focusable(const Control* c) {
  return c->focus_mode_ == FocusMode::ALL && c->can_take_focus() && c->is_visible_in_tree();
}

template <class F>
void UiRoot::for_each_focusable(const Control* from, F&& fn) const {
  auto visit = [&fn](auto& self, Control* c) -> void {
    if (!c->visible_) return;
    if (focusable(c)) fn(c);
    c->for_each_child_control([&self](Control* child) { self(self, child); });
  };
  if (Control* popup = popup_.get()) {
    visit(visit, popup);
    return;
  }
  const CanvasLayer* layer = layer_of(from);
  for (const RootEntry& e : roots_) {
    if (!Object::is_alive(e.id) || e.layer != layer || !e.control->is_visible_in_tree()) continue;
    visit(visit, e.control);
  }
}

bool UiRoot::navigate(Control::Side direction) {
  Control* from = focus_.get();
  if (!from) return false;
  const Rect2 fr = from->global_rect();
  Control* best = nullptr;
  NavScore best_score{};
  for_each_focusable(from, [&](Control* c) {
    if (c == from) return;
    const NavScore s = nav_score(fr, c->global_rect(), direction);
    if (!s.ahead) return;
    if (!best || s.score < best_score.score ||
        (s.score == best_score.score && s.center_dist2 < best_score.center_dist2)) {
      best = c;
      best_score = s;
    }
  });
  if (!best) return false;
  set_focus(best);
  return true;
}

bool UiRoot::focus_next(bool backwards) {
  Control* from = focus_.get();
  if (!from) return false;
  scratch_.clear();
  for_each_focusable(from, [this](Control* c) { scratch_.push_back(c); });
  if (scratch_.empty()) return false;
  const auto it = std::find(scratch_.begin(), scratch_.end(), from);
  size_t i = it == scratch_.end() ? 0 : size_t(it - scratch_.begin());
  const size_t n = scratch_.size();
  i = backwards ? (i + n - 1) % n : (it == scratch_.end() ? 0 : (i + 1) % n);
  Control* next = scratch_[i];
  scratch_.clear();
  if (next == from) return false;
  set_focus(next);
  return true;
}

// ---- popups and hiding --------------------------------------------------------------------

void UiRoot::open_popup(Control* popup) {
  if (!popup) return;
  if (popup_.get() != popup) close_popup();
  popup_ = popup;
  popup->show();
  set_focus(popup);
}

void UiRoot::close_popup() {
  Control* p = popup_.get();
  popup_.reset();
  if (p) p->hide();
}

void UiRoot::subtree_hidden(const Node* node) {
  auto inside = [node](const Control* c) { return c && (c == node || node->is_ancestor_of(c)); };
  if (inside(popup_.get())) close_popup();
  if (inside(focus_.get())) set_focus(nullptr);
  if (inside(hover_.get())) set_hover(nullptr);
  if (inside(captured_.get())) {
    captured_.reset();
    held_buttons_ = 0;
  }
  for (Handle<Control>& f : finger_owner_)
    if (inside(f.get())) f.reset();
}
