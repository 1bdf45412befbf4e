#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

/// JSON documents on disk. Objects keep the order their keys were written in.
///
/// Every JSON text the game reads (settings values, maps, scripts, model headers) goes through
/// `parse`, which refuses documents nested deeper than `MAX_DEPTH` and numbers too large for a
/// double: a deeper tree would overflow the stack of any recursive walk over it (copying,
/// writing, comparing), and an infinite number is not a value anything can use.
class JsonFile {
 public:
  using Json = nlohmann::ordered_json;

  /// Deepest nesting of arrays and objects a document may have.
  static constexpr int MAX_DEPTH = 64;

  /// The parsed document, or nothing when the file is missing, not a regular file or not a
  /// document `parse` accepts.
  static std::optional<Json> read(const std::string& path, std::string* error = nullptr);
  /// Parses text without throwing; nothing on malformed input, nesting deeper than `MAX_DEPTH`
  /// or a number beyond the range of a double, with the reason in `error`.
  static std::optional<Json> parse(const std::string& text, std::string* error = nullptr);
  /// Writes atomically (pretty-printed with `indent` >= 0 copies of `indent_char` per level,
  /// compact with -1); "" on success.
  static std::string write(const std::string& path, const Json& doc, int indent = 1, char indent_char = ' ');
};
