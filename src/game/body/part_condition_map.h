#pragma once
#include <array>
#include <nlohmann/json.hpp>
#include <string_view>

#include "game/body/ragdoll_body.h"

/// Each part's condition, in part order: 0 ruined to 1 whole, or `GONE` for a part no longer
/// attached to the body. The body chart, the LAN host and the tools read a body through it.
struct PartConditionMap {
  static constexpr float GONE = -1.0f;

  std::array<float, RagdollBody::PART_COUNT> k{};

  float& operator[](int part) { return k[size_t(part)]; }
  float operator[](int part) const { return k[size_t(part)]; }
  /// The condition of the part of that name, or `GONE` for a name that is no part.
  float of(std::string_view name) const {
    for (int p = 0; p < RagdollBody::PART_COUNT; ++p)
      if (RagdollBody::PART_NAMES[size_t(p)] == name) return k[size_t(p)];
    return GONE;
  }
  /// {part name: condition}, in part order.
  nlohmann::ordered_json to_json() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (int p = 0; p < RagdollBody::PART_COUNT; ++p) out[RagdollBody::PART_NAMES[size_t(p)]] = k[size_t(p)];
    return out;
  }
};
