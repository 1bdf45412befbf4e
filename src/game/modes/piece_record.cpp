/*
 * Writes a piece as JSON whose keys stay in the order they are set; "k" is left out when unset.
 */
#include "game/modes/piece_record.h"

nlohmann::ordered_json PieceRecord::to_json() const {
  nlohmann::ordered_json j;
  j["t"] = t;
  j["p"] = {p.x, p.y, p.z};
  j["r"] = r;
  if (k) j["k"] = *k;
  return j;
}
