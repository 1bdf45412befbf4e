/*
 * Holds a gun's parts as a flat list of slot and id pairs, searched from the front, and converts
 * it to JSON and back. Both readers share one template, which refuses bad input whole and never
 * returns part of a build.
 */
#include "game/core/gun_build.h"

#include <algorithm>

namespace {
const std::string kEmpty;
}  // namespace

template <class Json>
std::optional<GunBuild> GunBuild::read(const Json& v, size_t max_entries) {
  // Checked before the reserve, so an oversized object costs no allocation.
  if (!v.is_object() || v.size() > max_entries) return std::nullopt;
  GunBuild b;
  b.entries_.reserve(v.size());
  // The keys of an object are distinct: each one is a new entry, and appending it costs no
  // search through the entries before it.
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (!it.value().is_string()) return std::nullopt;
    b.entries_.emplace_back(it.key(), it.value().template get_ref<const std::string&>());
  }
  return b;
}

GunBuild::GunBuild(std::initializer_list<Entry> entries) {
  // Going through set keeps slots unique: {"mag", "a"} followed by {"mag", "b"} leaves one entry,
  // "b".
  for (const Entry& e : entries) set(e.first, e.second);
}

const std::string& GunBuild::get(std::string_view slot) const {
  for (const Entry& e : entries_)
    if (e.first == slot) return e.second;
  return kEmpty;
}

bool GunBuild::has(std::string_view slot) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == slot; });
}

void GunBuild::set(std::string_view slot, std::string_view id) {
  for (Entry& e : entries_) {
    if (e.first == slot) {
      e.second = id;
      return;
    }
  }
  entries_.emplace_back(std::string(slot), std::string(id));
}

void GunBuild::erase(std::string_view slot) {
  std::erase_if(entries_, [&](const Entry& e) { return e.first == slot; });
}

bool GunBuild::operator==(const GunBuild& other) const {
  // Slots are unique, so with equal sizes a one-way check is enough.
  if (entries_.size() != other.entries_.size()) return false;
  for (const Entry& e : entries_)
    if (!other.has(e.first) || other.get(e.first) != e.second) return false;
  return true;
}

nlohmann::ordered_json GunBuild::to_json() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const Entry& e : entries_) out[e.first] = e.second;
  return out;
}

std::optional<GunBuild> GunBuild::from_json(const nlohmann::json& v, size_t max_entries) {
  // nlohmann::json sorts its keys, so a build read here lists its slots alphabetically; the
  // ordered overload keeps the stored order.
  return read(v, max_entries);
}

std::optional<GunBuild> GunBuild::from_json(const nlohmann::ordered_json& v, size_t max_entries) {
  return read(v, max_entries);
}
