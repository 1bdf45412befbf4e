#pragma once
#include <nlohmann/json.hpp>
#include <string>

/// Stand-in for the store of the maps the game knows: it loads a user's map by id from the
/// folder "maps".
class MapStore {
 public:
  static constexpr const char* DIR = "maps";
  static constexpr const char* BUILTIN_PREFIX = "builtin:";

  /// The map of an id, or empty (null) for "" (the default hall), a built-in id, a file
  /// outside the maps folder, a missing file or one that is not a JSON object.
  static nlohmann::json load_map(const std::string& id);
};
