#pragma once
#include <nlohmann/json.hpp>

/// The sandbox start the menu hands the session root: how many ragdolls stand in the hall and
/// the kit they all wear.
struct SandboxSetupRecord {
  int count = 0;  ///< ragdolls at the start, 0 to `SandboxSetup::MAX_COUNT`
  /// The `KitRecord` every ragdoll wears; {} for random ragdolls.
  nlohmann::json kit = nlohmann::json::object();

  /// The record {"count", "kit"}: a count that is not a whole number reads as 0 and is clamped
  /// into range, a kit that is not an object reads as {}.
  static SandboxSetupRecord from_json(const nlohmann::json& record);
  nlohmann::json to_json() const;
};
