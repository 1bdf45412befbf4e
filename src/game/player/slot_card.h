#pragma once
#include <string>

#include "platform/scene/signal.h"
#include "platform/ui/button.h"

/// A slot's card on the workbench: a button that never takes keyboard focus, showing the
/// slot's caption over the name of the part fitted there. A left click presses it as any
/// button; the right button going down over it raises `right_pressed`.
class SlotCard : public Button {
 public:
  static constexpr glm::vec4 FILL{0.11f, 0.115f, 0.125f, 0.94f};
  static constexpr glm::vec4 BORDER{1, 1, 1, 0.18f};
  static constexpr glm::vec4 LIT_FILL{0.16f, 0.165f, 0.175f, 0.96f};
  static constexpr glm::vec2 INSET{12, 7};  ///< where the content starts
  static constexpr float LINE_GAP = 2;
  static constexpr float CAPTION_SIZE = 12;
  static constexpr glm::vec4 CAPTION_COLOR{1, 1, 1, 0.5f};
  static constexpr float PART_SIZE = 18;
  static constexpr glm::vec4 STOCK_COLOR{1, 1, 1, 0.7f};

  /// `slot` is the slot id; `caption` its shown name; `part` the shown name of what is in it,
  /// `fitted` when that is a part rather than the gun's own.
  SlotCard(std::string slot, const std::string& caption, const std::string& part, bool fitted,
           glm::vec2 size);

  const std::string& slot() const { return slot_; }
  const std::string& caption() const { return caption_; }
  const std::string& part() const { return part_; }

  Signal<> right_pressed;

  void gui_input(InputEvent& event) override;

 private:
  std::string slot_, caption_, part_;
};
