/*
 * Keeps the chosen index here and the items themselves in a child PopupMenu, to which the item
 * methods forward. Pressing the button opens that menu against the button's global rectangle; a
 * pick comes back through index_pressed, which updates the selection and the button's text.
 */
#include "platform/ui/option_button.h"

#include <cmath>

#include "platform/ui/canvas.h"
#include "platform/ui/popup_menu.h"

OptionButton::OptionButton(std::string name) : Button("", std::move(name)) {
  set_text_alignment(HAlign::LEFT);
  popup_ = make_child<PopupMenu>("Popup");
  // Selects before emitting, so item_selected handlers already see the new index and text.
  popup_->index_pressed.connect(this, [this](int i) {
    select(i);
    item_selected.emit(i);
  });
  // The menu also closes when it is hidden along with the button; focus is then left alone.
  popup_->closed.connect(this, [this] {
    if (is_visible_in_tree()) grab_focus();
  });
}

void OptionButton::add_item(std::string text, int id) {
  popup_->add_item(std::move(text), id);
  // The first item becomes the selection silently. After select(-1), the next add selects item 0,
  // not the new one.
  if (selected_ < 0) select(0);
}

void OptionButton::clear() {
  popup_->clear();
  selected_ = -1;
  set_text("");
}

size_t OptionButton::item_count() const {
  return popup_->item_count();
}
const std::string& OptionButton::item_text(size_t index) const {
  return popup_->item_text(index);
}
int OptionButton::item_id(size_t index) const {
  return popup_->item_id(index);
}
void OptionButton::set_item_disabled(size_t index, bool disabled) {
  popup_->set_item_disabled(index, disabled);
}

void OptionButton::select(int index) {
  if (index < 0 || size_t(index) >= item_count()) {
    selected_ = -1;
    set_text("");
    return;
  }
  selected_ = index;
  set_text(item_text(size_t(index)));
}

int OptionButton::selected_id() const {
  return selected_ >= 0 ? item_id(size_t(selected_)) : -1;
}

glm::vec2 OptionButton::minimum_size() const {
  glm::vec2 m = Button::minimum_size();
  const float scale = ui_scale();
  const float current = Canvas::text_width(font(), text(), font_size(), scale);
  float widest = current;
  for (size_t i = 0; i < item_count(); ++i)
    widest = std::max(widest, Canvas::text_width(font(), item_text(i), font_size(), scale));
  // Swaps the current text's width for the widest item's, so picking doesn't resize the button:
  // 40.2 and 63.5 add 64 - 41 = 23.
  m.x += std::ceil(widest) - std::ceil(current);
  return m;
}

void OptionButton::on_pressed() {
  popup_->set_highlighted(selected_);
  popup_->popup_for(global_rect());
}

void OptionButton::draw(Canvas& canvas) {
  Button::draw(canvas);
  // A small downward triangle in the space kept at the right end.
  const glm::vec2 c(size().x - ARROW_SPACE * 0.5f - 4, std::floor(size().y * 0.5f));
  const glm::vec2 tri[3] = {c + glm::vec2(-4, -2), c + glm::vec2(4, -2), c + glm::vec2(0, 3)};
  canvas.polygon(tri, state_font_color(draw_mode()));
}
