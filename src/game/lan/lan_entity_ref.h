#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

class Object;

/// How an effect names a body to a peer: by the entity id the host gave it, and for a part of a
/// ragdoll also the part's name. The empty reference is the world: no body, or one the peers do
/// not know. On the wire it is [id, ""], [ragdoll id, part name] or [].
struct LanEntityRef {
  uint32_t id = 0;  ///< 0: the world
  std::string part;

  bool empty() const { return id == 0; }
  nlohmann::json to_json() const;

  /// The reference of an object on the host: a node with "net_id" metadata by that id; a part
  /// of a ragdoll that has an id and holds this very body under its "part" name by the ragdoll's
  /// id and the name; anything else (none, freed, not replicated) the world.
  static LanEntityRef of(const Object* o);
  /// The entity id of a node's "net_id" metadata, 0 for none.
  static uint32_t net_id_of(const Object* o);
  /// An entity id as a peer sent it: a whole number 1 to 2^32 - 1, or none.
  static std::optional<uint32_t> read_id(const nlohmann::json& v);
  /// A reference as a peer sent it, or none when it is neither [] nor [positive id within 32
  /// bits, "" or one of the sixteen part names].
  static std::optional<LanEntityRef> read(const nlohmann::json& v);
};
