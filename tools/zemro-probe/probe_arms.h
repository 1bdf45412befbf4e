#pragma once
#include "probe_output.h"

class PhysicsBody;
class Player;
class ProbeSession;

/// The "ARMS" embodiment in the probe: the player sample's "arms" record, and the lines of what
/// the player's hands and foot do.
class ProbeArms {
 public:
  /// Adds "arms" {wall, wall_want, wall_up, kick, crouch, bob_t, grabbed, carry: {dist, gap}
  /// (while carrying: the grab distance and how far the grab point is from its goal, m),
  /// holder: {pos, rot} (camera space, rot in radians), visible} to a player sample; nothing
  /// without the arms.
  static void add_sample(const Player& p, ProbeOutput::Record& r);
  /// Prints the player's `{"t", "player": {...}}` lines "grab" {name, dist}, "let_go" {name},
  /// "prop_thrown" {name, impulse}, "swap" {from, to, dropped: {pos, ammo, front (its muzzle
  /// end)} or null} (a gun's name, null for the katana) and "kick" {name: impulse} (a ragdoll
  /// part as "ragdoll/part"); once per player.
  static void watch(ProbeSession& s, Player& p);
  /// The script name of a body, a ragdoll part as "ragdoll/part", else its node name.
  static std::string name_of(const ProbeSession& s, const PhysicsBody* body);
};
