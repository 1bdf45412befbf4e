#pragma once
#include "platform/ui/control.h"

class Main;

/// Stand-in for the on-screen controls of first-person play on phones: an empty full-screen
/// layer under the HUD.
class TouchControls : public Control {
 public:
  explicit TouchControls(Main* main);

  Main* main() const { return main_; }

 private:
  Main* main_;
};
