#pragma once
#include "game/shell/screen_panel.h"

/// Stand-in for the spawn panel ("N"): a titled screen.
class ZemroSpawner : public ScreenPanel {
 public:
  explicit ZemroSpawner(Main* main) : ScreenPanel("Spawner", "MAKE A ZEMRO", main) {}

  /// Removes the preview and closes; nothing when closed.
  void cancel() { close(); }
};
