#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/core/layers.h"
#include "game/modes/ground_rect.h"
#include "game/modes/level.h"
#include "game/modes/map_record.h"
#include "platform/scene/handle.h"

class Material;
class Node;

/// An arena built from a custom map: the shell of its size (floor, walls, corner posts, two
/// names), then every piece in the record's order. In play mode it goes on to lay out the points
/// (the player's start, ragdoll start spots, guns, drop points, the battle point) from the
/// markers and the open floor, and the base's build finishes it: world guns, cover, both
/// navigation maps, merged looks, the blood film. In edit mode it stops after the pieces: markers
/// are visible bodies the editor picks, and loose props are frozen.
///
/// Everything it builds follows from the cleaned record alone (the gun layout has a fixed seed),
/// so every peer that builds the same record gets the same rigid bodies in the same order.
class CustomLevel : public Level {
 public:
  /// m, the grid of open-floor cells for ragdoll start spots and guns.
  static constexpr float SPAWN_STEP = 3.0f;
  /// m, the grid the battle point is sought on when the map has no point marker.
  static constexpr float BATTLE_STEP = 1.0f;
  /// m around every piece's footprint that is not open floor: room to stand beside it.
  static constexpr float CLEAR = 0.7f;
  /// m, derived ragdoll start spots stay farther than this from the player's start.
  static constexpr float PLAYER_CLEAR = 6.0f;
  /// The layer of edit-mode markers: the editor picks on it, nothing collides with it.
  static constexpr uint32_t MARKER_LAYER = Layers::MARKER;
  /// Seed of the gun layout of maps without gun markers: the same on every run and every peer.
  static constexpr uint64_t GUN_SEED = 7151;
  /// m, a high spot stands this far above a platform's base (its 2.5 m top and a little).
  static constexpr float HIGH_SPOT_RISE = 2.52f;
  /// How many platforms give high spots.
  static constexpr size_t HIGH_SPOTS = 2;

  /// A blank medium map.
  CustomLevel();
  /// The record is cleaned once more here, so a record from the editor or a peer is bounded as
  /// one from a file is.
  explicit CustomLevel(const MapRecord& map, bool editing = false);

  /// The record after cleaning: what is built, and what the battle keys its memory by.
  const MapRecord& map() const { return map_; }
  bool editing() const { return editing_; }
  /// Build the floor and walls; the editor's preview clears it before the level enters the tree.
  bool shell = true;
  /// For each piece in order, the nodes built for it (gone once freed or merged away).
  std::vector<std::vector<Handle<Node>>> pieces_nodes;

  /// Builds one piece and returns the nodes it added, which are the level's last children (the
  /// editor adds pieces to a built level through it).
  std::vector<Handle<Node>> build_piece(const PieceRecord& piece);

  float half_size() const override { return half_; }
  /// The point marker, or the open 1 m cell nearest the centre; infinitely far in edit mode.
  glm::vec3 battle_point() const override { return battle_at_; }
  /// The tops of the first two platforms, in piece order.
  std::vector<glm::vec3> high_spots() const override;

 protected:
  void _build_geometry() override;
  /// The points are laid out with the geometry, before the base builds the guns.
  void _fill_spawn_points() override {}
  bool _for_play() const override { return !editing_; }

 private:
  // ---- the shell
  void _build_shell();

  // ---- pieces (custom_level_pieces.cpp)
  void _build_kind(const PieceRecord& piece);
  void _build_door(const PieceRecord& piece);
  void _build_low(const PieceRecord& piece);
  void _build_platform(const PieceRecord& piece);
  void _build_prop(const PieceRecord& piece);
  /// A static box of the piece, its centre at a local offset from the base, turned with it.
  void _piece_box(const PieceRecord& piece, const glm::vec3& size, const glm::vec3& local,
                  const std::shared_ptr<Material>& mat, bool cover = false);
  /// A strip between two local points of the piece.
  void _piece_trim(const PieceRecord& piece, const glm::vec3& a, const glm::vec3& b, float thick);
  /// The edit-mode marker of a marker piece.
  void _build_marker(const PieceRecord& piece);
  const std::shared_ptr<Material>& _marker_material(const std::string& kind);

  // ---- points (custom_level_points.cpp)
  void _place_points();
  /// The footprints of every structure and prop, grown by `margin`.
  std::vector<GroundRect> _closed(float margin) const;
  /// The cells of a grid of `step` that lie in no closed rectangle, rows from -z to +z, each
  /// from -x to +x.
  std::vector<glm::vec3> _open_floor(float step) const;
  void _place_guns(const std::vector<glm::vec3>& open);
  void _place_drop_points();
  /// Whether a platform's edge toward `dir` leaves room to drop from it.
  bool _edge_open(size_t platform, const glm::vec3& dir) const;

  MapRecord map_;
  bool editing_ = false;
  float half_ = 0.0f;
  glm::vec3 battle_at_{std::numeric_limits<float>::infinity()};
  std::map<std::string, std::shared_ptr<Material>> marker_mats_;
};
