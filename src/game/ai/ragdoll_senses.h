#pragma once
#include <array>
#include <string>
#include <string_view>

#include "game/health/ragdoll_physiology.h"

/// What a ragdoll perceives and what it is doing: its mode, the team eye, the hurt and shot
/// timers, who aids it, whether it is exposed to the threat, and the neighbour list that the
/// body's crowd pushing reads.
class RagdollSenses : public RagdollPhysiology {
 public:
  /// What a ragdoll is doing; the names are shown to the user.
  enum class Mode { WANDER, SURRENDER, COVER, AID, ARM, FIGHT, HUNT, CAPTURE };
  /// The texts of `Mode`, in value order.
  static constexpr std::array<std::string_view, 8> MODE_NAMES{"WANDER", "SURRENDER", "COVER", "AID",
                                                              "ARM",    "FIGHT",     "HUNT",  "CAPTURE"};
  static constexpr float NEIGHBOR_REFRESH = 0.25f;  ///< s
  static constexpr float NEIGHBOR_RADIUS = 7.0f;    ///< m

  /// Whether a ray against the arena from the threat reaches the chest (with whole, the chest or the pelvis).
  bool _exposed(bool whole = false);
  /// Every NEIGHBOR_REFRESH s refills `_neighbors` with the other living ragdolls of the group
  /// "npc" whose centre is within NEIGHBOR_RADIUS.
  void _refresh_neighbors(float delta);

  Mode mode = Mode::WANDER;
  /// The team eye that offers this body as a walk target, or none.
  Handle<SpatialNode> eye;
  float _hurt_t = 99.0f;        ///< s since the last hurt
  float _shot_heard_t = 99.0f;  ///< s since a shot was heard
  float _neighbors_t = 0.0f;    ///< s to the next neighbour refresh
  /// The ragdoll that aids this one, the body that this one aids, and its aid phase.
  Handle<RagdollSenses> aided_by;
  Handle<RagdollSenses> _aid;
  std::string _aid_phase;
};
