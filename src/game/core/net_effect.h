#pragma once
#include <nlohmann/json.hpp>
#include <string>

/// One announcement of a visible or audible effect that LAN peers must see too: a short kind
/// ("spray", "tracer", "boom", "sfx", "cut" ...) and its arguments.
struct NetEffect {
  std::string kind;
  nlohmann::json args = nlohmann::json::array();
};
