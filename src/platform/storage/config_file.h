#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/// A settings file of `[section]` headers and `key=value` lines, each value one JSON value
/// (`true`, `78.0`, `[1280, 720]`, `"text"`, `{...}`). Sections and keys keep their order.
/// A value of the wrong type reads as missing. Every `.cfg` of the game is read by this class.
///
/// A line that cannot be read (a value that is not JSON, a line cut off, a broken header, stray
/// bytes) is skipped on its own: its key reads as missing and every other key keeps its value.
/// Keys after a broken header are skipped too, since their section is unknown. Values go
/// through `JsonFile::parse`, so one nested deeper than its limit is such a line. A UTF-8
/// byte-order mark at the start is skipped; a name that is not a regular file (a FIFO, a
/// device) counts as a file that cannot be read.
class ConfigFile {
 public:
  using Json = nlohmann::ordered_json;

  /// Loads a file: a missing file gives an empty config and true. A damaged file (one that
  /// cannot be read, or with lines that had to be skipped) keeps what could be read, is moved
  /// aside as it was (`AtomicFile::keep_as_bad`: NAME.bad, then NAME.bad.1 ...) with the
  /// readable part written back under its name, and returns false.
  bool load(const std::string& path);
  /// Parses text, keeping every line it can read; false when any line had to be skipped.
  bool parse(const std::string& text);
  /// Lines the last `parse` or `load` skipped.
  int skipped_lines() const { return skipped_; }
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
  /// Reads one trimmed, non-empty line that is not a comment; false when it cannot be read.
  bool parse_line(const std::string& line, std::string& section, bool& section_ok);

  std::vector<std::pair<std::string, std::vector<std::pair<std::string, Json>>>> data_;
  int skipped_ = 0;
};
