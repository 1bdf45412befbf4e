#pragma once
#include <string>
#include <vector>

#include "platform/ui/control.h"

/// A list of items shown over the whole interface until one is picked or it is dismissed (a
/// click outside it, "ui_cancel"). "ui_up"/"ui_down" move the highlight, "ui_accept" or a
/// click picks. Looks: the "panel" and "hover" style boxes, "font_color",
/// "font_hover_color", "font_disabled_color", "v_separation".
class PopupMenu : public Control {
 public:
  explicit PopupMenu(std::string name = "");

  void add_item(std::string text, int id = -1);
  void clear();
  size_t item_count() const { return items_.size(); }
  const std::string& item_text(size_t index) const { return items_[index].text; }
  int item_id(size_t index) const { return items_[index].id; }
  void set_item_disabled(size_t index, bool disabled);
  int highlighted() const { return highlighted_; }
  void set_highlighted(int index);
  /// Opens just below `owner` (a global rectangle), or above it when there is no room below,
  /// at least as wide as the owner and kept inside the viewport.
  void popup_for(const Rect2& owner);
  void close();
  bool is_open() const { return is_visible(); }

  /// Raised with the index of the item picked (before the menu closes).
  Signal<int> index_pressed;
  /// Raised whenever the menu closes, picked or dismissed.
  Signal<> closed;

  void gui_input(InputEvent& event) override;
  void draw(Canvas& canvas) override;

 protected:
  glm::vec2 minimum_size() const override;
  void on_visibility_changed() override;

 private:
  struct Item {
    std::string text;
    int id;
    bool disabled;
  };

  float row_height() const;
  int item_at(glm::vec2 local) const;
  /// The next enabled item from `from` stepping by `dir`, wrapping; -1 when none is enabled.
  int next_enabled(int from, int dir) const;
  void pick(int index);

  std::vector<Item> items_;
  int highlighted_ = -1;
};
