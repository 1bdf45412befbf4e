/*
 * Turns a map record into JSON, keys in insertion order, an empty piece list as [].
 */
#include "game/modes/map_record.h"

nlohmann::ordered_json MapRecord::to_json() const {
  nlohmann::ordered_json j;
  j["v"] = v;
  j["name"] = name;
  j["size"] = size;
  j["pieces"] = nlohmann::ordered_json::array();
  for (const PieceRecord& piece : pieces) j["pieces"].push_back(piece.to_json());
  return j;
}
