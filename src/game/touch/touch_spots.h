#pragma once
#include <string>
#include <utility>
#include <vector>

#include "game/touch/touch_spot.h"

/// A screen's default spots in item order, by id.
using TouchSpots = std::vector<std::pair<std::string, TouchSpot>>;
