#pragma once
#include "platform/ui/control.h"

class ModeHost;

/// Stand-in for the on-screen controls of first-person play on phones: an empty full-screen
/// layer under the HUD.
class TouchControls : public Control {
 public:
  explicit TouchControls(ModeHost* host);

  ModeHost* host() const { return host_; }

 private:
  ModeHost* host_;
};
