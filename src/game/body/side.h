#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

/// A side of the body: the right (+X in the build frame) or the left.
enum class Side : uint8_t { R, L };

/// Both sides, right first: the order the body runs its per-side work in.
inline constexpr std::array<Side, 2> SIDES = {Side::R, Side::L};

constexpr Side opposite(Side s) {
  return s == Side::R ? Side::L : Side::R;
}
/// +1 on the right, -1 on the left: the sign of the side's x in the build frame.
constexpr float side_sign(Side s) {
  return s == Side::L ? -1.0f : 1.0f;
}
/// The side of a letter "r" or "l"; none for any other text.
constexpr std::optional<Side> side_from(std::string_view letter) {
  if (letter == "r") return Side::R;
  if (letter == "l") return Side::L;
  return std::nullopt;
}
