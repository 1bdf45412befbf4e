#pragma once
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

/// JSON documents on disk. Objects keep the order their keys were written in.
class JsonFile {
 public:
  using Json = nlohmann::ordered_json;

  /// The parsed document, or nothing when the file is missing or not valid JSON.
  static std::optional<Json> read(const std::string& path);
  /// Parses text without throwing; nothing on malformed input.
  static std::optional<Json> parse(const std::string& text);
  /// Writes atomically (pretty-printed with `indent` >= 0, compact with -1); "" on success.
  static std::string write(const std::string& path, const Json& doc, int indent = 1);
};
