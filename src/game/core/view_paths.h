#pragma once

/// The paths of the game's top-level views, by which the scene switches between them.
class ViewPaths {
 public:
  static constexpr const char* MENU = "scenes/menu";
  static constexpr const char* MAIN = "scenes/main";
  static constexpr const char* MAP_EDITOR = "scenes/map_editor";
};
