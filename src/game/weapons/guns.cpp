#include "game/weapons/guns.h"

// The tables name only the keys a row has, as the catalogue does; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <cstdio>
#include <set>

#include "game/core/calibers.h"
#include "game/weapons/gun_parts.h"

namespace {
constexpr auto AUTO = WeaponRecord::Action::AUTO, SEMI = WeaponRecord::Action::SEMI,
               PUMP = WeaponRecord::Action::PUMP, BOLT = WeaponRecord::Action::BOLT;

// The rows in gun index order, each named by its gun.
std::array<WeaponRecord, Guns::COUNT> named(std::array<WeaponRecord, Guns::COUNT> rows) {
  for (WeaponRecord& r : rows) r.name = Gun::name_of(r.id);
  return rows;
}
}  // namespace

// clang-format off
const std::array<WeaponRecord, Guns::COUNT> Guns::WEAPONS = named({{
    {.id = Gun::PISTOL, .cal = &Calibers::NINE_MM, .rate = 0.13f, .action = SEMI, .mag = 12, .pellets = 1,
     .spread = 0.004f, .recoil = 0.035f, .reload = 1.2f, .sound = "pistol",
     .aim_y = -0.036f, .aim_z = -0.5f, .hip = glm::vec3(0.08f, -0.13f, -0.5f),
     .grip = {0, -0.1f, 0}, .support = {-0.04f, -0.09f, -0.04f}, .mass = 1.0f, .kick = 3.0f},
    {.id = Gun::RIFLE, .cal = &Calibers::RIFLE, .rate = 0.09f, .action = AUTO, .mag = 30, .pellets = 1,
     .spread = 0.007f, .recoil = 0.022f, .reload = 1.8f, .sound = "rifle",
     .aim_y = -0.105f,
     .grip = {0, -0.11f, -0.08f}, .support = {0, -0.06f, -0.33f}, .mass = 3.6f, .kick = 6.0f},
    {.id = Gun::SHOTGUN, .cal = &Calibers::BUCK, .rate = 0.85f, .action = PUMP, .mag = 6, .pellets = 9,
     .spread = 0.055f, .recoil = 0.09f, .reload = 0.45f, .sound = "shotgun",
     .aim_y = -0.11f,
     .grip = {0, -0.08f, 0.02f}, .support = {0, -0.08f, -0.4f}, .mass = 3.4f, .kick = 12.0f},
    {.id = Gun::SNIPER, .cal = &Calibers::RIFLE, .rate = 1.25f, .action = BOLT, .mag = 5, .pellets = 1,
     .spread = 0.0004f, .recoil = 0.07f, .reload = 2.4f, .sound = "sniper",
     .aim_y = -0.15f, .scope = true,
     .grip = {0, -0.1f, 0.05f}, .support = {0, -0.05f, -0.32f}, .mass = 5.0f, .kick = 9.0f},
    {.id = Gun::AK74, .cal = &Calibers::FIVE_FOUR_FIVE, .rate = 0.092f, .action = AUTO, .mag = 30, .pellets = 1,
     .spread = 0.006f, .recoil = 0.017f, .reload = 1.9f, .sound = "rifle",
     .aim_y = -0.064f, .hip = glm::vec3(0.16f, -0.13f, -0.265f), .hip_turn = 0.12f,
     .grip = {0, -0.106f, -0.08f}, .support = {0, -0.012f, -0.373f}, .mass = 3.3f, .kick = 4.5f},
    {.id = Gun::M4A1, .cal = &Calibers::FIVE_FIVE_SIX, .rate = 0.075f, .action = AUTO, .mag = 30, .pellets = 1,
     .spread = 0.005f, .recoil = 0.015f, .reload = 1.8f, .sound = "rifle",
     .aim_y = -0.092f, .hip_turn = -0.12f,
     .grip = {0, -0.131f, -0.08f}, .support = {0, -0.004f, -0.315f}, .mass = 3.1f, .kick = 4.0f},
}});
// clang-format on

std::unordered_map<std::string, std::unique_ptr<Guns::Built>> Guns::_built;
std::map<Guns::MeshKey, std::shared_ptr<Mesh>> Guns::_block_meshes;

namespace {
// Distinct refusals remembered so that each is reported once; past this many, a run that
// keeps sending new bad builds is no longer reported, so the memory stays bounded too.
constexpr size_t kMaxReports = 64;

bool in_slot_order(std::string_view slot) {
  for (std::string_view s : GunParts::SLOT_ORDER)
    if (s == slot) return true;
  return false;
}
}  // namespace

std::string Guns::check(int base, const GunBuild& build) {
  if (!is_valid(base)) return "no gun of index " + std::to_string(base);
  // More entries than slots cannot all be right; listing each one's fault would only make a
  // crafted build of a million entries cost a million messages.
  const std::string& name = WEAPONS[size_t(base)].name;
  const size_t slots = GunParts::slots(name).size();
  if (build.size() > slots)
    return name + ": " + std::to_string(build.size()) + " entries for " + std::to_string(slots) + " slots";
  std::string out;
  for (const std::string& p : GunParts::problems(WEAPONS[size_t(base)].name, build))
    out += (out.empty() ? "" : "; ") + p;
  return out;
}

std::string Guns::key_of(int base, const GunBuild& build, GunBuild* fitted) {
  std::string key = std::to_string(base);
  for (std::string_view slot : GunParts::SLOT_ORDER) {
    const std::string& id = build.get(slot);
    if (id.empty()) continue;
    key.append(" ").append(slot).append("=").append(id);
    if (fitted) fitted->set(slot, id);
  }
  return key;
}

const WeaponRecord& Guns::weapon(int base, const GunBuild& build) {
  if (!is_valid(base)) {
    _report("Guns: no gun of index " + std::to_string(base) + "; the Pistol stands in");
    return WEAPONS[Gun::PISTOL];
  }
  const WeaponRecord& row = WEAPONS[size_t(base)];
  bool any = false;
  for (const auto& [slot, id] : build) any = any || (!id.empty() && in_slot_order(slot));
  if (!any) return row;

  // The key is built in one buffer kept for the run, so a cached gun costs no allocation.
  static std::string key;
  key.clear();
  key.append(std::to_string(base));
  for (std::string_view slot : GunParts::SLOT_ORDER) {
    const std::string& id = build.get(slot);
    if (!id.empty()) key.append(" ").append(slot).append("=").append(id);
  }
  if (const auto it = _built.find(key); it != _built.end()) return it->second->weapon;

  const std::string problem = check(base, build);
  if (!problem.empty()) {
    _report("Guns: " + problem + "; the " + row.name + " as it comes stands in");
    return row;
  }
  GunBuild fitted;
  key_of(base, build, &fitted);
  auto built = std::make_unique<Built>(_assemble(base, fitted, key));
  return _built.emplace(key, std::move(built)).first->second->weapon;
}

void Guns::_report(const std::string& text) {
  static std::set<std::string> reported;
  if (reported.size() >= kMaxReports || !reported.insert(text).second) return;
  std::fprintf(stderr, "%s\n", text.c_str());
}
