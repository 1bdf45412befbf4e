/*
 * Turns a JSON input record into plain fields. `from_json` looks up each key, checks its type and
 * leaves the field at its default when the check fails, so one bad entry does not cost the rest of
 * the record.
 */
#include "game/player/remote_input.h"

#include <algorithm>
#include <cmath>

#include "game/player/player.h"

namespace {

std::optional<float> finite_number(const nlohmann::json& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return float(v);
}

// One bad component drops the whole vector: [1, null] gives zero, not (1, 0).
glm::vec2 walk_vector(const nlohmann::json& record) {
  const auto mv = record.find("mv");
  if (mv == record.end() || !mv->is_array() || mv->size() != 2) return glm::vec2(0.0f);
  glm::vec2 v{0.0f};
  for (size_t i = 0; i < 2; ++i) {
    const nlohmann::json& e = (*mv)[i];
    if (!e.is_number() || !std::isfinite(e.get<double>())) return glm::vec2(0.0f);
    v[int(i)] = float(e.get<double>());
  }
  // [3, 4] has length 5 and becomes (0.6, 0.8), while [0.3, 0.4] stays as it is, so a slow walk
  // keeps its speed. Components so large that the length overflows give zero.
  const float len = glm::length(v);
  if (!std::isfinite(len)) return glm::vec2(0.0f);
  return len > 1.0f ? v / len : v;
}

}  // namespace

RemoteInput RemoteInput::from_json(const nlohmann::json& record) {
  RemoteInput in;
  if (!record.is_object()) return in;
  in.move = walk_vector(record);
  in.yaw = finite_number(record, "yaw");
  if (const std::optional<float> p = finite_number(record, "pitch"))
    in.pitch = std::clamp(*p, -Player::PITCH_LIMIT, Player::PITCH_LIMIT);
  if (const auto held = record.find("held"); held != record.end() && held->is_object())
    for (const auto& [action, down] : held->items())
      if (down.is_boolean() && down.get<bool>()) in.held.insert(action);
  if (const auto taps = record.find("taps"); taps != record.end() && taps->is_object())
    for (const auto& [action, counter] : taps->items())
      if (counter.is_number_integer()) in.taps[action] = counter.get<int64_t>();
  const auto menu = record.find("menu");
  in.menu = menu != record.end() && menu->is_boolean() && menu->get<bool>();
  return in;
}
