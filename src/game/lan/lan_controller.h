#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/scene/node.h"

class ModeHost;
class LanSession;

/// A LAN match node (host or client): what the session root and the pause menu ask of it, and
/// the match traffic the LAN session hands on to it. Every operation of the traffic has a
/// neutral default, so each side overrides only its own.
class LanController : public Node {
 public:
  explicit LanController(ModeHost* host) : Node("LanMatch"), host_(host) {}

  /// Seconds until the local player may respawn: 0 when allowed, very large when unknown.
  virtual float respawn_wait() const = 0;
  /// Asks for a respawn.
  virtual void request_respawn() = 0;
  /// Clears the root's LAN mode and leaves the LAN session.
  virtual void leave();

  // Host side: a peer of the session, by its peer id.
  /// A welcomed peer said it is ready: it gets a player.
  virtual void add_remote(int peer) { (void)peer; }
  /// A ready peer went away.
  virtual void remove_remote(int peer) { (void)peer; }
  /// One input frame of a ready peer (a list of fourteen numbers and flags).
  virtual void on_input(int peer, const nlohmann::json& frame) { (void)peer, (void)frame; }
  /// A ready peer asks to respawn.
  virtual void respawn(int peer) { (void)peer; }

  // Client side: the host's streams, already checked for their shape.
  virtual void on_snap(const std::vector<uint8_t>& bytes) { (void)bytes; }
  virtual void on_spawn(const nlohmann::json& records) { (void)records; }
  /// A list of 32-bit entity ids.
  virtual void on_despawn(const nlohmann::json& ids) { (void)ids; }
  /// A list of at most sixteen effect entries.
  virtual void on_fx(const nlohmann::json& entries) { (void)entries; }
  virtual void on_me(const nlohmann::json& state) { (void)state; }
  virtual void on_slow(const nlohmann::json& state) { (void)state; }
  virtual void on_event(const std::string& kind, const nlohmann::json& args) { (void)kind, (void)args; }

  ModeHost* host() const { return host_; }

 protected:
  /// The LAN session of this node's scene, created on first use; null outside a scene.
  LanSession* session() const;

 private:
  ModeHost* host_;
};
