// The workbench's class-level store: the player's six builds and the named presets, kept in
// "workbench.cfg" in the user data folder.
#include <algorithm>
#include <array>
#include <filesystem>

#include "game/player/player.h"
#include "game/player/workbench.h"
#include "game/weapons/gun_parts.h"
#include "game/weapons/guns.h"
#include "platform/storage/config_file.h"
#include "platform/storage/user_data.h"

bool Workbench::_loaded = false;
std::vector<GunPreset> Workbench::presets;

namespace {
using Json = ConfigFile::Json;

// A stored build, when it is a map of texts that suits the gun. A map with more entries than
// the gun has slots is refused before any of it is read.
std::optional<GunBuild> valid_build(int gun, const Json& v) {
  const std::string& wname = Guns::WEAPONS[size_t(gun)].name;
  std::optional<GunBuild> b = GunBuild::from_json(v, GunParts::slots(wname).size());
  if (!b || !GunParts::problems(wname, *b).empty()) return std::nullopt;
  return b;
}

bool taken(std::string_view name) {
  return std::find(Workbench::NAME_TAKEN.begin(), Workbench::NAME_TAKEN.end(), name) !=
         Workbench::NAME_TAKEN.end();
}

GunPreset* find(std::string_view wname, std::string_view name) {
  for (GunPreset& p : Workbench::presets)
    if (p.gun == wname && p.name == name) return &p;
  return nullptr;
}

void load_builds(const ConfigFile& cfg) {
  for (int i = 0; i < Guns::COUNT; ++i) {
    const Json* v = cfg.get("builds", Guns::WEAPONS[size_t(i)].name);
    if (!v) {
      Player::builds[size_t(i)] = GunBuild();
    } else if (const std::optional<GunBuild> b = valid_build(i, *v)) {
      Player::builds[size_t(i)] = *b;
    }
  }
}

void load_presets(const ConfigFile& cfg) {
  Workbench::presets.clear();
  const Json* list = cfg.get("presets", "list");
  if (!list || !list->is_array()) return;
  // Presets of a gun past its limit are dropped like any invalid element, so a crafted list
  // cannot fill the panel; with at most PRESET_MAX per gun kept, the search for an earlier
  // preset of the same name stays short however long the list is.
  std::array<int, Guns::COUNT> kept{};
  for (const Json& e : *list) {
    if (!e.is_object()) continue;
    const auto gun = e.find("gun"), name = e.find("name"), build = e.find("build");
    if (gun == e.end() || name == e.end() || build == e.end() || !gun->is_string() || !name->is_string())
      continue;
    const std::optional<Gun::Id> parsed = Gun::parse(gun->get_ref<const std::string&>());
    if (!parsed) continue;
    const int index = *parsed;
    if (kept[size_t(index)] >= Workbench::PRESET_MAX) continue;
    const std::optional<GunBuild> b = valid_build(index, *build);
    const std::string& n = name->get_ref<const std::string&>();
    if (!b || Workbench::clean_name(n) != n || taken(n) || find(gun->get<std::string>(), n)) continue;
    Workbench::presets.push_back({gun->get<std::string>(), n, *b});
    ++kept[size_t(index)];
  }
}
}  // namespace

std::string Workbench::path() {
  return UserData::file("workbench.cfg");
}

void Workbench::load_saved() {
  if (_loaded) return;
  _loaded = true;
  std::error_code ec;
  if (!std::filesystem::exists(path(), ec)) return;
  // A damaged file is kept aside by the config file and what could be read of it stands in
  // its place: that part loads as a sound file would, so the next save keeps it. A file of
  // which nothing could be read leaves the builds as they are.
  ConfigFile cfg;
  if (!cfg.load(path()) && cfg.sections().empty()) return;
  load_builds(cfg);
  load_presets(cfg);
}

bool Workbench::save() {
  ConfigFile cfg;
  for (int i = 0; i < Guns::COUNT; ++i)
    cfg.set("builds", Guns::WEAPONS[size_t(i)].name, Player::builds[size_t(i)].to_json());
  Json list = Json::array();
  for (const GunPreset& p : presets)
    list.push_back({{"gun", p.gun}, {"name", p.name}, {"build", p.build.to_json()}});
  cfg.set("presets", "list", std::move(list));
  return cfg.save(path()).empty();
}

std::vector<const GunPreset*> Workbench::presets_for(std::string_view wname) {
  std::vector<const GunPreset*> out;
  for (const GunPreset& p : presets)
    if (p.gun == wname) out.push_back(&p);
  return out;
}

bool Workbench::has_preset(std::string_view wname, std::string_view name) {
  return find(wname, name) != nullptr;
}

const GunBuild& Workbench::preset_build(std::string_view wname, std::string_view name) {
  static const GunBuild kNone;
  const GunPreset* p = find(wname, name);
  return p ? p->build : kNone;
}

std::string Workbench::save_preset(std::string_view wname, std::string_view name, const GunBuild& build) {
  const std::string n = clean_name(name);
  if (n.empty()) return "NAME IT FIRST";
  if (taken(n)) return n + " IS TAKEN";
  if (GunPreset* p = find(wname, n)) {
    p->build = build;
  } else if (presets_for(wname).size() >= size_t(PRESET_MAX)) {
    return std::to_string(PRESET_MAX) + " PRESETS IS THE MOST";
  } else {
    presets.push_back({std::string(wname), n, build});
  }
  return save() ? "" : WRITE_FAILED;
}

std::string Workbench::delete_preset(std::string_view wname, std::string_view name) {
  std::erase_if(presets, [&](const GunPreset& p) { return p.gun == wname && p.name == name; });
  return save() ? "" : WRITE_FAILED;
}

std::string Workbench::clean_name(std::string_view s) {
  // 1, 2. Upper case, and only the kept characters; every byte of a letter beyond A to Z
  // (UTF-8 included) goes, so no broken character can remain.
  std::string kept;
  for (const char ch : s) {
    const char c = ch >= 'a' && ch <= 'z' ? char(ch - 'a' + 'A') : ch;
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '.' || c == '#')
      kept += c;
  }
  // 3. Runs of spaces become one.
  std::string single;
  for (const char c : kept)
    if (c != ' ' || single.empty() || single.back() != ' ') single += c;
  // 4 to 6. Trim, cut, trim again.
  const auto trim = [](std::string t) {
    const size_t a = t.find_first_not_of(' ');
    if (a == std::string::npos) return std::string();
    return t.substr(a, t.find_last_not_of(' ') - a + 1);
  };
  return trim(trim(single).substr(0, size_t(NAME_MAX_CHARS)));
}
