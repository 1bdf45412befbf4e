#pragma once
#include <functional>
#include <string>

#include "platform/ui/vbox_container.h"

class Button;

/// The map chooser of the setup panels and the LAN page: a caption over one button that shows
/// the current map by name and steps to the next map on each press ("" first, then the store's
/// list, wrapping). It shows the name again whenever it comes into view, since maps may have
/// been made or deleted in the editor meanwhile.
class MapRow : public VBoxContainer {
 public:
  static constexpr const char* CAPTION = "MAP  (MAKE YOUR OWN IN THE MAP EDITOR)";
  static constexpr const char* FORMAT = "%s   >";
  static constexpr float BUTTON_FONT_SIZE = 20;
  static constexpr glm::vec2 BUTTON_SIZE{520, 44};

  MapRow(std::function<std::string()> get, std::function<void(const std::string&)> set);

  /// Steps to the next map, as a press does.
  void step();
  /// Shows the current map's name again.
  void renew();
  Button* button() const { return _button; }

  void frame_update(double dt) override;

 private:
  std::function<std::string()> _get;
  std::function<void(const std::string&)> _set;
  Button* _button = nullptr;
  bool _was_shown = false;
};
