#pragma once
#include "platform/ui/control.h"

class Main;

/// The on-screen controls of first-person play on phones. For now an empty full-screen layer
/// under the HUD; the sticks and buttons come with the touch controls.
class TouchControls : public Control {
 public:
  explicit TouchControls(Main* main);

  Main* main() const { return main_; }

 private:
  Main* main_;
};
