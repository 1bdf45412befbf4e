#pragma once
#include <glm/glm.hpp>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

/// Reads the fields of one script object with their types checked and nothing clamped: the
/// first problem (a missing field, a wrong type, a value out of its range, a field nobody asked
/// for) is kept as the message, and every later read fails quietly.
class StepReader {
 public:
  static constexpr float ANY = std::numeric_limits<float>::infinity();

  /// `object` must outlive the reader.
  explicit StepReader(const nlohmann::json& object);

  /// Whether a field is present (optional fields keep the caller's default when absent).
  bool has(const char* key) const;
  bool text(const char* key, std::string& out, bool required = true);
  /// A number within [lo, hi].
  bool number(const char* key, float& out, bool required = true, float lo = -ANY, float hi = ANY);
  bool number(const char* key, double& out, bool required = true, double lo = -ANY, double hi = ANY);
  /// A whole number within [lo, hi].
  bool whole(const char* key, int64_t& out, bool required = true, int64_t lo = INT64_MIN,
             int64_t hi = INT64_MAX);
  bool flag(const char* key, bool& out, bool required = true);
  /// An array of three finite numbers, each within [-limit, limit].
  bool vec3(const char* key, glm::vec3& out, bool required = true, float limit = ANY);
  /// One name, or a non-empty list of names.
  bool names(const char* key, std::vector<std::string>& out, bool required = true);
  /// The field as it stands, for readers that check it themselves; null when absent or failed.
  const nlohmann::json* raw(const char* key, bool required = true);

  /// Records a problem of the caller's own (only the first problem is kept).
  bool fail(const std::string& message);
  /// The first problem, after flagging any field that no read asked for; "" when all is well.
  std::string finish();
  bool ok() const { return error_.empty(); }

  /// A value as the script wrote it, for messages.
  static std::string shown(const nlohmann::json& v);
  /// Whether a bare value is a whole number within [lo, hi], taken as written: a number past
  /// the range of the integer it is read into never wraps into range (4294967297 is not 1).
  static bool whole_within(const nlohmann::json& v, int64_t lo, int64_t hi);

 private:
  /// The field, or null (with the problem recorded when it is required and missing).
  const nlohmann::json* field(const char* key, bool required);
  bool range(const char* key, const nlohmann::json& v, double lo, double hi);

  const nlohmann::json& object_;
  std::vector<std::string> asked_;
  std::string error_;
};
