/*
 * Lays out a column of equally high rows, and maps pointer positions and key presses to item
 * indices. Opening and closing go through UiRoot, which holds the open popup and gives it focus.
 * Pointer motion and keys share one highlight, and a pick from either passes through the same
 * check before index_pressed is raised and the menu closes. Hiding the menu is what raises closed,
 * whichever way it came about.
 */
#include "platform/ui/popup_menu.h"

#include <algorithm>
#include <cmath>

#include "platform/input/input_event.h"
#include "platform/render/font.h"
#include "platform/ui/canvas.h"
#include "platform/ui/style_box.h"
#include "platform/ui/ui_root.h"

namespace {
constexpr float TEXT_INSET = 8;
constexpr glm::vec4 FONT_COLOR{0.88f, 0.88f, 0.88f, 1};
constexpr glm::vec4 FONT_HOVER{1, 1, 1, 1};
constexpr glm::vec4 FONT_DISABLED{1, 1, 1, 0.35f};

const StyleBox& default_panel() {
  static const StyleBox box = [] {
    StyleBox b;
    b.bg_color = {0.06f, 0.06f, 0.07f, 0.96f};
    b.border_color = {1, 1, 1, 0.2f};
    b.border_width = glm::vec4(1);
    b.content_margin = glm::vec4(4);
    return b;
  }();
  return box;
}

const StyleBox& default_hover() {
  static const StyleBox box = [] {
    StyleBox b;
    b.bg_color = {1, 1, 1, 0.12f};
    return b;
  }();
  return box;
}
}  // namespace

PopupMenu::PopupMenu(std::string name) : Control(std::move(name)) {
  set_top_level(true);
  set_focus_mode(FocusMode::ALL);
  hide();
}

void PopupMenu::add_item(std::string text, int id) {
  // A negative id becomes the item's index, read before the push: the third item added without an
  // id gets 2.
  items_.push_back({std::move(text), id < 0 ? int(items_.size()) : id, false});
}

void PopupMenu::clear() {
  items_.clear();
  // The old index could point past the items added next.
  highlighted_ = -1;
}

void PopupMenu::set_item_disabled(size_t index, bool disabled) {
  if (index < items_.size()) items_[index].disabled = disabled;
}

void PopupMenu::set_highlighted(int index) {
  highlighted_ = index >= 0 && size_t(index) < items_.size() ? index : -1;
}

float PopupMenu::row_height() const {
  return Canvas::line_height(font(), font_size(), ui_scale()) + constant("v_separation", 6);
}

glm::vec2 PopupMenu::minimum_size() const {
  const StyleBox* p = stylebox("panel");
  const StyleBox& panel = p ? *p : default_panel();
  float widest = 0;
  for (const Item& it : items_)
    widest = std::max(widest, Canvas::text_width(font(), it.text, font_size(), ui_scale()));
  // Must match draw() and item_at(): panel margins around rows of row_height(), with the text
  // inset on both sides.
  return panel.minimum_size() +
         glm::vec2(std::ceil(widest) + 2 * TEXT_INSET, row_height() * float(items_.size()));
}

void PopupMenu::popup_for(const Rect2& owner) {
  UiRoot* root = ui_root();
  if (!root || items_.empty()) return;
  const glm::vec2 vp = root->viewport_size();
  const glm::vec2 min = combined_minimum_size();
  const float w = std::max(min.x, owner.size.x);
  float y = owner.end().y;
  // Flips above the owner when the bottom would overflow: a 200 px menu under an owner spanning
  // 500 to 530 in a 600 px viewport opens at 300. Without enough room above it starts at 0.
  if (y + min.y > vp.y) y = std::max(owner.position.y - min.y, 0.0f);
  // The inner max keeps the upper bound from falling below 0 when the menu is wider than the
  // viewport, since std::clamp needs ordered bounds.
  const float x = std::clamp(owner.position.x, 0.0f, std::max(vp.x - w, 0.0f));
  set_anchors_preset(Preset::TOP_LEFT);
  set_offsets(x, y, x + w, y + min.y);
  root->open_popup(this);
  // Place it now: a click may arrive before the next frame's layout.
  layout(anchored_rect(vp));
}

void PopupMenu::close() {
  UiRoot* root = UiRoot::find(scene());
  // UiRoot drops its handle before hiding the popup. A menu it doesn't hold is hidden directly,
  // and both ways end in on_visibility_changed().
  if (root && root->popup() == this)
    root->close_popup();
  else
    hide();
}

void PopupMenu::on_visibility_changed() {
  if (!is_visible()) closed.emit();
}

// Returns disabled rows too; pick() rejects them. With a top margin of 4 and rows of 20, y = 30
// gives floor(26 / 20) = 1.
int PopupMenu::item_at(glm::vec2 local) const {
  const StyleBox* p = stylebox("panel");
  const float top = (p ? *p : default_panel()).margin_top();
  const float rh = row_height();
  if (local.x < 0 || local.x >= size().x || local.y < top || rh <= 0) return -1;
  const int i = int(std::floor((local.y - top) / rh));
  return i >= 0 && size_t(i) < items_.size() ? i : -1;
}

int PopupMenu::next_enabled(int from, int dir) const {
  const int n = int(items_.size());
  // Runs to n, so the starting item is tried last and is found again if it is the sole enabled
  // one.
  for (int k = 1; k <= n; ++k) {
    // The second modulo handles negative steps: with 3 items, going up from 0 gives (-1 + 3) % 3 =
    // 2.
    const int i = ((from + dir * k) % n + n) % n;
    if (!items_[size_t(i)].disabled) return i;
  }
  return -1;
}

void PopupMenu::pick(int index) {
  if (index < 0 || size_t(index) >= items_.size() || items_[size_t(index)].disabled) return;
  // The index is reported while the menu is still open; OptionButton thus updates its selection
  // before closed returns the focus to it.
  index_pressed.emit(index);
  close();
}

void PopupMenu::gui_input(InputEvent& event) {
  switch (event.type) {
    case InputEventType::MOUSE_MOTION: {
      const int i = item_at(local_pointer(event));
      // Leaving the rows keeps the last highlight, so the keys continue from there.
      if (i >= 0) highlighted_ = i;
      accept_event(event);
      break;
    }
    case InputEventType::MOUSE_BUTTON:
      accept_event(event);
      // Picks on release, at the row under the pointer then; a release off the rows yields -1,
      // which pick() ignores.
      if (!event.pressed && event.button == 1) pick(item_at(local_pointer(event)));
      break;
    case InputEventType::KEY:
      if (!event.pressed || items_.empty()) break;
      if (event.is_action_pressed("ui_down")) {
        // With no highlight, down starts from -1 and reaches item 0, while up starts from 0 and
        // wraps to the last item.
        highlighted_ = next_enabled(highlighted_ < 0 ? -1 : highlighted_, 1);
      } else if (event.is_action_pressed("ui_up")) {
        highlighted_ = next_enabled(highlighted_ < 0 ? 0 : highlighted_, -1);
      } else if (event.is_action_pressed("ui_accept") && !event.echo) {
        // Key repeats don't pick, so holding the key down can't choose an item.
        pick(highlighted_);
      } else if (event.is_action_pressed("ui_cancel")) {
        close();
      } else {
        // Leaves the switch before accept_event(), so UiRoot can still use the key.
        break;
      }
      accept_event(event);
      break;
    default:
      break;
  }
}

void PopupMenu::draw(Canvas& canvas) {
  const StyleBox* p = stylebox("panel");
  const StyleBox& panel = p ? *p : default_panel();
  panel.draw(canvas, {{0, 0}, size()});
  const Rect2 content = panel.content_rect({{0, 0}, size()});
  const float rh = row_height();
  const float lh = Canvas::line_height(font(), font_size(), canvas.scale());
  const StyleBox* h = stylebox("hover");
  for (size_t i = 0; i < items_.size(); ++i) {
    const Rect2 row({content.position.x, content.position.y + rh * float(i)}, {content.size.x, rh});
    const bool lit = int(i) == highlighted_;
    if (lit) (h ? *h : default_hover()).draw(canvas, row);
    // Disabled wins over lit: the pointer can highlight a disabled row, which then gets the hover
    // box but keeps its dimmed text.
    const glm::vec4 c = items_[i].disabled ? color("font_disabled_color", FONT_DISABLED)
                        : lit              ? color("font_hover_color", FONT_HOVER)
                                           : color("font_color", FONT_COLOR);
    canvas.text(font(), {row.position.x + TEXT_INSET, row.position.y + std::floor((rh - lh) * 0.5f)},
                items_[i].text, font_size(), c);
  }
}
