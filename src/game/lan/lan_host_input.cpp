// A remote's input frame, checked entry by entry before it becomes the player's input record:
// a frame that breaks a rule is dropped whole, so that nothing a peer sends reaches the body's
// motors or every client's snapshots as a number it cannot be.
#include <algorithm>
#include <cmath>

#include "game/lan/lan_host.h"
#include "game/player/player.h"
#include "platform/math/math_util.h"

namespace {

using Json = nlohmann::json;

std::optional<double> finite(const Json& v) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

/// A whole number within 2^53 either way (every one of them a double holds exactly).
std::optional<int64_t> whole(const Json& v) {
  if (v.is_number_integer()) {
    if (v.is_number_unsigned()) {
      const uint64_t u = v.get<uint64_t>();
      if (u > uint64_t(LanHost::MAX_COUNTER)) return std::nullopt;
      return int64_t(u);
    }
    const int64_t i = v.get<int64_t>();
    if (std::abs(double(i)) > LanHost::MAX_COUNTER) return std::nullopt;
    return i;
  }
  const std::optional<double> d = finite(v);
  if (!d || std::floor(*d) != *d || std::abs(*d) > LanHost::MAX_COUNTER) return std::nullopt;
  return int64_t(*d);
}

std::optional<bool> flag(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  const std::optional<int64_t> i = whole(v);
  if (!i || (*i != 0 && *i != 1)) return std::nullopt;
  return *i == 1;
}

/// Into (-pi, pi].
float wrapped(double yaw) {
  double w = std::remainder(yaw, double(kTau));
  if (w <= -double(kPi)) w += double(kTau);
  return float(w);
}

}  // namespace

std::optional<RemoteInput> LanHost::read_frame(const nlohmann::json& frame) {
  if (!frame.is_array() || frame.size() < FRAME_ENTRIES) return std::nullopt;
  const std::optional<double> mx = finite(frame[0]), my = finite(frame[1]);
  const std::optional<double> yaw = finite(frame[2]), pitch = finite(frame[3]);
  const std::optional<int64_t> held = whole(frame[4]);
  const std::optional<bool> menu = flag(frame[13]);
  if (!mx || !my || !yaw || !pitch || !held || !menu) return std::nullopt;
  RemoteInput in;
  for (size_t i = 0; i < TAP_ACTIONS.size(); ++i) {
    const std::optional<int64_t> counter = whole(frame[5 + i]);
    if (!counter) return std::nullopt;
    in.taps[TAP_ACTIONS[i]] = *counter;
  }
  // The player takes the move as it stands, so its length is limited here.
  glm::vec2 move{float(std::clamp(*mx, -1.0, 1.0)), float(std::clamp(*my, -1.0, 1.0))};
  const float len = glm::length(move);
  in.move = len > 1.0f ? move / len : move;
  in.yaw = wrapped(*yaw);
  in.pitch = float(std::clamp(*pitch, -double(Player::PITCH_LIMIT), double(Player::PITCH_LIMIT)));
  for (size_t bit = 0; bit < HELD_ACTIONS.size(); ++bit)
    if ((uint64_t(*held) >> bit) & 1u) in.held.insert(HELD_ACTIONS[bit]);
  in.menu = *menu;
  return in;
}
