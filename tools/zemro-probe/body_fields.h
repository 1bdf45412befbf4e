#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "game/ragdoll/active_ragdoll.h"

/// The fixed list of a ragdoll's steering and health fields that a script may write, each with
/// its kind and the range its value must lie in (nothing is clamped: a value outside is an error).
/// A field the body keeps to itself is reached through `RagdollInspector`.
class BodyFields {
 public:
  enum class Kind { NUMBER, FLAG, SIDES, WHOLE, PARTS };
  /// One writable field: exactly one of the member pointers is set, matching `kind`.
  struct Field {
    const char* name;
    Kind kind;
    float lo = 0.0f;
    float hi = 1.0f;
    float& (*number)(ActiveRagdoll&) = nullptr;
    bool& (*flag)(ActiveRagdoll&) = nullptr;
    BySide<float>& (*sides)(ActiveRagdoll&) = nullptr;  ///< a value per side {"r": ..., "l": ...}
    int& (*whole)(ActiveRagdoll&) = nullptr;             ///< a whole number
    float& (*parts)(ActiveRagdoll&, int) = nullptr;      ///< a value per part {part name: ...}
  };

  static const std::vector<Field>& table();
  /// The field of a name, null for a name not in the list.
  static const Field* find(std::string_view name);
  /// Whether a value fits the field; "" when it does, else the problem.
  static std::string check(const Field& field, const nlohmann::json& value);
  /// Writes a checked value (a per-side value writes only the sides it names).
  static void write(ActiveRagdoll& body, const Field& field, const nlohmann::json& value);
  /// The names in the list, for messages.
  static std::string names();
};
