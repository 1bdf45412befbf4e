#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

/// A custom map as the game plays it: its name and the size class of its arena. A file or a
/// peer gives it as the JSON object {"v": 1, "name", "size", "pieces"}.
struct MapRecord {
  std::string name = "MAP";
  int size = 0;  ///< index into `CustomLevel::HALF_SIZES`, 0 to 2

  /// The map of a record; none for anything but a non-empty object, which means the default
  /// hall. A name that is not a text reads as "MAP", a size that is not a whole number as 0,
  /// and the size is clamped into range.
  static std::optional<MapRecord> from_json(const nlohmann::json& record);
};
