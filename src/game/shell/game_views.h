#pragma once

class Scene;

/// The game's top-level views, registered with the scene by their paths ("scenes/menu" ...).
class GameViews {
 public:
  static constexpr const char* MENU = "scenes/menu";
  static constexpr const char* MAIN = "scenes/main";
  static constexpr const char* MAP_EDITOR = "scenes/map_editor";

  /// Registers every view the game can open.
  static void register_all(Scene& scene);
};
