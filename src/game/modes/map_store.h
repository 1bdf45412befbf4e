#pragma once
#include <nlohmann/json.hpp>
#include <string>

/// The maps the game knows: the built-in ones and the user's files in the folder "maps".
/// For now it only loads a user's map by id; the built-in maps and the list come with the map
/// editor.
class MapStore {
 public:
  static constexpr const char* DIR = "maps";
  static constexpr const char* BUILTIN_PREFIX = "builtin:";

  /// The map of an id, or empty (null) for "" (the default hall), a built-in id, a file
  /// outside the maps folder, a missing file or one that is not a JSON object.
  static nlohmann::json load_map(const std::string& id);
};
