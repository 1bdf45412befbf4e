#pragma once
#include <string>
#include <utility>
#include <vector>

#include "game/touch/touch_spot.h"

/// One editable item of a touch layout screen, as the screen's controls describe it for an area.
struct TouchItemSpec {
  std::string label;  ///< shown on the item in the editor and in its panel
  TouchSpot spot;     ///< the default spot for the area asked about
  bool keep = false;  ///< cannot be hidden: its controls always show it
  /// Texts of equal slots, top to bottom, that the editor draws the item as (none: one button).
  std::vector<std::string> slots;
};

/// A screen's items in item order, by id: the ids its overrides are stored under.
using TouchItems = std::vector<std::pair<std::string, TouchItemSpec>>;
