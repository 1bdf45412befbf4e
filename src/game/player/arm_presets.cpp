#include "game/player/arm_presets.h"

#include <algorithm>
#include <filesystem>

#include "game/player/workbench.h"
#include "platform/storage/config_file.h"
#include "platform/storage/user_data.h"

bool ArmPresets::_loaded = false;
ArmPresets::PresetMap ArmPresets::presets;
ArmPresets::ActiveMap ArmPresets::active;

namespace {
using Json = ConfigFile::Json;

constexpr const char* SECTION = "arms";

const ArmPresets::Preset* first_named(const std::vector<ArmPresets::Preset>& list, std::string_view name) {
  const auto it =
      std::find_if(list.begin(), list.end(), [&](const ArmPresets::Preset& p) { return p.name == name; });
  return it == list.end() ? nullptr : &*it;
}
}  // namespace

std::string ArmPresets::path() {
  return UserData::file("arm_poses.cfg");
}

bool ArmPresets::valid(const Json& pose) {
  // 1. Every key is there and holds a value; 2., 3. and every value is of its kind.
  if (!pose.is_object()) return false;
  for (std::string_view key : KEYS) {
    const auto it = pose.find(std::string(key));
    if (it == pose.end() || it->is_null()) return false;
  }
  return ArmPose::from_json(pose).has_value();
}

std::optional<ArmPresets::Preset> ArmPresets::_whole(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const auto name = entry.find("name");
  const auto pose = entry.find("pose");
  // A stored name "" would stand for "no active preset" in `pose_for`: such a preset is not
  // taken.
  if (name == entry.end() || !name->is_string() || name->get_ref<const std::string&>().empty())
    return std::nullopt;
  if (pose == entry.end() || !valid(*pose)) return std::nullopt;
  return Preset{name->get<std::string>(), *ArmPose::from_json(*pose)};
}

void ArmPresets::load_saved() {
  // 1.
  if (_loaded) return;
  _loaded = true;
  presets.clear();
  active.clear();
  // 2. A damaged file is set aside by the config file, with a line on stderr, and what could
  // be read of it stands in its place: that part loads, and the next save keeps it.
  std::error_code ec;
  if (!std::filesystem::exists(path(), ec)) return;
  ConfigFile cfg;
  if (!cfg.load(path()) && cfg.sections().empty()) return;
  // 3. Every whole entry of each list, under whatever gun name it was stored.
  if (const Json* stored = cfg.get(SECTION, "presets"); stored && stored->is_object()) {
    for (const auto& [gun, list] : stored->items()) {
      if (!list.is_array()) continue;
      std::vector<Preset>& kept = presets[gun];
      for (const Json& e : list)
        if (std::optional<Preset> p = _whole(e)) kept.push_back(std::move(*p));
    }
  }
  // 4. An active name counts only for a preset the gun now has.
  if (const Json* stored = cfg.get(SECTION, "active"); stored && stored->is_object()) {
    for (const auto& [gun, name] : stored->items())
      if (name.is_string() && has_preset(gun, name.get_ref<const std::string&>()))
        active[gun] = name.get<std::string>();
  }
}

bool ArmPresets::save() {
  Json stored = Json::object();
  for (const auto& [gun, list] : presets) {
    Json out = Json::array();
    for (const Preset& p : list) out.push_back({{"name", p.name}, {"pose", p.pose.to_json()}});
    stored[gun] = std::move(out);
  }
  Json chosen = Json::object();
  for (const auto& [gun, name] : active) chosen[gun] = name;
  ConfigFile cfg;
  cfg.set(SECTION, "presets", std::move(stored));
  cfg.set(SECTION, "active", std::move(chosen));
  return cfg.save(path()).empty();
}

std::string ArmPresets::_written() {
  return save() ? "" : WRITE_FAILED;
}

const std::vector<ArmPresets::Preset>& ArmPresets::presets_for(std::string_view gun) {
  static const std::vector<Preset> kNone;
  const auto it = presets.find(gun);
  return it == presets.end() ? kNone : it->second;
}

bool ArmPresets::has_preset(std::string_view gun, std::string_view name) {
  return first_named(presets_for(gun), name) != nullptr;
}

const ArmPose* ArmPresets::pose(std::string_view gun, std::string_view name) {
  const Preset* p = first_named(presets_for(gun), name);
  return p ? &p->pose : nullptr;
}

const ArmPose* ArmPresets::pose_for(std::string_view gun) {
  // Without an active name there is no preset to ask for: the gun keeps its built-in pose.
  const auto it = active.find(gun);
  return it == active.end() ? nullptr : pose(gun, it->second);
}

std::string ArmPresets::save_preset(std::string_view gun, std::string_view name, const ArmPose& p) {
  // 1., 2.
  const std::string n = Workbench::clean_name(name);
  if (n.empty()) return "NAME IT FIRST";
  // 3. to 5. An overwrite keeps its place and needs no room.
  std::vector<Preset> list = presets_for(gun);
  const auto same = std::find_if(list.begin(), list.end(), [&](const Preset& e) { return e.name == n; });
  if (same != list.end()) {
    *same = {n, p};
  } else if (list.size() >= size_t(PRESET_MAX)) {
    return std::to_string(PRESET_MAX) + " PRESETS IS THE MOST";
  } else {
    list.push_back({n, p});
  }
  // 6.
  const std::string key(gun);
  presets[key] = std::move(list);
  active[key] = n;
  return _written();
}

std::string ArmPresets::delete_preset(std::string_view gun, std::string_view name) {
  const std::string key(gun);
  std::vector<Preset>& list = presets[key];
  std::erase_if(list, [&](const Preset& p) { return p.name == name; });
  if (const auto it = active.find(key); it != active.end() && it->second == name) active.erase(it);
  return _written();
}

std::string ArmPresets::use(std::string_view gun, std::string_view name) {
  const std::string key(gun);
  if (name.empty() || !has_preset(gun, name))
    active.erase(key);
  else
    active[key] = std::string(name);
  return _written();
}
