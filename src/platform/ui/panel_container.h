#pragma once
#include <memory>
#include <string>

#include "platform/ui/container.h"

class StyleBox;

/// A box drawn with the "panel" style box, its children filling it inside the style's content
/// margins. Takes the pointer (a panel is a surface, not a layout aid).
class PanelContainer : public Container {
 public:
  explicit PanelContainer(std::string name = "");

  /// Sets the "panel" style box.
  void set_panel_style(std::shared_ptr<StyleBox> style);
  void draw(Canvas& canvas) override;

 protected:
  glm::vec2 minimum_size() const override;
  void sort_children() override;

 private:
  const StyleBox& panel_style() const;
};
