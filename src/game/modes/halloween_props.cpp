/*
 * Matches the name exactly and passes on the mesh that PumpkinHead serves.
 */
#include "game/modes/halloween_props.h"

#include "game/body/pumpkin_head.h"

std::shared_ptr<Mesh> HalloweenProps::mesh(std::string_view name) {
  if (name == "pumpkin") return PumpkinHead::mesh();
  return nullptr;
}
