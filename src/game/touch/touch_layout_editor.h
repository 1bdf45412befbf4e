#pragma once
#include <string>

#include "game/core/layers.h"
#include "game/core/screen_panel.h"

class Scene;

/// Stand-in for the editor of the touch layout: a titled screen above everything that keeps
/// running while paused and raises `closed` when it closes.
class TouchLayoutEditor : public ScreenPanel {
 public:
  static constexpr int LAYER = Layers::C_TOUCH_EDITOR;

  explicit TouchLayoutEditor(std::string screen);

  /// Creates the editor on top of everything for "sandbox" or "battle" (anything else is
  /// "sandbox") and returns it.
  static TouchLayoutEditor* open_on(Scene& scene, const std::string& screen);
  const std::string& screen() const { return screen_; }

 private:
  std::string screen_;
};
