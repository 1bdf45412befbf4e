/*
 * Writes a weapon record out as JSON with its keys in the order they are assigned, and cuts floats
 * to six significant digits so that they print short.
 */
#include "game/core/weapon_record.h"

#include <cstdio>
#include <cstdlib>

namespace {
// A float as the shortest decimal that reads back as the same float (0.033, not 0.0329999998).
double shown(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", double(v));
  return std::strtod(buf, nullptr);
}

nlohmann::ordered_json vec(const glm::vec3& v) {
  return nlohmann::ordered_json::array({shown(v.x), shown(v.y), shown(v.z)});
}
}  // namespace

nlohmann::ordered_json WeaponRecord::to_json() const {
  nlohmann::ordered_json o;
  o["name"] = name;
  o["cal"] = cal ? cal->name : "";
  o["rate"] = shown(rate);
  o["action"] = name_of(action);
  o["mag"] = mag;
  o["pellets"] = pellets;
  o["spread"] = shown(spread);
  o["recoil"] = shown(recoil);
  o["reload"] = shown(reload);
  o["sound"] = sound;
  o["aim_y"] = shown(aim_y);
  // From here on an optional is tested for being set, not for its value: a scope of false is still
  // written, while an unset one leaves no key.
  if (aim_z) o["aim_z"] = shown(*aim_z);
  if (hip) o["hip"] = vec(*hip);
  if (hip_turn) o["hip_turn"] = shown(*hip_turn);
  if (scope) o["scope"] = *scope;
  o["grip"] = vec(grip);
  o["support"] = vec(support);
  o["mass"] = shown(mass);
  o["kick"] = shown(kick);
  if (handling) o["handling"] = shown(*handling);
  if (loud) o["loud"] = shown(*loud);
  if (shoulder) o["shoulder"] = *shoulder;
  if (scope_fov) o["scope_fov"] = shown(*scope_fov);
  if (base) o["base"] = *base;
  // A plain catalogue row has an empty cache key, so it gets neither of these two keys.
  if (fitted()) {
    o["parts"] = parts.to_json();
    o["key"] = key;
  }
  return o;
}
