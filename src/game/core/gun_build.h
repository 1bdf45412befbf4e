#pragma once
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// The parts chosen for one gun: slot id ("barrel", "muzzle", "sight", "stock", "mag") to part
/// id, both texts. A missing slot or the id "" is the gun's own part there; the empty build is
/// the gun as it comes. Entries keep the order they were added in (replacing one keeps its
/// place), because the workbench lists fitted parts in that order.
class GunBuild {
 public:
  using Entry = std::pair<std::string, std::string>;

  GunBuild() = default;
  GunBuild(std::initializer_list<Entry> entries);

  /// The part id in a slot, "" when the slot has no entry.
  const std::string& get(std::string_view slot) const;
  bool has(std::string_view slot) const;
  /// Sets a slot's id, replacing an earlier entry in its place or appending a new one.
  void set(std::string_view slot, std::string_view id);
  void erase(std::string_view slot);

  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }

  /// Same entries with the same ids, in any order.
  bool operator==(const GunBuild& other) const;

  /// An object of texts in entry order.
  nlohmann::ordered_json to_json() const;
  /// A build from an object whose every value is a text; none for anything else, and none for
  /// an object of more than `max_entries` keys (a stored build larger than its gun's slots).
  static std::optional<GunBuild> from_json(const nlohmann::json& v, size_t max_entries = SIZE_MAX);
  static std::optional<GunBuild> from_json(const nlohmann::ordered_json& v, size_t max_entries = SIZE_MAX);

 private:
  template <class Json>
  static std::optional<GunBuild> read(const Json& v, size_t max_entries);

  std::vector<Entry> entries_;
};
