#pragma once
#include "game/shell/screen_panel.h"

/// The spawn panel ("N"): for now a titled screen; the kit parts, the preview ragdoll and the
/// confirmed spawn come with the game modes.
class ZemroSpawner : public ScreenPanel {
 public:
  explicit ZemroSpawner(Main* main) : ScreenPanel("Spawner", "MAKE A ZEMRO", main) {}

  /// Removes the preview and closes; nothing when closed.
  void cancel() { close(); }
};
