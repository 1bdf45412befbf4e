#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

/// A settings file of `[section]` headers and `key=value` lines, each value one JSON value
/// (`true`, `78.0`, `[1280, 720]`, `"text"`, `{...}`). Sections and keys keep their order.
/// A value of the wrong type reads as missing.
class ConfigFile {
 public:
  using Json = nlohmann::ordered_json;

  /// Loads a file: a missing file gives an empty config and true; a file that exists but cannot
  /// be parsed is moved aside as NAME.bad, leaves the config empty and returns false.
  bool load(const std::string& path);
  /// Parses text; false on any malformed line (the config is left empty).
  bool parse(const std::string& text);
  /// Writes atomically; returns "" on success, else the reason.
  std::string save(const std::string& path) const;
  std::string to_text() const;

  void set(const std::string& section, const std::string& key, Json value);
  bool has(const std::string& section, const std::string& key) const;
  const Json* get(const std::string& section, const std::string& key) const;
  bool get_bool(const std::string& section, const std::string& key, bool fallback) const;
  /// A number (integer or real); other types read as missing.
  double get_number(const std::string& section, const std::string& key, double fallback) const;
  /// An integral number; a real with a fraction or another type reads as missing.
  long long get_int(const std::string& section, const std::string& key, long long fallback) const;
  std::string get_string(const std::string& section, const std::string& key,
                         const std::string& fallback) const;
  /// An array or object as stored, or nothing when missing or of another kind.
  std::optional<Json> get_array(const std::string& section, const std::string& key) const;
  std::optional<Json> get_object(const std::string& section, const std::string& key) const;
  std::vector<std::string> sections() const;
  std::vector<std::string> keys(const std::string& section) const;
  void erase_section(const std::string& section);
  void clear() { data_.clear(); }

 private:
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, Json>>>> data_;
};
