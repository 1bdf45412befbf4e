#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <span>
#include <vector>

class LanEntity;
class Melee;
class Node;
class Player;

/// One element of a `_s_spawn` list: what a client needs to make its copy of an entity. Every
/// record has "t" (the type code), "id", "xf" (the transforms now, seven 32-bit floats a body)
/// and "mask"; then by type:
/// - "rd": "names" (the parts in body order), "npc" (in the "npc" group now), "look" (`BodyLook`);
/// - "gun": "kind" (gun index) and "build" (its `GunBuild`);
/// - "kat": "index" (the "melee" metadata), and "blood" and "wet" (24 bins each, hilt to tip)
///   when the wielder's swing model is found;
/// - "lvl": "i", the index among the arena's rigid bodies;
/// - "box": "size" (each axis at least 0.02 m), "center" (in the piece's frame) and "color" of the
///   box around its meshes, and "cut" when the piece came from a cut;
/// - "pl": "peer" (-1 when not seated), "name", "color" (its colour id);
/// - "c4", "gren": nothing more.
class LanSpawnRecord {
 public:
  /// A seated player and the peer id it is seated under.
  struct Seat {
    int peer = -1;
    const Player* player = nullptr;
  };

  /// The smallest side of a piece's look box (m): a flat cut still shows.
  static constexpr float MIN_SIDE = 0.02f;
  /// The look box of a piece without a mesh: a cube of this side about its origin (m).
  static constexpr float BARE_SIDE = 0.1f;
  /// The colour of a piece whose mesh has no plain material: raw flesh.
  static constexpr glm::vec3 FLESH{0.5f, 0.1f, 0.1f};

  /// A fresh record of `entity`, its transforms read now. `seats` are the seated players in
  /// seating order (the peer of a "pl", the wielder of a "kat").
  static LanSpawnRecord build(const LanEntity& entity, std::span<const Seat> seats);

  /// The box around a piece's mesh children, in its own frame, and its colour.
  struct Look {
    glm::vec3 size{BARE_SIDE};
    glm::vec3 center{0.0f};
    glm::vec3 color = FLESH;
  };
  static Look box_look(const Node& piece);
  /// The swing model of whoever wields the katana body `body`: the seated player whose katana it
  /// is, else a katana fighter of "npc" whose katana it is; null when none.
  static const Melee* wielder_of(const Node* body, std::span<const Seat> seats);

  const nlohmann::json& to_json() const { return record_; }
  /// The transforms and the mask the record carries.
  const std::vector<float>& xf() const { return xf_; }
  uint32_t mask() const { return mask_; }

 private:
  void _add_type_keys(const LanEntity& entity, std::span<const Seat> seats);

  nlohmann::json record_ = nlohmann::json::object();
  std::vector<float> xf_;
  uint32_t mask_ = 0;
};
