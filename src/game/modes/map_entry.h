#pragma once
#include <string>

/// One line of the map list: the id to load it by, the name to show and whether the game
/// ships it.
struct MapEntry {
  std::string id;
  std::string name;
  bool builtin = false;

  bool operator==(const MapEntry&) const = default;
};
