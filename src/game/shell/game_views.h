#pragma once

#include "game/core/view_paths.h"

class Scene;

/// The game's top-level views, registered with the scene by their paths (`ViewPaths`).
class GameViews {
 public:
  /// Registers every view the game can open.
  static void register_all(Scene& scene);
};
