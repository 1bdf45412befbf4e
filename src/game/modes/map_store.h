#pragma once
#include <optional>
#include <string>

#include "game/modes/map_record.h"

/// Stand-in for the store of the maps the game knows: it loads a user's map by id from the
/// folder "maps".
class MapStore {
 public:
  static constexpr const char* DIR = "maps";
  static constexpr const char* BUILTIN_PREFIX = "builtin:";

  /// The map of an id, or none for "" (the default hall), a built-in id, a file outside the
  /// maps folder, a missing file or one that does not hold a map record.
  static std::optional<MapRecord> load_map(const std::string& id);
};
