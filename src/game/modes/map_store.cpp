#include "game/modes/map_store.h"

#include <filesystem>

#include "platform/storage/json_file.h"
#include "platform/storage/user_data.h"

std::optional<MapRecord> MapStore::load_map(const std::string& id) {
  if (id.empty() || id.rfind(BUILTIN_PREFIX, 0) == 0) return std::nullopt;
  // A map id is the maps folder, a slash and a plain file name; nothing else is read.
  const std::filesystem::path path(id);
  const std::string name = path.filename().string();
  if (!UserData::is_plain_name(name) || path.parent_path() != std::filesystem::path(UserData::file(DIR)))
    return std::nullopt;
  const auto doc = JsonFile::read(id);
  if (!doc) return std::nullopt;
  return MapRecord::from_json(nlohmann::json(*doc));
}
