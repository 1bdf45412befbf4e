#include "game/modes/map_store.h"

#include <filesystem>

#include "platform/storage/json_file.h"
#include "platform/storage/user_data.h"

nlohmann::json MapStore::load_map(const std::string& id) {
  if (id.empty() || id.rfind(BUILTIN_PREFIX, 0) == 0) return nullptr;
  // A map id is the maps folder, a slash and a plain file name; nothing else is read.
  const std::filesystem::path path(id);
  const std::string name = path.filename().string();
  if (!UserData::is_plain_name(name) || path.parent_path() != std::filesystem::path(UserData::file(DIR)))
    return nullptr;
  const auto doc = JsonFile::read(id);
  if (!doc || !doc->is_object()) return nullptr;
  return nlohmann::json(*doc);
}
