#pragma once
#include "game/core/screen_panel.h"

/// Stand-in for the spawn panel ("N"): a titled screen.
class ZemroSpawner : public ScreenPanel {
 public:
  explicit ZemroSpawner(ScreenHost* host) : ScreenPanel("Spawner", "MAKE A ZEMRO", host) {}

  /// Removes the preview and closes; nothing when closed.
  void cancel() { close(); }
};
