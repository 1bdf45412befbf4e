#pragma once
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

/// One placed piece of a custom map, as `MapPieces::clean` leaves it: a catalogue kind, the
/// centre of its base, its quarter turns and, for a gun marker only, the gun. Stored and sent
/// as {"t", "p": [x, y, z], "r"} with "k" on guns.
struct PieceRecord {
  std::string t;         ///< a kind key of `MapPieces::PIECES`
  glm::dvec3 p{0.0};     ///< m: x and z in the arena plane (centre 0, 0), y above the floor
  int r = 0;             ///< quarter turns counter-clockwise seen from above, 0..3
  std::optional<int> k;  ///< the gun index of a "gun" marker, 0..5; absent on every other kind

  nlohmann::ordered_json to_json() const;
  bool operator==(const PieceRecord&) const = default;
};
