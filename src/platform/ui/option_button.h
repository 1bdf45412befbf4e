#pragma once
#include <string>

#include "platform/ui/button.h"

class PopupMenu;

/// A button showing the chosen one of several items; pressing it opens the items in a popup
/// list below it. Picking an item selects it and raises `item_selected`; focus comes back to
/// the button when the list closes. Wide enough for its longest item.
class OptionButton : public Button {
 public:
  /// Width of the arrow drawn at the right end.
  static constexpr float ARROW_SPACE = 18;

  explicit OptionButton(std::string name = "");

  void add_item(std::string text, int id = -1);
  void clear();
  size_t item_count() const;
  const std::string& item_text(size_t index) const;
  int item_id(size_t index) const;
  void set_item_disabled(size_t index, bool disabled);
  /// Selects an item from code (-1 for none), without raising `item_selected`.
  void select(int index);
  int selected() const { return selected_; }
  /// The id of the selected item, -1 when none is.
  int selected_id() const;
  PopupMenu* popup() const { return popup_; }

  /// Raised with the index the user picked.
  Signal<int> item_selected;

  void draw(Canvas& canvas) override;

 protected:
  glm::vec2 minimum_size() const override;
  void on_pressed() override;
  float trailing_space() const override { return ARROW_SPACE; }

 private:
  PopupMenu* popup_;  // child node, freed with the button
  int selected_ = -1;
};
