#pragma once
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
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
/// device) and a file larger than the load's limit count as files that cannot be read.
///
/// Sections and keys are indexed, so reading a file, setting and getting a key take time in
/// proportion to what is read, not to what came before it.
class ConfigFile {
 public:
  using Json = nlohmann::ordered_json;

  /// The largest file `load` reads unless told otherwise: far above any settings file the game
  /// writes (a few KiB), far below what would keep the game from starting.
  static constexpr size_t MAX_FILE_BYTES = size_t(1) << 20;

  /// Loads a file: a missing file gives an empty config and true. A damaged file (one that
  /// cannot be read, one larger than `max_bytes`, or one with lines that had to be skipped)
  /// keeps what could be read and returns false. What could be read then takes the file's
  /// place and the file itself is kept aside as it was (`AtomicFile::replace_damaged`:
  /// NAME.bad, then NAME.bad.1 ...); when that cannot be written the file stays where it is.
  /// Either way it is reported to `DamagedFiles`. Temporary files that killed saves of this
  /// file left behind are removed first.
  bool load(const std::string& path, size_t max_bytes = MAX_FILE_BYTES);
  /// Parses text, keeping every line it can read; false when any line had to be skipped.
  bool parse(const std::string& text);
  /// Lines the last `parse` or `load` skipped.
  int skipped_lines() const { return skipped_; }
  /// What the last `load` found wrong with its file ("" when it was sound or missing).
  const std::string& damage() const { return damage_; }
  /// Where the last `load` kept its damaged file ("" when it kept none).
  const std::string& kept_as() const { return kept_as_; }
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
  void clear();

 private:
  /// One section's keys in their order, with an index of where each one is.
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, Json>> keys;
    std::unordered_map<std::string, size_t> places;
  };

  /// Reads one trimmed, non-empty line that is not a comment; false when it cannot be read.
  bool parse_line(const std::string& line, std::string& section, bool& section_ok);
  const Section* find(const std::string& section) const;
  /// Puts what could be read in the damaged file's place, keeps the file aside and reports it.
  void set_aside(const std::string& path);

  std::vector<Section> data_;
  std::unordered_map<std::string, size_t> places_;  ///< section name -> place in `data_`
  int skipped_ = 0;
  std::string damage_;
  std::string kept_as_;
};
