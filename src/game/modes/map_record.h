#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/modes/piece_record.h"

/// A custom map as `MapPieces::clean` leaves it: a name, one of three arena sizes and the
/// pieces in placing order (the order they are built in). Stored and sent as {"v", "name",
/// "size", "pieces"}. Two records of equal content are equal, whatever source they came from.
struct MapRecord {
  static constexpr int VERSION = 1;

  int v = VERSION;           ///< format version; always written as 1, never tested on reading
  std::string name = "MAP";  ///< at most 24 characters (code points), case kept
  int size = 1;              ///< index of `MapPieces::SIZES`, 0..2
  std::vector<PieceRecord> pieces;

  /// The record in its stored shape, keys in the order above.
  nlohmann::ordered_json to_json() const;
  bool operator==(const MapRecord&) const = default;
};
