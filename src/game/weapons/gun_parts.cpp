/*
 * Looks up gun parts and checks whether they fit together. A gun name is parsed to an index into
 * one constant table, a slot is found in that gun's table and a part in that slot; the build
 * checks and the name lookup all go through this path, so an unknown gun, slot or part ends as an
 * empty or null result, or as a message. Nothing here changes a build.
 */
#include "game/weapons/gun_parts.h"

#include <algorithm>
#include <optional>

namespace {
bool contains(const std::vector<std::string>& ids, std::string_view id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// "%s: no %s/%s"
std::string missing(std::string_view gun, std::string_view slot, std::string_view id) {
  return std::string(gun) + ": no " + std::string(slot) + "/" + std::string(id);
}

// "%s: %s/%s doesn't go with %s/%s"
std::string clashing(std::string_view gun, std::string_view slot, std::string_view id, std::string_view other,
                     std::string_view other_id) {
  return std::string(gun) + ": " + std::string(slot) + "/" + std::string(id) + " doesn't go with " +
         std::string(other) + "/" + std::string(other_id);
}
}  // namespace

// slots() indexes this by Gun::Id, so the order must match that enum.
const std::array<GunSlotTable, Gun::COUNT> GunParts::SLOTS{
    _pistol(), _rifle(), _shotgun(), _sniper(), _ak74(), _m4a1(),
};

const GunSlotTable& GunParts::slots(std::string_view wname) {
  static const GunSlotTable kNone;
  const std::optional<Gun::Id> gun = Gun::parse(wname);
  return gun ? SLOTS[size_t(*gun)] : kNone;
}

const GunSlotRecord* GunParts::slot(std::string_view wname, std::string_view slot) {
  for (const auto& [id, s] : slots(wname))
    if (id == slot) return &s;
  return nullptr;
}

// Each part's exclusions are checked from its own side, so a pair that excludes each other yields
// two messages: a Shotgun with barrel/short and mag/ext is reported once from the barrel and once
// from the magazine.
std::vector<std::string> GunParts::problems(std::string_view wname, const GunBuild& build) {
  std::vector<std::string> out;
  for (const auto& [slot_id, id] : build) {
    const GunSlotRecord* s = slot(wname, slot_id);
    const GunPartRecord* part = s && !id.empty() ? s->part(id) : nullptr;
    // An empty id is the stock choice and passes, but only for a slot the gun has.
    if (!s || (!id.empty() && !part)) {
      out.push_back(missing(wname, slot_id, id));
      continue;
    }
    if (id.empty()) continue;
    for (const auto& [other, ids] : part->excludes) {
      const std::string& fitted = build.get(other);
      if (contains(ids, fitted)) out.push_back(clashing(wname, slot_id, id, other, fitted));
    }
  }
  return out;
}

std::string GunParts::clash(std::string_view wname, const GunBuild& build, std::string_view slot_id,
                            std::string_view id) {
  if (id.empty()) return "";
  const GunSlotRecord* s = slot(wname, slot_id);
  const GunPartRecord* asked = s ? s->part(id) : nullptr;
  if (!asked) return "";
  for (const auto& [other, other_id] : build) {
    // The part now in the asked slot would be replaced, so it cannot clash.
    if (other == slot_id || other_id.empty()) continue;
    const GunSlotRecord* os = slot(wname, other);
    const GunPartRecord* fitted = os ? os->part(other_id) : nullptr;
    if (!fitted) continue;  // an entry the gun cannot take clashes with nothing
    // Looks from both sides, so an exclusion written on just one of the two parts is enough.
    if (contains(asked->excluded_in(other), other_id) ||
        contains(fitted->excluded_in(std::string(slot_id)), id))
      return fitted->name;
  }
  return "";
}

std::string GunParts::part_name(std::string_view wname, std::string_view slot_id, std::string_view id) {
  const GunSlotRecord* s = slot(wname, slot_id);
  if (!s) return "";
  if (id.empty()) return s->stock;
  const GunPartRecord* p = s->part(id);
  return p ? p->name : "";
}
