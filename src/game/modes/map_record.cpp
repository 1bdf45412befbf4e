#include "game/modes/map_record.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "game/modes/custom_level.h"

std::optional<MapRecord> MapRecord::from_json(const nlohmann::json& record) {
  if (!record.is_object() || record.empty()) return std::nullopt;
  MapRecord m;
  if (const auto name = record.find("name"); name != record.end() && name->is_string())
    m.name = name->get<std::string>();
  if (const auto size = record.find("size"); size != record.end() && size->is_number_integer())
    m.size =
        int(std::clamp<int64_t>(size->get<int64_t>(), 0, int64_t(std::size(CustomLevel::HALF_SIZES)) - 1));
  return m;
}
