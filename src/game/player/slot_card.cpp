/*
 * Builds a button with two stacked labels and adds a right-click signal to it. The constructor
 * sets the size, the style for each button state and the labels; `gui_input` then takes
 * right-button events for itself and leaves the others to `Button`.
 */
#include "game/player/slot_card.h"

#include "game/core/ui_style.h"
#include "platform/input/input_event.h"
#include "platform/ui/canvas.h"
#include "platform/ui/label.h"
#include "platform/ui/style_box.h"

namespace {
std::shared_ptr<StyleBox> look(glm::vec4 fill, glm::vec4 border) {
  auto b = StyleBox::flat(fill);
  b->border_color = border;
  b->border_width = glm::vec4(1);
  return b;
}
}  // namespace

// The base is initialised before `slot_`, so "Card_" + slot is built before `slot` is moved from.
SlotCard::SlotCard(std::string slot, const std::string& caption, const std::string& part, bool fitted,
                   glm::vec2 size)
    : Button("", "Card_" + slot), slot_(std::move(slot)), caption_(caption), part_(part) {
  set_focus_mode(FocusMode::NONE);
  set_custom_minimum_size(size);
  set_size(size);
  const auto plain = look(FILL, BORDER);
  const auto lit = look(LIT_FILL, UiStyle::ACCENT);
  set_stylebox_override("normal", plain);
  set_stylebox_override("disabled", plain);
  set_stylebox_override("hover", lit);
  set_stylebox_override("pressed", lit);
  set_stylebox_override("hover_pressed", lit);
  set_stylebox_override("focus", StyleBox::empty());
  auto* top = add_child(UiStyle::label(caption, CAPTION_SIZE, CAPTION_COLOR));
  top->set_name("Caption");
  top->set_position(INSET);
  auto* name = add_child(UiStyle::label(part, PART_SIZE, fitted ? UiStyle::WHITE : STOCK_COLOR));
  name->set_name("Part");
  name->set_position({INSET.x, INSET.y + Canvas::line_height(*UiStyle::font(), CAPTION_SIZE) + LINE_GAP});
}

void SlotCard::gui_input(InputEvent& event) {
  // The release is accepted too, without a signal, so neither half of a right click reaches
  // `Button`.
  if (event.type == InputEventType::MOUSE_BUTTON && event.button == 3) {
    if (event.pressed) right_pressed.emit();
    accept_event(event);
    return;
  }
  Button::gui_input(event);
}
